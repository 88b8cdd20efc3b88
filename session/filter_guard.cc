#include "session/filter_guard.h"

#include <cstring>
#include <string_view>

#include "format/filter_map.h"
#include "session/intake.h"
#include "shared/home_files.h"
#include "shared/text_utils.h"

namespace session {

FilterGuard::FilterGuard() = default;
FilterGuard::~FilterGuard() = default;

void FilterGuard::load(const std::string& home, const std::string& new_dir) {
  map_ = std::make_unique<format::FilterMap>();
  const std::string path = dos_join(dos_join(home, shared::kToolsDir), shared::kFilterMapName);
  if (format::load_filter_map(path.c_str(), map_.get()).code != 0) {
    map_.reset();
    return;
  }
  for (int k = 0; k < kCaptureKindCount; ++k) {
    const std::string capture =
        shared::upper(dos_join(new_dir, capture_file_name(static_cast<CaptureKind>(k))));
    for (int r = 0; r < map_->rule_count; ++r) {
      const format::FilterRule& rule = map_->rules[r];
      if (rule.keep == format::keep_unless_listed && shared::upper(rule.source) == capture)
        drop_lists_[k] = rule.patterns;
    }
  }
}

int FilterGuard::guard(CaptureKind kind, std::string* text, int first_line,
                       std::string_view keep_as_is) const {
  const auto* list = static_cast<const format::PatternList*>(drop_lists_[static_cast<int>(kind)]);
  if (list == nullptr || list->count == 0) return 0;
  // Most messages hold no such line, and one scan of the whole text tells.
  format::BlockScan scan(*list);
  scan.scan(*text);
  std::string guarded;
  std::size_t copied = 0;
  int changed = 0;
  int number = 0;
  for (std::size_t at = 0; at < text->size(); ++number) {
    std::size_t lf = text->find('\n', at);
    std::size_t next = lf == std::string::npos ? text->size() : lf + 1;
    std::string_view line(text->data() + at, next - at);
    if (scan.listed(line) && number >= first_line && line != keep_as_is) {
      std::string fixed(line);
      for (int tries = 0; tries < 2; ++tries) {
        fixed.insert(fixed.begin(), ' ');
        format::BlockScan again(*list);
        again.scan(fixed);
        if (!again.listed(fixed)) break;
      }
      format::BlockScan check(*list);
      check.scan(fixed);
      if (!check.listed(fixed)) {
        guarded.append(*text, copied, at - copied);
        guarded += fixed;
        copied = next;
        ++changed;
      }
    }
    at = next;
  }
  if (changed == 0) return 0;
  guarded.append(*text, copied, std::string::npos);
  text->swap(guarded);
  return changed;
}

}  // namespace session

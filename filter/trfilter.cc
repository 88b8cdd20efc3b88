#include "filter/trfilter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/home_lock.h"
#include "shared/message_header.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

namespace filter {
namespace {

constexpr char kCleaningText[] = "Cleaning: %s\n";
constexpr char kNewMessagesMark[] = "NEWMESS";

constexpr std::string_view kLongSeparator = "==========================\r\n";
constexpr std::string_view kShortSeparator = "==========\r\n";

// Returns the separator that the chunk is, or an empty view.
std::string_view separator_of(std::string_view chunk) {
  if (chunk == kLongSeparator) return kLongSeparator;
  if (chunk == kShortSeparator) return kShortSeparator;
  return {};
}

bool is_header(std::string_view chunk) {
  shared::HeaderFields fields;
  return shared::read_header_line(chunk.data(), chunk.size(), &fields);
}

}  // namespace

namespace {

// A source filter takes one source's lines through a rule's patterns into
// its output. A pattern
// judges a line whole, however long: a piece of a long line dropped on its
// own would take text out of the middle of a message. The lines come a
// block at a time; the kept lines that stand together go out with one
// write.
class SourceFilter {
 public:
  SourceFilter(format::FilterRule* rule, platform::Stream& output)
      : rule_(rule),
        output_(output),
        preamble_(std::strstr(rule->source, kNewMessagesMark) != nullptr),
        drop_listed_(rule->keep == format::keep_unless_listed),
        scan_(*rule->patterns) {}

  shared::ToolStatus filter_block(std::string_view block) {
    scan_.scan(block);
    const char* run = block.data();  // the kept lines not yet written start here
    const char* at = block.data();
    const char* const end = at + block.size();
    while (at < end) {
      const char* lf =
          static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      const char* next = lf != nullptr ? lf + 1 : end;
      bool keep = false;
      if (shared::ToolStatus status =
              judge(std::string_view(at, static_cast<std::size_t>(next - at)), &keep);
          status.code != 0) {
        return status;
      }
      if (!keep) {
        if (shared::ToolStatus status =
                put(std::string_view(run, static_cast<std::size_t>(at - run)));
            status.code != 0) {
          return status;
        }
        run = next;
      }
      at = next;
    }
    return put(std::string_view(run, static_cast<std::size_t>(end - run)));
  }

 private:
  shared::ToolStatus put(std::string_view text) {
    if (text.empty() || output_.write(text.data(), text.size()) == text.size()) return {};
    int error = errno;
    return shared::stop_with(
        shared::report_write_failure(rule_->output) ? kStatusDiskFull : kStatusOutputWrite, error);
  }

  // Judges whether a line is kept. Captured new messages begin with the service's
  // menus and notices: all of it goes, up to the first separator line that
  // a header line directly follows (a notice may underline a title with
  // '='). The separator that ends the preamble is judged as every line is,
  // and put out here.
  shared::ToolStatus judge(std::string_view text, bool* keep) {
    if (!preamble_) {
      *keep = scan_.listed(text) != drop_listed_;
      return {};
    }
    *keep = false;
    if (separator_.empty() || !is_header(text)) {
      separator_ = separator_of(text);
      scan_.listed(text);  // keeps the scan in step
      return {};
    }
    preamble_ = false;
    format::BlockScan alone(*rule_->patterns);
    alone.scan(separator_);
    if (alone.listed(separator_) != drop_listed_) {
      if (shared::ToolStatus status = put(separator_); status.code != 0) return status;
    }
    *keep = scan_.listed(text) != drop_listed_;
    return {};
  }

  format::FilterRule* const rule_;
  platform::Stream& output_;
  bool preamble_;
  std::string_view separator_;  // in the preamble: the line before, when a separator
  const bool drop_listed_;
  format::BlockScan scan_;
};

}  // namespace

shared::ToolStatus filter_source(format::FilterRule* rule) {
  platform::Stream source;
  if (source.open(rule->source, "rb") != 0) {
    // A capture that is not there was not made; one that is there but
    // cannot be read (a directory, say) is named, and the rule skipped.
    if (platform::path_exists(rule->source)) std::printf(shared::kCouldNotOpenText, rule->source);
    return {};
  }
  platform::Stream output;
  // A new file, never one written through a link in its place.
  if (output.open(rule->output, "wbx") != 0) return shared::stop_with(kStatusOutputCreate, errno);
  shared::upper_case(rule->source);
  std::printf(kCleaningText, rule->source);

  SourceFilter filter(rule, output);
  std::string_view block;
  while (source.next_lines(&block) == 1) {
    if (shared::ToolStatus status = filter.filter_block(block); status.code != 0) return status;
  }
  // A read error ends the source, as the end of the file does.
  if (source.close() != 0) return shared::stop_with(kStatusSourceClose, errno);
  if (output.close() != 0) return shared::stop_with(kStatusOutputWrite, errno);
  return {};
}

shared::ToolStatus run_trfilter(format::FilterMap* map) {
  const shared::HomeSetting setting = shared::read_home_setting();
  if (!setting.set) {
    // The status line stays the only text on standard output; the hint
    // that every program gives goes beside it.
    std::fflush(stdout);
    std::fputs(shared::missing_home_hint().c_str(), stderr);
    return shared::stop_with(kStatusNoHome, -1);
  }
  const std::string normal = shared::normal_home(setting.value);
  const char* home = normal.c_str();
  if (shared::ToolStatus refused = shared::refuse_during_unfinished_cycle(home); refused.failed())
    return shared::stop_with(refused.code, refused.second);
  const std::string map_path =
      shared::dos_join(shared::dos_join(home, shared::kToolsDir), shared::kFilterMapName);

  shared::ToolStatus status = format::load_filter_map(map_path.c_str(), map);
  for (int i = 0; status.code == 0 && i < map->rule_count; ++i)
    status = filter_source(&map->rules[i]);
  return status;
}

}  // namespace filter

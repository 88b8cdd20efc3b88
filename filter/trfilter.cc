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
  header::HeaderFields fields;
  return header::read_header_line(chunk.data(), chunk.size(), &fields);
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
  SourceFilter(FilterRule* rule, dos::Stream& output)
      : rule_(rule),
        output_(output),
        preamble_(std::strstr(rule->source, kNewMessagesMark) != nullptr),
        drop_listed_(rule->keep == keep_unless_listed),
        scan_(*rule->patterns) {}

  frame::ToolStatus filter_block(std::string_view block) {
    scan_.scan(block);
    const char* run = block.data();  // the kept lines not yet written start here
    const char* at = block.data();
    const char* const end = at + block.size();
    while (at < end) {
      const char* lf =
          static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
      const char* next = lf != nullptr ? lf + 1 : end;
      bool keep = false;
      if (frame::ToolStatus status =
              judge(std::string_view(at, static_cast<std::size_t>(next - at)), &keep);
          status.code != 0) {
        return status;
      }
      if (!keep) {
        if (frame::ToolStatus status =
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
  frame::ToolStatus put(std::string_view text) {
    if (text.empty() || output_.write(text.data(), text.size()) == text.size()) return {};
    int error = errno;
    return frame::stop_with(
        frame::report_write_failure(rule_->output) ? kStatusDiskFull : kStatusOutputWrite, error);
  }

  // Judges whether a line is kept. Captured new messages begin with the service's
  // menus and notices: all of it goes, up to the first separator line that
  // a header line directly follows (a notice may underline a title with
  // '='). The separator that ends the preamble is judged as every line is,
  // and put out here.
  frame::ToolStatus judge(std::string_view text, bool* keep) {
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
    BlockScan alone(*rule_->patterns);
    alone.scan(separator_);
    if (alone.listed(separator_) != drop_listed_) {
      if (frame::ToolStatus status = put(separator_); status.code != 0) return status;
    }
    *keep = scan_.listed(text) != drop_listed_;
    return {};
  }

  FilterRule* const rule_;
  dos::Stream& output_;
  bool preamble_;
  std::string_view separator_;  // in the preamble: the line before, when a separator
  const bool drop_listed_;
  BlockScan scan_;
};

}  // namespace

frame::ToolStatus filter_source(FilterRule* rule) {
  dos::Stream source;
  if (source.open(rule->source, "rb") != 0) {
    // A capture that is not there was not made; one that is there but
    // cannot be read (a directory, say) is named, and the rule skipped.
    if (dos::path_exists(rule->source)) std::printf(frame::kCouldNotOpenText, rule->source);
    return {};
  }
  dos::Stream output;
  // A new file, never one written through a link in its place.
  if (output.open(rule->output, "wbx") != 0) return frame::stop_with(kStatusOutputCreate, errno);
  text::upper_case(rule->source);
  std::printf(kCleaningText, rule->source);

  SourceFilter filter(rule, output);
  std::string_view block;
  while (source.next_lines(&block) == 1) {
    if (frame::ToolStatus status = filter.filter_block(block); status.code != 0) return status;
  }
  // A read error ends the source, as the end of the file does.
  if (source.close() != 0) return frame::stop_with(kStatusSourceClose, errno);
  if (output.close() != 0) return frame::stop_with(kStatusOutputWrite, errno);
  return {};
}

frame::ToolStatus run_trfilter(FilterMap* map) {
  const frame::HomeSetting setting = frame::read_home_setting();
  if (!setting.set) {
    // The status line stays the only text on standard output; the hint
    // that every program gives goes beside it.
    std::fflush(stdout);
    std::fputs(frame::missing_home_hint().c_str(), stderr);
    return frame::stop_with(kStatusNoHome, -1);
  }
  const std::string normal = frame::normal_home(setting.value);
  const char* home = normal.c_str();
  if (frame::ToolStatus refused = frame::refuse_during_unfinished_cycle(home); refused.failed())
    return frame::stop_with(refused.code, refused.second);
  const std::string map_path =
      paths::dos_join(paths::dos_join(home, paths::kToolsDir), paths::kFilterMapName);

  frame::ToolStatus status = load_filter_map(map_path.c_str(), map);
  for (int i = 0; status.code == 0 && i < map->rule_count; ++i)
    status = filter_source(&map->rules[i]);
  return status;
}

}  // namespace filter

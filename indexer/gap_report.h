// Makes the consistency pass's report from the entries of a sorted index, taken one at a time. It
// reports the numbers missing between two entries ("Join c/t" once, then "Missing N" on standard
// output and "File N" in the missing-message file; a gap too long to list gets one error line) and,
// while repeats are counted, "Duplicate[k]: N" for each repeat.
#ifndef CORVANE_INDEXER_GAP_REPORT_H
#define CORVANE_INDEXER_GAP_REPORT_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/check_state.h"
#include "format/index_record.h"

namespace platform {
class Stream;
}

namespace indexer {

// Names the topic that the "Join" line names.
struct MessageName {
  char conference[format::kNameField] = {};
  char topic[format::kNameField] = {};
};

class GapReport {
 public:
  // With `missing` null nothing is said, and the gaps are only noted.
  GapReport(platform::Stream* missing, const MessageName& name, bool count_repeats);

  // Says again a gap that an earlier report of the same entries found.
  void replay(const format::Gap& gap);
  // Goes on after entries whose last had `number`, as if they were taken.
  void resume_after(std::uint32_t number);
  // Takes the next entry's number. Returns true when it is a counted repeat.
  bool take(std::uint32_t number);

  const std::vector<format::Gap>& gaps() const { return gaps_; }
  unsigned repeats() const { return repeats_; }
  // Returns the "Duplicate" lines said so far, as standard output has them.
  const std::string& repeat_lines() const { return repeat_lines_; }

 private:
  void say(const format::Gap& gap);

  platform::Stream* const missing_;
  const MessageName& name_;
  const bool count_repeats_;
  std::uint32_t expected_ = 0;
  std::uint32_t last_number_ = 0;
  bool taken_any_ = false;
  bool join_said_ = false;
  unsigned repeats_ = 0;
  std::vector<format::Gap> gaps_;
  std::string repeat_lines_;
};

}  // namespace indexer

#endif

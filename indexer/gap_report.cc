#include "indexer/gap_report.h"

#include <cstdio>

#include "platform/stream.h"

namespace indexer {
namespace {

constexpr char kJoinFormat[] = "Join %s/%s\n";
constexpr char kFileFormat[] = "File %lu\n";
constexpr char kMissingFormat[] = "Missing %lu\n";
constexpr char kDuplicateFormat[] = "Duplicate[%u]: %lu\n";
constexpr char kGapTooLongFormat[] = "ERROR: Too many missing to list: %lu to %lu.\n";
// This is the longest gap whose numbers are listed one by one.
constexpr std::uint32_t kGapListMax = 10000;

}  // namespace

GapReport::GapReport(platform::Stream* missing, const MessageName& name, bool count_repeats)
    : missing_(missing), name_(name), count_repeats_(count_repeats) {}

void GapReport::say(const format::Gap& gap) {
  gaps_.push_back(gap);
  if (missing_ == nullptr) return;
  if (gap.to - gap.from > kGapListMax) {
    // A number so far ahead comes from a garbled header, not from messages to fetch, and listing
    // each would fill the disk.
    std::printf(kGapTooLongFormat, static_cast<unsigned long>(gap.from),
                static_cast<unsigned long>(gap.to - 1));
    return;
  }
  for (std::uint32_t n = gap.from; n < gap.to; ++n) {
    if (!join_said_) {
      missing_->printf(kJoinFormat, name_.conference, name_.topic);
      std::printf(kJoinFormat, name_.conference, name_.topic);
      join_said_ = true;
    }
    missing_->printf(kFileFormat, static_cast<unsigned long>(n));
    std::printf(kMissingFormat, static_cast<unsigned long>(n));
  }
}

void GapReport::replay(const format::Gap& gap) { say(gap); }

void GapReport::resume_after(std::uint32_t number) {
  expected_ = number + 1;
  last_number_ = number;
  taken_any_ = true;
}

bool GapReport::take(std::uint32_t number) {
  // The first entry starts the count, and so does one after 4294967295.
  if (number != expected_) {
    if (expected_ == 0) {
      expected_ = number;
    } else if (number > expected_) {
      say({expected_, number});
    }
  }
  expected_ = number + 1;
  // A first message numbered 0 repeats nothing.
  bool repeat = count_repeats_ && taken_any_ && number == last_number_;
  taken_any_ = true;
  last_number_ = number;
  if (repeat) {
    ++repeats_;
    if (missing_ != nullptr) {
      char line[64];
      std::snprintf(line, sizeof line, kDuplicateFormat, repeats_,
                    static_cast<unsigned long>(number));
      std::fputs(line, stdout);
      repeat_lines_ += line;
    }
  }
  return repeat;
}

}  // namespace indexer

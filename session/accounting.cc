/*
 * Matches the messages of a capture, copy for copy, against the descriptors of an index and finds
 * a reason for each one the index lacks. The two tally functions walk a capture and hand each
 * message to a MessageTally, which reads its index forward alongside them. Opening the index first
 * keeps few keys in memory, but the result does not depend on it, because not_indexed() settles
 * whatever is still unmatched. That call comes last, as it reads the index to its end and uses up
 * the stored counts. It leaves the reasons empty for explain_not_indexed to fill.
 */
#include "session/accounting.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format/index_record.h"
#include "format/mail_scan.h"
#include "format/message_file.h"
#include "format/topic_map.h"
#include "platform/dos.h"
#include "session/report.h"

namespace session {
namespace {

// These prefixes must equal the start of the tool's error lines byte for byte, the last blank
// included; a line that differs is passed over and its message gets the filter reason.
constexpr char kTopicTooLong[] = "ERROR: Topic file path too long: ";
constexpr char kNoFreeName[] = "ERROR: No free topic file name for: ";
constexpr char kTooLongForIndex[] = "ERROR: Message too long for its index, not indexed: ";

std::string mail_topic() { return std::string(format::kMailConference) + '/' + format::kMailTopic; }

// Returns the text between a prefix and the final '.' of an error line.
bool named_by(std::string_view line, const char* prefix, std::string_view* named) {
  std::size_t length = std::strlen(prefix);
  // The extra 1 stands for the closing '.', so a line that is only the prefix is refused and the
  // length taken below cannot wrap.
  if (line.size() < length + 1 || line.substr(0, length) != prefix || line.back() != '.')
    return false;
  *named = line.substr(length, line.size() - length - 1);
  return true;
}

}  // namespace

// Packs the topic's position in topics_ above the number: position 2 and number 5 give
// 0x200000005. Topics are never removed, so a key can be turned back into its name at any time.
std::uint64_t MessageTally::key(std::string_view topic, std::uint32_t number) {
  // Captures and indexes go topic by topic, so the topic is mostly the one just seen.
  if (last_id_ >= topics_.size() || topics_[last_id_] != topic) {
    std::string name(topic);
    auto found = topic_ids_.find(name);
    if (found == topic_ids_.end()) {
      last_id_ = static_cast<std::uint32_t>(topics_.size());
      topics_.push_back(name);
      topic_ids_.emplace(std::move(name), last_id_);
    } else {
      last_id_ = found->second;
    }
  }
  return (static_cast<std::uint64_t>(last_id_) << 32) | number;
}

int MessageTally::read_index(const std::string& index) { return index_.open(index.c_str(), "rb"); }

// The end of the index and a failed read both return false; index_failed() tells them apart.
bool MessageTally::next_indexed(std::uint64_t* k) {
  if (!index_.is_open()) return false;
  format::MessageRecord d;
  if (format::read_descriptor(index_, &d) != 0) return false;
  name_.assign(d.conference).append(1, '/').append(d.topic);
  *k = key(name_, d.number);
  return true;
}

// Looks among the entries read ahead, then reads on. With A, B, C captured and A, C indexed, B
// reads past C and stores it, and C is then found in the store.
void MessageTally::add_captured(std::string_view topic, std::uint32_t number) {
  // Sets how far the index is read ahead for a message it lacks; the messages after it are then
  // found among those read ahead.
  constexpr int kLookAhead = 64;
  ++captured_;
  const std::uint64_t k = key(topic, number);
  if (auto seen = unmatched_indexed_.find(k); seen != unmatched_indexed_.end()) {
    // Entries go at zero, so a key present stands for at least one copy and the count cannot wrap.
    if (--seen->second == 0) unmatched_indexed_.erase(seen);
    return;
  }
  std::uint64_t next;
  for (int i = 0; i < kLookAhead && next_indexed(&next); ++i) {
    if (next == k) return;
    ++unmatched_indexed_[next];
  }
  // This is not final: the index may hold the message beyond the look-ahead, so not_indexed()
  // checks it again.
  unmatched_captured_.push_back(k);
}

void MessageTally::add_indexed(std::string_view topic, std::uint32_t number) {
  ++unmatched_indexed_[key(topic, number)];
}

std::vector<MessageName> MessageTally::not_indexed() {
  for (std::uint64_t k; next_indexed(&k);) ++unmatched_indexed_[k];
  std::vector<std::uint64_t> lacking;
  for (std::uint64_t k : unmatched_captured_) {
    auto seen = unmatched_indexed_.find(k);
    if (seen == unmatched_indexed_.end()) {
      // Each indexed copy serves one captured copy: three captured against one left in the store
      // lists two.
      lacking.push_back(k);
    } else if (--seen->second == 0) {
      unmatched_indexed_.erase(seen);
    }
  }
  std::vector<MessageName> names;
  names.reserve(lacking.size());
  for (std::uint64_t k : lacking) {
    names.push_back(MessageName{topics_[k >> 32], static_cast<std::uint32_t>(k & 0xFFFFFFFFu), {}});
  }
  // Topics compare as text, so "conf1/topic10" comes before "conf1/topic2".
  std::sort(names.begin(), names.end(), [](const MessageName& a, const MessageName& b) {
    return a.topic != b.topic ? a.topic < b.topic : a.number < b.number;
  });
  return names;
}

int tally_captured_messages(const std::string& capture, MessageTally* tally) {
  platform::Stream file;
  if (file.open(capture.c_str(), "r") != 0) return -1;
  format::MessageParser parser;
  // The session text ends at a separator line that a header line follows.
  std::int64_t start = -1;
  int layout = 0;
  bool pending = false;
  std::int64_t line_start = 0;
  for (;;) {
    if (!pending) {
      line_start = file.tell();
      if (parser.read_line(file) == nullptr) break;
    }
    pending = false;
    int found = -1;
    for (int l = 0; l < format::kLayoutCount && found < 0; ++l) {
      if (format::is_separator_line(parser.line(), parser.line_length(), l)) found = l;
    }
    if (found < 0) continue;
    // Taken before the read, since this line may itself be the separator that starts the first
    // message.
    std::int64_t next_start = file.tell();
    if (parser.read_line(file) == nullptr) break;
    if (parser.parse_header_line(parser.line(), parser.line_length(), nullptr)) {
      start = line_start;
      layout = found;
      break;
    }
    // With two separators and then a header, the first is rejected here and the second becomes the
    // start.
    line_start = next_start;
    pending = true;  // the line after the separator is judged in its turn
  }
  // A failed read also ends the loop above, so it is ruled out before a capture without messages
  // counts as success.
  if (file.error()) return -1;
  if (start < 0) return 0;

  std::int32_t offset = static_cast<std::int32_t>(start);
  std::string name;
  for (;;) {
    std::int32_t next = parser.parse_message(file, offset, layout);
    if (next == format::kNoMessage) break;
    const format::MessageRecord& m = parser.record();
    name.assign(m.conference).append(1, '/').append(m.topic);
    tally->add_captured(name, m.number);
    // The last message has no following offset, so it is counted before the loop ends.
    if (next == format::kRunsToEnd) break;
    offset = next;
  }
  return file.error() ? -1 : 0;
}

int tally_captured_mail(const std::string& capture, MessageTally* tally) {
  platform::Stream file;
  if (file.open(capture.c_str(), "r") != 0) return -1;
  shared::LineReader reader;
  const std::string topic = mail_topic();
  std::int32_t offset = 0;
  for (;;) {
    format::IndexEntry entry;
    std::int32_t next = format::scan_mail_message(file, offset, &entry, reader);
    // A message cut short ends TRMAIL's run too, with its status line.
    if (next < 0) break;
    tally->add_captured(topic, entry.number);
    // An offset that does not advance would count the same message forever.
    if (next <= offset) break;
    offset = next;
  }
  return file.error() ? -1 : 0;
}

std::int64_t count_descriptors(const std::string& index) {
  platform::Stream file;
  if (file.open(index.c_str(), "rb") != 0) return -1;
  const std::int64_t length = file.length();
  if (length < 0) return -1;
  // The division drops an incomplete descriptor at the end.
  return length / static_cast<std::int64_t>(format::kDescriptorSize);
}

std::vector<MessageName> messages_for(const std::string& index, const std::string& topic_file) {
  std::vector<MessageName> names;
  platform::Stream file;
  if (file.open(index.c_str(), "rb") != 0) return names;
  format::MessageRecord d;
  while (format::read_descriptor(file, &d) == 0) {
    if (topic_file == d.topic_path)
      names.push_back({std::string(d.conference) + '/' + d.topic, d.number, {}});
  }
  return names;
}

void explain_not_indexed(std::vector<MessageName>* names, std::string_view tool_output,
                         const std::string& filtered) {
  std::vector<std::string> lines = split_lines(tool_output);
  const std::string mail = mail_topic();
  for (MessageName& name : *names) {
    name.why.clear();
    // The '#' keeps message 12 from matching a line that ends in "#112".
    std::string number(1, '#');
    number += std::to_string(name.number);
    for (const std::string& line : lines) {
      std::string_view named;
      if (named_by(line, kTopicTooLong, &named) && named == name.topic) {
        name.why = "its topic file path would be longer than 64 characters";
      } else if (named_by(line, kNoFreeName, &named) && named == name.topic) {
        name.why = "no free topic file name is left for its topic";
      } else if (named_by(line, kTooLongForIndex, &named) && named.size() > number.size() &&
                 named.ends_with(number) && named[named.size() - number.size() - 1] == ' ' &&
                 (name.topic == mail || named == name.topic + " " + number)) {
        name.why = "it has more lines than an index record counts (65,535)";
      }
      if (!name.why.empty()) break;
    }
    if (name.why.empty()) {
      name.why =
          "the filtered copy " + filtered +
          " does not hold it as a message: the filter's pattern list dropped a line it needs";
    }
  }
}

}  // namespace session

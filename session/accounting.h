// The cycle accounts for every message: it counts how many messages each capture holds as the
// message parser and TRMAIL see them, which of them the index that TRUPDATE files from lacks, and
// why.
#ifndef CORVANE_SESSION_ACCOUNTING_H
#define CORVANE_SESSION_ACCOUNTING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/stream.h"

namespace session {

// Names a message as the account reports it.
struct MessageName {
  std::string topic;  // conference/topic
  std::uint32_t number = 0;
  std::string why;  // for a message not indexed: the reason
};

// Matches the messages of a capture against those of its index. The index lists them in the
// capture's order, less those it refused, so each captured message is matched as it comes against
// the index read alongside. Only the messages out of step are held (a topic table and one 64-bit
// key each), so memory stays flat however large the capture is.
class MessageTally {
 public:
  // Matches the captured messages against this index of message descriptors (DOS path). Returns 0,
  // or -1 with errno. Without an index, every captured message is lacking except those given by
  // add_indexed.
  int read_index(const std::string& index);
  void add_captured(std::string_view topic, std::uint32_t number);
  void add_indexed(std::string_view topic, std::uint32_t number);
  std::size_t captured() const { return captured_; }
  // Returns the captured messages that the index lacks, one for each lacking copy, in topic and
  // number order (the reason is left empty); the rest of the index is read first. A read error of
  // the index leaves errno set and index_failed() true.
  std::vector<MessageName> not_indexed();
  bool index_failed() const { return index_.error(); }

 private:
  std::uint64_t key(std::string_view topic, std::uint32_t number);
  // Returns the index's next message as a key, or false at its end.
  bool next_indexed(std::uint64_t* k);

  std::vector<std::string> topics_;
  std::unordered_map<std::string, std::uint32_t> topic_ids_;
  std::uint32_t last_id_ = 0;
  platform::Stream index_;
  std::string name_;
  std::size_t captured_ = 0;
  std::vector<std::uint64_t> unmatched_captured_;
  std::unordered_map<std::uint64_t, std::uint32_t> unmatched_indexed_;  // key -> copies
};

// Returns the number of message descriptors an index holds (DOS path), or -1 with errno when it
// cannot be read.
std::int64_t count_descriptors(const std::string& index);

// Adds the messages of a conference capture (DOS path) as the parser reads them, from the separator
// line that ends the session text before the first message (a separator that a header line
// follows). Returns 0, or -1 with errno.
int tally_captured_messages(const std::string& capture, MessageTally* tally);

// Adds the mail messages of a mail capture as TRMAIL reads them, each for the mail topic. Returns
// 0, or -1 with errno.
int tally_captured_mail(const std::string& capture, MessageTally* tally);

// Returns the messages of an index of message descriptors (DOS path) that go into one topic file,
// in the index's order.
std::vector<MessageName> messages_for(const std::string& index, const std::string& topic_file);

// Fills in why each message was not indexed, from what the indexing tool (TRINDEX or TRMAIL) said:
// a topic path was too long, no topic file name was free, or a message was too long for its record.
// Otherwise the reason is that the filtered copy `filtered` (a DOS path) does not hold it as a
// message.
void explain_not_indexed(std::vector<MessageName>* names, std::string_view tool_output,
                         const std::string& filtered);

}  // namespace session

#endif

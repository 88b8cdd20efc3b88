// The cycle's account of every message: how many messages each capture
// holds as the message parser and TRMAIL see them, which of them the index
// that TRUPDATE files from lacks, and why.
#ifndef CORVANE_SESSION_ACCOUNTING_H
#define CORVANE_SESSION_ACCOUNTING_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace session {

// A message as the account names it.
struct MessageName {
  std::string topic;  // conference/topic
  std::uint32_t number = 0;
  std::string why;  // for a message not indexed: the reason
};

// The messages of a capture against those of its index, kept compactly (a
// topic table and one 64-bit key per message), so that a capture of
// hundreds of thousands of messages costs a few megabytes.
class MessageTally {
 public:
  void add_captured(std::string_view topic, std::uint32_t number);
  void add_indexed(std::string_view topic, std::uint32_t number);
  std::size_t captured() const { return captured_.size(); }
  std::size_t indexed() const { return indexed_.size(); }
  // The captured messages that the index lacks, one for each copy lacking,
  // in topic and number order (the reason is left empty).
  std::vector<MessageName> not_indexed() const;

 private:
  std::uint64_t key(std::string_view topic, std::uint32_t number);

  std::vector<std::string> topics_;
  std::unordered_map<std::string, std::uint32_t> topic_ids_;
  std::uint32_t last_id_ = 0;
  std::vector<std::uint64_t> captured_;
  std::vector<std::uint64_t> indexed_;
};

// Adds the messages of a conference capture (DOS path), as the parser
// reads them from the separator line that ends the session text before the
// first message (one that a header line follows). 0, or -1 with errno.
int tally_captured_messages(const std::string& capture, MessageTally* tally);

// Adds the mail messages of a mail capture as TRMAIL reads them, each for
// the mail topic. 0, or -1 with errno.
int tally_captured_mail(const std::string& capture, MessageTally* tally);

// Adds the messages of an index of message descriptors (DOS path). 0, or
// -1 with errno.
int tally_indexed(const std::string& index, MessageTally* tally);

// The messages of an index of message descriptors (DOS path) that go into
// one topic file, in the index's order.
std::vector<MessageName> messages_for(const std::string& index, const std::string& topic_file);

// Fills in why each message was not indexed, from what the indexing tool
// (TRINDEX or TRMAIL) said: a topic path too long, no free topic file name,
// a message too long for its record; otherwise the filtered copy
// `filtered` (a DOS path) does not hold it as a message.
void explain_not_indexed(std::vector<MessageName>* names, std::string_view tool_output,
                         const std::string& filtered);

}  // namespace session

#endif

// Reads the messages of one topic file through the topic's index when the index is current. The
// index (its .QVX) holds 34-byte entries in number order, each with a message's offset and length,
// so a topic of any size opens at once and only the entries looked at are read. A topic without a
// current index is read, read-only, by the message parser instead; the mail topic, which no index
// of entries describes, is read by TRMAIL's scanner.
//
// The index is current when the check's state says it was made for the topic file as it is (its
// length, its last message and that message's bytes). For a topic that the state does not hold at
// that length, the index is current when its entries are in number order, lie within the file, and
// the last of them ends where the file ends.
#ifndef CORVANE_READER_TOPIC_MESSAGES_H
#define CORVANE_READER_TOPIC_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stream.h"

namespace format {
class CheckState;
}

namespace reader {

// Names a topic of JOINED.TXT.
struct Topic {
  std::string name;  // conference/topic
  std::string path;  // the topic file (DOS path)
  bool mail = false;
  // Holds the replies that the sessions sent (yourmail/sent): these are the user's own and never
  // unread.
  bool sent = false;
};

// Says how a topic's messages were found.
enum class TopicSource {
  kIndex,    // through its current index
  kParsed,   // by the parser: no current index
  kMissing,  // no topic file
};

// Holds what the index entry says of one message.
struct MessageRef {
  std::uint32_t number = 0;
  std::uint32_t comment_to = 0;  // 0: a comment to no message
  std::int64_t start = 0;
  std::int64_t length = 0;
  std::string author;
};

// Holds header facts for the lists: the date and the subject. A conference message has no subject,
// so the first words of its body stand for it.
struct MessageSummary {
  std::string date;
  std::string subject;
};

class TopicMessages {
 public:
  static constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

  // Opens a topic; `state` (which may be null) is the check's state of the home. Returns 0, or -1
  // with a reason in *error when the topic file cannot be read.
  int open(const Topic& topic, const format::CheckState* state, std::string* error);
  void close();

  const Topic& topic() const { return topic_; }
  TopicSource source() const { return source_; }
  std::size_t size() const { return index_.is_open() ? entries_ : parsed_.size(); }

  // Returns the message at a place in number order (with repeats, if the parser met any, in file
  // order). False when the index cannot be read there.
  bool at(std::size_t place, MessageRef* ref);
  // Returns the place of a message number (the first of any repeats), or kNotFound.
  std::size_t find(std::uint32_t number);

  // Reads the message's bytes as the topic file holds them. Returns -1 with a reason when they are
  // not the message that `ref` names (its separator and header line with its number; for the mail,
  // what the mail's scanner finds there), and 0 otherwise. A read cut short by `limit` (for a
  // summary) is not checked.
  int read_text(const MessageRef& ref, std::string* text, std::string* error,
                std::int64_t limit = -1);

  // Reads the date and subject from the message's first bytes.
  MessageSummary summary(const MessageRef& ref);

 private:
  bool is_message(const MessageRef& ref, std::string_view text);
  bool index_is_current(const format::CheckState* state, std::int64_t file_size);
  int parse_messages(std::int64_t file_size, std::string* error);
  bool load_block(std::size_t block);

  Topic topic_;
  TopicSource source_ = TopicSource::kMissing;
  platform::Stream file_;   // the topic file, binary
  platform::Stream index_;  // its index, binary, when current
  std::size_t entries_ = 0;
  std::vector<MessageRef> parsed_;
  // Holds one block of index entries, which is read when a place in it is looked at.
  std::size_t block_ = kNotFound;
  std::vector<MessageRef> block_refs_;
};

MessageSummary summarize(std::string_view text, bool mail);

}  // namespace reader

#endif

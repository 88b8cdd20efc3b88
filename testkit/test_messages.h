// The tests build their homes and captures from these texts: conference
// messages and mail in CR LF, message descriptors as the indexer writes
// them, JOINED.TXT lines, and bytes of every value.
#ifndef CORVANE_TESTKIT_TEST_MESSAGES_H
#define CORVANE_TESTKIT_TEST_MESSAGES_H

#include <cstddef>
#include <cstdint>
#include <string>

namespace testkit {

// These lines open a long-layout message and end its header; the first two
// lack a line end, the last two end in CR LF.
inline const std::string kSeparatorLine = "==========================";
inline const std::string kRuleLine = "--------------------------";
inline const std::string kSeparator = kSeparatorLine + "\r\n";
inline const std::string kRule = kRuleLine + "\r\n";

// Returns a long-layout message of `conference_topic` ("c/t"): its header
// line names the author and, when `date` is not empty, ends with it. `body`
// is in CR LF.
std::string message(const std::string& conference_topic, std::uint32_t number,
                    const std::string& body = "body\r\n", const std::string& author = "alice",
                    const std::string& date = "");

// Returns one mail message from `sender`@veq.example; it replies to the
// message numbered `reply_to` when that is not 0.
std::string mail_message(const std::string& sender, std::uint32_t number, const std::string& body,
                         std::uint32_t reply_to = 0);

// Counts the lines of a message as the indexer counts them (no line holds
// more than 1023 characters here).
std::uint16_t line_count(const std::string& text);

// Writes `value` into `bytes` bytes of `out` at `at`, lowest byte first.
void put_le(std::string& out, std::size_t at, std::uint64_t value, int bytes);

// Returns one 132-byte message descriptor of a message by alice.
std::string descriptor(const std::string& topic_path, const std::string& conference,
                       const std::string& topic, std::uint32_t number, std::int32_t start,
                       std::uint16_t lines);

// Returns a JOINED.TXT line as the updater writes it, with its CR LF.
std::string joined_line(const std::string& conference_topic, char mode, const std::string& path);

// Returns bytes of every value, NUL, CR, LF and Ctrl-Z among them, from a
// fixed seed; the first byte never starts a separator line.
std::string garbage(std::size_t size, std::uint32_t seed = 12345);

}  // namespace testkit

#endif

// The mail scanner parts a mail capture, a text file of mail messages with
// internet-style header lines, into messages. TRMAIL indexes with it, TRUPDATE
// reads the mail topic with it, and TARVO counts and reads mail with it.
//
// A message is its sender line ("From: " or "Resent-From: ", which also
// picks the header set), any lines up to its identifier line (the set's
// Message-Id line with a non-zero number), any lines up to the next
// "Subject: " line, and its body up to the next sender line. After a
// forwarding marker line, one sender line belongs to the body.
#ifndef CORVANE_FORMAT_MAIL_SCAN_H
#define CORVANE_FORMAT_MAIL_SCAN_H

#include <cstdint>
#include <string>
#include <string_view>

#include "format/index_record.h"
#include "format/message_file.h"
#include "shared/line_reader.h"

namespace platform {
class Stream;
}

namespace format {

constexpr int kSenderNameMax = 14;

// Holds the four line prefixes of one header set.
struct HeaderSet {
  const char* sender;
  const char* identifier;
  const char* reply;
  const char* subject;
};

constexpr int kPlainSet = 0;
constexpr int kResentSet = 1;
extern const HeaderSet kHeaderSets[2];

// scan_mail_message returns these results besides an offset; the last three are
// the second values of status 34.
constexpr std::int32_t kNoBlank = -2;
constexpr std::int32_t kNoIdentifier = -3;
constexpr std::int32_t kNoSubject = -4;

// Returns 0 for a line that begins with "From: ", 1 for "Resent-From: ", and -1
// otherwise.
int sender_kind(std::string_view line);

// Returns the number of an identifier or reply line. It is 0 unless the line
// begins with the prefix; otherwise it is the decimal number after the first
// '.' of the line up to its first '@' (0 when there is no such '.'), read as
// atol does and 32 bits wide.
std::uint32_t mail_number(std::string_view line, const char* prefix);

// TRMAIL reads lines whole, however long.
using shared::LineReader;

// Reads the message that starts at `offset` of the capture (open in text mode)
// and fills `entry`: sender name, number, reply number, offset, length and line
// count. Lines are counted as TRUPDATE counts them when it files the message:
// shared::line_parts counts a line of more than 1023 characters, its line feed
// included, in parts. The count is 0 for a message of more lines than its 16
// bits hold, which no record can describe. Returns the offset where the next
// message starts (the end of the file after the last), kNoMessage when no
// message starts at the offset, or kNoBlank / kNoIdentifier / kNoSubject for a
// message that the capture cuts short.
std::int32_t scan_mail_message(platform::Stream& capture, std::int32_t offset,
                               format::IndexEntry* entry, LineReader& reader);

}  // namespace format

#endif

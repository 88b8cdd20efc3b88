// TRMAIL: the index of a mail capture, a text file of mail messages with
// internet-style header lines.
//
// A message is its sender line ("From: " or "Resent-From: ", which also
// picks the header set), any lines up to its identifier line (the set's
// Message-Id line with a non-zero number), any lines up to the next
// "Subject: " line, and its body up to the next sender line. After a
// forwarding marker line, one sender line belongs to the body.
//
// Plain mode writes one 34-byte index entry per message; full mode (the
// capture's name after '-' or '/') writes one 132-byte message descriptor
// per message, all for the mail topic yourmail/mail.
#ifndef CORVANE_MAILTOOL_MAIL_INDEX_H
#define CORVANE_MAILTOOL_MAIL_INDEX_H

#include <cstdint>
#include <string>
#include <string_view>

#include "indexer/index_record.h"
#include "shared/line_reader.h"
#include "shared/status_words.h"

namespace dos {
class Stream;
}

namespace mail {

constexpr int kSenderNameMax = 14;

// The four line prefixes of one header set.
struct HeaderSet {
  const char* sender;
  const char* identifier;
  const char* reply;
  const char* subject;
};

constexpr int kPlainSet = 0;
constexpr int kResentSet = 1;
extern const HeaderSet kHeaderSets[2];

// TRMAIL's status codes.
enum : unsigned short {
  kStatusNoArgument = 31,
  kStatusNoSenderLine = 32,
  kStatusTopicPath = 33,
  kStatusBadMessage = 34,
  kStatusIndexOpen = 35,
  kStatusCaptureOpen = 36,
  kStatusIndexWrite = 37,
  kStatusDiskFull = frame::kStatusDiskFull,
};
inline constexpr frame::StatusWords kStatusWords[] = {
    {kStatusNoArgument, frame::kAnySecond, "no mail capture was named on its command line"},
    {kStatusNoSenderLine, frame::kAnySecond,
     "the mail capture's first line is no sender line (\"From: \" or \"Resent-From: \")"},
    {kStatusTopicPath, frame::kAnySecond,
     "the mail topic's file path is too long under the home directory (TRDIR is too long)"},
    {kStatusBadMessage, -2, "a message's sender line holds no blank"},
    {kStatusBadMessage, -3,
     "the capture ends before a message's identifier line (Message-Id) with a non-zero number"},
    {kStatusBadMessage, -4, "the capture ends before a message's subject line"},
    {kStatusBadMessage, frame::kAnySecond, "a mail message is incomplete"},
    {kStatusIndexOpen, frame::kAnySecond,
     "the mail index file can neither be opened for update nor created"},
    {kStatusCaptureOpen, frame::kAnySecond, "the mail capture cannot be opened, or it is empty"},
    {kStatusIndexWrite, frame::kAnySecond, "writing an index record fails"},
    {kStatusDiskFull, frame::kAnySecond, "the disk is full"},
};

// scan_mail_message's results besides an offset; the last three are the
// second values of status 34.
constexpr std::int32_t kNoMessage = -1;
constexpr std::int32_t kNoBlank = -2;
constexpr std::int32_t kNoIdentifier = -3;
constexpr std::int32_t kNoSubject = -4;

// 0 for a line that begins with "From: ", 1 for "Resent-From: ", else -1.
int sender_kind(std::string_view line);

// The number of an identifier or reply line: 0 unless the line begins with
// the prefix; otherwise the decimal number after the first '.' of the line
// up to its first '@' (0 when there is no such '.'), read as atol does,
// 32 bits wide.
std::uint32_t mail_number(std::string_view line, const char* prefix);

// TRMAIL reads lines whole, however long.
using text::LineReader;

// Reads the message that starts at `offset` of the capture (open in text
// mode) and fills `entry`: sender name, number, reply number, offset,
// length and line count. Lines count as TRUPDATE counts them when it files
// the message (text::line_parts: a line of more than 1023 characters, its
// line feed included, in parts); the count is 0 for a message of more lines
// than its 16 bits hold, which no record can describe. Returns the offset where the next
// message starts (the end of the file after the last), kNoMessage when no
// message starts at the offset, or kNoBlank / kNoIdentifier / kNoSubject
// for a message that the capture cuts short.
std::int32_t scan_mail_message(dos::Stream& capture, std::int32_t offset,
                               index_file::IndexEntry* entry, LineReader& reader);

// How the index is written: entries, or descriptors with the fixed fields
// of the mail topic (path, conference, topic) already filled.
struct IndexForm {
  bool full = false;
  index_file::MessageRecord descriptor = {};
};

// Fills the descriptor's fixed fields for the mail topic. Needs the home
// directory located. False when the topic path does not fit its field.
bool make_mail_form(IndexForm* form);

// Writes the entry as an index entry, or in full mode as a descriptor.
// The number of records written: 1, or 0 on a failure (errno set).
int write_mail_entry(const index_file::IndexEntry& entry, dos::Stream& index,
                     const IndexForm& form);

// How the run ends: the status code (0: silently) and its second value.
struct Status {
  unsigned short code = 0;
  short second = 0;
};

// TRMAIL's run after the frame has started, on the command line's
// arguments (the capture's name is upper-cased in place). Locates the home
// directory, which may end the program with exit code 55.
Status run_trmail_or_exit(int argc, char** argv);

}  // namespace mail

#endif

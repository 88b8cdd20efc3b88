// TRMAIL's status codes and what each means. TARVO explains a status line
// from this table, so the session includes this header without linking
// TRMAIL.
#ifndef CORVANE_MAILTOOL_TRMAIL_STATUS_H
#define CORVANE_MAILTOOL_TRMAIL_STATUS_H

#include "shared/status_words.h"

namespace mailtool {

// The enum is unscoped with a fixed unsigned short type, so a code passes as a plain number
// without a cast.
enum : unsigned short {
  kStatusNoArgument = 31,
  kStatusNoSenderLine = 32,
  kStatusTopicPath = 33,
  kStatusBadMessage = 34,
  kStatusIndexOpen = 35,
  kStatusCaptureOpen = 36,
  kStatusIndexWrite = 37,
  // Disk full takes the shared number, so it must not collide with the codes above.
  kStatusDiskFull = shared::kStatusDiskFull,
};
// Rows are keyed by code and second number. For kStatusBadMessage the second is the scanner's
// negative result, so -3 picks the identifier line's text. Its kAnySecond row stands after the
// specific ones, an order that a first-match lookup needs. A new code needs a row here as well.
inline constexpr shared::StatusWords kStatusWords[] = {
    {kStatusNoArgument, shared::kAnySecond, "no mail capture was named on its command line"},
    {kStatusNoSenderLine, shared::kAnySecond,
     "the mail capture's first line is no sender line (\"From: \" or \"Resent-From: \")"},
    {kStatusTopicPath, shared::kAnySecond,
     "the mail topic's file path is too long under the home directory (TRDIR is too long)"},
    {kStatusBadMessage, -2, "a message's sender line holds no blank"},
    {kStatusBadMessage, -3,
     "the capture ends before a message's identifier line (Message-Id) with a non-zero number"},
    {kStatusBadMessage, -4, "the capture ends before a message's subject line"},
    {kStatusBadMessage, shared::kAnySecond, "a mail message is incomplete"},
    {kStatusIndexOpen, shared::kAnySecond,
     "the mail index file can neither be opened for update nor created"},
    {kStatusCaptureOpen, shared::kAnySecond, "the mail capture cannot be opened, or it is empty"},
    {kStatusIndexWrite, shared::kAnySecond, "writing an index record fails"},
    {kStatusDiskFull, shared::kAnySecond, "the disk is full"},
};

}  // namespace mailtool

#endif

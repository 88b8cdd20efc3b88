// TRMAIL's status codes and what each means. TARVO explains a status line
// from this table, so the session includes this header without linking
// TRMAIL.
#ifndef CORVANE_MAILTOOL_TRMAIL_STATUS_H
#define CORVANE_MAILTOOL_TRMAIL_STATUS_H

#include "shared/status_words.h"

namespace mail {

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

}  // namespace mail

#endif

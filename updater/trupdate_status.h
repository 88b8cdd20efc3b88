// TRUPDATE's status codes and what each means. TARVO explains a
// status line from this table, so the session includes this header without
// linking TRUPDATE.
#ifndef CORVANE_UPDATER_TRUPDATE_STATUS_H
#define CORVANE_UPDATER_TRUPDATE_STATUS_H

#include "shared/status_words.h"

namespace updater {

constexpr unsigned short kStatusDescriptor = 20;
constexpr unsigned short kStatusNoArgument = 21;
constexpr unsigned short kStatusJoinedList = 22;
constexpr unsigned short kStatusCapture = 23;
constexpr unsigned short kStatusIndex = 24;
constexpr unsigned short kStatusUpdatedList = 25;
constexpr unsigned short kStatusLog = 26;
constexpr unsigned short kStatusCaptureEnds = 27;
constexpr unsigned short kStatusWriteFailed = 28;
constexpr unsigned short kStatusTopicOpen = 29;
constexpr unsigned short kStatusDiskFull = shared::kStatusDiskFull;
inline constexpr shared::StatusWords kStatusWords[] = {
    {kStatusDescriptor, shared::kAnySecond,
     "a descriptor of the capture's index names another file than its topic's (nothing was filed)"},
    {kStatusNoArgument, shared::kAnySecond, "no capture was named on its command line"},
    {kStatusJoinedList, 12, "there is no memory for a line of the joined list JOINED.TXT"},
    {kStatusJoinedList, shared::kAnySecond, "the joined list JOINED.TXT cannot be read"},
    {kStatusCapture, shared::kAnySecond, "the capture file cannot be opened"},
    {kStatusIndex, shared::kAnySecond, "the capture's index file (.QVX) cannot be opened"},
    {kStatusUpdatedList, shared::kAnySecond, "the updated-topics list (.QVU) cannot be created"},
    {kStatusLog, shared::kAnySecond, "NEW_MESS.LOG cannot be opened for appending"},
    {kStatusCaptureEnds, shared::kAnySecond,
     "the capture ends before all lines of a message are read"},
    {kStatusWriteFailed, 0, "writing JOINED.TXT back fails"},
    {kStatusWriteFailed, shared::kAnySecond,
     "a write to a topic file, the updated-topics list or NEW_MESS.LOG fails"},
    {kStatusTopicOpen, shared::kAnySecond, "a topic file cannot be opened (its run was undone)"},
    {kStatusDiskFull, 0, "the disk is full (while writing JOINED.TXT back)"},
    {kStatusDiskFull, shared::kAnySecond, "the disk is full"},
};

}  // namespace updater

#endif

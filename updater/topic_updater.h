// TRUPDATE: files the messages of one capture into the topic files of their
// conference topics, guided by the capture's index of 132-byte message
// descriptors (extension QVX).
//
// For each descriptor the topic is noted in the updated-topics list (QVU
// beside the capture, "Update:" on standard output for a topic new in the
// run), looked up in the joined list (a line is added for a new topic), and
// the message is copied into the topic file: the header verbatim up to the
// rule line (or, in subject mode, the "Subject: " line), the body with its
// tabs expanded, its long lines split once at 80 characters and its runs of
// empty lines collapsed. Every message gets a line in NEW_MESS.LOG. At the
// normal end the joined list is written back if it grew.
//
// Status codes: 20 a descriptor names another file than its topic's, 21 no
// argument, 22 joined list not loaded (or no memory for a new topic's
// line), 23 capture, 24 index, 25 updated-topics list, 26 NEW_MESS.LOG not
// opened, 27 capture ends inside a message, 28 a write failed, 29 a topic
// file cannot be opened, 128 the disk is full. Every status after the
// first change rolls the run back.
#ifndef CORVANE_UPDATER_TOPIC_UPDATER_H
#define CORVANE_UPDATER_TOPIC_UPDATER_H

#include <cstddef>
#include <string_view>
#include <vector>

#include "indexer/index_record.h"
#include "shared/status_words.h"

namespace dos {
class Stream;
}

namespace updater {

// Header terminators: a header ends with the first line that begins with
// one of them (so a rule line of 26 dashes ends it too).
inline constexpr const char kRuleTerminator[] = "----------";
inline constexpr const char kSubjectTerminator[] = "Subject: ";

constexpr int kTabWidth = 8;
// A body line longer than this (line end included) is split once.
constexpr std::size_t kSplitLength = 80;
// Without a blank to split at, the line is cut after this many characters.
constexpr std::size_t kHardSplit = 78;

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
constexpr unsigned short kStatusDiskFull = frame::kStatusDiskFull;
inline constexpr frame::StatusWords kStatusWords[] = {
    {kStatusDescriptor, frame::kAnySecond,
     "a descriptor of the capture's index names another file than its topic's (nothing was filed)"},
    {kStatusNoArgument, frame::kAnySecond, "no capture was named on its command line"},
    {kStatusJoinedList, 12, "there is no memory for a line of the joined list JOINED.TXT"},
    {kStatusJoinedList, frame::kAnySecond, "the joined list JOINED.TXT cannot be read"},
    {kStatusCapture, frame::kAnySecond, "the capture file cannot be opened"},
    {kStatusIndex, frame::kAnySecond, "the capture's index file (.QVX) cannot be opened"},
    {kStatusUpdatedList, frame::kAnySecond, "the updated-topics list (.QVU) cannot be created"},
    {kStatusLog, frame::kAnySecond, "NEW_MESS.LOG cannot be opened for appending"},
    {kStatusCaptureEnds, frame::kAnySecond, "the capture ends before all lines of a message are read"},
    {kStatusWriteFailed, 0, "writing JOINED.TXT back fails"},
    {kStatusWriteFailed, frame::kAnySecond, "a write to a topic file, the updated-topics list or NEW_MESS.LOG fails"},
    {kStatusTopicOpen, frame::kAnySecond, "a topic file cannot be opened (its run was undone)"},
    {kStatusDiskFull, 0, "the disk is full (while writing JOINED.TXT back)"},
    {kStatusDiskFull, frame::kAnySecond, "the disk is full"},
};

// A line of text, its line end included, in room that grows for a long line
// and is kept from line to line. data()[length] is a zero byte.
struct LineBuffer {
  std::vector<char> room = std::vector<char>(256);
  std::size_t length = 0;

  char* data() { return room.data(); }
  const char* data() const { return room.data(); }
  std::string_view text() const { return {room.data(), length}; }
  // Makes room for `size` bytes and the zero behind them.
  void reserve(std::size_t size);
  void assign(std::string_view text);
};

// Replaces the tabs of the line in place by blanks, using `scratch` as work
// space, and returns the line's text. The column counts every character
// written, line end included; a tab writes blanks while (column + 1) is not
// a multiple of (width + 1), so with width 8 the stops are 8, 17, 26 ...
// A line without a tab is left untouched; the line grows as needed.
char* expand_tabs(LineBuffer& line, LineBuffer& scratch, int width);

// How many lines the indexer counted for one line of the capture (of
// `length` bytes, its line end included): CR LF is read as one character,
// and the line in parts of text::kLinePart characters (text::line_parts).
long indexer_line_count(const char* line, std::size_t length);

// Writes text to a topic file (no line end added). Ends the run when the
// write fails: "Out of disk space" and status 128 for a full disk, else
// status 28 (both with errno).
void put_topic_line(std::string_view text, dos::Stream& file);

// The run's start: the frame, the home directory, the joined list, the
// capture, its index (every descriptor checked against its topic's file),
// the updated-topics list, the journal noting every file of the run, and
// NEW_MESS.LOG. A second argument selects subject mode. Ends the run with
// its status code when something cannot be had.
void start_run(int argc, char** argv);

// Files the message of one descriptor. Ends the run, rolled back, with its
// status code when the message cannot be filed: a topic file that cannot be
// opened, no memory for the topic's line, the capture ending inside the
// message, a failed write.
void file_message(const index_file::MessageRecord& descriptor);

// Files the messages of every complete descriptor of the index in turn.
void file_all_messages();

// The run's normal end: pending writes checked, the joined list written
// back if it grew, the files closed, exit code 0. Does not return.
[[noreturn]] void finish_run();

}  // namespace updater

#endif

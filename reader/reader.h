// This is TARVO's reading mode, `tarvo -r`: the full-screen reader in a terminal or, for scripts,
// the same reader without a screen:
//
//   tarvo -r --list                      every topic, one line each
//   tarvo -r --show CONF/TOPIC [NUMBER]  one message (NUMBER or LAST), or
//                                        the topic's unread ones
//   tarvo -r --search TEXT               matching messages, one line each
//   tarvo -r --mark-read CONF/TOPIC [NUMBER]
//
// The lines are these. --list and --mark-read print "%-31s %6zu %6zu %s\n": the topic, its
// messages, the unread ones, and "indexed", "parsed" when it has no current index and the parser
// read it, or "missing" when there is no topic file. --search prints "%-31s %06lu %s\n": the topic,
// the message number as NEW_MESS.LOG writes it, and the first line that holds the text, made safe.
// --show prints each message's lines as the topic file holds them, its separator line first, made
// safe, with LF line ends (and, for a conference topic without a current index, a note on standard
// error). None of these forms marks a message read except --mark-read.
#ifndef CORVANE_READER_READER_H
#define CORVANE_READER_READER_H

#include <string>
#include <vector>

#include "shared/tool_frame.h"

namespace reader {

// These are the exit codes of the reading mode.
constexpr int kReaderDone = 0;
// Refused covers a usage error, a home that is not there or cannot be read, an unknown topic or
// message, and a file that cannot be read.
constexpr int kReaderRefused = 1;
constexpr int kReaderNoHome = shared::kMissingHomeExit;  // TRDIR missing or too long

extern const char kReaderUsage[];

// Runs the reading mode with the arguments after -r. The home directory comes from TRDIR or the
// configuration file, as for every program.
int run_reader(const std::vector<std::string>& args);

}  // namespace reader

#endif

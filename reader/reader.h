// TARVO's reading mode, `tarvo -r`: the full-screen reader in a terminal,
// or, for scripts, the same reader without a screen:
//
//   tarvo -r --list                      every topic, one line each
//   tarvo -r --show CONF/TOPIC [NUMBER]  one message (NUMBER or LAST), or
//                                        the topic's unread ones
//   tarvo -r --search TEXT               matching messages, one line each
//   tarvo -r --mark-read CONF/TOPIC [NUMBER]
//
// The lines: --list and --mark-read "%-31s %6zu %6zu %s\n" (the topic, its
// messages, the unread ones, and "indexed", "parsed" when it has no
// current index and the parser read it, or "missing" without a topic
// file); --search "%-31s %06lu %s\n" (the topic, the message number as
// NEW_MESS.LOG writes it, the first line that holds the text, made safe);
// --show gives each message's lines as the topic file holds them, its
// separator line first, made safe, with LF line ends (and, for a
// conference topic without a current index, a note on standard error).
// Nothing of these forms marks a message read but --mark-read.
#ifndef CORVANE_READER_READER_H
#define CORVANE_READER_READER_H

#include <string>
#include <vector>

#include "shared/tool_frame.h"

namespace reader {

// Exit codes of the reading mode.
constexpr int kReaderDone = 0;
// usage, a home not there or unreadable, an unknown topic or message, a
// file unreadable
constexpr int kReaderRefused = 1;
constexpr int kReaderNoHome = frame::kMissingHomeExit;  // TRDIR missing or too long

extern const char kReaderUsage[];

// Runs the reading mode with the arguments after -r. The home directory
// comes from TRDIR, or the configuration file, as for every program.
int run_reader(const std::vector<std::string>& args);

}  // namespace reader

#endif

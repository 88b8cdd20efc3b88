// Puts the tools' status codes into words. Each tool declares its codes as
// named constants and, beside them, one table of what each means; TARVO
// explains a status line from those tables, so that a code and its words cannot
// drift apart.
#ifndef CORVANE_SHARED_STATUS_WORDS_H
#define CORVANE_SHARED_STATUS_WORDS_H

namespace shared {

// A full disk ends every tool with this code (its second value is errno 28, or
// 0 where the tool says so).
constexpr unsigned short kStatusDiskFull = 128;

// A tool started by hand while a processing cycle of the home is unfinished
// (its journal is there) ends with this code and second value -1 before it
// touches anything, because only TARVO may finish that cycle.
constexpr unsigned short kStatusCycleUnfinished = 127;

// This is the second value of a row that holds for any second value.
constexpr int kAnySecond = 1 << 30;

// Says what a status code means, for one second value or for any. In a table, a
// row for one second value stands before the row of its code for any.
struct StatusWords {
  unsigned short code;
  int second;
  const char* words;
};

// Says how a tool's run ends: a status code (0 means normally, with no status
// line) and its second value.
struct ToolStatus {
  unsigned short code = 0;
  short second = 0;
  bool failed() const { return code != 0; }
};

// Returns the status of a run that stops with `code`. The second value, an
// errno or a negative code of the tool's, is kept in the status line's 16 bits.
constexpr ToolStatus stop_with(unsigned short code, int second) {
  return {code, static_cast<short>(second)};
}

// These are the rows every tool shares, after its own.
inline constexpr StatusWords kSharedStatusWords[] = {
    {kStatusCycleUnfinished, kAnySecond,
     "a processing cycle of the home is unfinished: only tarvo may go on with it"},
    {kStatusDiskFull, kAnySecond, "the disk is full"},
};

}  // namespace shared

#endif

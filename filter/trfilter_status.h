// TRFILTER's status codes and what each means. TARVO explains a
// status line from this table, so the session includes this header without
// linking TRFILTER.
#ifndef CORVANE_FILTER_TRFILTER_STATUS_H
#define CORVANE_FILTER_TRFILTER_STATUS_H

#include "shared/status_words.h"

namespace filter {

// These numbers are the code field of the TRSYSERROR line, so renumbering one changes what a
// printed status means. kStatusDiskFull takes its value from the shared constant and must not
// collide with 1 to 9.
enum : unsigned short {
  kStatusMapOpen = 1,
  kStatusMapLine = 2,
  kStatusListLoad = 3,
  kStatusMode = 4,
  kStatusMapClose = 5,
  kStatusOutputCreate = 6,
  kStatusSourceClose = 7,
  kStatusOutputWrite = 8,
  kStatusNoHome = 9,
  kStatusDiskFull = shared::kStatusDiskFull,
};
// Each code above has one row here, and a new code needs its own. The second number does not
// choose the row: filter_source passes errno there and a missing TRDIR gives -1.
inline constexpr shared::StatusWords kStatusWords[] = {
    {kStatusMapOpen, shared::kAnySecond, "the filter map TRTOOLS\\TRFILTER.TRD cannot be opened"},
    {kStatusMapLine, shared::kAnySecond, "a filter-map line does not give three fields"},
    {kStatusListLoad, shared::kAnySecond, "a pattern list cannot be loaded"},
    {kStatusMode, shared::kAnySecond, "a filter-map line's mode letter is neither d nor p"},
    {kStatusMapClose, shared::kAnySecond, "closing the filter map fails"},
    {kStatusOutputCreate, shared::kAnySecond, "a filtered copy (.QVF) cannot be created"},
    {kStatusSourceClose, shared::kAnySecond, "closing a capture fails"},
    {kStatusOutputWrite, shared::kAnySecond,
     "closing a filtered copy fails, or writing a kept line fails"},
    {kStatusNoHome, shared::kAnySecond, "TRDIR is not set"},
    {kStatusDiskFull, shared::kAnySecond, "the disk is full"},
};

}  // namespace filter

#endif

// TRCLEAN's status codes and what each means. TARVO explains a
// status line from this table, so the session includes this header without
// linking TRCLEAN.
#ifndef CORVANE_CLEANUP_TRCLEAN_STATUS_H
#define CORVANE_CLEANUP_TRCLEAN_STATUS_H

#include "shared/status_words.h"

namespace cleanup {

constexpr unsigned short kStatusNotArchived = 41;
inline constexpr shared::StatusWords kStatusWords[] = {
    {kStatusNotArchived, -1,
     "a capture's path is too long to archive; it stays in TRNEW (see the ERROR lines)"},
    {kStatusNotArchived, shared::kAnySecond,
     "a capture could not be moved to TROLD; it stays in TRNEW (see the ERROR lines)"},
};

}  // namespace cleanup

#endif

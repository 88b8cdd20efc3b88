// Lists TRINDEX's status codes and what each means. TARVO explains a status line from this table,
// so the session includes this header without linking TRINDEX.
#ifndef CORVANE_INDEXER_TRINDEX_STATUS_H
#define CORVANE_INDEXER_TRINDEX_STATUS_H

#include "shared/status_words.h"

namespace indexer {

constexpr unsigned short kArgumentFileFailed = 11;  // selection or missing-message file
constexpr unsigned short kJoinedFileFailed = 12;    // JOINED.TXT cannot be read
constexpr unsigned short kDiskFullStatus = shared::kStatusDiskFull;  // errno 28
inline constexpr shared::StatusWords kStatusWords[] = {
    {kArgumentFileFailed, shared::kAnySecond,
     "the selection file or the missing-message file cannot be opened"},
    {kJoinedFileFailed, shared::kAnySecond, "JOINED.TXT cannot be opened for reading"},
    {kDiskFullStatus, shared::kAnySecond, "the disk is full"},
};

}  // namespace indexer

#endif

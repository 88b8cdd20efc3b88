// TRFILTER filters each source of the filter map. The functions print the
// tool's own texts ("Cleaning: %s\n", the ERROR lines) and hand back the status
// that the tool ends with.
#ifndef CORVANE_FILTER_TRFILTER_H
#define CORVANE_FILTER_TRFILTER_H

#include "filter/trfilter_status.h"
#include "format/filter_map.h"
#include "shared/status_words.h"

namespace filter {

// Writes the filtered copy of one rule's source. A missing source is skipped in
// silence. The source name is upper-cased in place. A source whose name holds
// NEWMESS loses the session text it begins with, which is every line before the
// first separator line (either layout, CR LF) that a header line directly
// follows.
shared::ToolStatus filter_source(format::FilterRule* rule);

// Runs TRFILTER after the frame has started. It reads TRDIR (status 9, with the
// hint of a missing TRDIR on standard error), then the map, then every rule in
// map order.
shared::ToolStatus run_trfilter(format::FilterMap* map);

}  // namespace filter

#endif

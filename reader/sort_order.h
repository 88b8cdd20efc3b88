// The orders a topic's message list can be shown in: by thread (replies
// under the message they comment on), or flat by number, date, writer or
// subject (ties in number order).
#ifndef CORVANE_READER_SORT_ORDER_H
#define CORVANE_READER_SORT_ORDER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

struct ThreadRow;
class TopicMessages;

enum class SortOrder { kThread, kNumber, kDate, kAuthor, kSubject };

// The next order of the cycle the sort key walks, and its name.
SortOrder next_sort_order(SortOrder order);
const char* sort_order_name(SortOrder order);

// The thread order's rows put in another order, every row at depth 0. The
// date and the subject are read from each message's first bytes; the
// number and the writer come from the index alone.
void sort_rows(TopicMessages& messages, SortOrder order, std::vector<ThreadRow>* rows);

// A date of a message's header (asctime's form or the mail's) as a key
// that sorts in time order ("20261221191244"); "" when none is found.
std::string date_key(std::string_view date);

}  // namespace reader

#endif

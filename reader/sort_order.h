// Names the orders that a topic's message list can be shown in: by thread (replies under the
// message they comment on), or flat by number, date, writer or subject (ties are broken by number
// order).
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

// Returns the next order in the cycle that the sort key walks, and its name.
SortOrder next_sort_order(SortOrder order);
const char* sort_order_name(SortOrder order);

// Puts the thread order's rows in another order, with every row at depth 0. The date and the
// subject are read from each message's first bytes; the number and the writer come from the index
// alone.
void sort_rows(TopicMessages& messages, SortOrder order, std::vector<ThreadRow>* rows);

// Turns the date of a message's header (in asctime's form or the mail's) into a key that sorts in
// time order ("20261221191244"); returns "" when none is found.
std::string date_key(std::string_view date);

}  // namespace reader

#endif

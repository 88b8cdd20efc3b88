/*
 * Steps through the orders of a message list and rearranges its rows. sort_rows() makes one text
 * key per row, through date_key() or subject_key() where needed, and sorts the keys paired with
 * each row's place, so equal keys fall back to number order. Number order needs the places alone.
 * Thread order returns at once and leaves the rows as they are, so the caller has to bring rows in
 * thread order to get it.
 */
#include "reader/sort_order.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "reader/library.h"
#include "reader/topic_messages.h"
#include "shared/text_utils.h"

namespace reader {
namespace {

constexpr const char* kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                   "jul", "aug", "sep", "oct", "nov", "dec"};

// Returns a subject without the "Re:" of replies, in upper case, so that a thread's messages stand
// together.
std::string subject_key(std::string_view subject) {
  // Blanks and prefixes are taken off in turn until none is left: "Re: RE: Bread" becomes "BREAD".
  for (;;) {
    while (!subject.empty() && subject.front() == ' ') subject.remove_prefix(1);
    if (!shared::starts_with_ignoring_case(subject, "re:")) break;
    subject.remove_prefix(3);
  }
  return shared::upper(subject);
}

}  // namespace

SortOrder next_sort_order(SortOrder order) {
  switch (order) {
    case SortOrder::kThread:
      return SortOrder::kNumber;
    case SortOrder::kNumber:
      return SortOrder::kDate;
    case SortOrder::kDate:
      return SortOrder::kAuthor;
    case SortOrder::kAuthor:
      return SortOrder::kSubject;
    case SortOrder::kSubject:
      break;
  }
  return SortOrder::kThread;
}

const char* sort_order_name(SortOrder order) {
  switch (order) {
    case SortOrder::kThread:
      return "thread";
    case SortOrder::kNumber:
      return "number";
    case SortOrder::kDate:
      return "date";
    case SortOrder::kAuthor:
      return "writer";
    case SortOrder::kSubject:
      break;
  }
  return "subject";
}

std::string date_key(std::string_view date) {
  // -1 means not found, while seconds start at 0 because a time may lack them. "Mon Dec 21
  // 19:12:44 2026" gives 20261221191244: "Mon" fits no month and is passed over.
  int year = -1, month = -1, day = -1, h = -1, m = -1, s = 0;
  std::size_t at = 0;
  while (at < date.size()) {
    while (at < date.size() && (date[at] == ' ' || date[at] == ',')) ++at;
    std::size_t end = at;
    while (end < date.size() && date[end] != ' ' && date[end] != ',') ++end;
    std::string_view word = date.substr(at, end - at);
    at = end;
    if (word.size() >= 3 && std::isalpha(static_cast<unsigned char>(word[0]))) {
      for (int i = 0; i < 12; ++i)
        if (shared::starts_with_ignoring_case(word, kMonths[i])) month = i + 1;
    } else if (word.find(':') != std::string_view::npos && h < 0) {
      std::sscanf(std::string(word).c_str(), "%d:%d:%d", &h, &m, &s);
    } else if (!word.empty() && std::all_of(word.begin(), word.end(), [](char c) {
                 return std::isdigit(static_cast<unsigned char>(c));
               })) {
      // The length tells a year from a day, and it also keeps std::stoi within range.
      if (word.size() == 4)
        year = std::stoi(std::string(word));
      else if (word.size() <= 2 && day < 0)
        day = std::stoi(std::string(word));
    }
  }
  if (year < 0 || month < 0 || day < 0) return {};
  char key[32];
  // Fixed widths with leading zeros make text order the same as time order; a missing time counts
  // as midnight.
  std::snprintf(key, sizeof key, "%04d%02d%02d%02d%02d%02d", year, month, day, std::max(h, 0),
                std::max(m, 0), s);
  return key;
}

void sort_rows(TopicMessages& messages, SortOrder order, std::vector<ThreadRow>* rows) {
  if (order == SortOrder::kThread) return;
  for (ThreadRow& row : *rows) row.depth = 0;
  if (order == SortOrder::kNumber) {
    std::sort(rows->begin(), rows->end(),
              [](const ThreadRow& a, const ThreadRow& b) { return a.place < b.place; });
    return;
  }
  // Each row's key is read once, so a comparison never reads the file.
  std::vector<std::pair<std::string, std::uint32_t>> keyed;
  keyed.reserve(rows->size());
  MessageRef ref;
  for (const ThreadRow& row : *rows) {
    // A message that cannot be fetched keeps the empty key and sorts first. Its row still counts,
    // so keyed and rows stay the same length for the copy back.
    std::string key;
    if (messages.at(row.place, &ref)) {
      if (order == SortOrder::kAuthor)
        key = shared::upper(ref.author);
      else if (order == SortOrder::kDate)
        key = date_key(messages.summary(ref).date);
      else
        key = subject_key(messages.summary(ref).subject);
    }
    keyed.emplace_back(std::move(key), row.place);
  }
  std::sort(keyed.begin(), keyed.end());
  for (std::size_t i = 0; i < keyed.size(); ++i) (*rows)[i] = ThreadRow{keyed[i].second, 0};
}

}  // namespace reader

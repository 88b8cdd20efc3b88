#include "session/report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <tuple>

#include "format/filed_lines.h"
#include "format/joined_line.h"
#include "platform/dos.h"
#include "session/intake.h"
#include "shared/home_files.h"
#include "shared/line_reader.h"
#include "shared/text_utils.h"

namespace session {

namespace {

// Finds the key's numbers or appends an empty entry, keeping the order in which keys are first
// met. The reference points into the table's vector and may dangle after the next append, so
// callers use it at once.
std::vector<unsigned long>& numbers_of(NumbersByTopic* table, const std::string& key) {
  // The check reports topic by topic, so the entry is mostly the last one.
  if (!table->empty() && table->back().first == key) return table->back().second;
  // A key that comes back after others must rejoin its entry, or the report would list it twice.
  for (auto& entry : *table) {
    if (entry.first == key) return entry.second;
  }
  table->emplace_back(key, std::vector<unsigned long>{});
  return table->back().second;
}

// Counts numbers, not topics: one topic with 7 and 12 and another with 5 give 3.
std::size_t count_numbers(const NumbersByTopic& table) {
  std::size_t n = 0;
  for (const auto& entry : table) n += entry.second.size();
  return n;
}

std::string list_numbers(const std::vector<unsigned long>& numbers) {
  std::string text;
  for (unsigned long n : numbers) {
    if (!text.empty()) text += ", ";
    text += std::to_string(n);
  }
  return text;
}

// Returns the text after `prefix` when the line begins with it.
bool after_prefix(std::string_view line, std::string_view prefix, std::string_view* rest) {
  if (!line.starts_with(prefix)) return false;
  *rest = line.substr(prefix.size());
  return true;
}

// Returns true for a number of decimal digits filling the whole text.
bool whole_number(std::string_view text, unsigned long* number) {
  // Nineteen digits stay below the 64-bit limit of 18446744073709551615, so the sum below cannot
  // overflow where unsigned long has 64 bits. The output is written only when the whole text
  // passes.
  if (text.empty() || text.size() > 19) return false;
  unsigned long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  *number = n;
  return true;
}

// Reads "COUNT]: NUMBER", which follows "Duplicate[" on the check's line.
bool duplicate_number(std::string_view text, unsigned long* count, unsigned long* number) {
  std::size_t close = text.find("]: ");
  return close != std::string_view::npos && whole_number(text.substr(0, close), count) &&
         whole_number(text.substr(close + 3), number);
}

}  // namespace

HomeSnapshot take_snapshot(const std::string& home) {
  HomeSnapshot snapshot;
  platform::FileStatus status;
  if (platform::file_status(dos_join(home, shared::kNewMessLog).c_str(), &status) == 0) {
    snapshot.log_size = status.size;
  }
  format::read_joined_file(dos_join(home, shared::kJoinedName).c_str(), &snapshot.joined_lines);
  return snapshot;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::string_view line = text.substr(start, stop - start);
    // Only one CR is dropped, the one belonging to the line end; any before it is part of the
    // line.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    // Text after the last LF is still a line, so "a\r\nb" gives "a" and "b". A text ending in LF
    // leaves the loop by its condition and gains no empty line.
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::map<std::string, TopicFiled> count_filed_since(const std::string& log_path,
                                                    std::int64_t offset) {
  std::map<std::string, TopicFiled> filed;
  platform::Stream log;
  if (log.open(log_path.c_str(), "rb") != 0) return filed;
  if (log.length() < offset) offset = 0;  // a log cut shorter since: count it all
  if (log.seek(offset, 0) != 0) return filed;
  // The log is read line by line, never whole, because a large run adds a line for each message.
  shared::LineReader reader;
  // A run's lines come topic by topic, so the count of the line before is usually the one to add
  // to.
  TopicFiled* last = nullptr;
  std::string last_topic;
  while (reader.read(log)) {
    std::string_view line = reader.line();
    if (reader.whole()) line.remove_suffix(1);
    format::LogEntry entry = format::parse_log_line(line);
    if (entry.topic.empty()) continue;
    if (last == nullptr || entry.topic != last_topic) {
      last = &filed[entry.topic];
      last_topic = std::move(entry.topic);
    }
    if (entry.numbered && (last->count == 0 || entry.number < last->first))
      last->first = entry.number;
    ++last->count;
  }
  return filed;
}

AlreadyFiled read_already_filed(std::string_view trupdate_output) {
  AlreadyFiled found;
  for (const std::string& line : split_lines(trupdate_output)) {
    std::string_view rest;
    if (!after_prefix(line, format::kAlreadyFiledPrefix, &rest)) continue;
    std::size_t in = rest.find(" in ");
    unsigned long count = 0;
    if (in == std::string_view::npos || !whole_number(rest.substr(0, in), &count)) continue;
    found.emplace_back(std::string(rest.substr(in + 4)), count);
  }
  return found;
}

std::vector<std::string> new_topics(const std::vector<std::string>& before,
                                    const std::vector<std::string>& after) {
  std::set<std::string> known(before.begin(), before.end());
  std::vector<std::string> topics;
  for (const std::string& line : after) {
    if (known.count(line) != 0) continue;
    // A conference name may hold blanks, so the line's grammar tells.
    format::LineFields fields;
    if (format::parse_line(line, &fields) != format::LineParse::kNoRecord)
      topics.push_back(fields.topic_name());
  }
  return topics;
}

ConsistencyFindings read_consistency_report(std::string_view trindex_output) {
  ConsistencyFindings findings;
  std::string joined_topic;
  std::string indexed_file;
  // A dropped repeat is said once for each copy, because a check run again after a stop, and the
  // record of what it dropped, say the same copy again.
  std::set<std::tuple<std::string, unsigned long, unsigned long>> repeats_said;
  for (const std::string& line : split_lines(trindex_output)) {
    std::string_view rest;
    unsigned long number = 0;
    unsigned long count = 0;
    if (line.rfind("Index: ", 0) == 0) {
      indexed_file = line.substr(7);
      joined_topic.clear();
    } else if (line.rfind("Join ", 0) == 0) {
      joined_topic = line.substr(5);
    } else if (after_prefix(line, "Missing ", &rest) && whole_number(rest, &number)) {
      numbers_of(&findings.missing, joined_topic).push_back(number);
    } else if (after_prefix(line, "Duplicate[", &rest) && duplicate_number(rest, &count, &number) &&
               repeats_said.emplace(shared::upper(indexed_file), count, number).second) {
      numbers_of(&findings.duplicates, indexed_file).push_back(number);
    }
  }
  return findings;
}

TopicsByPath::TopicsByPath(const std::vector<std::string>& joined_lines) {
  for (const std::string& line : joined_lines) {
    format::LineFields fields;
    // The first line naming a file tells its topic.
    if (format::parse_line(line, &fields) != format::LineParse::kNoRecord) {
      topics_.try_emplace(shared::upper(fields.path), fields.topic_name());
      paths_.try_emplace(fields.topic_name(), fields.path);
    }
  }
}

std::string TopicsByPath::path_of(const std::string& topic) const {
  auto found = paths_.find(topic);
  return found != paths_.end() ? found->second : std::string();
}

std::string TopicsByPath::topic_of(const std::string& path) const {
  auto found = topics_.find(shared::upper(path));
  return found != topics_.end() ? found->second : path;
}

namespace {

// This gathers the report's lists and the totals said after them all. A
// list longer than the limit shows its first entries and counts the rest.
struct ReportLists {
  std::size_t limit = 0;  // 0: every entry
  std::string report;
  std::string totals;
  bool cut = false;  // a list was cut short
  char line[512];

  // Adds a list of `size` entries, each shown by `entry`.
  template <typename Entry>
  void list(const char* heading, std::size_t size, Entry&& entry) {
    if (size == 0) return;
    report += heading;
    std::size_t shown = limit != 0 && size > limit ? limit : size;
    for (std::size_t i = 0; i < shown; ++i) report += entry(i);
    if (shown < size) {
      report += "    and " + std::to_string(size - shown) + " more (see the log)\n";
      cut = true;
    }
  }
  // Adds the total that `line` holds.
  void add_total() { totals += line; }
};

// Lists what NEW_MESS.LOG gained in this run, by topic, with the file on
// this machine.
void list_filed(ReportLists& lists, const std::string& home, const HomeSnapshot& before,
                const TopicsByPath& topics_by_path) {
  std::map<std::string, TopicFiled> filed_map =
      count_filed_since(dos_join(home, shared::kNewMessLog), before.log_size);
  std::vector<std::pair<std::string, TopicFiled>> filed(filed_map.begin(), filed_map.end());
  unsigned total = 0;
  for (const auto& entry : filed) total += entry.second.count;
  lists.list("  Filed in this run (count, the first new message, the file on this machine):\n",
             filed.size(), [&](std::size_t i) {
               const auto& [topic, what] = filed[i];
               std::string file = topics_by_path.path_of(topic);
               platform::Resolved resolved;
               if (!file.empty() && platform::resolve_path(file.c_str(), &resolved) == 0)
                 file = resolved.host_path;
               std::snprintf(lists.line, sizeof lists.line, "    %-31s %6u  from #%-6lu",
                             topic.c_str(), what.count, what.first);
               return lists.line + (file.empty() ? std::string() : "  " + file) + "\n";
             });
  std::snprintf(lists.line, sizeof lists.line, "%s%u\n", format::kFiledInRunLabel, total);
  lists.add_total();
}

// Lists what was sent again by the service, or given again in a capture:
// the topic files held these already, with the same bytes.
void list_already_filed(ReportLists& lists, const AlreadyFiled& already_filed,
                        const TopicsByPath& topics_by_path) {
  std::map<std::string, unsigned long> already_map;
  unsigned long already_total = 0;
  for (const auto& [file, count] : already_filed) {
    already_map[topics_by_path.topic_of(file)] += count;
    already_total += count;
  }
  std::vector<std::pair<std::string, unsigned long>> already(already_map.begin(),
                                                             already_map.end());
  lists.list(
      "  Filed already, not filed again (the same number and bytes were in the topic file):\n",
      already.size(), [&](std::size_t i) {
        std::snprintf(lists.line, sizeof lists.line, "    %-31s %6lu\n", already[i].first.c_str(),
                      already[i].second);
        return std::string(lists.line);
      });
  if (already_total != 0) {
    std::snprintf(lists.line, sizeof lists.line, "  Messages filed already, not filed again: %lu\n",
                  already_total);
    lists.add_total();
  }
}

// Lists what the check reported missing and the duplicates it dropped.
void list_findings(ReportLists& lists, const std::string& home,
                   std::string_view trindex_list_output, const TopicsByPath& topics_by_path) {
  ConsistencyFindings findings = read_consistency_report(trindex_list_output);
  std::string missing_file = dos_join(home, shared::kMissingName);
  std::size_t missing = count_numbers(findings.missing);
  std::string listed_in = " (listed in " + missing_file + ")";
  lists.list(("  Reported missing" + listed_in + ":\n").c_str(), findings.missing.size(),
             [&](std::size_t i) {
               const auto& [topic, numbers] = findings.missing[i];
               return "    " + (topic.empty() ? std::string("?") : topic) + ": " +
                      list_numbers(numbers) + "\n";
             });
  std::snprintf(lists.line, sizeof lists.line, "  Messages reported missing: %zu%s\n", missing,
                missing != 0 ? listed_in.c_str() : "");
  lists.add_total();

  lists.list("  Duplicates dropped:\n", findings.duplicates.size(), [&](std::size_t i) {
    const auto& [file, numbers] = findings.duplicates[i];
    return "    " + topics_by_path.topic_of(file) + ": " + list_numbers(numbers) + "\n";
  });
  std::snprintf(lists.line, sizeof lists.line, "  Duplicates dropped: %zu\n",
                count_numbers(findings.duplicates));
  lists.add_total();
}

// Says where the captures and topic files are, and names the log with every
// list in full when a list was cut short.
void say_where(ReportLists& lists, const std::string& home) {
  std::string& report = lists.report;
  report += "  Captures are archived in " + dos_join(home, shared::kOldDir) + "\n";
  report += "  Topic files are in " + home + ", one folder for each conference\n";
  platform::Resolved resolved;
  if (platform::resolve_path(home.c_str(), &resolved) == 0) {
    report += "    on this machine: " + resolved.host_path + "\n";
  }
  if (lists.cut) {
    std::string log = dos_join(home, shared::kCycleLogName);
    report += "  The log of this cycle, with every list in full: " + log + "\n";
    platform::Resolved log_host;
    if (platform::resolve_path(log.c_str(), &log_host) == 0)
      report += "    on this machine: " + log_host.host_path + "\n";
  }
}

}  // namespace

std::string cycle_report(const std::string& home, const HomeSnapshot& before,
                         std::string_view trindex_list_output, const std::string& notes,
                         const AlreadyFiled& already_filed, std::size_t list_limit) {
  ReportLists lists;
  lists.limit = list_limit;
  lists.report = "\nReport of this cycle\n";
  std::vector<std::string> joined_after;
  format::read_joined_file(dos_join(home, shared::kJoinedName).c_str(), &joined_after);
  TopicsByPath topics_by_path(joined_after);

  list_filed(lists, home, before, topics_by_path);
  list_already_filed(lists, already_filed, topics_by_path);
  std::vector<std::string> topics = new_topics(before.joined_lines, joined_after);
  lists.list("  New to JOINED.TXT:\n", topics.size(),
             [&](std::size_t i) { return "    " + topics[i] + "\n"; });
  std::snprintf(lists.line, sizeof lists.line, "  Topics new to JOINED.TXT: %zu\n", topics.size());
  lists.add_total();
  list_findings(lists, home, trindex_list_output, topics_by_path);
  say_where(lists, home);
  return lists.report + notes + lists.totals;
}

}  // namespace session

/*
 * Builds and parses the text lines that record a topic, named as conference/topic, with or without
 * a message number. parse_log_line() takes apart the layout that log_line() writes.
 */
#include "shared/filed_lines.h"

#include <charconv>
#include <cstdio>

namespace filing {
namespace {

// The width pads short names but does not cut long ones, which push the number to the right. Topic
// "A/B" and number 42 give "A/B", 28 spaces, then " 000042 N".
constexpr char kLogLineFormat[] = "%-31s %06lu N\n";
constexpr std::string_view kLogLineEnd = " N";

std::string_view trim_right(std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string topic_name(std::string_view conference, std::string_view topic) {
  std::string name;
  name.reserve(conference.size() + 1 + topic.size());
  return name.append(conference).append(1, '/').append(topic);
}

std::string log_line(std::string_view topic_name, unsigned long number) {
  std::string topic(topic_name);
  int size = std::snprintf(nullptr, 0, kLogLineFormat, topic.c_str(), number);
  // The extra byte holds the terminator that snprintf writes; pop_back() drops it again.
  std::string line(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(line.data(), line.size(), kLogLineFormat, topic.c_str(), number);
  line.pop_back();
  return line;
}

LogEntry parse_log_line(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  LogEntry entry;
  entry.topic = trim_right(line.substr(0, kLogTopicWidth));
  if (line.size() <= kLogTopicWidth || line[kLogTopicWidth] != ' ') return entry;
  std::string_view rest = line.substr(kLogTopicWidth + 1);
  auto [stop, error] = std::from_chars(rest.data(), rest.data() + rest.size(), entry.number);
  std::string_view after = rest.substr(static_cast<std::size_t>(stop - rest.data()));
  entry.numbered = error == std::errc() && after == kLogLineEnd;
  // Digits followed by anything but " N" may already have set the number, as in "000042 X", so it
  // is reset.
  if (!entry.numbered) entry.number = 0;
  return entry;
}

std::string updated_line(std::string_view conference, std::string_view topic) {
  return topic_name(conference, topic) + '\n';
}

}  // namespace filing

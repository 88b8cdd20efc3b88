/*
 * Builds and reads the text lines that record filed messages. The log line has two writers,
 * log_line with a format and put_log_line by hand, which must give the same bytes, and
 * parse_log_line takes that layout apart again. A change to the field width, padding or ending has
 * to be made in all three.
 */
#include "format/filed_lines.h"

#include <charconv>
#include <cstdio>
#include <cstring>

namespace format {
namespace {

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
  // The first call only measures. The buffer gets one byte more for the terminator that snprintf
  // writes, and pop_back removes it.
  int size = std::snprintf(nullptr, 0, kLogLineFormat, topic.c_str(), number);
  std::string line(static_cast<std::size_t>(size) + 1, '\0');
  std::snprintf(line.data(), line.size(), kLogLineFormat, topic.c_str(), number);
  line.pop_back();
  return line;
}

// Adds no terminator, so the caller must use the returned length. Names of 15 characters fill 31
// bytes with the slash; a blank, up to 20 digits and the ending bring that to 55, within
// kLogLineMax.
std::size_t put_log_line(char* out, std::string_view conference, std::string_view topic,
                         unsigned long number) {
  std::size_t at = 0;
  std::memcpy(out, conference.data(), conference.size());
  at += conference.size();
  out[at++] = '/';
  std::memcpy(out + at, topic.data(), topic.size());
  at += topic.size();
  while (at < kLogTopicWidth) out[at++] = ' ';
  out[at++] = ' ';
  char digits[24];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, number);
  (void)error;
  std::size_t length = static_cast<std::size_t>(end - digits);
  // 4711 has four digits and gets two zeros; a number of six digits or more gets none.
  for (std::size_t pad = length; pad < 6; ++pad) out[at++] = '0';
  std::memcpy(out + at, digits, length);
  at += length;
  std::memcpy(out + at, " N\n", 3);
  return at + 3;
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
  // The rest after the digits must be exactly " N". For "12x N" from_chars stops at the x and
  // leaves "x N", so the 12 already stored is set back to 0 below.
  entry.numbered = error == std::errc() && after == kLogLineEnd;
  if (!entry.numbered) entry.number = 0;
  return entry;
}

std::string updated_line(std::string_view conference, std::string_view topic) {
  return topic_name(conference, topic) + '\n';
}

bool read_filed_in_run(std::string_view line, unsigned long* count) {
  constexpr std::string_view label = kFiledInRunLabel;
  if (line.substr(0, label.size()) != label) return false;
  line.remove_prefix(label.size());
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  // Nine digits are at most 999999999, which fits even a 32-bit unsigned long, so the loop needs
  // no overflow check.
  if (line.empty() || line.size() > 9) return false;
  unsigned long n = 0;
  for (char c : line) {
    if (c < '0' || c > '9') return false;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  *count = n;
  return true;
}

}  // namespace format

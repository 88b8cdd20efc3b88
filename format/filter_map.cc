#include "format/filter_map.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "filter/trfilter_status.h"
#include "platform/dos.h"
#include "shared/line_reader.h"
#include "shared/paths.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

namespace format {
namespace {

constexpr int kMapLines = 5;
constexpr char kRuleFormat[] = "%65s %c %65s";
constexpr char kNameTooLongText[] = "ERROR: Name too long in filter map: %s.\n";

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// Returns the length of the third field of a line that the rule format has
// read, found the way the format finds it. The field stops at the first white
// space, so a list name longer than the format's width shows here in full.
std::size_t list_field_length(const char* line) {
  const char* p = line;
  while (is_blank(*p)) ++p;
  while (*p != '\0' && !is_blank(*p)) ++p;  // source
  while (is_blank(*p)) ++p;
  ++p;  // mode letter
  while (is_blank(*p)) ++p;
  const char* start = p;
  while (*p != '\0' && !is_blank(*p)) ++p;
  return static_cast<std::size_t>(p - start);
}

shared::ToolStatus name_too_long(const char* line) {
  std::printf(kNameTooLongText, line);
  return shared::stop_with(filter::kStatusMapLine, -1);
}

}  // namespace

shared::ToolStatus add_filter_rule(const char* line, FilterMap* map) {
  FilterRule& rule = map->rules[map->rule_count];
  // The format reads up to 65 characters into each name, one more than the
  // source field holds, so both names are read into wider buffers and checked.
  char source[kSourceField + 1] = {};
  char list_name[kListField] = {};
  char mode = 0;
  int fields = std::sscanf(line, kRuleFormat, source, &mode, list_name);
  if (fields >= 1 && std::strlen(source) >= static_cast<std::size_t>(kSourceField))
    return name_too_long(line);
  if (fields < 3) return shared::stop_with(filter::kStatusMapLine, -1);
  if (list_field_length(line) >= static_cast<std::size_t>(kListField)) return name_too_long(line);
  std::strcpy(rule.source, source);
  std::strcpy(rule.list_name, list_name);

  for (int i = 0; i < map->rule_count; ++i) {
    if (std::strcmp(map->rules[i].list_name, rule.list_name) == 0) {
      rule.patterns = map->rules[i].patterns;
      break;
    }
  }
  if (rule.patterns == nullptr) {
    PatternList* list = &map->lists[map->list_count];
    if (load_pattern_list(rule.list_name, list) < 0)
      return shared::stop_with(filter::kStatusListLoad, errno);
    ++map->list_count;
    rule.patterns = list;
  }

  const char* output =
      shared::replace_path_parts(rule.source, nullptr, nullptr, shared::kFilteredExtension);
  if (output == nullptr || std::strlen(output) >= static_cast<std::size_t>(kOutputField)) {
    return name_too_long(line);
  }
  std::strcpy(rule.output, output);

  switch (std::tolower(static_cast<unsigned char>(mode))) {
    case 'd':
      rule.keep = keep_unless_listed;
      break;
    case 'p':
      rule.keep = keep_if_listed;
      break;
    default:
      return shared::stop_with(filter::kStatusMode, -1);
  }
  ++map->rule_count;
  return {};
}

shared::ToolStatus load_filter_map(const char* map_path, FilterMap* map) {
  platform::Stream file;
  if (file.open(map_path, "rb") != 0) return shared::stop_with(filter::kStatusMapOpen, errno);
  char line[kLineBufferSize];
  for (int i = 0; i < kMapLines && file.read_line(line, sizeof line) > 0; ++i) {
    shared::strip_trailing(line, '\n');
    shared::strip_trailing(line, '\r');
    shared::ToolStatus status = add_filter_rule(line, map);
    if (status.code != 0) return status;
  }
  if (file.close() != 0) return shared::stop_with(filter::kStatusMapClose, errno);
  return {};
}

}  // namespace format

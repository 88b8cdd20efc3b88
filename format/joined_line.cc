#include "format/joined_line.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dos.h"
#include "shared/line_reader.h"

namespace format {
namespace {

constexpr char kLineFormat[] = "%-31s %c %s";
constexpr char kLineScan[] = "%15[^/]/%15s %c %s";
constexpr int kLineFields = 4;
constexpr std::size_t kNameSize = 16;  // conference or topic, at most 15
constexpr char kRewriteLetter = 'o';

}  // namespace

bool LineFields::rewrites() const {
  return std::tolower(static_cast<unsigned char>(mode_letter)) == kRewriteLetter;
}

LineParse parse_line(std::string_view line, LineFields* fields) {
  // The format reads a zero-terminated text: it ends at a NUL byte.
  std::string text(line.substr(0, line.find('\0')));
  char conference[kNameSize];
  char topic[kNameSize];
  char letter = 0;
  // A hand-edited path field can be any length, so it is read where it fits and
  // then judged.
  std::vector<char> path(text.size() + 1);
  if (std::sscanf(text.c_str(), kLineScan, conference, topic, &letter, path.data()) !=
      kLineFields) {
    return LineParse::kNoRecord;
  }
  fields->conference = conference;
  fields->topic = topic;
  fields->mode_letter = letter;
  fields->path = path.data();
  return fields->path.size() > kPathMax ? LineParse::kPathTooLong : LineParse::kRecord;
}

std::string format_line(std::string_view conference, std::string_view topic, char mode_letter,
                        std::string_view path) {
  std::string name = std::string(conference) + '/' + std::string(topic);
  std::string path_text(path);
  int length = std::snprintf(nullptr, 0, kLineFormat, name.c_str(), mode_letter, path_text.c_str());
  std::string line(static_cast<std::size_t>(length), '\0');
  std::snprintf(line.data(), line.size() + 1, kLineFormat, name.c_str(), mode_letter,
                path_text.c_str());
  return line;
}

bool is_blank_line(std::string_view line) {
  for (char c : line) {
    if (!std::isspace(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

int read_joined_file(const char* path, std::vector<std::string>* lines) {
  lines->clear();
  platform::Stream file;
  if (file.open(path, "rb") != 0) {
    // Only a missing list is an empty one: a list that is there but cannot
    // be read must not be taken for none.
    if (errno == ENOENT && !platform::path_exists(path)) return 0;
    return kCannotRead;
  }
  try {
    shared::LineReader reader;
    while (reader.read(file)) {
      std::string_view line = reader.line();
      if (reader.whole()) {
        line.remove_suffix(1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      }
      lines->emplace_back(line);
    }
    if (file.error()) return kCannotRead;
  } catch (const std::bad_alloc&) {
    lines->clear();
    errno = ENOMEM;
    return kNoMemory;
  }
  return static_cast<int>(lines->size());
}

}  // namespace format

#include "shared/joined_line.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/dos.h"

namespace joined {
namespace {

constexpr char kLineFormat[] = "%-31s %c %s";
constexpr char kLineScan[] = "%15[^/]/%15s %c %s";
constexpr int kLineFields = 4;
constexpr std::size_t kNameSize = 16;  // conference or topic, at most 15
constexpr char kRewriteLetter = 'o';
constexpr std::size_t kReadBlock = 1 << 16;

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
  // A hand-edited path field can be any length: read it where it fits,
  // then judge it.
  std::vector<char> path(text.size() + 1);
  if (std::sscanf(text.c_str(), kLineScan, conference, topic, &letter, path.data()) != kLineFields) {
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
  std::snprintf(line.data(), line.size() + 1, kLineFormat, name.c_str(), mode_letter, path_text.c_str());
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
  dos::Stream file;
  if (file.open(path, "rb") != 0) {
    // Only a missing list is an empty one: a list that is there but cannot
    // be read must not be taken for none.
    if (errno == ENOENT && !dos::path_exists(path)) return 0;
    return kCannotRead;
  }
  try {
    std::vector<char> block(kReadBlock);
    std::string line;
    for (;;) {
      std::size_t got = file.read(block.data(), block.size());
      if (got == 0) break;
      const char* at = block.data();
      const char* end = at + got;
      while (at < end) {
        const char* lf = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (lf == nullptr) {
          line.append(at, end);
          break;
        }
        line.append(at, lf);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines->push_back(std::move(line));
        line.clear();
        at = lf + 1;
      }
    }
    if (file.error()) return kCannotRead;
    if (!line.empty()) lines->push_back(std::move(line));  // last line without a line end
  } catch (const std::bad_alloc&) {
    lines->clear();
    errno = ENOMEM;
    return kNoMemory;
  }
  return static_cast<int>(lines->size());
}

}  // namespace joined

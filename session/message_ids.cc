#include "session/message_ids.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "platform/dos.h"
#include "session/intake.h"
#include "shared/line_reader.h"

namespace session {

namespace {

// Each line of `group` in the file, given to `take` with its id and number.
template <typename Take>
int each_message_id(const std::string& home, const std::string& group, Take take) {
  const std::string path = dos_join(home, kMessageIdsName);
  dos::Stream file;
  if (file.open(path.c_str(), "rb") != 0) return dos::path_exists(path.c_str()) ? -1 : 0;
  text::LineReader reader;
  while (reader.read(file)) {
    if (!reader.whole()) continue;
    std::string_view line = reader.line();
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t tab1 = line.find('\t');
    if (tab1 == std::string_view::npos || line.substr(0, tab1) != group) continue;
    std::size_t tab2 = line.find('\t', tab1 + 1);
    if (tab2 == std::string_view::npos) continue;
    std::uint64_t number = 0;
    std::string_view digits = line.substr(tab1 + 1, tab2 - tab1 - 1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error == std::errc() && end == digits.data() + digits.size())
      take(line.substr(tab2 + 1), number);
  }
  return file.error() ? -1 : 0;
}

}  // namespace

int find_message_ids(const std::string& home, const std::string& group,
                     const std::set<std::string>& ids,
                     std::map<std::string, std::uint64_t>* found) {
  if (ids.empty()) return 0;
  return each_message_id(home, group, [&](std::string_view id, std::uint64_t number) {
    std::string key(id);
    if (ids.contains(key)) (*found)[key] = number;
  });
}

int load_message_ids(const std::string& home, const std::string& group,
                     std::map<std::string, std::uint64_t>* found) {
  return each_message_id(home, group, [&](std::string_view id, std::uint64_t number) {
    (*found)[std::string(id)] = number;
  });
}

std::string message_id_lines(const std::vector<CapturedId>& ids) {
  std::string lines;
  for (const CapturedId& c : ids) {
    if (c.id.find_first_of("\t\r\n") != std::string::npos) continue;
    lines += c.group + '\t' + std::to_string(c.number) + '\t' + c.id + "\r\n";
  }
  return lines;
}

std::int64_t message_ids_size(const std::string& home) {
  dos::FileStatus status;
  return dos::file_status(dos_join(home, kMessageIdsName).c_str(), &status) == 0 ? status.size : 0;
}

int append_message_ids(const std::string& home, const std::string& pending, std::int64_t keep) {
  std::string lines;
  {
    dos::Stream in;
    if (in.open(pending.c_str(), "rb") != 0) return -1;
    char block[1 << 16];
    for (std::size_t got; (got = in.read(block, sizeof block)) > 0;) lines.append(block, got);
    if (in.error()) return -1;
  }
  const std::string path = dos_join(home, kMessageIdsName);
  dos::Stream file;
  if (file.open(path.c_str(), "ab+") != 0) return -1;
  if (file.length() > keep && file.truncate(keep) != 0) return -1;
  if (keep > 0 && file.seek(keep - 1, SEEK_SET) == 0 && file.get_char() != '\n')
    lines.insert(0, "\r\n");
  bool ok = file.write(lines.data(), lines.size()) == lines.size() && file.sync() == 0;
  int error = errno;
  if (file.close() != 0 && ok) {
    ok = false;
    error = errno;
  }
  errno = error;
  return ok ? 0 : -1;
}

}  // namespace session

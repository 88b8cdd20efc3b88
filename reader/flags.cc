/*
 * Holds the flagged messages as a sorted set and writes it back after each change. Loading must
 * come first, since it gives the folder that later saves use. Loading and saving both rebuild the
 * set from disk, while a change waits in its own list until a save succeeds.
 */
#include "reader/flags.h"

#include <cerrno>

#include "platform/dos.h"
#include "reader/read_marks.h"
#include "shared/home_files.h"
#include "shared/text_utils.h"

namespace reader {
namespace {}  // namespace

int Flags::load(const std::string& home) {
  home_ = home;
  changes_.clear();
  return read_file();
}

int Flags::read_file() {
  flags_.clear();
  odd_lines_.clear();
  return read_list_file(shared::dos_join(home_, shared::kFlagsName), [&](std::string_view line) {
    // The last blank splits the line, so a topic may hold blanks: "a b 7" gives "a b" and 7. A
    // line that does not split this way is kept for the next save.
    std::size_t blank = line.find_last_of(' ');
    std::uint32_t number = 0;
    if (blank == 0 || blank == std::string_view::npos ||
        !shared::read_number(line.substr(blank + 1), &number)) {
      odd_lines_.emplace_back(line);
      return;
    }
    flags_.emplace(std::string(line.substr(0, blank)), number);
  });
}

bool Flags::is_flagged(std::string_view topic, std::uint32_t number) const {
  return flags_.count({std::string(topic), number}) != 0;
}

int Flags::set(std::string_view topic, std::uint32_t number, bool flagged) {
  changes_.push_back({std::string(topic), number, flagged});
  const std::string work = shared::dos_join(home_, shared::kFlagsWork);
  const std::string path = shared::dos_join(home_, shared::kFlagsName);
  platform::FileLock lock;
  if (lock.acquire(shared::dos_join(home_, shared::kFlagsLock).c_str(), true) != 1) return -1;
  // The file is read again so that what another reader saved meanwhile is kept.
  if (read_file() != 0) return -1;
  // Changes are applied in the order they were made, so the last one for a message wins.
  for (const Change& change : changes_) {
    if (change.flagged)
      flags_.emplace(change.topic, change.number);
    else
      flags_.erase({change.topic, change.number});
  }
  std::string body;
  for (const auto& [name, n] : flags_) body += name + ' ' + std::to_string(n) + '\n';
  for (const std::string& line : odd_lines_) body += line + '\n';
  platform::Stream file;
  if (file.open(work.c_str(), "wx") != 0) return -1;
  if (file.write(body.data(), body.size()) != body.size() || file.close() != 0 ||
      platform::replace_file(work.c_str(), path.c_str()) != 0) {
    // Removing the work file may change errno, and the caller needs the first failure's value.
    int saved = errno;
    platform::remove_file(work.c_str());
    errno = saved;
    return -1;
  }
  changes_.clear();
  return 0;
}

}  // namespace reader

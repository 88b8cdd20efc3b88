// Keeps the messages that the user flagged to come back to in home\TRFLAGS.TXT, one line for each
// ("kitchen/breads 91"), in topic and number order. The flags are saved the way the read marks are:
// under the lock home\TRFLAGS.LCK the file is read again, this reader's changes are applied to it,
// and the whole is written to home\TRFLAGS.QVN and put in place in one step.
#ifndef CORVANE_READER_FLAGS_H
#define CORVANE_READER_FLAGS_H

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reader {

class Flags {
 public:
  // Reads home\TRFLAGS.TXT; a missing file means no flags. Returns 0, or -1 (errno).
  int load(const std::string& home);
  bool is_flagged(std::string_view topic, std::uint32_t number) const;
  // Flags or unflags a message and saves at once. Returns 0, or -1 (errno); on failure the change
  // stays to be saved with the next one.
  int set(std::string_view topic, std::uint32_t number, bool flagged);
  // Returns every flagged message, in topic and number order.
  const std::set<std::pair<std::string, std::uint32_t>>& all() const { return flags_; }

 private:
  int read_file();

  std::string home_;
  std::set<std::pair<std::string, std::uint32_t>> flags_;
  std::vector<std::string> odd_lines_;  // lines that did not read, kept
  struct Change {
    std::string topic;
    std::uint32_t number;
    bool flagged;
  };
  std::vector<Change> changes_;
};

}  // namespace reader

#endif

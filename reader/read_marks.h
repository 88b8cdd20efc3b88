// What the user has read: home\TRMARKS.TXT, one text line for each topic
// with read messages, the conference/topic left-justified in 31 characters
// (as NEW_MESS.LOG writes it), a blank and the numbers read as ascending
// ranges ("88-93,95"). The file is written whole to a fresh work file and
// put in place in one step, never changed in place, so a reader killed at
// any moment leaves the marks of before or after its last change. A line
// that does not read is kept as it is.
//
// Two readers may run at once (two terminals): a save holds the lock file
// home\TRMARKS.LCK, reads the file again and applies this reader's changes
// since its last save to what it holds, so that neither loses the other's.
#ifndef CORVANE_READER_READ_MARKS_H
#define CORVANE_READER_READ_MARKS_H

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reader {

class ReadMarks {
 public:
  static constexpr const char kMarksName[] = "TRMARKS.TXT";
  static constexpr const char kWorkName[] = "TRMARKS.QVN";
  static constexpr const char kLockName[] = "TRMARKS.LCK";

  // Reads home\TRMARKS.TXT; a missing file is no marks. 0, or -1 (errno)
  // when it is there but cannot be read.
  int load(const std::string& home);

  bool is_read(std::string_view topic, std::uint32_t number) const;
  // True when the mark changed.
  bool mark(std::string_view topic, std::uint32_t number, bool read);

  // The file's text as save() writes it (LF line ends; the stream writes
  // CR LF).
  std::string text() const;
  // Under the lock: the file read again, the changes since the last save
  // applied to it, the whole written to home\TRMARKS.QVN and put in place
  // of TRMARKS.TXT; these marks are then the file's. 0, or -1 with errno
  // (the changes stay to be saved).
  int save();
  // True while changes wait for a save (the last one failed).
  bool pending() const { return !changes_.empty(); }
  // The file read again (another reader saved into it) with this reader's
  // unsaved changes applied over it. 0, or -1 with errno (nothing changed).
  int take_in();

  const std::string& home() const { return home_; }

 private:
  using Ranges = std::vector<std::pair<std::uint32_t, std::uint32_t>>;  // [from, to], ascending
  std::string home_;
  std::map<std::string, Ranges, std::less<>> topics_;
  std::vector<std::string> unread_lines_;  // lines that did not read, kept
  struct Change {
    std::string topic;
    std::uint32_t number;
    bool read;
  };
  std::vector<Change> changes_;  // since the last save or load
};

// The ranges text of a line ("1-5,7"), parsed; false when it is not one.
bool parse_ranges(std::string_view text,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>>* ranges);

}  // namespace reader

#endif

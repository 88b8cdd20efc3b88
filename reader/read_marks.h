// Keeps what the user has read in home\TRMARKS.TXT: one text line for each topic with read
// messages, holding the conference/topic left-justified in 31 characters (as NEW_MESS.LOG writes
// it), a blank and the numbers read as ascending ranges ("88-93,95"). The file is written whole to
// a fresh work file and put in place in one step, never changed in place, so a reader killed at any
// moment leaves the marks as they were before or after its last change. A line that cannot be
// parsed is kept as it is.
//
// Two readers may run at once (in two terminals). A save therefore holds the lock file
// home\TRMARKS.LCK, reads the file again and applies this reader's changes since its last save to
// what the file holds, so that neither reader loses the other's marks.
#ifndef CORVANE_READER_READ_MARKS_H
#define CORVANE_READER_READ_MARKS_H

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reader {

class ReadMarks {
 public:
  // Reads home\TRMARKS.TXT; a missing file means no marks. Returns 0, or -1 (errno) when the file
  // is there but cannot be read.
  int load(const std::string& home);

  bool is_read(std::string_view topic, std::uint32_t number) const;
  // Returns true when the mark changed.
  bool mark(std::string_view topic, std::uint32_t number, bool read);

  // Returns the file's text as save() writes it, with LF line ends (the stream writes CR LF).
  std::string text() const;
  // Under the lock, reads the file again, applies the changes since the last save, writes the whole
  // to home\TRMARKS.QVN and puts it in place of TRMARKS.TXT; these marks are then the file's.
  // Returns 0, or -1 with errno (the changes stay to be saved).
  int save();
  // Is true while changes wait for a save because the last one failed.
  bool pending() const { return !changes_.empty(); }
  // Reads the file again (another reader saved into it) and applies this reader's unsaved changes
  // over it. Returns 0, or -1 with errno (nothing changed).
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

// Parses the ranges text of a line ("1-5,7"); false when it is not one.
bool parse_ranges(std::string_view text,
                  std::vector<std::pair<std::uint32_t, std::uint32_t>>* ranges);

// Reads one of the reader's list files of the home (the marks, the flags) a
// line at a time, each given to `each` without its line end; empty lines are
// skipped. Returns 0, also when the file is not there, or -1 when it cannot be
// opened or read.
int read_list_file(const std::string& path, const std::function<void(std::string_view)>& each);

}  // namespace reader

#endif

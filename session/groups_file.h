// Keeps what the session knows of its servers between sessions: the news groups joined, the
// conference/topic each is filed under, the last article captured of each and the articles the
// server no longer has; the mail folder and the last UID captured of it; and how far the check's
// requests in MISSING.TXT were taken. It is one file, home\GROUPS.TXT, written whole to GROUPS.QVN
// and put in its place in one step.
//
// The file holds lines with fields separated by tabs:
//
//   # ...                           comments, kept as the first lines
//   S  host:port                    the news server the numbers are of
//   G  group  conf/topic  last  gone
//                                   a joined group: the last article
//                                   captured ("new" before the first
//                                   session takes its newest articles,
//                                   "all" when it is to take them all),
//                                   the numbers gone ("12-14,20", or "-")
//   M  host:port  folder  validity  last
//                                   the mail folder: its UIDVALIDITY and
//                                   the last UID captured (0: none yet)
//   R  offset                       MISSING.TXT's bytes already asked for
#ifndef CORVANE_SESSION_GROUPS_FILE_H
#define CORVANE_SESSION_GROUPS_FILE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/home_files.h"

namespace session {

// Holds numbers as a sorted list of closed ranges.
class NumberRanges {
 public:
  bool contains(std::uint64_t n) const;
  void add(std::uint64_t n);
  bool empty() const { return ranges_.empty(); }
  // Returns "12-14,20", or "-" for none.
  std::string text() const;
  // Reads what text() writes, and returns false for anything else.
  static bool parse(std::string_view text, NumberRanges* ranges);

 private:
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges_;
};

struct JoinedGroup {
  std::string group;       // the news group
  std::string conference;  // the kit's names it is filed under
  std::string topic;
  enum class Start { kNewest, kAll, kAfterLast } start = Start::kNewest;
  std::uint64_t last = 0;  // with kAfterLast
  NumberRanges gone;
  std::string topic_name() const { return conference + "/" + topic; }
};

struct MailFolderState {
  std::string server;
  std::string folder;
  std::uint64_t uid_validity = 0;
  std::uint64_t last_uid = 0;
};

struct GroupsState {
  std::vector<std::string> comments;
  std::string news_server;  // host:port, or empty
  std::vector<JoinedGroup> groups;
  std::vector<MailFolderState> folders;
  std::int64_t missing_offset = 0;

  JoinedGroup* find(std::string_view group);
  const JoinedGroup* find_topic(std::string_view conference, std::string_view topic) const;
  MailFolderState* folder(std::string_view server, std::string_view folder);
};

// Reads home\GROUPS.TXT (a DOS path). Returns 0 (with an empty state when there is none), or -1
// with a message in *error naming the file and the line that does not read.
int read_groups_file(const std::string& home, GroupsState* state, std::string* error);

// Returns the file's text for a state.
std::string groups_file_text(const GroupsState& state);

// Writes the state whole to home\GROUPS.QVN, on the disk, for put_groups_in_place. A session writes
// it before the cycle's journal says its captures are whole, and puts it in place after. Returns 0,
// or -1 with errno.
int write_groups_work(const std::string& home, const GroupsState& state);
// Puts GROUPS.QVN in the place of GROUPS.TXT when it is there. Returns 0, or -1 with errno.
int put_groups_in_place(const std::string& home);

// Does both at once. Returns 0, or -1 with errno.
int write_groups_file(const std::string& home, const GroupsState& state);

// Returns the kit's name for a news group: its last part is the topic and the rest is the
// conference ("comp.lang.c" is comp.lang/c; a group of one part is its own conference). A
// conference longer than 15 characters keeps its last part and shortens the parts before it to
// their first letters ("alt.binaries.pictures.misc" is a.b.pictures/misc), and is then cut; a topic
// is cut to 15. A name that `taken` says is taken gets a number in place of its last characters
// ("c2", "c3" ...).
std::pair<std::string, std::string> topic_for_group(
    std::string_view group, const std::vector<std::pair<std::string, std::string>>& taken);

// Says whether a conference/topic given by the user fits the kit: a conference of 1 to 15
// characters without '/', and a topic of 1 to 15 without blanks. Returns false with the reason in
// *error.
bool valid_topic_name(std::string_view conference, std::string_view topic, std::string* error);

}  // namespace session

#endif

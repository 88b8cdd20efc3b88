// Records the message-id of every article and mail that a session captured, by group (or mail
// folder) and number, in home\MSGIDS.TXT: one line each, "GROUP TAB NUMBER TAB <id>", appended as
// sessions capture. A later article that follows one of them up is filed as a comment to its
// number, and a mail that answers one is filed as a reply to its UID.
//
// The file grows with what was captured; a session reads it in one pass
// for the ids it looks for, and holds 16 bytes for each id it keeps.
#ifndef CORVANE_SESSION_MESSAGE_IDS_H
#define CORVANE_SESSION_MESSAGE_IDS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/home_files.h"

namespace session {

// Keys a message-id of a group as the lookups hold it: a 64-bit hash of the two. Two ids with one
// key (one chance in 2^64 for any two) are taken for one; then a comment would be filed to the
// other's number, and nothing is lost.
std::uint64_t message_id_key(std::string_view group, std::string_view id);

// Maps keys to numbers. Of two adds of one key, the later counts.
class IdNumbers {
 public:
  void add(std::uint64_t key, std::uint64_t number);
  // Returns the number of `key`, or nullptr.
  const std::uint64_t* find(std::uint64_t key);
  bool contains(std::uint64_t key) { return find(key) != nullptr; }
  std::size_t size();

 private:
  void merge_recent();
  std::vector<std::pair<std::uint64_t, std::uint64_t>> sorted_;  // one entry a key
  std::vector<std::pair<std::uint64_t, std::uint64_t>> recent_;  // added since, in order
};

// Reads home\MSGIDS.TXT in one pass. It puts into *found the number of each line whose key is in
// `wanted` (sorted), and of every line of `whole_group` when that is not empty; the last line of a
// key counts. Returns 0, or -1 with errno when the file is there but cannot be read.
int find_message_ids(const std::string& home, const std::vector<std::uint64_t>& wanted,
                     const std::string& whole_group, IdNumbers* found);

// Returns the file's line for one captured article or mail, or an empty text for an id that holds a
// tab or a line end.
std::string message_id_line(std::string_view group, std::uint64_t number, std::string_view id);

// Appends the bytes of `pending` (a DOS path, lines as message_id_line gives them) to
// home\MSGIDS.TXT after its first `keep` bytes, and puts it on the disk. The file is cut back to
// `keep` bytes first, so an append that a kill cut short is made again whole. A line that a kill
// cut short before `keep` is ended first. Returns 0, or -1 with errno.
int append_message_ids(const std::string& home, const std::string& pending, std::int64_t keep);

// Returns the size of home\MSGIDS.TXT (0 when there is none).
std::int64_t message_ids_size(const std::string& home);

}  // namespace session

#endif

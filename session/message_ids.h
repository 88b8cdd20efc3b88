// The message-id of every article and mail that a session captured, by
// group (or mail folder) and number: home\MSGIDS.TXT, one line each,
// "GROUP TAB NUMBER TAB <id>", appended as sessions capture. A later
// article that follows one of them up is filed as a comment to its number,
// and a mail that answers one as a reply to its UID.
//
// The file grows with what was captured; it is read in one pass only for
// the ids a session looks for, never held whole.
#ifndef CORVANE_SESSION_MESSAGE_IDS_H
#define CORVANE_SESSION_MESSAGE_IDS_H

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace session {

inline constexpr char kMessageIdsName[] = "MSGIDS.TXT";

// The numbers that the file gives these ids in `group`: (group, id) ->
// number, the last line counting. 0, or -1 with errno when the file is
// there but cannot be read.
int find_message_ids(const std::string& home, const std::string& group,
                     const std::set<std::string>& ids, std::map<std::string, std::uint64_t>* found);

// Every id of `group` that the file holds, with its number. 0, or -1 with
// errno.
int load_message_ids(const std::string& home, const std::string& group,
                     std::map<std::string, std::uint64_t>* found);

// One captured article or mail.
struct CapturedId {
  std::string group;
  std::uint64_t number = 0;
  std::string id;
};

// The file's lines for these ids (an id holding a tab or a line end is
// left out).
std::string message_id_lines(const std::vector<CapturedId>& ids);

// Appends the bytes of `pending` (a DOS path, lines as message_id_lines
// gives them) to home\MSGIDS.TXT after its first `keep` bytes (the file
// cut back to them first: an append a kill cut short is made again whole),
// and puts it on the disk. A line a kill cut short before `keep` is ended
// first. 0, or -1 with errno.
int append_message_ids(const std::string& home, const std::string& pending, std::int64_t keep);

// The size of home\MSGIDS.TXT (0 when there is none).
std::int64_t message_ids_size(const std::string& home);

}  // namespace session

#endif

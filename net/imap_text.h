// These pure functions, kept apart from the connection, write the IMAP commands the client sends
// and read the answers it receives (RFC 3501, RFC 9051).
#ifndef CORVANE_NET_IMAP_TEXT_H
#define CORVANE_NET_IMAP_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/imap_client.h"

namespace net::imap {

// Writes a folder's name as a command's argument: a quoted string with each run of characters
// outside printable ASCII in modified UTF-7 (RFC 3501 5.1.3), as every IMAP4rev1 server takes it.
// Returns false when `utf8` is not UTF-8 or holds a control character.
bool mailbox_argument(std::string_view utf8, std::string* argument);

// Returns the UID set ("4:7,9,12") of uids[begin], uids[begin + 1], ... for as long as it stays
// within `max_length` characters, and always at least one UID. Runs of consecutive UIDs become
// ranges. *end is set one past the last UID the set holds.
std::string uid_set(const std::vector<std::uint64_t>& uids, std::size_t begin,
                    std::size_t max_length, std::size_t* end);

// Returns a line sent to the server as the transcript shows it. The password of LOGIN and the
// credentials of AUTHENTICATE are replaced by "****", and so is the whole of a line that answers a
// challenge of AUTHENTICATE (`answers_challenge`).
std::string masked_command(std::string_view line, bool answers_challenge);

// Response holds one answer of the server. Its lines are joined in `text` without the literals'
// bytes (the announcement "{N}" stays), and the bytes are kept in `literals`.
struct Response {
  std::string text;
  std::vector<std::string> literals;
};

// Reads what a FETCH answer ("* 12 FETCH (UID 7 BODY[] {342})") holds: the UID, and the message
// (BODY[]) as a view of one of the response's literals or of its quoted string. Returns false when
// the answer names no UID or no BODY[] (an answer about flags alone), or when BODY[] is NIL.
bool fetched_message(const Response& response, std::uint64_t* uid, std::string_view* message,
                     std::string* quoted_storage);

// Appends the UIDs of a SEARCH answer ("* SEARCH 4 7 9"). Returns false for any other answer.
bool search_uids(std::string_view text, std::vector<std::uint64_t>* uids);

// Takes in an untagged answer to SELECT or EXAMINE: EXISTS, and the codes
// UIDVALIDITY and UIDNEXT.
void read_select_answer(std::string_view text, ImapFolder* folder);

}  // namespace net::imap

#endif

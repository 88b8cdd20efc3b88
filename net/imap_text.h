// The text of the IMAP commands the client sends and of the answers it
// reads (RFC 3501, RFC 9051): pure functions, apart from the connection.
#ifndef CORVANE_NET_IMAP_TEXT_H
#define CORVANE_NET_IMAP_TEXT_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/imap_client.h"

namespace net::imap {

// A folder's name as a command's argument: a quoted string, each run of
// characters outside printable ASCII in modified UTF-7 (RFC 3501 5.1.3),
// as every IMAP4rev1 server takes it. False when `utf8` is not UTF-8 or
// holds a control character.
bool mailbox_argument(std::string_view utf8, std::string* argument);

// The UID set ("4:7,9,12") of uids[begin], uids[begin + 1], ... as far as
// it stays within `max_length` characters (at least one UID); runs of
// consecutive UIDs become ranges. *end is one past the last UID it holds.
std::string uid_set(const std::vector<std::uint64_t>& uids, std::size_t begin,
                    std::size_t max_length, std::size_t* end);

// A line sent to the server as the transcript shows it: the password of
// LOGIN and the credentials of AUTHENTICATE are replaced by "****", and
// so is the whole of a line that answers a challenge of AUTHENTICATE
// (`answers_challenge`).
std::string masked_command(std::string_view line, bool answers_challenge);

// One answer of the server: its lines joined, each literal's bytes left
// out (the announcement "{N}" stays in `text`) and kept in `literals`.
struct Response {
  std::string text;
  std::vector<std::string> literals;
};

// What a FETCH answer ("* 12 FETCH (UID 7 BODY[] {342})") holds: the UID,
// and the message (BODY[]) as a view of one of the response's literals or
// of its quoted string. False when it names no UID or no BODY[] (an
// answer about flags alone), or BODY[] is NIL.
bool fetched_message(const Response& response, std::uint64_t* uid, std::string_view* message,
                     std::string* quoted_storage);

// The UIDs of a SEARCH answer ("* SEARCH 4 7 9"), appended. False for
// another answer.
bool search_uids(std::string_view text, std::vector<std::uint64_t>* uids);

// Takes in an untagged answer to SELECT or EXAMINE: EXISTS, and the codes
// UIDVALIDITY and UIDNEXT.
void read_select_answer(std::string_view text, ImapFolder* folder);

}  // namespace net::imap

#endif

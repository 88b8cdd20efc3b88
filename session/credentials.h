// Where the session's passwords come from: the user's ~/.netrc, or a
// question on the terminal with echo off. Never the command line or the
// environment, and never written anywhere.
#ifndef CORVANE_SESSION_CREDENTIALS_H
#define CORVANE_SESSION_CREDENTIALS_H

#include <string>
#include <string_view>

#include "net/server_address.h"

namespace session {

// What a .netrc gives for one server.
struct Login {
  std::string user;
  std::string password;
};

// Looks `host` up in the text of a .netrc: the first "machine HOST" entry
// (host names compared without regard to case) whose login is `user`, or
// any login when `user` is empty; else the "default" entry. Tokens are
// separated by blanks, tabs and line ends; a token may be quoted with '"',
// with '\' escaping the next character; "macdef" skips its macro, up to an
// empty line. True when an entry with a password was found.
bool find_netrc_login(std::string_view text, std::string_view host, std::string_view user,
                      Login* login);

// How a password was found.
enum class PasswordSource { kNetrc, kAsked, kNone, kRefused };

// The login for user@host: from ~/.netrc when it has one (a .netrc that
// others may read is refused, with the reason and the mend in *error),
// else asked on the terminal ("Password for USER@HOST: ", no echo) when
// standard input is one and `user` is known. kNone without a terminal or
// a user. `user` is the URL's user, or empty.
PasswordSource find_login(std::string_view host, std::string_view user, Login* login,
                          std::string* error);

// The login for a server of the session (`what`: "news server", ...):
// true with it; false without, and then *said tells the user why and how
// to mend it, or is empty when none was `needed`.
bool server_login(const net::ServerAddress& server, const char* what, bool needed, Login* login,
                  std::string* said);

}  // namespace session

#endif

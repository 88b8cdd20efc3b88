// Finds the session's passwords in the user's ~/.netrc, or asks for them on the terminal with echo
// off. They never come from the command line or the environment, and they are never written
// anywhere.
#ifndef CORVANE_SESSION_CREDENTIALS_H
#define CORVANE_SESSION_CREDENTIALS_H

#include <string>
#include <string_view>

#include "net/server_address.h"

namespace session {

// Holds what a .netrc gives for one server.
struct Login {
  std::string user;
  std::string password;
};

// Looks `host` up in the text of a .netrc. It takes the first "machine HOST" entry (host names are
// compared without regard to case) whose login is `user`, or any login when `user` is empty; else
// it takes the "default" entry. Tokens are separated by blanks, tabs and line ends; a token may be
// quoted with '"', with '\' escaping the next character; "macdef" skips its macro, up to an empty
// line. Returns true when an entry with a password was found.
bool find_netrc_login(std::string_view text, std::string_view host, std::string_view user,
                      Login* login);

// Says how a password was found.
enum class PasswordSource { kNetrc, kAsked, kNone, kRefused };

// Returns the login for user@host from ~/.netrc when it has one; a .netrc that others may read is
// refused, with the reason and the mend in *error. Otherwise the password is asked for on the
// terminal ("Password for USER@HOST: ", no echo) when standard input is one and `user` is known.
// Returns kNone without a terminal or a user. `user` is the URL's user, or empty.
PasswordSource find_login(std::string_view host, std::string_view user, Login* login,
                          std::string* error);

// Gets the login for a server of the session (`what` is "news server", ...). Returns true with it,
// or false without it; then *said tells the user why and how to mend it, or is empty when no login
// was `needed`.
bool server_login(const net::ServerAddress& server, const char* what, bool needed, Login* login,
                  std::string* said);

}  // namespace session

#endif

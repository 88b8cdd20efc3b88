// The web addresses of a message, and the command that opens one: the
// user's $BROWSER run with the address as one argument of its own, never
// through a shell, since an address is text from outside.
#ifndef CORVANE_READER_URLS_H
#define CORVANE_READER_URLS_H

#include <string>
#include <string_view>
#include <vector>

namespace reader {

// The addresses that start with http://, https://, ftp:// or www. in the
// text, each once, in the order met. An address ends at a blank, a control
// byte, a quote or an angle bracket; a full stop, comma or the like at its
// end is the sentence's, and so is a closing parenthesis it did not open.
std::vector<std::string> find_urls(std::string_view text);

// The program and arguments that open the address: $BROWSER's first entry
// (entries are separated by ':'), split at blanks, with "%s" in a word
// replaced by the address, else the address added as the last argument.
// Empty when $BROWSER is unset or empty.
std::vector<std::string> browser_command(std::string_view browser, const std::string& url);

}  // namespace reader

#endif

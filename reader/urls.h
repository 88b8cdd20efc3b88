// Finds the web addresses of a message and builds the command that opens one. The user's $BROWSER
// runs with the address as an argument of its own, never through a shell, since an address is text
// from outside.
#ifndef CORVANE_READER_URLS_H
#define CORVANE_READER_URLS_H

#include <string>
#include <string_view>
#include <vector>

namespace reader {

// Returns the addresses in the text that start with http://, https://, ftp:// or www., each once,
// in the order met. An address ends at a blank, a control byte, a quote or an angle bracket. A full
// stop, comma or the like at its end belongs to the sentence, and so does a closing parenthesis
// that the address did not open.
std::vector<std::string> find_urls(std::string_view text);

// Returns the program and arguments that open the address: the first entry of $BROWSER (entries are
// separated by ':'), split at blanks, with "%s" in a word replaced by the address, else with the
// address added as the last argument. Returns an empty list when $BROWSER is unset or empty.
std::vector<std::string> browser_command(std::string_view browser, const std::string& url);

}  // namespace reader

#endif

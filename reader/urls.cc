/*
 * Scans text for addresses and turns a browser setting into an argument list. The scan takes a run
 * of bytes from a known prefix, trims its tail, then drops bare prefixes and repeats. The command
 * is split into words before the address goes in, so the address cannot add arguments.
 */
#include "reader/urls.h"

#include <algorithm>

namespace reader {
namespace {

bool ends_address(unsigned char c) {
  return c <= ' ' || c == 127 || c == '"' || c == '\'' || c == '<' || c == '>' || c == '`';
}

bool starts_address(std::string_view text, std::size_t at) {
  for (std::string_view scheme : {"http://", "https://", "ftp://", "www."}) {
    // The prefix must match in lower case with at least one byte after it, and not follow a letter
    // or digit: "xwww.a.b" gives nothing.
    if (text.substr(at).size() > scheme.size() && text.substr(at, scheme.size()) == scheme)
      return at == 0 || !std::isalnum(static_cast<unsigned char>(text[at - 1]));
  }
  return false;
}

}  // namespace

std::vector<std::string> find_urls(std::string_view text) {
  std::vector<std::string> found;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if ((text[at] != 'h' && text[at] != 'f' && text[at] != 'w') || !starts_address(text, at))
      continue;
    std::size_t end = at;
    while (end < text.size() && !ends_address(static_cast<unsigned char>(text[end]))) ++end;
    std::string_view url = text.substr(at, end - at);
    for (;;) {
      if (url.empty()) break;
      const char last = url.back();
      if (std::string_view(".,;:!?*").find(last) != std::string_view::npos) {
        url.remove_suffix(1);
      } else if (last == ')' && std::count(url.begin(), url.end(), '(') <
                                    std::count(url.begin(), url.end(), ')')) {
        url.remove_suffix(1);
      } else {
        break;
      }
    }
    const std::size_t scheme_end = url.find("://");
    const bool bare =
        scheme_end == std::string_view::npos ? url.size() <= 4 : url.size() <= scheme_end + 3;
    if (!bare && std::find(found.begin(), found.end(), url) == found.end()) found.emplace_back(url);
    // Resumes after the untrimmed run, so an address inside another is not listed separately.
    at = end;
  }
  return found;
}

std::vector<std::string> browser_command(std::string_view browser, const std::string& url) {
  browser = browser.substr(0, browser.find(':'));
  std::vector<std::string> args;
  bool placed = false;
  std::size_t at = 0;
  while (at < browser.size()) {
    while (at < browser.size() && (browser[at] == ' ' || browser[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < browser.size() && browser[end] != ' ' && browser[end] != '\t') ++end;
    if (end == at) break;
    std::string word(browser.substr(at, end - at));
    const std::size_t mark = word.find("%s");
    if (mark != std::string::npos) {
      word.replace(mark, 2, url);
      placed = true;
    }
    args.push_back(std::move(word));
    at = end;
  }
  // An empty command stays empty; otherwise the address itself would become the program.
  if (!args.empty() && !placed) args.push_back(url);
  return args;
}

}  // namespace reader

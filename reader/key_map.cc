/*
 * Turns the text of a settings file into key bindings and colours, line by line. Each line is cut
 * into words, its first word picks the kind of setting, and the lookups turn the other words into
 * numbers. A line that cannot be used adds a message with its line number to the result and sets
 * nothing, and reading goes on with the next line.
 */
#include "reader/key_map.h"

#include <cctype>

#include "reader/browser.h"

namespace reader {
namespace {

struct Named {
  const char* name;
  int key;
};

constexpr Named kKeyNames[] = {
    {"Space", ' '},         {"Tab", '\t'},      {"Enter", kKeyEnter}, {"Up", kKeyUp},
    {"Down", kKeyDown},     {"Left", kKeyLeft}, {"Right", kKeyRight}, {"PgUp", kKeyPageUp},
    {"PgDn", kKeyPageDown}, {"Home", kKeyHome}, {"End", kKeyEnd},     {"Backspace", kKeyBackspace},
};

// The position of a name is the index into the map's colours, so the order matters.
constexpr const char* kPartNames[kPartCount] = {"bars", "cursor", "unread", "quotes", "headers"};
constexpr const char* kColourNames[] = {"black", "red",     "green", "yellow",
                                        "blue",  "magenta", "cyan",  "white"};

// Splits at any white space, so the carriage return of a CRLF line drops out. The words point into
// the caller's text and are valid only as long as it is.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && std::isspace(static_cast<unsigned char>(line[at]))) ++at;
    std::size_t end = at;
    while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// A single visible character stands for itself, so "^" alone is the caret key. With a second
// character it means Ctrl: "^a" becomes 'A' - '@' = 1. Other names must match the table in exact
// case. The result 0, from "^@", is a key; only a negative one means failure.
int key_named(std::string_view word) {
  if (word.size() == 1 && static_cast<unsigned char>(word[0]) > ' ') return word[0];
  if (word.size() == 2 && word[0] == '^') {
    const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(word[1])));
    if (c >= '@' && c <= '_') return c - '@';
  }
  for (const Named& named : kKeyNames)
    if (word == named.name) return named.key;
  return -1;
}

// Returns the position in the name table, so "yellow" gives 3, or -2 for an unknown name.
int colour_named(std::string_view word) {
  if (word == "default") return kDefaultColour;
  for (int i = 0; i < 8; ++i)
    if (word == kColourNames[i]) return i;
  return -2;
}

}  // namespace

// An action is identified by a key code: "key quit x" stores 'Q' under 'x'.
const std::vector<KeyAction>& key_actions() {
  static const std::vector<KeyAction> actions = {
      {"up", 'k'},         {"down", 'j'},      {"open", kKeyEnter},   {"back", 'q'},
      {"quit", 'Q'},       {"help", 'h'},      {"next-unread", '\t'}, {"search", '/'},
      {"search-all", 'S'}, {"page-down", ' '}, {"page-up", 'b'},      {"top", 'g'},
      {"bottom", 'G'},     {"next", 'n'},      {"previous", 'P'},     {"parent", 't'},
      {"follow-up", 'f'},  {"reply", 'r'},     {"post", 'p'},         {"mail", 'm'},
      {"replies", 'R'},    {"wrap", 'w'},      {"unread", 'u'},       {"catch-up", 'c'},
      {"save", 's'},       {"save-mbox", 'M'}, {"pipe", '|'},         {"pager", 'v'},
      {"flag", 'F'},       {"flagged", 'L'},   {"urls", 'U'},         {"sort", 'o'},
  };
  return actions;
}

KeyMap parse_key_map(std::string_view text, const std::string& name) {
  KeyMap map;
  std::size_t at = 0;
  int number = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++number;
    std::vector<std::string_view> words = words_of(line);
    // Only a first word starting with # makes a comment, so "key search #" still binds that key.
    // Skipped lines have been counted already, which keeps the reported numbers right.
    if (words.empty() || words[0].starts_with('#')) continue;
    auto trouble = [&](const std::string& why) {
      map.troubles.push_back(name + " line " + std::to_string(number) + ": " + why);
    };
    if (words[0] == "key") {
      if (words.size() != 3) {
        trouble("\"key ACTION KEY\" expected");
        continue;
      }
      int action = -1;
      for (const KeyAction& a : key_actions())
        if (words[1] == a.name) action = a.key;
      const int key = key_named(words[2]);
      if (action < 0)
        trouble("no action \"" + std::string(words[1]) + "\"");
      else if (key < 0)
        trouble("no key \"" + std::string(words[2]) + "\"");
      else
        map.keys[key] = action;
    } else if (words[0] == "color" || words[0] == "colour") {
      int part = -1;
      for (int i = 0; words.size() > 1 && i < kPartCount; ++i)
        if (words[1] == kPartNames[i]) part = i;
      const int fg = words.size() > 2 ? colour_named(words[2]) : -2;
      const int bg = words.size() > 3 ? colour_named(words[3]) : kDefaultColour;
      // The word count is tested first because the messages below read words[1] to words[3]. A
      // missing background is the default colour and so no error.
      if (words.size() < 3 || words.size() > 4)
        trouble("\"color PART FOREGROUND [BACKGROUND]\" expected");
      else if (part < 0)
        trouble("no part \"" + std::string(words[1]) +
                "\" (bars, cursor, unread, quotes, headers)");
      else if (fg == -2 || bg == -2)
        trouble("no colour \"" + std::string(fg == -2 ? words[2] : words[3]) + "\"");
      else
        map.colours[part] = Colour{true, fg, bg};
    } else {
      trouble("\"key\" or \"color\" expected");
    }
  }
  return map;
}

}  // namespace reader

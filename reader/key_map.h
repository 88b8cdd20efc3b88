// Holds the reader's keys and colours as the user sets them in reader.conf of the configuration
// folder ($XDG_CONFIG_HOME/corvane/reader.conf, else ~/.config/corvane/reader.conf), which is read
// at start. Each line holds one setting; a line that starts with "#" is a comment:
//
//   key ACTION KEY        KEY does what ACTION's own key does (which keeps
//                         working): a character, ^X for Ctrl-X, or Space,
//                         Tab, Enter, Up, Down, Left, Right, PgUp, PgDn,
//                         Home, End
//   color PART FG [BG]    PART: bars, cursor, unread, quotes, headers;
//                         colours: default, black, red, green, yellow,
//                         blue, magenta, cyan, white
//
// A line that cannot be parsed is reported with its number and left out.
#ifndef CORVANE_READER_KEY_MAP_H
#define CORVANE_READER_KEY_MAP_H

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

enum class Part { kBars, kCursor, kUnread, kQuotes, kHeaders };
constexpr int kPartCount = 5;
constexpr int kDefaultColour = -1;

struct Colour {
  bool set = false;
  int foreground = kDefaultColour;  // curses' colour numbers, 0 to 7
  int background = kDefaultColour;
};

struct KeyMap {
  std::map<int, int> keys;  // a key typed -> the key of the action it does
  Colour colours[kPartCount];
  std::vector<std::string> troubles;  // "reader.conf line 3: ..."
  // Returns the key that the reader gets for a key typed.
  int translate(int key) const {
    auto found = keys.find(key);
    return found == keys.end() ? key : found->second;
  }
};

// Parses the settings' text; the file's name is used in the troubles.
KeyMap parse_key_map(std::string_view text, const std::string& name);

// Lists every action's name and its own key, as the help and the file name them.
struct KeyAction {
  const char* name;
  int key;
};
const std::vector<KeyAction>& key_actions();

}  // namespace reader

#endif

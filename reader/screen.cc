#include "reader/screen.h"

#include <curses.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "platform/host_save.h"
#include "platform/terminal_child.h"
#include "reader/browser.h"
#include "reader/compose.h"
#include "reader/key_map.h"
#include "reader/library.h"
#include "reader/reader.h"
#include "reader/safe_text.h"

namespace reader {
namespace {

// An Escape waits this many milliseconds for the rest of a key's sequence.
constexpr int kEscapeDelay = 50;
constexpr char kDefaultPager[] = "more";
// A resize that comes while a key is being waited for can slip past curses until the next key;
// waiting in short steps lets it notice the resize.
constexpr int kKeyWaitMs = 250;

// Keeps the terminal in curses mode for as long as it lives, and gives it back as it was on every
// way out.
class CursesSession {
 public:
  CursesSession() {
    started_ = initscr() != nullptr;
    if (!started_) return;
    raw();  // Ctrl-C is a key: it leaves the reader like q
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    set_escdelay(kEscapeDelay);
    curs_set(0);
    timeout(kKeyWaitMs);
  }
  ~CursesSession() {
    if (started_) endwin();
  }
  CursesSession(const CursesSession&) = delete;
  CursesSession& operator=(const CursesSession&) = delete;
  bool started() const { return started_; }

 private:
  bool started_ = false;
};

int key_of(int ch) {
  switch (ch) {
    case KEY_UP:
      return kKeyUp;
    case KEY_DOWN:
      return kKeyDown;
    case KEY_LEFT:
      return kKeyLeft;
    case KEY_RIGHT:
      return kKeyRight;
    case KEY_PPAGE:
      return kKeyPageUp;
    case KEY_NPAGE:
      return kKeyPageDown;
    case KEY_HOME:
      return kKeyHome;
    case KEY_END:
      return kKeyEnd;
    case KEY_BACKSPACE:
      return kKeyBackspace;
    case KEY_ENTER:
      return kKeyEnter;
    case KEY_RESIZE:
      return kKeyResize;
    default:
      break;
  }
  return ch >= 0 && ch < 0x100 ? ch : -1;
}

// The user's reader.conf lies beside the kit's configuration file.
KeyMap load_key_map() {
  std::string path = platform::user_config_path();
  const std::size_t slash = path.rfind('/');
  if (path.empty() || slash == std::string::npos) return {};
  path = path.substr(0, slash + 1) + "reader.conf";
  std::string text;
  if (platform::read_host_file(path, &text) != 0) {
    KeyMap none;
    if (errno != ENOENT) none.troubles.push_back(path + ": " + std::strerror(errno));
    return none;
  }
  return parse_key_map(text, "reader.conf");
}

// Sets up the colour pairs of the parts that the user coloured (the pair number is the part + 1).
void start_colours(const KeyMap& map) {
  bool any = false;
  for (const Colour& c : map.colours) any = any || c.set;
  if (!any || !has_colors() || start_color() == ERR) return;
  use_default_colors();
  for (int part = 0; part < kPartCount; ++part) {
    const Colour& c = map.colours[part];
    if (c.set)
      init_pair(static_cast<short>(part + 1), static_cast<short>(c.foreground),
                static_cast<short>(c.background));
  }
}

// Tells which coloured part a row of the screen is.
int part_of(const Browser& browser, const std::vector<Row>& rows, std::size_t r, bool* in_header) {
  if (r == 0 || r + 1 == rows.size()) return static_cast<int>(Part::kBars);
  if (rows[r].reverse) return static_cast<int>(Part::kCursor);
  if (rows[r].bold) return static_cast<int>(Part::kUnread);
  if (browser.screen() == Browser::Screen::kView && r + 2 < rows.size()) {
    // The header lines run to the first empty row.
    if (rows[r].text.empty()) *in_header = false;
    if (*in_header) return static_cast<int>(Part::kHeaders);
    if (rows[r].text.starts_with('>')) return static_cast<int>(Part::kQuotes);
  }
  return -1;
}

void draw(Browser& browser, const KeyMap& map) {
  std::vector<Row> rows = browser.layout(LINES, COLS);
  erase();
  bool in_header = true;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    attr_t attributes = A_NORMAL;
    if (rows[r].reverse) attributes |= A_REVERSE;
    if (rows[r].bold) attributes |= A_BOLD;
    const int part = part_of(browser, rows, r, &in_header);
    if (part >= 0 && map.colours[part].set && has_colors()) {
      // A coloured bar or cursor shows its colours instead of reverse video.
      attributes &= ~A_REVERSE;
      attributes |= COLOR_PAIR(part + 1);
    }
    attrset(attributes);
    mvaddstr(static_cast<int>(r), 0, rows[r].text.c_str());
  }
  attrset(A_NORMAL);
  // A prompt shows the terminal's cursor where typing goes.
  int row = 0, column = 0;
  if (browser.prompt_cursor(&row, &column)) {
    curs_set(1);
    move(row, column);
  } else {
    curs_set(0);
  }
  refresh();
}

// Gives the terminal back to the shell's ways while `body` runs (a program on it, or this process
// stopped), then draws the screen anew.
template <typename Body>
void outside_curses(Body body) {
  def_prog_mode();
  endwin();
  body();
  reset_prog_mode();
  clearok(stdscr, TRUE);
}

// Runs a command the user typed with the message on its standard input and its output on the
// terminal, and keeps the output there until a key, as mail readers do.
ProgramRun pipe_message(const std::string& command, const std::string& text) {
  ProgramRun run;
  run.what = command;
  outside_curses([&] {
    run.started = platform::run_shell_command(command, text, &run.exit_code) == 0;
    if (!run.started) run.trouble = std::strerror(errno);
    std::fputs(run.started ? "\n-- Press a key to go back to the reader --" : "", stdout);
    std::fflush(stdout);
    if (run.started) {
      platform::RawKeys keys;
      if (keys.active()) keys.read();
    }
  });
  return run;
}

// Runs a program (a web browser) with its arguments, with no shell between.
ProgramRun run_program(const std::vector<std::string>& args) {
  ProgramRun run;
  run.what = args.front();
  outside_curses([&] {
    run.started = platform::run_on_terminal(args, &run.exit_code) == 0;
    if (!run.started) run.trouble = std::strerror(errno);
  });
  return run;
}

// Shows the message through the pager and gives it the screen meanwhile. Returns what went wrong,
// for the status row; empty when it went well.
std::string page(const std::string& text) {
  const char* pager = std::getenv("PAGER");
  std::string command = pager != nullptr && *pager != '\0' ? pager : kDefaultPager;
  def_prog_mode();
  endwin();
  int code = 0;
  const int started = platform::run_shell_command(command, text, &code);
  reset_prog_mode();
  clearok(stdscr, TRUE);
  if (started != 0) return "The pager cannot be started: " + command;
  if (code != 0)
    return "The pager (" + command + ") ended with exit code " + std::to_string(code) + ".";
  return {};
}

// These are the shell's exit codes for a command it could not run.
constexpr int kNotRunnable = 126;
constexpr int kNotFound = 127;

// Opens the text in the editor and gives it the terminal meanwhile, as for the pager; the screen is
// drawn whole again afterwards.
EditorRun edit(const std::string& text) {
  const std::string editor = editor_command();
  EditorRun run;
  run.text = text;
  def_prog_mode();
  endwin();
  int code = 0;
  if (platform::edit_on_terminal(editor, &run.text, &code) != 0) {
    run.trouble = editor + ": " + std::strerror(errno);
  } else if (code == kNotRunnable || code == kNotFound) {
    run.trouble = editor;  // the shell has said why
  } else {
    run.started = true;
    run.exit_code = code;
  }
  reset_prog_mode();
  clearok(stdscr, TRUE);
  return run;
}

}  // namespace

int run_screen(Library& library) {
  if (!platform::input_is_terminal()) {
    std::fprintf(stderr,
                 "tarvo -r: the full-screen reader needs a terminal; for scripts: tarvo -r --list,"
                 " --show, --search, --mark-read.\n");
    return kReaderRefused;
  }
  const std::vector<std::string> score_troubles = library.load_score_rules();
  Browser browser(library);
  const char* home = std::getenv("HOME");
  browser.set_folders(platform::host_working_dir(), home != nullptr ? home : "");
  browser.start();
  const KeyMap map = load_key_map();
  if (!score_troubles.empty()) browser.say(safe_line(score_troubles.front()));
  if (!map.troubles.empty())
    browser.say(safe_line(map.troubles.front()) +
                (map.troubles.size() > 1
                     ? " (and " + std::to_string(map.troubles.size() - 1) + " more)"
                     : ""));
  CursesSession curses;
  if (!curses.started()) return kReaderRefused;
  start_colours(map);
  draw(browser, map);
  for (;;) {
    int key = key_of(getch());
    if (key < 0) {
      // No key came, so a cycle that filed meanwhile is shown at once.
      if (browser.idle()) draw(browser, map);
      continue;
    }
    if (key == kCtrlZ) {
      // The reader stops as a shell's job does, and is drawn again when continued.
      outside_curses([] { platform::suspend_process(); });
      draw(browser, map);
      continue;
    }
    // Keys that the user bound work outside prompts, where every key is text.
    if (!browser.prompting()) key = map.translate(key);
    Outcome outcome = browser.handle_key(key);
    if (outcome.quit) break;
    if (outcome.pager) {
      std::string trouble = page(outcome.pager_text);
      if (!trouble.empty()) browser.say(safe_line(trouble));
    }
    if (outcome.edit) browser.edited(edit(outcome.edit_text));
    if (outcome.pipe) browser.ran(pipe_message(outcome.pipe_command, outcome.pipe_text));
    if (!outcome.program.empty()) browser.ran(run_program(outcome.program));
    draw(browser, map);
  }
  return kReaderDone;
}

}  // namespace reader

#include "reader/screen.h"

#include <curses.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "reader/browser.h"
#include "reader/compose.h"
#include "reader/library.h"
#include "reader/reader.h"
#include "reader/safe_text.h"

namespace reader {
namespace {

// Milliseconds that an Escape waits for the rest of a key's sequence.
constexpr int kEscapeDelay = 50;
constexpr char kDefaultPager[] = "more";
// A resize that comes while a key is being waited for can slip by curses
// until the next key; waiting in short steps lets it notice the resize.
constexpr int kKeyWaitMs = 250;

// The terminal in curses mode for as long as it lives; given back as it
// was on every way out.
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

void draw(Browser& browser) {
  std::vector<Row> rows = browser.layout(LINES, COLS);
  erase();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    attr_t attributes = A_NORMAL;
    if (rows[r].reverse) attributes |= A_REVERSE;
    if (rows[r].bold) attributes |= A_BOLD;
    attrset(attributes);
    mvaddstr(static_cast<int>(r), 0, rows[r].text.c_str());
  }
  attrset(A_NORMAL);
  refresh();
}

// The message through the pager, the screen given to it meanwhile. What
// went wrong, for the status row; empty when it went well.
std::string page(const std::string& text) {
  const char* pager = std::getenv("PAGER");
  std::string command = pager != nullptr && *pager != '\0' ? pager : kDefaultPager;
  def_prog_mode();
  endwin();
  int code = 0;
  const int started = dos::run_shell_command(command, text, &code);
  reset_prog_mode();
  clearok(stdscr, TRUE);
  if (started != 0) return "The pager cannot be started: " + command;
  if (code != 0)
    return "The pager (" + command + ") ended with exit code " + std::to_string(code) + ".";
  return {};
}

// The shell's exit codes for a command it could not run.
constexpr int kNotRunnable = 126;
constexpr int kNotFound = 127;

// The text in the editor, the terminal given to it meanwhile as to the
// pager; the screen is drawn whole again after.
EditorRun edit(const std::string& text) {
  const std::string editor = editor_command();
  EditorRun run;
  run.text = text;
  def_prog_mode();
  endwin();
  int code = 0;
  if (dos::edit_on_terminal(editor, &run.text, &code) != 0) {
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
  if (!dos::input_is_terminal()) {
    std::fprintf(stderr,
                 "tarvo -r: the full-screen reader needs a terminal; for scripts: tarvo -r --list,"
                 " --show, --search, --mark-read.\n");
    return kReaderRefused;
  }
  Browser browser(library);
  browser.start();
  CursesSession curses;
  if (!curses.started()) return kReaderRefused;
  draw(browser);
  for (;;) {
    int key = key_of(getch());
    if (key < 0) {
      // No key came: a cycle that filed meanwhile is shown at once.
      if (browser.idle()) draw(browser);
      continue;
    }
    Outcome outcome = browser.handle_key(key);
    if (outcome.quit) break;
    if (outcome.pager) {
      std::string trouble = page(outcome.pager_text);
      if (!trouble.empty()) browser.say(safe_line(trouble));
    }
    if (outcome.edit) browser.edited(edit(outcome.edit_text));
    draw(browser);
  }
  return kReaderDone;
}

}  // namespace reader

// TRCLEAN: ends a processing cycle; archives the captures and removes the
// work files.
#include "cleanup/cleanup.h"
#include "shared/home_lock.h"
#include "shared/tool_frame.h"

int main() {
  frame::start_frame(nullptr);
  const char* home = frame::locate_home();
  // Not while another run works in the home directory.
  frame::HomeLock lock(home);
  cleanup::clean_up(home);
  // TRCLEAN prints no status line: it ends as every tool ends, with 0.
  frame::fatal_exit(0, 0);
}

// TRCLEAN: ends a processing cycle; archives the captures and removes the
// work files.
#include <cstdlib>

#include "cleanup/cleanup.h"
#include "shared/tool_frame.h"

int main() {
  frame::start_frame(nullptr);
  cleanup::clean_up(frame::locate_home());
  frame::restore_frame();
  std::exit(0);
}

// TRINDEX: indexes a capture (direct mode) or the topic files of JOINED.TXT.
#include "indexer/trindex.h"
#include "shared/home_lock.h"
#include "shared/tool_frame.h"

int main(int argc, char** argv) {
  frame::start_frame(argv[0]);
  // List mode's run lock, held until the status line is out.
  frame::HomeLock lock;
  indexer::ExitStatus status = indexer::run_trindex_or_exit(argc, argv, &lock);
  frame::fatal_exit(status.code, status.second);
}

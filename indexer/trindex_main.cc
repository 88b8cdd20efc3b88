// TRINDEX: indexes a capture (direct mode) or the topic files of JOINED.TXT.
#include "indexer/trindex.h"
#include "shared/tool_frame.h"

int main(int argc, char** argv) {
  frame::start_frame(argv[0]);
  indexer::ExitStatus status = indexer::run_trindex(argc, argv);
  frame::fatal_exit(status.code, status.second);
}

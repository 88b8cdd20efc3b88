// TRUPDATE: files the messages of an indexed capture into their topic files.
//   TRUPDATE capture [subject-mode]
#include "shared/tool_frame.h"
#include "updater/topic_updater.h"

int main(int argc, char** argv) {
  frame::start_frame(argv[0]);
  updater::Updater trupdate;
  updater::Status status = trupdate.run_or_exit(argc, argv);
  frame::fatal_exit(status.code, status.second);
}

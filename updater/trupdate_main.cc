// TRUPDATE: files the messages of an indexed capture into their topic files.
//   TRUPDATE capture [subject-mode]
#include "updater/topic_updater.h"

int main(int argc, char** argv) {
  updater::start_run(argc, argv);
  updater::file_all_messages();
  updater::finish_run();
}

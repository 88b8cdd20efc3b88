// TRMAIL: indexes a mail capture, plainly or for the mail topic.
#include "mailtool/mail_index.h"
#include "shared/tool_frame.h"

int main(int argc, char** argv) {
  frame::start_frame(argv[0]);
  mail::Status status = mail::run_trmail_or_exit(argc, argv);
  frame::fatal_exit(status.code, status.second);
}

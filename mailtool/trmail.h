// TRMAIL writes the index of a mail capture. Plain mode writes one 34-byte
// index entry per message; full mode (the capture's name after '-' or '/')
// writes one 132-byte message descriptor per message, all for the mail topic
// yourmail/mail. The mail scanner parts the messages.
#ifndef CORVANE_MAILTOOL_TRMAIL_H
#define CORVANE_MAILTOOL_TRMAIL_H

#include "format/index_record.h"
#include "format/mail_scan.h"
#include "mailtool/trmail_status.h"
#include "shared/status_words.h"

namespace platform {
class Stream;
}

namespace mailtool {

// Says how the index is written: as entries, or as descriptors with the fixed
// fields of the mail topic (path, conference, topic) already filled.
struct IndexForm {
  bool full = false;
  format::MessageRecord descriptor = {};
};

// Fills the descriptor's fixed fields for the mail topic. Needs the home
// directory located. Returns false when the topic path does not fit its field.
bool make_mail_form(IndexForm* form);

// Writes the entry as an index entry, or in full mode as a descriptor. Returns
// the number of records written: 1, or 0 on a failure (errno set).
int write_mail_entry(const format::IndexEntry& entry, platform::Stream& index,
                     const IndexForm& form);

// Runs TRMAIL after the frame has started, on the command line's arguments (the
// capture's name is upper-cased in place). It locates the home directory, which
// may end the program with exit code 55.
shared::ToolStatus run_trmail_or_exit(int argc, char** argv);

}  // namespace mailtool

#endif

// The replies written offline wait here for the next session, one file each in the home's REPLIES
// folder, which TRCLEAN never archives. A reply file holds the kit's own lines first
// ("X-Corvane-NAME: value"), then the text as its writer wrote it: header lines (Newsgroups or To,
// Cc, Subject, ...), a blank line, the body. Line ends are LF, as an editor of this host writes
// them. Each file is written aside and renamed into place, readable by its owner only. The names
// are R0000001.TXT, R0000002.TXT ... in the order of queuing, and the session sends them in that
// order.
#ifndef CORVANE_OUTBOX_REPLY_QUEUE_H
#define CORVANE_OUTBOX_REPLY_QUEUE_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"
#include "shared/home_files.h"

namespace outbox {

enum class ReplyKind {
  kNews,  // posted to the groups of its Newsgroups line
  kMail,  // mailed to the addresses of its To, Cc and Bcc lines
};

// Reply is a reply as the queue keeps it.
struct Reply {
  ReplyKind kind = ReplyKind::kNews;
  // These are the kit's fields, which the writer never sees in the editor.
  std::string message_id;   // "<...@host>", given when it is queued
  std::string references;   // the References of the message it answers, then that one's id
  std::string in_reply_to;  // the id of the mail or article it answers
  std::string answers;      // "conf/topic N" of the message it answers, empty for a new one
  std::string queued;       // "YYYY-MM-DD HH:MM", local time
  std::string refused;      // the last session's refusal: "DATE SERVER: ANSWER"; empty when none
  // `uncertain` is set when a session was cut off after the whole reply had gone to the server and
  // before its answer came. The reply may have been sent, so it is held until it is sent again
  // (send_again) or dropped.
  std::string uncertain;
  // `text` is the writer's text: header lines, a blank line, the body (LF line ends).
  std::string text;
};

// QueuedReply is a reply of the queue, for the lists.
struct QueuedReply {
  std::string name;  // "R0000001.TXT"
  std::string path;  // its DOS path
  std::int64_t size = 0;
  Reply reply;
  // These hold the text's Newsgroups (news) or To and Cc (mail), and its Subject.
  std::string to;
  std::string subject;
};

// Makes a message-id for a new reply that is unique to this host and moment:
// "<YYYYMMDDHHMMSS.RANDOM.corvane@DOMAIN>". DOMAIN is the part of `from_address` after '@' when it
// has one, else the host's name.
std::string new_message_id(const std::string& from_address);

// Queues a reply (its message_id given by new_message_id when empty, its
// queued time now when empty) under the next free name. Two writers
// queuing at once get two names. Returns 0 with *queued, or -1 with a message.
int queue_reply(const std::string& home, const Reply& reply, QueuedReply* queued,
                std::string* error);

// Lists every reply waiting, in queue order. A file of the folder that does not read as a reply is
// left out and named in *unreadable. Returns 0, or -1 with a message when the folder cannot be
// read; a folder that does not exist yet is no error.
int list_replies(const std::string& home, std::vector<QueuedReply>* replies,
                 std::vector<std::string>* unreadable, std::string* error);

// Reads one reply by its name ("R0000001.TXT", or "1"). Returns 0, or -1 with a message.
int read_reply(const std::string& home, const std::string& name, QueuedReply* reply,
               std::string* error);

// Writes a reply of the queue anew under its name (for a text edited again, a refusal noted, the
// uncertainty cleared): aside first, then renamed over it. Returns 0, or -1 with a message.
int rewrite_reply(const std::string& home, const QueuedReply& reply, std::string* error);

// Takes the queue's lock. A session holds it while it sends the queue, and a writer while it
// rewrites or drops a reply; queuing a new one needs no lock. Returns 1 when taken, 0 when another
// holds it (only with wait false), or -1 with a message.
int lock_queue(const std::string& home, bool wait, platform::FileLock* lock, std::string* error);

// Removes a reply from the queue. Returns 0, or -1 with a message.
int drop_reply(const std::string& home, const std::string& name, std::string* error);

// These turn a reply into its file's bytes and back: the kit's lines, then the text.
std::string reply_file_text(const Reply& reply);
bool read_reply_file_text(const std::string& bytes, Reply* reply);

// Returns the value of a header line of a writer's text ("Subject"), found without regard to case
// and with folded lines joined, or empty when there is none.
std::string text_header(const std::string& text, const std::string& name);

}  // namespace outbox

#endif

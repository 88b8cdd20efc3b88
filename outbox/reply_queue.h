// The replies written offline, waiting for the next session: one file each
// in the home's REPLIES folder, which TRCLEAN never archives. A reply file
// is the kit's own lines ("X-Corvane-NAME: value", first), then the text as
// its writer wrote it: header lines (Newsgroups or To, Cc, Subject, ...), a
// blank line, the body. Line ends are LF, as an editor of this host writes
// them. Each file is written aside and renamed into place, readable by its
// owner only; names are R0000001.TXT, R0000002.TXT ..., in the order of
// queuing, and the session sends them in that order.
#ifndef CORVANE_OUTBOX_REPLY_QUEUE_H
#define CORVANE_OUTBOX_REPLY_QUEUE_H

#include <cstdint>
#include <string>
#include <vector>

#include "platform/files.h"

namespace outbox {

inline constexpr char kQueueDir[] = "REPLIES";

enum class ReplyKind {
  kNews,  // posted to the groups of its Newsgroups line
  kMail,  // mailed to the addresses of its To, Cc and Bcc lines
};

// A reply as the queue keeps it.
struct Reply {
  ReplyKind kind = ReplyKind::kNews;
  // The kit's fields, which the writer never sees in the editor.
  std::string message_id;   // "<...@host>", given when it is queued
  std::string references;   // the References of the message it answers, then that one's id
  std::string in_reply_to;  // the id of the mail or article it answers
  std::string answers;      // "conf/topic N" of the message it answers, empty for a new one
  std::string queued;       // "YYYY-MM-DD HH:MM", local time
  std::string refused;      // the last session's refusal: "DATE SERVER: ANSWER"; empty when none
  // Set when a session was cut off after the whole reply had gone to the
  // server and before its answer came: it may have been sent, so it is
  // held until it is sent again (send_again) or dropped.
  std::string uncertain;
  // The writer's text: header lines, a blank line, the body (LF line ends).
  std::string text;
};

// A reply of the queue, for the lists.
struct QueuedReply {
  std::string name;  // "R0000001.TXT"
  std::string path;  // its DOS path
  std::int64_t size = 0;
  Reply reply;
  // The text's Newsgroups (news) or To and Cc (mail), and Subject.
  std::string to;
  std::string subject;
};

// A message-id for a new reply: unique to this host and moment,
// "<YYYYMMDDHHMMSS.RANDOM.corvane@DOMAIN>", DOMAIN from `from_address`'s
// part after '@' when it has one, else the host's name.
std::string new_message_id(const std::string& from_address);

// Queues a reply (its message_id given by new_message_id when empty, its
// queued time now when empty) under the next free name. Two writers
// queuing at once get two names. 0 with *queued, or -1 with a message.
int queue_reply(const std::string& home, const Reply& reply, QueuedReply* queued,
                std::string* error);

// Every reply waiting, in queue order. A file of the folder that does not
// read as a reply is left out and named in *unreadable. 0, or -1 with a
// message when the folder cannot be read (none yet is no error).
int list_replies(const std::string& home, std::vector<QueuedReply>* replies,
                 std::vector<std::string>* unreadable, std::string* error);

// One reply by its name ("R0000001.TXT", or "1"). 0, or -1 with a message.
int read_reply(const std::string& home, const std::string& name, QueuedReply* reply,
               std::string* error);

// Writes a reply of the queue anew under its name (a text edited again, a
// refusal noted, the uncertainty cleared): aside, then renamed over it.
// 0, or -1 with a message.
int rewrite_reply(const std::string& home, const QueuedReply& reply, std::string* error);

// The queue's lock: a session holds it while it sends the queue, a writer
// while it rewrites or drops a reply (queuing a new one needs none). 1
// when taken, 0 when another holds it (only with wait false), -1 with a
// message.
int lock_queue(const std::string& home, bool wait, dos::FileLock* lock, std::string* error);

// Removes a reply from the queue. 0, or -1 with a message.
int drop_reply(const std::string& home, const std::string& name, std::string* error);

// The reply file's bytes, and back: the kit's lines, then the text.
std::string reply_file_text(const Reply& reply);
bool read_reply_file_text(const std::string& bytes, Reply* reply);

// The value of a header line of a writer's text ("Subject"), found without
// regard to case, folded lines joined; empty when there is none.
std::string text_header(const std::string& text, const std::string& name);

}  // namespace outbox

#endif

// Sends the replies of the queue (outbox/reply_queue.h) at the start of a connected session, before
// it fetches: news goes to the news server (POST), and mail to SMTP_SERVER or through the sendmail
// program. Each reply goes once.
//
// REPLIES\SENDING.QVJ is the sending's journal: a line for each step of a
// reply, written and synced before the step it names.
//
//   B name keep now   its sending begins: YOURMAIL\SENT.TXT was `keep` bytes
//                     long, and `now` is the moment its Date names
//   W name            its end goes out now: from here until the answer it
//                     is unknown whether the server took it
//   A name answer     the server took it: it goes to the record, then
//                     leaves the queue
//   E name            done with it (sent, refused, or held)
//
// A session stopped anywhere finishes what the journal names at its next
// start: a reply taken is recorded once and leaves the queue; one whose
// end had not gone is sent again; a post whose end had gone is asked for
// on the news server by its Message-ID; a mail whose end had gone is held
// in the queue as "may have been sent", for its writer to send again or
// drop, since no mail server can be asked.
//
// Every reply sent is kept in YOURMAIL\SENT.TXT, the topic yourmail/sent,
// in the form of the mail topic, with a "Sent:" line that names the day,
// the server and its answer.
#ifndef CORVANE_SESSION_SEND_REPLIES_H
#define CORVANE_SESSION_SEND_REPLIES_H

#include <cstdint>
#include <memory>
#include <string>

#include "net/send_hooks.h"
#include "outbox/reply_queue.h"
#include "outbox/wire_form.h"
#include "shared/home_files.h"

namespace session {

// Describes what a carrier made of one reply.
struct CarriedReply {
  enum class Outcome {
    kTaken,    // the server took it (or had it already)
    kRefused,  // the server answered no: `answer` says why
    kFailed,   // the connection failed or the program could not run: `answer` says how
  };
  Outcome outcome = Outcome::kFailed;
  std::string answer;  // the server's answer, as it said it
};

// Takes replies of one kind to their server.
class ReplyCarrier {
 public:
  virtual ~ReplyCarrier() = default;
  // Names the carrier: "news server host:port", "mail server host:port", "sendmail
  // (/usr/sbin/sendmail)".
  virtual std::string name() const = 0;
  virtual CarriedReply carry(const outbox::WireMessage& message, const net::SendHooks& hooks) = 0;
  // Says whether the server has a message by its id: 1 yes, 0 no, -1 when it cannot be asked (a
  // mail server) or did not answer.
  virtual int has_message(const std::string& /*message_id*/) { return -1; }
};

// Holds the carriers of a session; a carrier is null when there is none for the kind (no news
// server, or no mail server and no sendmail program).
struct ReplyCarriers {
  std::unique_ptr<ReplyCarrier> news;
  std::unique_ptr<ReplyCarrier> mail;
};

// Counts what the sending did.
struct SendAccount {
  int sent = 0;
  int refused = 0;             // refused by the server, or not sendable as written
  int held = 0;                // "may have been sent": waiting for the writer
  int waiting = 0;             // not tried: no carrier, or the connection was lost
  bool server_failed = false;  // a carrier failed or refused: the exit code says so
};

// Sends the queue in order with `carriers`, with `from` as the sender (the FROM setting), after
// finishing what a stopped session's journal names. Each reply's fate is reported in a line on
// standard output. Returns 0, or -1 with *error when the journal or the record cannot be written;
// then the session should not go on to fetch, and the queue stays as the journal says.
int send_replies(const std::string& home, const std::string& from, ReplyCarriers& carriers,
                 SendAccount* account, std::string* error);

}  // namespace session

#endif

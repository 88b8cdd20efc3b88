// Writes replies from the reader: it makes the draft for a message of a topic, opens the editor on
// it, and keeps the queue of replies in the home (REPLIES) that the next session sends. The
// full-screen reader and the forms for scripts (tarvo -r --reply, --follow-up, --post, --mail,
// --replies, --drop, --send-again) both use it.
#ifndef CORVANE_READER_COMPOSE_H
#define CORVANE_READER_COMPOSE_H

#include <string>

#include "outbox/reply_draft.h"
#include "outbox/reply_queue.h"
#include "reader/topic_messages.h"

namespace reader {

// Names what a writer starts.
enum class Writing {
  kFollowUp,   // a follow-up to a message, in the news group of its topic
  kMailReply,  // a reply by mail to the writer of a message
  kNewMail,
  kNewPost,  // a new message in a topic, in its news group
};

// Makes the draft of one kind of reply with the writer's signature in it; `topic` is used by all
// kinds but a new mail, and `answered` by a follow-up and a mail reply. Returns 0, or -1 with the
// reason, in words for the user, when there can be no draft (a topic joined from no news group, or
// a mail topic for a follow-up).
int make_draft(const std::string& home, Writing writing, const Topic* topic,
               const outbox::Answered* answered, outbox::Reply* draft, std::string* why);

// Queues a writer's text as a new reply to `draft`, with its message-id in the domain of the FROM
// setting (else the host's name). Returns 0 and sets *queued, or -1 with a message.
int queue_text(const std::string& home, const outbox::Reply& draft, const std::string& text,
               outbox::QueuedReply* queued, std::string* error);

// Names a change to a reply of the queue; it is made under the queue's lock.
enum class QueueChange {
  kText,       // its text becomes `text`
  kSendAgain,  // its uncertainty is cleared
  kDrop,       // it goes
};
// Returns 1 when the change is made; 0 when a session holds the lock (*error says so); -1 with a
// message when there is no such reply or a file cannot be written.
int change_reply(const std::string& home, const std::string& name, QueueChange change,
                 const std::string& text, std::string* error);

// Returns the reply's note for the lists, which gives its refusal or says that it may have been
// sent; empty when it has neither.
std::string reply_note(const outbox::Reply& reply);

// Says where a reply goes and what it is, for a status line: "for GROUPS" or "to ADDRESSES".
std::string reply_destination(const outbox::QueuedReply& reply);

// Returns the editor's command: $VISUAL, else $EDITOR, else sensible-editor when the PATH has it,
// else vi.
std::string editor_command();

}  // namespace reader

#endif

// Writing replies from the reader: the draft for a message of a topic,
// the editor that opens it, and the queue of replies in the home (REPLIES)
// that the next session sends, as the full-screen reader and the forms
// for scripts (tarvo -r --reply, --follow-up, --post, --mail, --replies,
// --drop, --send-again) both use them.
#ifndef CORVANE_READER_COMPOSE_H
#define CORVANE_READER_COMPOSE_H

#include <string>

#include "outbox/reply_draft.h"
#include "outbox/reply_queue.h"
#include "reader/topic_messages.h"

namespace reader {

// What a writer starts.
enum class Writing {
  kFollowUp,   // a follow-up to a message, in the news group of its topic
  kMailReply,  // a reply by mail to the writer of a message
  kNewMail,
  kNewPost,  // a new message in a topic, in its news group
};

// The draft of one kind of reply, the writer's signature in it: `topic`
// for all but a new mail, `answered` for a follow-up and a mail reply. 0,
// or -1 with the reason there can be none (a topic joined from no news
// group, a mail topic for a follow-up) in words for the user.
int make_draft(const std::string& home, Writing writing, const Topic* topic,
               const outbox::Answered* answered, outbox::Reply* draft, std::string* why);

// Queues a writer's text as a new reply to `draft`, its message-id in the
// domain of the FROM setting (else the host's name). 0 with *queued, or -1
// with a message.
int queue_text(const std::string& home, const outbox::Reply& draft, const std::string& text,
               outbox::QueuedReply* queued, std::string* error);

// A change to a reply of the queue, made under the queue's lock.
enum class QueueChange {
  kText,       // its text becomes `text`
  kSendAgain,  // its uncertainty is cleared
  kDrop,       // it goes
};
// 1 when made; 0 when a session holds the lock (*error says so); -1 with a
// message (no such reply, a file that cannot be written).
int change_reply(const std::string& home, const std::string& name, QueueChange change,
                 const std::string& text, std::string* error);

// The reply's note for the lists: its refusal, or that it may have been
// sent; empty when it has neither.
std::string reply_note(const outbox::Reply& reply);

// Where a reply goes and what it is, for a status line: "for GROUPS" or
// "to ADDRESSES".
std::string reply_destination(const outbox::QueuedReply& reply);

// The editor's command: $VISUAL, else $EDITOR, else sensible-editor when
// the PATH has it, else vi.
std::string editor_command();

}  // namespace reader

#endif

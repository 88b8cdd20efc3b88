// These functions make the texts a writer is given to start a reply from, and judge what the
// writer's edit made of them. A draft is a Reply (reply_queue.h) whose text the writer sees in the
// editor: the header lines they may change (Newsgroups or To, Cc, Subject), a blank line, the
// message answered quoted with "> " under an attribution line, and the writer's ~/.signature under
// "-- ".
#ifndef CORVANE_OUTBOX_REPLY_DRAFT_H
#define CORVANE_OUTBOX_REPLY_DRAFT_H

#include <cstdint>
#include <string>

#include "outbox/reply_queue.h"

namespace outbox {

// Answered is the message being answered, as a topic file holds it.
struct Answered {
  std::string topic;  // "conf/topic"
  std::uint32_t number = 0;
  std::string text;  // the message's whole text: its separator, header lines and body
};

// Makes a follow-up to `answered`, posted to `group` (the news group its topic was joined from).
Reply follow_up_draft(const Answered& answered, const std::string& group,
                      const std::string& signature);
// Makes a reply by mail to the author of `answered` (its Reply-To when it has one, else its From).
Reply mail_reply_draft(const Answered& answered, const std::string& signature);
// Makes a new mail.
Reply new_mail_draft(const std::string& signature);
// Makes a new message posted to `group` (the news group a topic was joined from).
Reply new_post_draft(const std::string& group, const std::string& signature);

// EditVerdict says what an edit made of a draft's text.
enum class EditVerdict {
  kQueue,      // a reply to queue
  kUnchanged,  // left as it was given: not queued
  kEmpty,      // emptied (or only its header lines left): not queued
  kRefused,    // not a reply that can be sent: *why says what is wrong
};
EditVerdict judge_edit(const Reply& draft, const std::string& before, const std::string& after,
                       std::string* why);

// Makes a prepared file's text into the text of a reply to `draft`. The file holds the writer's
// text as an editor would leave it: header lines, an empty line, the body. Each header line of the
// draft's with a value (Newsgroups or To, Subject) that the file lacks or leaves empty is taken
// from the draft, and a file that begins with no header line is all body, under the draft's header
// lines. The result is judged as an edit is.
std::string prepared_text(const Reply& draft, const std::string& file);

// Reads the writer's signature from the host file ~/.signature; it is empty when there is none.
std::string read_signature();

}  // namespace outbox

#endif

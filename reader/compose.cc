/*
 * Makes drafts, puts them in the queue of replies and changes replies that wait there.
 * make_draft() picks the draft for the kind of writing and asks group_of() for the news group
 * where one is needed; queue_text() then turns the draft and the edited text into a queued reply.
 * Later changes go through change_reply(), which works under the queue's lock. The remaining
 * functions word a reply's state and choose the editor.
 */
#include "reader/compose.h"

#include <cstdlib>
#include <string_view>

#include "platform/dos.h"
#include "platform/host_config.h"
#include "session/groups_file.h"

namespace reader {
namespace {

constexpr char kLockHeld[] = "A session is sending the replies now; try again when it has ended.";
constexpr char kFallbackEditor[] = "vi";
constexpr char kDebianEditor[] = "sensible-editor";

// Returns the news group that a topic was joined from. When there is none it returns empty with the
// reason, short enough for the status row and naming the command that joins one.
std::string group_of(const std::string& home, const Topic& topic, Writing writing,
                     std::string* why) {
  session::GroupsState state;
  std::string error;
  if (session::read_groups_file(home, &state, &error) != 0) {
    *why = error;
    return {};
  }
  // The name is split at its first slash, so "c/t" is looked up as "c" and "t". A name without a
  // slash matches no joined group.
  const std::size_t slash = topic.name.find('/');
  const session::JoinedGroup* joined =
      slash == std::string::npos ? nullptr
                                 : state.find_topic(std::string_view(topic.name).substr(0, slash),
                                                    std::string_view(topic.name).substr(slash + 1));
  if (joined == nullptr) {
    *why = std::string(writing == Writing::kFollowUp ? "No follow-up" : "No post") +
           " without a news group: tarvo --join GROUP " + topic.name;
    return {};
  }
  return joined->group;
}

bool on_path(const char* program) {
  const char* path = std::getenv("PATH");
  for (std::string_view rest = path != nullptr ? path : ""; !rest.empty();) {
    std::size_t colon = rest.find(':');
    std::string_view folder = rest.substr(0, colon);
    // The last entry has no colon after it, so rest becomes empty and the loop ends.
    // "/bin:/usr/bin" gives two rounds.
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    if (folder.empty()) continue;
    platform::FileStatus status;
    const std::string candidate = std::string(folder) + "/" + program;
    // A folder that bears the program's name does not count.
    if (platform::host_file_status(candidate.c_str(), &status) == 0 &&
        (status.attributes & platform::kAttrDirectory) == 0)
      return true;
  }
  return false;
}

}  // namespace

// The two mail kinds return before topic is used, so it may be null for them. A mail reply and a
// follow-up need answered to be set.
int make_draft(const std::string& home, Writing writing, const Topic* topic,
               const outbox::Answered* answered, outbox::Reply* draft, std::string* why) {
  const std::string signature = outbox::read_signature();
  if (writing == Writing::kNewMail) {
    *draft = outbox::new_mail_draft(signature);
    return 0;
  }
  if (writing == Writing::kMailReply) {
    *draft = outbox::mail_reply_draft(*answered, signature);
    return 0;
  }
  if (topic->mail) {
    *why = writing == Writing::kFollowUp
               ? "A mail has no follow-up in news; a reply by mail answers its writer."
               : topic->name + " holds mail: a new message there is a new mail.";
    return -1;
  }
  const std::string group = group_of(home, *topic, writing, why);
  // group_of() has already put the reason in why.
  if (group.empty()) return -1;
  *draft = writing == Writing::kFollowUp ? outbox::follow_up_draft(*answered, group, signature)
                                         : outbox::new_post_draft(group, signature);
  return 0;
}

int queue_text(const std::string& home, const outbox::Reply& draft, const std::string& text,
               outbox::QueuedReply* queued, std::string* error) {
  // Works on a copy, so the caller's draft keeps its own text. The message-id is made anew on each
  // call, also when a failed attempt is repeated.
  outbox::Reply reply = draft;
  reply.text = text;
  std::string from;
  platform::setting(platform::kFromKey, &from);
  reply.message_id = outbox::new_message_id(from);
  return outbox::queue_reply(home, reply, queued, error);
}

int change_reply(const std::string& home, const std::string& name, QueueChange change,
                 const std::string& text, std::string* error) {
  platform::FileLock lock;
  const int taken = outbox::lock_queue(home, false, &lock, error);
  // Zero means that the lock is held elsewhere and gets its message here; for a negative result
  // lock_queue() was given error to fill.
  if (taken <= 0) {
    if (taken == 0) *error = kLockHeld;
    return taken;
  }
  if (change == QueueChange::kDrop) return outbox::drop_reply(home, name, error) == 0 ? 1 : -1;
  // The reply is read again under the lock, so that what a session noted meanwhile stays.
  outbox::QueuedReply reply;
  if (outbox::read_reply(home, name, &reply, error) != 0) return -1;
  if (change == QueueChange::kText) {
    // The refusal was of the text as it was, so the next session judges it anew.
    reply.reply.text = text;
    reply.reply.refused.clear();
  }
  // Each change clears only its own mark: a new text leaves an uncertainty standing, and sending
  // again leaves a refusal.
  if (change == QueueChange::kSendAgain) reply.reply.uncertain.clear();
  return outbox::rewrite_reply(home, reply, error) == 0 ? 1 : -1;
}

// With both marks set the two parts are joined, as in "may have been sent: A; refused: B".
std::string reply_note(const outbox::Reply& reply) {
  std::string note;
  if (!reply.uncertain.empty()) note = "may have been sent: " + reply.uncertain;
  if (!reply.refused.empty()) note += (note.empty() ? "" : "; ") + ("refused: " + reply.refused);
  return note;
}

std::string reply_destination(const outbox::QueuedReply& reply) {
  if (reply.reply.kind == outbox::ReplyKind::kNews)
    return reply.to.empty() ? "for no news group" : "for " + reply.to;
  return reply.to.empty() ? "to no address" : "to " + reply.to;
}

std::string editor_command() {
  // A variable that is set but empty counts as unset, so the next choice is tried.
  for (const char* name : {"VISUAL", "EDITOR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return on_path(kDebianEditor) ? kDebianEditor : kFallbackEditor;
}

}  // namespace reader

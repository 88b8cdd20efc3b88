// This file writes replies from the reader: it opens drafts in the editor, decides what an edit
// comes to, and shows the screen of the replies waiting to be sent.
#include "reader/browser.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "reader/browser_parts.h"

namespace reader {

using namespace browser_parts;

// Only sets the draft up: the returned Outcome asks for the editor through its edit flag, and
// edited() takes the result of that run. An Outcome without the flag means that no draft was made,
// and status_ then says why.
Outcome Browser::write(Writing writing, std::size_t topic, bool answer_message) {
  outbox::Answered answered;
  if (answer_message && !answered_message(&answered)) return {};
  const std::vector<Topic>& topics = library_.topics();
  // An index past the list gives a null topic, which is accepted for a new mail alone, since that
  // belongs to no topic.
  const Topic* in = topic < topics.size() ? &topics[topic] : nullptr;
  if (writing != Writing::kNewMail && in == nullptr) {
    status_ = "There is no topic to write in.";
    return {};
  }
  std::string why;
  if (make_draft(library_.home(), writing, in, answer_message ? &answered : nullptr, &draft_,
                 &why) != 0) {
    status_ = safe_line(why);
    return {};
  }
  // These fields carry the draft across the run of the editor. draft_before_ stays the text that
  // the editing began with, and edited() judges against it, while draft_last_ follows the writer's
  // latest text. An empty draft_name_ marks a new reply; a name in it marks a change to a queued
  // one.
  writing_ = true;
  draft_before_ = draft_.text;
  draft_last_ = draft_.text;
  draft_name_.clear();
  return edit_again();
}

// Returns the message shown or, in the message list, the one under the cursor.
bool Browser::answered_message(outbox::Answered* answered) {
  answered->topic = library_.topics()[topic_].name;
  // An opened message has its text in view_text_ already, so the topic's file is not read for it.
  if (screen_ == Screen::kView) {
    answered->number = view_ref_.number;
    answered->text = view_text_;
    return true;
  }
  std::string error;
  TopicMessages* m = library_.messages(topic_, &error);
  const std::vector<ThreadRow>& rows = library_.threads(topic_);
  MessageRef ref;
  // The order matters, since each test guards the next: the index must be there, the cursor must
  // be on a row (an empty list has none), and the row's place must be in the index before the text
  // is read.
  if (m == nullptr || message_cursor_ >= rows.size() || !m->at(rows[message_cursor_].place, &ref) ||
      m->read_text(ref, &answered->text, &error) != 0) {
    // A cursor past the rows or a place that is not in the index leaves no message in error, so a
    // general one stands in.
    status_ = error.empty() ? "cannot read the index of " + library_.topics()[topic_].path : error;
    return false;
  }
  answered->number = ref.number;
  return true;
}

// Hands out draft_last_ and not draft_.text, so a text that was refused comes back with the
// writer's changes in it.
Outcome Browser::edit_again() {
  Outcome outcome;
  outcome.edit = true;
  outcome.edit_text = draft_last_;
  return outcome;
}

// Leaves writing_ and the draft fields as they are, because handle_choice() needs them for either
// answer. The wording turns on draft_name_: dropping a new draft leaves no reply at all, dropping
// changes leaves the queued one.
void Browser::ask_edit_or_drop(const std::string& why) {
  choice_ = Choice::kEditOrDrop;
  status_ = safe_line(why) + (draft_name_.empty() ? " e: edit it again, d: drop it"
                                                  : " e: edit it again, d: drop the changes");
}

void Browser::edited(const EditorRun& run) {
  // With no editing under way the draft fields belong to no text, so the run is ignored.
  if (!writing_) return;
  const std::string kept =
      draft_name_.empty() ? "nothing was queued." : draft_name_ + " stays as it was.";
  // This is tested before the text is taken, so what a failed run left is neither judged nor
  // queued. Exit code 1 on a new draft gives "The editor ended with exit code 1: nothing was
  // queued."
  if (!run.started || run.exit_code != 0) {
    writing_ = false;
    status_ =
        safe_line(run.started ? "The editor ended with exit code " + std::to_string(run.exit_code) +
                                    ": " + kept
                              : "The editor cannot be started (" + run.trouble + "): " + kept);
    return;
  }
  // Stored before the verdict, since a refusal and a failure in keep_edit() both offer this text
  // again.
  draft_last_ = run.text;
  std::string why;
  switch (outbox::judge_edit(draft_, draft_before_, run.text, &why)) {
    case outbox::EditVerdict::kUnchanged:
      writing_ = false;
      status_ = draft_name_.empty() ? "Nothing was queued: the text was left as it was."
                                    : "Nothing changed: " + kept;
      return;
    case outbox::EditVerdict::kEmpty:
      writing_ = false;
      status_ = draft_name_.empty()
                    ? "Nothing was queued: the text was emptied."
                    : draft_name_ + " stays as it was: an empty text is not kept (d drops it).";
      return;
    case outbox::EditVerdict::kRefused:
      ask_edit_or_drop(why);
      return;
    case outbox::EditVerdict::kQueue:
      keep_edit(run.text);
      return;
  }
}

// Keeps a text judged fit: it is queued as a new reply, or written into the reply of the queue that
// it changes. When that fails the text is not lost, and it can be edited again.
void Browser::keep_edit(const std::string& text) {
  std::string error;
  if (draft_name_.empty()) {
    outbox::QueuedReply queued;
    if (queue_text(library_.home(), draft_, text, &queued, &error) != 0) {
      ask_edit_or_drop(error);
      return;
    }
    writing_ = false;
    status_ = safe_line("Queued " + queued.name + " " + reply_destination(queued) +
                        ": the next session sends it.");
    // Other screens need no reload here, because open_replies() loads the list on entry.
    if (screen_ == Screen::kReplies) load_replies();
    return;
  }
  // Only 1 means that the change was made. A lock held by a session (0) and a failure (-1) both go
  // on to the check below.
  if (change_reply(library_.home(), draft_name_, QueueChange::kText, text, &error) != 1) {
    outbox::QueuedReply still;
    std::string gone;
    // Reading the reply again tells whether it is still in the queue. If so, the writer is asked
    // and may try the same text once more.
    if (outbox::read_reply(library_.home(), draft_name_, &still, &gone) != 0) {
      // A session sent it meanwhile, so there is nothing left to change.
      writing_ = false;
      load_replies();
      status_ = draft_name_ + " has gone (a session sent it): the changes were not kept.";
      return;
    }
    ask_edit_or_drop(error);
    return;
  }
  writing_ = false;
  // load_replies() may put a message of its own in status_, so the outcome is written after it.
  load_replies();
  status_ = draft_name_ + " was written anew.";
}

// Answers the question that choice_ holds. The edit-or-drop question stays until one of its keys
// comes, while the question about dropping a queued reply is settled by whatever key is typed.
Outcome Browser::handle_choice(int key) {
  const Choice choice = choice_;
  if (choice == Choice::kReplaceFile) return answer_replace(key);
  if (choice == Choice::kEditOrDrop) {
    if (key == 'e') {
      choice_ = Choice::kNone;
      status_.clear();
      return edit_again();
    }
    // Any key other than these leaves the question standing, so the text is not lost to a key typed
    // by mistake.
    if (key != 'd' && key != kEscape && key != kCtrlG) return {};
    choice_ = Choice::kNone;
    writing_ = false;
    status_ = draft_name_.empty()
                  ? "Dropped: nothing was queued."
                  : "The changes were dropped: " + draft_name_ + " stays as it was.";
    return {};
  }
  choice_ = Choice::kNone;
  if (choice == Choice::kDropReply && reply_cursor_ < replies_.size()) {
    // The name is copied because load_replies() refills replies_, and a reference into it would
    // not outlive that.
    const std::string name = replies_[reply_cursor_].name;
    if (key != 'y' && key != 'Y') {
      status_ = "Kept " + name + ".";
      return {};
    }
    std::string error;
    const int changed =
        change_reply(library_.home(), name, QueueChange::kDrop, std::string(), &error);
    load_replies();
    status_ = changed == 1 ? "Dropped " + name + "." : safe_line(error);
  }
  return {};
}

// The screen to go back to is noted only when coming from another one. Opening the list while it
// is shown just reloads it; otherwise replies_from_ would become kReplies and the back key would
// lead nowhere.
void Browser::open_replies() {
  if (screen_ != Screen::kReplies) {
    replies_from_ = screen_;
    reply_cursor_ = 0;
    reply_top_ = 0;
  }
  screen_ = Screen::kReplies;
  load_replies();
}

void Browser::load_replies() {
  std::vector<std::string> unreadable;
  std::string error;
  // The status holds one message, so a failure to list comes first, and of several unreadable
  // replies just the first is named.
  if (outbox::list_replies(library_.home(), &replies_, &unreadable, &error) != 0)
    status_ = safe_line(error);
  else if (!unreadable.empty())
    status_ = safe_line(unreadable.front());
  // The list may have become shorter: with the cursor at 4 and four replies left it moves to 3,
  // and an empty list puts it at 0.
  if (reply_cursor_ >= replies_.size()) reply_cursor_ = replies_.empty() ? 0 : replies_.size() - 1;
}

Outcome Browser::keys_replies(int key) {
  // The cursor moves first, so the rest of the method acts on the row it ends on.
  move_cursor(&reply_cursor_, replies_.size(), key);
  if (is_back(key)) {
    screen_ = replies_from_;
    return {};
  }
  // An empty list stops here; the back key was handled above, so it works there too.
  if (reply_cursor_ >= replies_.size()) return {};
  const outbox::QueuedReply& reply = replies_[reply_cursor_];
  if (is_open(key) || key == 'e') {
    // The editor gets the writer's text alone; the kit's lines stay as they are.
    writing_ = true;
    // The draft is a copy, so a later reload of the list does not touch it. The name set below
    // makes keep_edit() change this reply instead of queueing a second one.
    draft_ = reply.reply;
    draft_before_ = reply.reply.text;
    draft_last_ = reply.reply.text;
    draft_name_ = reply.name;
    return edit_again();
  }
  // This only asks; handle_choice() drops the reply when y is typed.
  if (key == 'd') {
    choice_ = Choice::kDropReply;
    status_ = safe_line("Drop " + reply.name + " " + reply_destination(reply) + ", \"" +
                        reply.subject + "\"? y: drop it, any other key: keep it");
  }
  if (key == 's') {
    const std::string name = reply.name;
    // Without an uncertainty there is nothing to clear, so the queue is left alone and its lock is
    // not taken.
    if (reply.reply.uncertain.empty()) {
      status_ = name + " is not held: the next session sends it.";
      return {};
    }
    std::string error;
    const int changed =
        change_reply(library_.home(), name, QueueChange::kSendAgain, std::string(), &error);
    load_replies();
    status_ = changed == 1 ? name + " will be sent again by the next session." : safe_line(error);
  }
  return {};
}

void Browser::layout_replies(std::vector<Row>* body, int height, int columns,
                             std::string* position) {
  // Each row holds the reply's mark, name, kind, size and addressees, then the subject.
  auto row_of = [](char mark, const std::string& name, const char* kind, const std::string& size,
                   const std::string& to, const std::string& subject) {
    // Fields within their widths take 29 characters, and snprintf cuts a longer name at the
    // buffer's end instead of writing past it.
    char start[64];
    std::snprintf(start, sizeof start, "%c %-12s %-4s %7s  ", mark, name.c_str(), kind,
                  size.c_str());
    return start + bar(to, kReplyToWidth) + "  " + subject;
  };
  body->push_back(Row{cut_to(row_of(' ', "Reply", "Kind", "Size", "To", "Subject"), columns)});
  if (replies_.empty()) body->push_back(Row{cut_to("  (no replies wait to be sent)", columns)});
  // The heading uses one row, so a height of 20 leaves 19 for replies. The loop counts the heading
  // too, as it compares the size of the whole body.
  keep_cursor_visible(reply_cursor_, &reply_top_, height - 1);
  for (std::size_t i = reply_top_;
       i < replies_.size() && body->size() < static_cast<std::size_t>(height); ++i) {
    const outbox::QueuedReply& reply = replies_[i];
    // A reply that a session held or refused is marked.
    const char mark = !reply.reply.uncertain.empty() ? '?'
                      : !reply.reply.refused.empty() ? '!'
                                                     : ' ';
    std::string line =
        row_of(mark, reply.name, reply.reply.kind == outbox::ReplyKind::kNews ? "news" : "mail",
               std::to_string(reply.size), safe_line(reply.to), safe_line(reply.subject));
    body->push_back(Row{i == reply_cursor_ ? bar(line, columns) : cut_to(line, columns),
                        i == reply_cursor_, false});
  }
  if (reply_cursor_ < replies_.size()) {
    // The note on the reply under the cursor goes before the general text below, which fills in
    // only when position is still empty.
    const std::string note = reply_note(replies_[reply_cursor_].reply);
    if (!note.empty()) *position = safe_line(note);
  }
  if (position->empty())
    *position = replies_.empty()
                    ? "Replies written with f, r, m or p wait here for the next session."
                    : "The next session sends them, in this order.";
}

}  // namespace reader

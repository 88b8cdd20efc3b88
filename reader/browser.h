// This class is the full-screen reader without a screen: it decides what each key does and lays out
// what the screen shows as rows of text, for a terminal of any size. The ncurses layer (screen.cc)
// only draws the rows and passes the keys on, so tests drive the reader through this class alone.
//
// The screens are the topic list, the threaded message list of a topic, the message view, search
// results, the replies waiting to be sent and the help screen. The top row names where the reader
// stands, the row above the last says what happened or takes the text of a prompt (or the answer to
// a question), and the last row lists the main keys.
#ifndef CORVANE_READER_BROWSER_H
#define CORVANE_READER_BROWSER_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "outbox/reply_queue.h"
#include "reader/compose.h"
#include "reader/flags.h"
#include "reader/library.h"
#include "reader/prompt_line.h"
#include "reader/safe_text.h"
#include "reader/view_text.h"

namespace reader {

// Keys that are not typed bytes get codes above 255 (typed bytes are 0 to 255).
enum Key : int {
  kKeyUp = 0x101,
  kKeyDown,
  kKeyLeft,
  kKeyRight,
  kKeyPageUp,
  kKeyPageDown,
  kKeyHome,
  kKeyEnd,
  kKeyBackspace,
  kKeyEnter,
  kKeyResize,
};
constexpr int kCtrlC = 3;
constexpr int kCtrlG = 7;
constexpr int kCtrlZ = 26;
constexpr int kEscape = 27;

// One row of the screen holds safe text that fits the width, and says whether it is shown in
// reverse (bars and the cursor's row) or bold (unread).
struct Row {
  std::string text;
  bool reverse = false;
  bool bold = false;
};

// Tells the screen layer what to do after a key.
struct Outcome {
  bool quit = false;
  bool pager = false;  // run $PAGER over pager_text
  std::string pager_text;
  bool edit = false;  // open edit_text in the editor, then tell edited()
  std::string edit_text;
  // When set, pipe_command runs through the shell with pipe_text on its standard input and its
  // output on the terminal, and then the screen layer waits for a key.
  bool pipe = false;
  std::string pipe_command;
  std::string pipe_text;
  // When not empty, this program runs with these arguments (no shell) on the terminal.
  std::vector<std::string> program;
};

// Says how a program that the reader ran on the terminal went, for Browser::ran.
struct ProgramRun {
  bool started = false;
  int exit_code = 0;
  std::string what;     // the command, as the status row names it
  std::string trouble;  // why it could not be started
};

// Says how the editor's run went, for Browser::edited.
struct EditorRun {
  bool started = false;  // false: it could not be started (trouble says why)
  int exit_code = 0;
  std::string text;  // the text as the editor left it (when it ended with 0)
  std::string trouble;
};

class Browser {
 public:
  explicit Browser(Library& library);

  // Opens where reading starts: the topic list, with its cursor on the topic of the first new
  // message of NEW_MESS.LOG.
  void start();

  Outcome handle_key(int key);
  // Takes what the editor made of the text that an Outcome asked it to open: the text is queued,
  // written anew, or the status row says why not.
  void edited(const EditorRun& run);
  // Lays out the screen for `rows` by `columns`.
  std::vector<Row> layout(int rows, int columns);

  // Screen names where the reader stands, for tests.
  enum class Screen { kTopics, kMessages, kView, kResults, kReplies, kHelp, kUrls };
  Screen screen() const { return screen_; }
  const std::string& status() const { return status_; }
  // Says something on the status row until the next key (news from the screen layer, such as a
  // pager that failed).
  void say(const std::string& text) { status_ = text; }
  // Takes what came of a pipe or a browser that an Outcome asked for.
  void ran(const ProgramRun& run);
  // Gives the row and column of the last layout where the terminal's cursor stands while a prompt
  // takes text; false when no prompt is open.
  bool prompt_cursor(int* row, int* column) const;
  // Is true while a prompt or a question takes the keys as they are.
  bool prompting() const { return prompt_ != Prompt::kNone || choice_ != Choice::kNone; }
  // Sets the folder the reader was started in, for saving to relative host paths, and $HOME for
  // "~/".
  void set_folders(const std::string& started_in, const std::string& home);

  // Looks at the home's files while no key comes, since a cycle may be filing; true when the screen
  // is to be drawn again.
  bool idle();

 private:
  enum class Prompt {
    kNone,
    kSearchTopic,
    kSearchAll,
    kSave,
    kAttachmentWhich,
    kAttachmentPath,
    kSaveMbox,
    kPipe
  };
  // A Choice is a question that the user answers with one key.
  enum class Choice { kNone, kEditOrDrop, kDropReply, kCatchUp, kLeaveUnsaved, kReplaceFile };

  bool open_topic(std::size_t topic, bool on_first_unread);
  bool view_row(std::size_t row);
  void next_unread(Position from);
  void page(int direction);
  void move_cursor(std::size_t* cursor, std::size_t count, int key);
  void begin_prompt(Prompt prompt, const std::string& text);
  Outcome finish_prompt();
  void go_back();
  void save_message(const std::string& file, bool mbox);
  std::string message_for_pipe() const;
  void toggle_flag(std::size_t topic, std::uint32_t number);
  void list_flagged();
  void open_urls();
  Outcome keys_urls(int key);
  Outcome keys_peers(int key, bool* handled);
  void sort_list();
  void layout_urls(std::vector<Row>* body, int height, int columns);
  void view_parent();
  void scroll_view_sideways(int direction);
  // These ask which attachment to save, where it goes, and whether a file already there is
  // replaced.
  void ask_attachment();
  void finish_attachment_prompt(Prompt prompt);
  void save_attachment(bool replace);
  Outcome answer_replace(int key);

  // Writing opens a draft in the editor, then judges and queues it.
  Outcome write(Writing writing, std::size_t topic, bool answer_message);
  bool answered_message(outbox::Answered* answered);
  Outcome edit_again();
  void keep_edit(const std::string& text);
  void ask_edit_or_drop(const std::string& why);
  Outcome handle_choice(int key);
  void open_replies();
  void load_replies();
  Outcome keys_replies(int key);

  Outcome keys_common(int key, bool* handled);
  Outcome keys_topics(int key);
  Outcome keys_messages(int key);
  Outcome keys_view(int key);
  void keys_results(int key);

  void layout_topics(std::vector<Row>* body, int height, int columns);
  void layout_messages(std::vector<Row>* body, int height, int columns);
  void layout_view(std::vector<Row>* body, int height, int columns, std::string* position);
  void layout_results(std::vector<Row>* body, int height, int columns);
  void layout_replies(std::vector<Row>* body, int height, int columns, std::string* position);
  void layout_help(std::vector<Row>* body, int height, int columns);

  // These follow the cycles that run while the reader is open (browser_live.cc): each key first
  // looks for changes, and a topic that is read anew keeps the cursor and the view on the same
  // message numbers.
  Outcome dispatch_key(int key);
  void follow_changes(bool look);
  void remember_place();
  std::size_t row_of(std::uint32_t number, std::size_t otherwise);
  // These handle catch-up after a question, its undo, and the way out when the marks could not be
  // saved.
  void ask_catch_up(std::size_t topic);
  Outcome answer_live_choice(int key);
  void undo_catch_up();
  void marks_trouble(const std::string& error);
  std::string title();
  std::string help_line() const;

  const MessageSummary& summary_of(std::uint32_t place);
  void keep_cursor_visible(std::size_t cursor, std::size_t* top, int height);

  Library& library_;
  Screen screen_ = Screen::kTopics;
  Screen before_help_ = Screen::kTopics;
  Screen view_from_ = Screen::kMessages;  // where Back from the view goes
  std::string status_;
  Prompt prompt_ = Prompt::kNone;
  std::string prompt_label_;
  std::string input_;  // the answer, once the prompt is done
  PromptLine prompt_line_;
  std::map<Prompt, PromptHistory> histories_;
  int prompt_row_ = -1, prompt_column_ = 0;

  // Holds where reading starts (the log's first new message) until it is used.
  Position start_;
  bool start_pending_ = false;
  std::size_t topic_cursor_ = 0, topic_top_ = 0;
  std::size_t topic_ = 0;  // the open topic
  std::size_t message_cursor_ = 0, message_top_ = 0;
  std::map<std::uint32_t, MessageSummary> summaries_;  // of the open topic, by place

  // Holds the message in view as glyphs per line, and the first row shown.
  std::size_t view_row_ = 0;
  MessageRef view_ref_;
  std::string view_text_;
  std::vector<std::vector<Glyph>> view_lines_;
  std::size_t view_top_ = 0;
  bool wrap_ = true;
  int last_body_height_ = 20;
  int last_columns_ = 80;
  int view_left_ = 0;                             // the first column shown of cut lines
  std::vector<ViewAttachment> view_attachments_;  // of a decoded message
  std::size_t attachment_ = 0;                    // the one being saved
  std::string attachment_path_;                   // where it goes, as typed

  std::vector<SearchHit> hits_;
  std::string hits_for_;
  std::size_t hit_cursor_ = 0, hit_top_ = 0;
  Screen results_from_ = Screen::kTopics;
  std::size_t results_topic_ = 0, results_row_ = 0;
  std::size_t help_top_ = 0;

  Choice choice_ = Choice::kNone;
  // Holds the reply being written: its draft (the kind and the kit's fields), the text the editor
  // was first given, the text of the last edit, and the name of the queued reply it changes (empty
  // for a new one).
  bool writing_ = false;
  outbox::Reply draft_;
  std::string draft_before_;
  std::string draft_last_;
  std::string draft_name_;

  std::vector<outbox::QueuedReply> replies_;
  std::size_t reply_cursor_ = 0, reply_top_ = 0;
  Screen replies_from_ = Screen::kTopics;

  // These members serve saving to host paths, flags, and the URLs of the message in view.
  std::string started_in_, user_home_;
  Flags flags_;
  bool flags_loaded_ = false;
  std::vector<std::string> urls_;
  std::size_t url_cursor_ = 0, url_top_ = 0;
  // Holds what the last key left, so that it can be found again after a topic is read anew: the
  // names of the topics, the open topic's version and the number under the message list's cursor.
  std::uint64_t seen_topics_version_ = 0;
  std::uint64_t seen_version_ = 0;
  std::vector<std::string> seen_names_;
  std::uint32_t cursor_number_ = 0;
  bool cursor_known_ = false;
  // Holds the topic that a catch-up asks about, and the last one done, for undo.
  std::string catch_up_topic_;
  std::string undo_topic_;
  std::vector<std::uint32_t> undo_numbers_;
  // Holds a failure to save the marks; it is shown over the status row until a key.
  std::string trouble_;
};

// Lists every key of the reader, as the help screen shows them.
extern const char* const kHelpText[];

}  // namespace reader

#endif

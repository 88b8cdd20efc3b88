/*
 * Runs the reading mode from its command line: it checks the arguments against a table of forms,
 * finds and checks the home directory, and hands the work to one function for each kind of form.
 * Queue forms work on the home alone, while the others first open a Library and, with no option,
 * end in the full-screen reader. Results go to standard output and complaints to standard error,
 * and a helper that fails has mostly complained already, so its caller just returns a refusal
 * code. Argument counts are checked once, in run_reader, and the handlers index args without
 * checking again.
 */
#include "reader/reader.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "outbox/reply_draft.h"
#include "outbox/reply_queue.h"
#include "platform/dos.h"
#include "platform/host_config.h"
#include "reader/compose.h"
#include "reader/library.h"
#include "reader/safe_text.h"
#include "reader/screen.h"
#include "shared/home_check.h"
#include "shared/home_files.h"
#include "shared/program_help.h"
#include "shared/text_utils.h"

namespace reader {

// One text serves two uses: --help prints it on standard output, and usage_error hands it to
// usage_refusal to follow the complaint on standard error.
const char kReaderUsage[] =
    "Usage: tarvo -r                      the full-screen reader (h in it lists its keys)\n"
    "       tarvo -r -h | --help | --version\n"
    "       tarvo -r --list               every topic: messages, unread, how it is read\n"
    "       tarvo -r --show CONF/TOPIC [NUMBER|LAST]\n"
    "                                     one message, or the topic's unread ones\n"
    "       tarvo -r --search TEXT        the messages that hold TEXT (any case)\n"
    "       tarvo -r --mark-read CONF/TOPIC [NUMBER]\n"
    "                                     one message, or the whole topic, read\n"
    "       tarvo -r --reply CONF/TOPIC NUMBER FILE\n"
    "                                     queue a reply by mail to the message's writer\n"
    "       tarvo -r --follow-up CONF/TOPIC NUMBER FILE\n"
    "                                     queue a follow-up, to the topic's news group\n"
    "       tarvo -r --post CONF/TOPIC FILE\n"
    "                                     queue a new message to the topic's news group\n"
    "       tarvo -r --mail FILE          queue a new mail\n"
    "       tarvo -r --replies            the replies waiting for the next session\n"
    "       tarvo -r --drop NAME          take a reply out of the queue\n"
    "       tarvo -r --send-again NAME    send a reply that may have been sent once more\n"
    "FILE (- for standard input) holds the text as an editor would leave it: header\n"
    "lines, an empty line, the text; the header lines it lacks come from the reply's\n"
    "draft. TRDIR (or the configuration file) names the home directory; the read\n"
    "marks are kept in TRMARKS.TXT there, the replies in REPLIES for the next session.\n";

namespace {

constexpr char kLast[] = "LAST";
constexpr char kStandardInput[] = "-";

// Lists the options and how many arguments each takes, the option itself counted.
struct Form {
  const char* option;
  std::size_t least;
  std::size_t most;
};
// The counts guard the handlers' args[1] and args[2], so a new form needs its true least count
// here. For example, --show takes 2 with a topic alone and 3 with a number. The empty option
// stands for a call without arguments, which opens the screen.
constexpr Form kForms[] = {
    {"", 0, 0},
    {"--list", 1, 1},
    {"--show", 2, 3},
    {"--search", 2, 2},
    {"--mark-read", 2, 3},
    {"--reply", 4, 4},
    {"--follow-up", 4, 4},
    {"--post", 3, 3},
    {"--mail", 2, 2},
    {"--replies", 1, 1},
    {"--drop", 2, 2},
    {"--send-again", 2, 2},
};

void complain(const std::string& text) {
  // Standard output may be buffered while standard error is not, so flushing first keeps a
  // complaint behind the output that came before it when both go to one place.
  std::fflush(stdout);
  std::fprintf(stderr, "tarvo -r: %s\n", text.c_str());
}

int usage_error(const std::string& text) {
  std::fflush(stdout);
  std::fputs(shared::usage_refusal("tarvo -r", text, kReaderUsage).c_str(), stderr);
  return kReaderRefused;
}

// Writes by length rather than as a C string, so a zero byte in the text does not cut it short.
void write_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

// Returns the topic's index, or a negative number after complaining. Callers must test the sign
// before they cast it to size_t, where -1 would become a huge index.
int topic_or_complain(Library& library, const std::string& name) {
  int topic = library.find_topic(name);
  if (topic < 0)
    complain("no topic " + name + " in " + shared::dos_join(library.home(), shared::kJoinedName));
  return topic;
}

// Finds the place of NUMBER (or LAST) in the topic, or complains and returns kNotFound.
std::size_t place_of(TopicMessages& messages, const std::string& which) {
  // The match is exact, so "last" in small letters is not taken as LAST and goes on to be read as
  // a number.
  if (which == kLast) {
    if (messages.size() == 0) complain(messages.topic().name + " holds no message");
    // The size is tested first because 0 - 1 would wrap around in an unsigned type.
    return messages.size() == 0 ? TopicMessages::kNotFound : messages.size() - 1;
  }
  std::uint32_t number = 0;
  // A word that is no number and a number the topic lacks end the same way: "eighty" and 87 both
  // give "no message ... in" the topic.
  std::size_t place =
      shared::read_number(which, &number) ? messages.find(number) : TopicMessages::kNotFound;
  if (place == TopicMessages::kNotFound)
    complain("no message " + which + " in " + messages.topic().name);
  return place;
}

// Returns the messages of the topic that an argument names, or says why and returns null.
TopicMessages* messages_or_complain(Library& library, const std::string& name, int* topic) {
  *topic = topic_or_complain(library, name);
  // The complaint was made by topic_or_complain, so null alone tells the caller to stop.
  if (*topic < 0) return nullptr;
  std::string error;
  TopicMessages* messages = library.messages(static_cast<std::size_t>(*topic), &error);
  if (messages == nullptr) complain(error);
  return messages;
}

int show(Library& library, const std::vector<std::string>& args) {
  int topic = -1;
  TopicMessages* messages = messages_or_complain(library, args[1], &topic);
  if (messages == nullptr) return kReaderRefused;
  std::string error;
  // This comes before any message is looked up, so the complaint names the lost file and not a
  // message number.
  if (messages->source() == TopicSource::kMissing) {
    complain("the topic file of " + messages->topic().name +
             " is not there: " + messages->topic().path);
    return kReaderRefused;
  }
  // This is a note and not a refusal: the messages still follow on standard output and the exit
  // code stays kReaderDone. A mail topic gets no note.
  if (messages->source() == TopicSource::kParsed && !messages->topic().mail)
    complain(messages->topic().name +
             " has no current index (TRINDEX makes it): read by the message parser.");
  // Places are gathered first, then printed by one loop for both forms. A message asked for by
  // number is shown whether or not it is read; without a number, the read ones are left out.
  std::vector<std::size_t> places;
  if (args.size() > 2) {
    std::size_t place = place_of(*messages, args[2]);
    if (place == TopicMessages::kNotFound) return kReaderRefused;
    places.push_back(place);
  } else {
    MessageRef ref;
    for (std::size_t i = 0; i < messages->size(); ++i) {
      if (messages->at(i, &ref) && !library.is_read(static_cast<std::size_t>(topic), ref.number))
        places.push_back(i);
    }
  }
  MessageRef ref;
  std::string text;
  for (std::size_t place : places) {
    // Only read_text fills in error, so an empty one means that at() failed and the complaint must
    // be made here. Messages printed before the failure stay printed.
    if (!messages->at(place, &ref) || messages->read_text(ref, &text, &error) != 0) {
      complain(error.empty() ? "cannot read the index of " + messages->topic().path : error);
      return kReaderRefused;
    }
    write_out(safe_text(text));
  }
  return kReaderDone;
}

int mark_read(Library& library, const std::vector<std::string>& args) {
  int topic = -1;
  TopicMessages* messages = messages_or_complain(library, args[1], &topic);
  if (messages == nullptr) return kReaderRefused;
  std::string error;
  int result = 0;
  if (args.size() > 2) {
    std::size_t place = place_of(*messages, args[2]);
    MessageRef ref;
    // The number is looked up in the topic before it is marked, so a number that the topic does
    // not hold is refused and leaves no mark.
    if (place == TopicMessages::kNotFound || !messages->at(place, &ref)) return kReaderRefused;
    result = library.mark(static_cast<std::size_t>(topic), ref.number, true, &error);
  } else {
    result = library.mark_topic_read(static_cast<std::size_t>(topic), &error);
  }
  if (result != 0) {
    complain(error);
    return kReaderRefused;
  }
  // Printed after the marking, so the line shows the new unread count: a topic of 3 unread
  // messages with one marked gives 3 and 2.
  write_out(library.list_line(static_cast<std::size_t>(topic)));
  return kReaderDone;
}

// A search without a hit prints nothing and still returns kReaderDone, so a script must look at
// the output and not at the exit code.
int search(Library& library, const std::string& text) {
  for (const SearchHit& hit : library.search(text, -1)) {
    char number[16];
    // Short numbers are filled with zeros to six digits, as 96 gives 000096; longer ones keep all
    // their digits.
    std::snprintf(number, sizeof number, "%06lu", static_cast<unsigned long>(hit.number));
    std::string name = library.topics()[hit.topic].name;
    // Pads but does not cut: "kitchen/breads" has 14 characters and gets 17 spaces, while a name
    // over 31 pushes the number to the right.
    if (name.size() < 31) name.resize(31, ' ');
    std::string line = hit.line;
    std::size_t first = line.find_first_not_of(" \t");
    // A line of blanks alone has no first character to start from, and substr would throw on npos,
    // so it becomes an empty line.
    line = first == std::string::npos ? std::string() : line.substr(first);
    write_out(name + ' ' + number + ' ' + safe_line(line) + '\n');
  }
  return kReaderDone;
}

// Reads the bytes of a prepared file, from a host path or standard input. Returns 0, or says why
// and returns -1.
int read_prepared(const std::string& file, std::string* text) {
  // The text is added to what the caller's string already holds, so the caller must pass an empty
  // one. It is read in blocks of 16384 bytes, with no translation of line ends here.
  char block[1 << 14];
  if (file == kStandardInput) {
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, stdin)) > 0;)
      text->append(block, got);
    // fread returns 0 at the end of the input and on an error alike, so ferror has to tell them
    // apart.
    if (!std::ferror(stdin)) return 0;
  } else {
    platform::Stream in;
    if (in.open_host_for_reading(file.c_str(), "rb") == 0) {
      for (std::size_t got; (got = in.read(block, sizeof block)) > 0;) text->append(block, got);
      if (!in.error()) return 0;
    }
  }
  complain("cannot read " + file + ": " + std::strerror(errno));
  return -1;
}

// Handles --reply, --follow-up, --post and --mail: a prepared file is queued as the editor's text
// would be.
int queue_prepared(Library& library, Writing writing, const std::vector<std::string>& args) {
  // Stays -1 for new mail, which belongs to no topic. The other three kinds set it from args[1].
  int topic = -1;
  outbox::Answered answered;
  if (writing == Writing::kFollowUp || writing == Writing::kMailReply) {
    TopicMessages* messages = messages_or_complain(library, args[1], &topic);
    if (messages == nullptr) return kReaderRefused;
    std::size_t place = place_of(*messages, args[2]);
    MessageRef ref;
    std::string error;
    if (place == TopicMessages::kNotFound) return kReaderRefused;
    // The answered message's whole text is read into answered, and with its topic and number it
    // goes to make_draft.
    if (!messages->at(place, &ref) || messages->read_text(ref, &answered.text, &error) != 0) {
      complain(error.empty() ? "cannot read the index of " + messages->topic().path : error);
      return kReaderRefused;
    }
    answered.topic = messages->topic().name;
    answered.number = ref.number;
  } else if (writing == Writing::kNewPost) {
    topic = topic_or_complain(library, args[1]);
    if (topic < 0) return kReaderRefused;
  }
  // A null pointer tells make_draft that there is no topic. Otherwise it points into the library's
  // own list, so the library must outlive it.
  const Topic* in = topic >= 0 ? &library.topics()[static_cast<std::size_t>(topic)] : nullptr;
  outbox::Reply draft;
  std::string why;
  // The draft comes before the file because prepared_text needs it for the header lines that the
  // file lacks. It also means that a refused draft ends the run before standard input is read.
  if (make_draft(library.home(), writing, in, &answered, &draft, &why) != 0) {
    complain(why);
    return kReaderRefused;
  }
  std::string file;
  // FILE is the last argument in all four forms, though its index runs from 1 for --mail to 3 for
  // --reply.
  if (read_prepared(args.back(), &file) != 0) return kReaderRefused;
  const std::string text = outbox::prepared_text(draft, file);
  // The prepared text is judged against the draft's own text, as if someone had edited the draft.
  // Only kQueue goes on; the other verdicts leave the queue as it was.
  switch (outbox::judge_edit(draft, draft.text, text, &why)) {
    case outbox::EditVerdict::kUnchanged:
    case outbox::EditVerdict::kEmpty:
      complain("nothing was queued: " + args.back() + " holds no text of its own.");
      return kReaderRefused;
    case outbox::EditVerdict::kRefused:
      complain("nothing was queued: " + why);
      return kReaderRefused;
    case outbox::EditVerdict::kQueue:
      break;
  }
  outbox::QueuedReply queued;
  std::string error;
  if (queue_text(library.home(), draft, text, &queued, &error) != 0) {
    complain(error);
    return kReaderRefused;
  }
  // Prints the queued reply's name, the one that --drop and --send-again take, and then its
  // Message-Id.
  write_out(queued.name + " " + queued.reply.message_id + "\n");
  return kReaderDone;
}

// Handles --replies: it prints a line for each waiting reply, and a second one for its note.
int list_queue(const std::string& home) {
  std::vector<outbox::QueuedReply> replies;
  std::vector<std::string> unreadable;
  std::string error;
  if (outbox::list_replies(home, &replies, &unreadable, &error) != 0) {
    complain(error);
    return kReaderRefused;
  }
  for (const outbox::QueuedReply& reply : replies) {
    // The whole line goes through safe_line because the subject and the destination come from the
    // reply's text. The line end is added afterwards, outside that call.
    write_out(safe_line(reply.name + " " +
                        (reply.reply.kind == outbox::ReplyKind::kNews ? "news " : "mail ") +
                        reply_destination(reply) + ", \"" + reply.subject + "\", " +
                        std::to_string(reply.size) + " bytes") +
              "\n");
    if (std::string note = reply_note(reply.reply); !note.empty())
      write_out("  " + safe_line(note) + "\n");
  }
  // A reply that cannot be read does not hide the others: it is reported after the list, and the
  // exit code is still kReaderDone.
  for (const std::string& why : unreadable) complain(why);
  return kReaderDone;
}

// Handles --drop and --send-again under the queue's lock.
int change_queued(const std::string& home, const std::string& option, const std::string& name) {
  outbox::QueuedReply reply;
  std::string error;
  // The reply is read first, so an unknown name is refused before anything changes and
  // reply.reply.uncertain can be looked at below.
  if (outbox::read_reply(home, name, &reply, &error) != 0) {
    complain(error);
    return kReaderRefused;
  }
  const bool drop = option == "--drop";
  // Only a reply with a note in uncertain is held back. For one without it, --send-again has
  // nothing to change, so it says so and succeeds. --drop takes either kind.
  if (!drop && reply.reply.uncertain.empty()) {
    write_out(reply.name + " is not held: the next session sends it.\n");
    return kReaderDone;
  }
  // Only a return of exactly 1 counts as done, so 0 is refused just as a negative result is.
  if (change_reply(home, reply.name, drop ? QueueChange::kDrop : QueueChange::kSendAgain, {},
                   &error) != 1) {
    complain(error);
    return kReaderRefused;
  }
  write_out(drop ? "Dropped " + reply.name + ".\n"
                 : reply.name + " will be sent again by the next session.\n");
  return kReaderDone;
}

// Opens the home's library and runs the form that `option` names on it:
// a list, a message shown, a search, marks, a reply queued, or the screen.
int run_library_form(const std::string& home, const std::string& option,
                     const std::vector<std::string>& args) {
  Library library;
  std::string error;
  if (library.open(home, &error) != 0) {
    complain(error);
    return kReaderRefused;
  }
  if (option == "--list") {
    // The kill and score rules count too in the counts of the topic list.
    for (const std::string& trouble : library.load_score_rules())
      std::fprintf(stderr, "tarvo -r: %s\n", trouble.c_str());
    // The rules must be loaded before this loop, since list_line prints the counts. Trouble in a
    // rule is reported but does not stop the list or change the exit code.
    for (std::size_t t = 0; t < library.topics().size(); ++t) write_out(library.list_line(t));
    return kReaderDone;
  }
  if (option == "--show") return show(library, args);
  if (option == "--search") return search(library, args[1]);
  if (option == "--mark-read") return mark_read(library, args);
  if (option == "--reply") return queue_prepared(library, Writing::kMailReply, args);
  if (option == "--follow-up") return queue_prepared(library, Writing::kFollowUp, args);
  if (option == "--post") return queue_prepared(library, Writing::kNewPost, args);
  if (option == "--mail") return queue_prepared(library, Writing::kNewMail, args);
  // Only the empty option gets here: the table has refused unknown ones, and run_reader has dealt
  // with the queue's own options.
  return run_screen(library);
}

}  // namespace

int run_reader(const std::vector<std::string>& args) {
  // A C program starts in the "C" locale. This call takes up the user's, which decides whether
  // UTF-8 letters are shown as they are or as escapes like \xC3.
  std::setlocale(LC_ALL, "");
  const std::string option = args.empty() ? std::string() : args[0];
  // Help and the version are answered before the table and the home are looked at, so they work
  // without TRDIR and ignore further arguments.
  if (option == "--help" || option == "-h") {
    std::fputs(kReaderUsage, stdout);
    return kReaderDone;
  }
  if (option == "--version") {
    std::fputs(shared::version_line("tarvo").c_str(), stdout);
    return kReaderDone;
  }
  const Form* form = nullptr;
  for (const Form& f : kForms) {
    if (option == f.option) form = &f;
  }
  if (form == nullptr) return usage_error("unknown option " + option);
  // The option itself is counted: --search alone has 1 argument where 2 are needed, and --list
  // extra has 2 where 1 is the most. An empty string given as an argument matches the form without
  // an option but counts as 1, so it is refused as unexpected.
  if (args.size() < form->least || args.size() > form->most)
    return usage_error(option.empty() ? "unexpected arguments" : "wrong arguments to " + option);

  shared::tell_drive_table_notes();
  // The home is found as every program of the kit finds it: the environment's TRDIR, else the
  // configuration file's.
  const shared::HomeSetting setting = shared::read_home_setting();
  const char* value = setting.value.c_str();
  // An empty setting is tested before its length, and both end in kReaderNoHome; a home that is
  // set but cannot be used is kReaderRefused instead.
  if (*value == '\0') {
    std::fflush(stdout);
    std::fputs(shared::missing_home_hint().c_str(), stderr);
    return kReaderNoHome;
  }
  const std::string& home = setting.home;
  if (setting.too_long()) {
    complain(std::string("TRDIR (") + value + ") is longer than the " +
             std::to_string(shared::kHomeMax) + " characters that the tools hold.");
    return kReaderNoHome;
  }
  // A home that is not there, or cannot be read, would look like one where nothing was filed, so it
  // is reported the way the cycle reports it.
  if (std::string trouble = shared::home_trouble(home, shared::HomeUse::kRead); !trouble.empty()) {
    complain(trouble);
    return kReaderRefused;
  }
  // The queue alone needs no topic.
  if (option == "--replies") return list_queue(home);
  // args[1] is there because the table asks for 2 arguments in both forms.
  if (option == "--drop" || option == "--send-again") return change_queued(home, option, args[1]);
  return run_library_form(home, option, args);
}

}  // namespace reader

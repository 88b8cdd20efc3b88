#include "session/send_replies.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <set>
#include <string_view>
#include <vector>

#include "format/mail_scan.h"
#include "format/topic_map.h"
#include "mime/mime_message.h"
#include "platform/clock.h"
#include "platform/dos.h"
#include "session/capture_format.h"
#include "session/intake.h"
#include "shared/home_files.h"
#include "shared/line_reader.h"

namespace session {
namespace {

constexpr char kSentServer[] = "sent";

void say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string now_text() { return platform::now_text("%Y-%m-%d %H:%M"); }

std::string one_line(std::string_view text) {
  std::string line;
  for (char c : text) {
    if (c == '\r' || c == '\n' || c == '\t') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      // A server's answer is shown on the terminal, so no control byte may pass.
      line += '?';
    } else {
      line += c;
    }
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

// Holds what the journal says of one reply.
struct JournalState {
  char last = 0;  // 'B', 'W', 'A' or 'E'
  std::int64_t keep = 0;
  std::int64_t now = 0;
  std::string answer;
};

// Writes REPLIES\SENDING.QVJ a line at a time, each on the disk before the step it names.
class SendJournal {
 public:
  explicit SendJournal(const std::string& home)
      : path_(dos_join(dos_join(home, shared::kRepliesDir), shared::kSendJournalName)) {}

  // Reads the journal a stopped session left, in the order its replies came.
  int read(std::vector<std::string>* order, std::map<std::string, JournalState>* states) {
    platform::Stream file;
    if (file.open(path_.c_str(), "rb") != 0) return platform::path_exists(path_.c_str()) ? -1 : 0;
    shared::LineReader reader;
    std::string begun;  // the reply of the last B line
    while (reader.read(file)) {
      std::string_view line = reader.line();
      if (!reader.whole()) {
        // A line that a kill cut short was never written, except an A line: its first byte says the
        // server took the reply begun last.
        if (line.starts_with("A") && !begun.empty()) {
          (*states)[begun].last = 'A';
          (*states)[begun].answer = "taken (the session stopped as it noted the answer)";
        }
        break;
      }
      line.remove_suffix(1);
      std::vector<std::string_view> fields;
      for (std::size_t at = 0;;) {
        std::size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab - at));
        if (tab == std::string_view::npos) break;
        at = tab + 1;
      }
      if (fields.size() < 2 || fields[0].size() != 1) continue;
      const std::string name(fields[1]);
      if (!states->contains(name)) order->push_back(name);
      JournalState& state = (*states)[name];
      state.last = fields[0][0];
      if (state.last == 'B') begun = name;
      if (state.last == 'B' && fields.size() >= 4) {
        std::from_chars(fields[2].data(), fields[2].data() + fields[2].size(), state.keep);
        std::from_chars(fields[3].data(), fields[3].data() + fields[3].size(), state.now);
      } else if (state.last == 'A' && fields.size() >= 3) {
        state.answer = std::string(fields[2]);
      }
    }
    return file.error() ? -1 : 0;
  }

  // Writes a line of the step: the reply's name and the step's fields, each made one line without
  // tabs.
  int note(char step, const std::string& name, const std::vector<std::string>& fields = {}) {
    if (!file_.is_open() && file_.open(path_.c_str(), "ab") != 0) return -1;
    std::string line = std::string(1, step) + '\t' + name;
    for (const std::string& field : fields) line += '\t' + one_line(field);
    line += '\n';
    if (file_.write(line.data(), line.size()) != line.size() || file_.sync() != 0) return -1;
    return 0;
  }

  void finish() {
    file_.close();
    platform::remove_file(path_.c_str());
  }

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  platform::Stream file_;
};

std::string sent_path(const std::string& home) {
  return dos_join(dos_join(home, format::mail_folder()), shared::kSentName);
}

std::int64_t sent_size(const std::string& home) {
  platform::FileStatus status;
  return platform::file_status(sent_path(home).c_str(), &status) == 0 ? status.size : 0;
}

// Returns the number the next record gets: one past the last of the record's first `keep` bytes, as
// the reader numbers them.
std::uint32_t next_record_number(platform::Stream& sent, std::int64_t keep) {
  std::uint32_t last = 0;
  shared::LineReader lines;
  std::int32_t offset = 0;
  while (offset < keep) {
    format::IndexEntry entry{};
    std::int32_t next = format::scan_mail_message(sent, offset, &entry, lines);
    if (next <= offset) break;
    last = std::max(last, entry.number);
    offset = next;
  }
  return last + 1;
}

// Adds the reply as sent to YOURMAIL\SENT.TXT after its first `keep` bytes. The record is cut back
// to them first, so a record that a stop cut short is made again whole. Returns 0, or -1 with
// errno.
int record_sent(const std::string& home, const outbox::WireMessage& wire, const std::string& sent,
                std::int64_t keep) {
  const std::string folder = dos_join(home, format::mail_folder());
  if (!platform::path_exists(folder.c_str()) && platform::make_dir(folder.c_str()) != 0) return -1;
  mime::Message message;
  std::string why;
  mime::parse_message(wire.bytes, &message, &why);
  platform::Stream file;
  if (file.open(sent_path(home).c_str(), "ab+") != 0) return -1;
  if (file.length() > keep && file.truncate(keep) != 0) return -1;
  MailEntry entry;
  entry.uid = next_record_number(file, std::min(keep, file.length()));
  entry.server = kSentServer;
  const std::string text = mail_message_text(entry, message, sent);
  return file.finish_writing(file.seek(0, SEEK_END) == 0 &&
                             file.write(text.data(), text.size()) == text.size());
}

const char* kind_word(outbox::ReplyKind kind) {
  return kind == outbox::ReplyKind::kNews ? "news" : "mail";
}

std::string named(const outbox::QueuedReply& r) {
  return "  " + r.name + " (" + kind_word(r.reply.kind) + " to " + one_line(r.to) + ", \"" +
         one_line(r.subject) + "\")";
}

class Sending {
 public:
  Sending(const std::string& home, const std::string& from, ReplyCarriers& carriers,
          SendAccount* account)
      : home_(home), from_(from), carriers_(carriers), account_(account), journal_(home) {}

  int run(std::string* error) {
    std::vector<std::string> order;
    if (journal_.read(&order, &states_) != 0) {
      *error = "Cannot read " + journal_.path() + ": " + std::strerror(errno) + ".";
      return -1;
    }
    std::vector<outbox::QueuedReply> replies;
    std::vector<std::string> unreadable;
    if (outbox::list_replies(home_, &replies, &unreadable, error) != 0) return -1;
    if (order.empty() && replies.empty() && unreadable.empty()) return 0;
    say("Replies:\n");
    for (const std::string& name : order) {
      if (recover(name, error) != 0) return -1;
    }
    // What the stop finished may have changed the queue.
    if (!order.empty()) {
      unreadable.clear();
      if (outbox::list_replies(home_, &replies, &unreadable, error) != 0) return -1;
    }
    for (const std::string& why : unreadable) say("  " + why + "\n");
    for (outbox::QueuedReply& reply : replies) {
      if (send_one(reply, error) != 0) return -1;
    }
    say("  " + std::to_string(account_->sent) + " sent, " + std::to_string(account_->refused) +
        " refused, " + std::to_string(account_->held) + " held, " +
        std::to_string(account_->waiting) + " waiting\n");
    // A post whose end had gone while the connection failed is asked for next time, so its lines
    // stay.
    bool open = false;
    for (const auto& [name, state] : states_) open = open || state.last != 'E';
    if (!open) journal_.finish();
    return 0;
  }

 private:
  // Finishes what a stopped session left of one reply.
  int recover(const std::string& name, std::string* error) {
    JournalState& state = states_[name];
    if (state.last == 'E') return 0;
    outbox::QueuedReply reply;
    std::string why;
    if (outbox::read_reply(home_, name, &reply, &why) != 0) {
      // The reply was recorded and is gone from the queue, so nothing is left to do.
      return end(name, error);
    }
    switch (state.last) {
      case 'A':
        return taken(reply, state, state.answer, error);
      case 'W':
        if (reply.reply.kind == outbox::ReplyKind::kNews) {
          check_first_.insert({name, state.now});
          return 0;
        }
        return hold(reply,
                    "the session was stopped after the whole mail had gone to the server "
                    "and before its answer",
                    error);
      default:
        // Its end had not gone, so the server never had it.
        return end(name, error);
    }
  }

  int end(const std::string& name, std::string* error) {
    if (journal_.note('E', name) != 0) return journal_failed(error);
    states_[name].last = 'E';
    return 0;
  }

  int journal_failed(std::string* error) {
    *error = "Cannot write " + journal_.path() + ": " + std::strerror(errno) + ".";
    return -1;
  }

  // The reply is held in the queue as may have been sent.
  int hold(outbox::QueuedReply& reply, const std::string& why, std::string* error) {
    reply.reply.uncertain = now_text() + ": " + why;
    std::string rewrite_error;
    if (outbox::rewrite_reply(home_, reply, &rewrite_error) != 0) {
      *error = rewrite_error;
      return -1;
    }
    ++account_->held;
    say(named(reply) + ": may have been sent (" + why + "); it is held: tarvo -r --send-again " +
        reply.name + " sends it, tarvo -r --drop " + reply.name + " drops it.\n");
    return end(reply.name, error);
  }

  int taken(outbox::QueuedReply& reply, JournalState& state, const std::string& answer,
            std::string* error) {
    outbox::WireMessage wire;
    std::string why;
    // The record shows it as it went, with the same moment and the same sender.
    if (outbox::wire_form(reply.reply, from_, state.now, &wire, &why) != 0)
      wire.bytes = reply.reply.text;
    if (record_sent(home_, wire, now_text() + " " + answer, state.keep) != 0) {
      *error = "Cannot write " + sent_path(home_) + ": " + std::strerror(errno) + ".";
      return -1;
    }
    if (platform::remove_file(reply.path.c_str()) != 0 &&
        platform::path_exists(reply.path.c_str())) {
      *error = "Cannot remove " + reply.path + " from the queue: " + std::strerror(errno) + ".";
      return -1;
    }
    ++account_->sent;
    say(named(reply) + ": sent, " + answer + "\n");
    return end(reply.name, error);
  }

  int refused(outbox::QueuedReply& reply, const std::string& why, std::string* error) {
    reply.reply.refused = now_text() + " " + why;
    std::string rewrite_error;
    if (outbox::rewrite_reply(home_, reply, &rewrite_error) != 0) {
      *error = rewrite_error;
      return -1;
    }
    ++account_->refused;
    account_->server_failed = true;
    say(named(reply) + ": refused, " + why + " (it stays in the queue: tarvo -r --replies).\n");
    return states_.contains(reply.name) ? end(reply.name, error) : 0;
  }

  int send_one(outbox::QueuedReply& reply, std::string* error) {
    const outbox::ReplyKind kind = reply.reply.kind;
    if (!reply.reply.uncertain.empty()) {
      ++account_->held;
      say(named(reply) + ": held, it may have been sent (" + reply.reply.uncertain +
          "): tarvo -r --send-again " + reply.name + " sends it.\n");
      return 0;
    }
    ReplyCarrier* carrier =
        kind == outbox::ReplyKind::kNews ? carriers_.news.get() : carriers_.mail.get();
    if (carrier == nullptr || lost_.contains(kind)) {
      ++account_->waiting;
      say(named(reply) + ": waits, " +
          (carrier == nullptr
               ? std::string(kind == outbox::ReplyKind::kNews
                                 ? "no news server is set (NEWS_SERVER)"
                                 : "no mail server (SMTP_SERVER) and no sendmail program")
               : "the connection to " + carrier->name() + " was lost") +
          ".\n");
      return 0;
    }
    JournalState state;
    auto check = check_first_.find(reply.name);
    state.now = check != check_first_.end() ? check->second : std::time(nullptr);
    outbox::WireMessage wire;
    std::string why;
    if (outbox::wire_form(reply.reply, from_, state.now, &wire, &why) != 0)
      return refused(reply, "not sendable: " + why, error);
    state.keep = sent_size(home_);
    if (journal_.note('B', reply.name, {std::to_string(state.keep), std::to_string(state.now)}) !=
        0) {
      return journal_failed(error);
    }
    states_[reply.name] = state;
    if (check != check_first_.end()) {
      check_first_.erase(check);
      // This post's end had gone, so the server may have it already.
      if (carrier->has_message(reply.reply.message_id) == 1) {
        const std::string answer = carrier->name() + ": it had the post already";
        if (journal_.note('A', reply.name, {answer}) != 0) return journal_failed(error);
        return taken(reply, states_[reply.name], answer, error);
      }
    }
    bool end_noted = false;
    bool journal_broke = false;
    net::SendHooks hooks;
    hooks.before_end = [&]() {
      // From here on the server may have the reply.
      if (journal_.note('W', reply.name) != 0) {
        journal_broke = true;
        return -1;
      }
      end_noted = true;
      return 0;
    };
    CarriedReply carried = carrier->carry(wire, hooks);
    if (journal_broke) return journal_failed(error);
    switch (carried.outcome) {
      case CarriedReply::Outcome::kTaken: {
        const std::string answer = carrier->name() + ": " + one_line(carried.answer);
        if (journal_.note('A', reply.name, {answer}) != 0) return journal_failed(error);
        return taken(reply, states_[reply.name], answer, error);
      }
      case CarriedReply::Outcome::kRefused:
        return refused(reply, carrier->name() + ": " + one_line(carried.answer), error);
      case CarriedReply::Outcome::kFailed:
        break;
    }
    lost_.insert(kind);
    account_->server_failed = true;
    if (!end_noted) {
      ++account_->waiting;
      say(named(reply) + ": waits, " + one_line(carried.answer) + ".\n");
      return end(reply.name, error);
    }
    if (kind == outbox::ReplyKind::kNews) {
      // The next session asks the server for the post by its id.
      ++account_->waiting;
      states_[reply.name].last = 'W';
      say(named(reply) + ": " + one_line(carried.answer) +
          " after the whole post had gone; the next session asks the server whether it has "
          "it.\n");
      return 0;
    }
    return hold(reply, one_line(carried.answer) + " after the whole mail had gone", error);
  }

  const std::string& home_;
  const std::string& from_;
  ReplyCarriers& carriers_;
  SendAccount* account_;
  SendJournal journal_;
  std::map<std::string, JournalState> states_;
  std::map<std::string, std::int64_t> check_first_;  // posts to ask for, with their moment
  std::set<outbox::ReplyKind> lost_;
};

}  // namespace

int send_replies(const std::string& home, const std::string& from, ReplyCarriers& carriers,
                 SendAccount* account, std::string* error) {
  *account = SendAccount{};
  const std::string folder = dos_join(home, shared::kRepliesDir);
  if (!platform::path_exists(folder.c_str())) return 0;
  platform::FileLock lock;
  if (outbox::lock_queue(home, true, &lock, error) < 0) return -1;
  Sending sending(home, from, carriers, account);
  return sending.run(error);
}

}  // namespace session

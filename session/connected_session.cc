#include "session/connected_session.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <tuple>

#include "format/joined_line.h"
#include "mime/mime_message.h"
#include "net/imap_client.h"
#include "net/nntp_client.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host_config.h"
#include "session/capture_format.h"
#include "session/credentials.h"
#include "session/cycle_lock.h"
#include "session/filter_guard.h"
#include "session/intake.h"
#include "session/session.h"
#include "shared/home_check.h"
#include "shared/home_files.h"
#include "shared/home_lock.h"
#include "shared/line_reader.h"
#include "shared/tool_frame.h"

namespace session {
namespace {

constexpr char kMailGroupPrefix[] = "mail:";
constexpr std::string_view kRuleLine = "--------------------------\r\n";

void complain(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "tarvo: %s\n", text.c_str());
}

void say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

bool read_whole_number(std::string_view text, std::uint64_t* value) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// Returns the last message-id of a References field.
std::string last_reference(std::string_view references) {
  std::size_t close = references.rfind('>');
  if (close == std::string_view::npos) return {};
  std::size_t open = references.rfind('<', close);
  if (open == std::string_view::npos) return {};
  return std::string(references.substr(open, close - open + 1));
}

// Writes a work file of the evening in large blocks, measuring it as it is written, and puts it on
// the disk when it is finished.
class CaptureFile {
 public:
  int open(const std::string& path) {
    path_ = path;
    return file_.open(path.c_str(), "wbx");
  }
  void write(std::string_view text) {
    if (failed_ || text.empty()) return;
    hash_.add(text.data(), text.size());
    size_ += static_cast<std::int64_t>(text.size());
    if (file_.write(text.data(), text.size()) != text.size()) fail();
  }
  // Makes the file complete and on the disk. Returns 0, or -1 with errno.
  int finish() {
    if (!failed_ && file_.sync() != 0) fail();
    if (file_.close() != 0 && !failed_) fail();
    if (failed_) errno = error_;
    return failed_ ? -1 : 0;
  }
  void discard() {
    file_.close();
    platform::remove_file(path_.c_str());
  }
  std::int64_t size() const { return size_; }
  std::uint64_t hash() const { return hash_.value(); }
  const std::string& path() const { return path_; }

 private:
  void fail() {
    failed_ = true;
    error_ = errno != 0 ? errno : EIO;
  }
  std::string path_;
  platform::Stream file_;
  ByteHash hash_;
  std::int64_t size_ = 0;
  bool failed_ = false;
  int error_ = 0;
};

// SESSION.TXT holds what the servers said and what was sent, in lines that the keep list of the
// session log knows ("There are N new messages in ...").
class SessionLog : public net::Transcript {
 public:
  explicit SessionLog(CaptureFile& file) : file_(file) {}
  void line(bool sent, std::string_view text) override {
    put(std::string(sent ? "> " : "") + std::string(text));
  }
  void note(std::string_view text) override { put(std::string(text)); }

 private:
  void put(std::string text) {
    // The tools read text up to an end-of-file mark, and a NUL is no text.
    std::string safe;
    for (char c : text) {
      if (c == '\x1a') {
        safe += "^Z";
      } else if (c == '\0') {
        safe += "^@";
      } else if (c != '\r' && c != '\n') {
        safe += c;
      }
    }
    file_.write(safe + "\r\n");
  }
  CaptureFile& file_;
};

// Writes a progress line, rewritten in place on a terminal; scripts get none.
class Progress {
 public:
  Progress() : shown_(platform::output_is_terminal()) {}
  void show(const std::string& what, std::uint64_t done, std::uint64_t total) {
    if (!shown_ || (done % 50 != 0 && done != total)) return;
    std::printf("\r  %s: %llu of %llu", what.c_str(), static_cast<unsigned long long>(done),
                static_cast<unsigned long long>(total));
    std::fflush(stdout);
    pending_ = true;
  }
  void end() {
    if (!pending_) return;
    std::printf("\r\033[K");
    std::fflush(stdout);
    pending_ = false;
  }

 private:
  bool shown_;
  bool pending_ = false;
};

// Returns the numbers the check asked for (MISSING.TXT's "Join" and "File" lines) by
// conference/topic, from the byte that the last session had read to.
std::map<std::string, std::set<std::uint64_t>> read_requests(const std::string& home,
                                                             std::int64_t from, std::int64_t* to) {
  std::map<std::string, std::set<std::uint64_t>> requests;
  const std::string path = dos_join(home, shared::kMissingName);
  platform::Stream file;
  *to = from;
  if (file.open(path.c_str(), "rb") != 0) return requests;
  std::int64_t length = file.length();
  // A file cut shorter than what was read is read again from its start.
  if (length < from) from = 0;
  if (file.seek(from, SEEK_SET) != 0) return requests;
  shared::LineReader reader;
  std::string topic;
  std::int64_t whole_to = from;
  while (reader.read(file)) {
    if (!reader.whole()) break;
    whole_to = file.tell();
    std::string_view line = reader.line();
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::uint64_t number = 0;
    if (line.starts_with("Join ")) {
      topic = std::string(line.substr(5));
    } else if (line.starts_with("File ") && !topic.empty() &&
               read_whole_number(line.substr(5), &number)) {
      requests[topic].insert(number);
    }
  }
  *to = whole_to;
  return requests;
}

// Finds the password for a server, or says why there is none.
bool login_for(const net::ServerAddress& server, const char* what, bool needed, Login* login) {
  std::string said;
  if (server_login(server, what, needed, login, &said)) return true;
  if (!said.empty()) complain(said);
  return false;
}

// Holds what a group of the news server has for the evening: the numbers to take, and what the
// overview says of each one's id and parent.
struct GroupPlan {
  JoinedGroup* joined = nullptr;
  net::NntpGroup info;
  bool empty = false;
  std::vector<std::uint64_t> numbers;  // the range's, sorted
  std::vector<std::uint64_t> asked;    // the check's requests below the range
  IdNumbers numbers_by_id;             // the range's ids
  std::vector<std::pair<std::uint64_t, std::uint64_t>> parent_of;  // number, parent's key
};

// Fetches the groups of the news server: first each group's overview, then the earlier sessions'
// numbers of the parents that lie outside the ranges (in one pass over MSGIDS.TXT), then each
// group's articles after its mark and those the check asked for. Returns false when the connection
// is lost (the groups not reached wait for the next session).
class NewsFetch {
 public:
  NewsFetch(net::NntpClient& nntp, const SessionSettings& settings, const std::string& home,
            CaptureFile& out, CaptureFile& ids, SessionLog& log, const FilterGuard& guard,
            Evening* evening)
      : nntp_(nntp),
        settings_(settings),
        home_(home),
        out_(out),
        ids_(ids),
        log_(log),
        guard_(guard),
        evening_(evening) {}

  // Reads the group's range and overview into *plan; plan->joined stays null for a group that is
  // left as it is this evening.
  bool plan(JoinedGroup& g, const std::set<std::uint64_t>& requested, GroupPlan* plan) {
    net::NetError error;
    net::NntpGroup& info = plan->info;
    if (nntp_.select_group(g.group, &info, &error) != 0) {
      if (error.kind == net::NetErrorKind::kNoSuchGroup) {
        no_such_group(g, error);
        return true;
      }
      return lost(error);
    }
    std::uint64_t from = info.first;
    plan->empty = info.count == 0 || info.last < info.first;
    switch (g.start) {
      case JoinedGroup::Start::kAfterLast:
        // The group was emptied or numbered anew, so what comes next would have numbers below the
        // mark and never be taken.
        if (info.last < g.last) {
          complain("news server " + settings_.news.shown() + ": " + g.group + " now ends at " +
                   std::to_string(info.last) + ", below the " + std::to_string(g.last) +
                   " articles captured: the server renumbered or emptied it. To go on, leave it "
                   "and join it again under another name (tarvo --leave " +
                   g.group + "; tarvo --join " + g.group + " CONF/TOPIC).");
          evening_->server_failed = true;
          return true;
        }
        from = std::max(info.first, g.last + 1);
        break;
      case JoinedGroup::Start::kNewest:
        if (info.last >= settings_.first_articles)
          from = std::max(info.first, info.last - settings_.first_articles + 1);
        break;
      case JoinedGroup::Start::kAll:
        break;
    }
    if (!plan->empty && from <= info.last) {
      auto each = [&](const net::NntpOverview& o) {
        if (o.number < from || o.number > info.last || g.gone.contains(o.number)) return;
        plan->numbers.push_back(o.number);
        if (!o.message_id.empty())
          plan->numbers_by_id.add(message_id_key(g.group, o.message_id), o.number);
        std::string parent = last_reference(o.references);
        if (!parent.empty())
          plan->parent_of.emplace_back(o.number, message_id_key(g.group, parent));
      };
      if (nntp_.overview(from, info.last, each, &error) != 0) return lost(error);
      std::sort(plan->numbers.begin(), plan->numbers.end());
      plan->numbers.erase(std::unique(plan->numbers.begin(), plan->numbers.end()),
                          plan->numbers.end());
      std::stable_sort(plan->parent_of.begin(), plan->parent_of.end(),
                       [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    // These are the check's requests below the range (those above it come anyway).
    for (std::uint64_t n : requested) {
      if (n < from && !g.gone.contains(n)) plan->asked.push_back(n);
    }
    plan->joined = &g;
    return true;
  }

  // Finds the numbers from earlier sessions of the planned articles' parents that none of the
  // ranges holds.
  void find_earlier_parents(std::vector<GroupPlan>& plans) {
    std::vector<std::uint64_t> wanted;
    for (GroupPlan& plan : plans) {
      for (const auto& [number, parent] : plan.parent_of) {
        if (!plan.numbers_by_id.contains(parent)) wanted.push_back(parent);
      }
    }
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    find_message_ids(home_, wanted, "", &earlier_);
  }

  bool fetch(GroupPlan& plan) {
    JoinedGroup& g = *plan.joined;
    const net::NntpGroup& info = plan.info;
    const std::vector<std::uint64_t>& numbers = plan.numbers;
    net::NetError error;
    net::NntpGroup again;
    // The server's current group is the last one planned.
    if (nntp_.select_group(g.group, &again, &error) != 0) {
      if (error.kind == net::NetErrorKind::kNoSuchGroup) {
        no_such_group(g, error);
        return true;
      }
      return lost(error);
    }
    std::uint64_t taken = 0;
    std::uint64_t gone = 0;
    Progress progress;
    std::uint64_t done_to = 0;
    bool any = false;
    auto take = [&](const net::NntpArticle& a) {
      if (a.code != 220) {
        g.gone.add(a.number);
        ++gone;
        gone_numbers_.push_back(a.number);
      } else {
        mime::Message message;
        std::string why;
        mime::parse_message(a.text, &message, &why);
        NewsEntry entry;
        entry.conference = g.conference;
        entry.topic = g.topic;
        entry.number = static_cast<std::uint32_t>(a.number);
        std::string parent = last_reference(message.references);
        std::uint64_t parent_key = 0;
        bool has_parent = !parent.empty();
        if (has_parent) {
          parent_key = message_id_key(g.group, parent);
        } else {
          auto p = std::lower_bound(plan.parent_of.begin(), plan.parent_of.end(),
                                    std::pair{a.number, std::uint64_t{0}},
                                    [](const auto& x, const auto& y) { return x.first < y.first; });
          if (p != plan.parent_of.end() && p->first == a.number) {
            parent_key = p->second;
            has_parent = true;
          }
        }
        std::uint64_t parent_number = 0;
        if (has_parent) {
          if (const std::uint64_t* found = plan.numbers_by_id.find(parent_key)) {
            parent_number = *found;
          } else if (const std::uint64_t* old = earlier_.find(parent_key)) {
            parent_number = *old;
          }
        }
        if (parent_number != a.number) entry.comment_to = static_cast<std::uint32_t>(parent_number);
        std::string text = news_message_text(entry, message);
        // The separator and header lines are the kit's, and so is the rule line.
        guard_.guard(CaptureKind::kMessages, &text, 2, kRuleLine);
        out_.write(text);
        if (!message.message_id.empty())
          ids_.write(message_id_line(g.group, a.number, message.message_id));
        ++taken;
      }
      done_to = a.number;
      any = true;
      progress.show(g.group, taken + gone, numbers.size());
      return true;
    };
    int fetched = nntp_.fetch_articles(numbers, take, &error);
    progress.end();
    if (fetched != 0) {
      if (any) {
        g.start = JoinedGroup::Start::kAfterLast;
        g.last = done_to;
      }
      account(g, taken, numbers.size(), gone, 0, 0);
      return lost(error);
    }
    // The whole range came, so the group goes on after its last article.
    if (!plan.empty) {
      g.last = std::max(g.start == JoinedGroup::Start::kAfterLast ? g.last : 0, info.last);
      g.start = JoinedGroup::Start::kAfterLast;
    } else if (g.start != JoinedGroup::Start::kAfterLast) {
      g.last = info.last < info.first ? info.last : 0;
      g.start = JoinedGroup::Start::kAfterLast;
    }
    // Each article the check asked for comes, or is gone for good.
    std::uint64_t came = 0;
    std::uint64_t asked_gone = 0;
    if (!plan.asked.empty()) {
      std::uint64_t before_taken = taken;
      std::uint64_t before_gone = gone;
      if (nntp_.fetch_articles(plan.asked, take, &error) != 0) {
        account(g, before_taken, numbers.size(), before_gone, taken - before_taken,
                gone - before_gone);
        return lost(error);
      }
      came = taken - before_taken;
      asked_gone = gone - before_gone;
      taken = before_taken;
      gone = before_gone;
    }
    account(g, taken, numbers.size(), gone, came, asked_gone);
    return true;
  }

  std::uint64_t total_taken() const { return total_taken_; }

 private:
  void no_such_group(const JoinedGroup& g, const net::NetError& error) {
    complain(error.text + " (" + g.group + " is left as it is; tarvo --leave " + g.group +
             " leaves it).");
    evening_->server_failed = true;
  }

  bool lost(const net::NetError& error) {
    complain(error.text +
             " (the articles that came whole are kept; the next session goes on "
             "from there).");
    log_.note("Connection lost: " + error.text);
    evening_->server_failed = true;
    return false;
  }

  // Writes the group's lines of the session's account on standard output and in the transcript.
  void account(const JoinedGroup& g, std::uint64_t taken, std::uint64_t to_take, std::uint64_t gone,
               std::uint64_t came, std::uint64_t asked_gone) {
    total_taken_ += taken + came;
    std::string line = "  " + g.group + " (" + g.topic_name() + "): " + std::to_string(taken) +
                       " of " + std::to_string(to_take) + " articles taken";
    if (gone != 0) {
      line += ", " + std::to_string(gone) + " gone on the server (cancelled or expired):";
      std::size_t shown = 0;
      for (std::uint64_t n : gone_numbers_) {
        if (shown++ == 20) {
          line += " ...";
          break;
        }
        line += " #" + std::to_string(n);
      }
    }
    say(line + "\n");
    if (came + asked_gone != 0) {
      say("    asked for by the check: " + std::to_string(came + asked_gone) + ", " +
          std::to_string(came) + " came, " + std::to_string(asked_gone) +
          " gone (never asked for again)\n");
    }
    gone_numbers_.clear();
    log_.note(taken + came == 0 ? "There are no new messages in " + g.topic_name() + "."
                                : "There are " + std::to_string(taken + came) +
                                      " new messages in " + g.topic_name());
  }

  net::NntpClient& nntp_;
  const SessionSettings& settings_;
  const std::string& home_;
  CaptureFile& out_;
  CaptureFile& ids_;
  SessionLog& log_;
  const FilterGuard& guard_;
  Evening* evening_;
  IdNumbers earlier_;
  std::vector<std::uint64_t> gone_numbers_;
  std::uint64_t total_taken_ = 0;
};

// Logs on to the news server when a user is set or the server asks for a
// logon. It returns false, after saying why, noting the server as failed
// and quitting, when a logon that was needed failed.
bool log_on_to_news(const SessionSettings& settings, net::NntpClient& nntp, Evening* evening) {
  if (settings.news.user.empty() && !nntp.wants_logon()) return true;
  net::NetError error;
  Login login;
  if (!login_for(settings.news, "news server", !settings.news.user.empty(), &login)) {
    if (!settings.news.user.empty()) {
      evening->server_failed = true;
      nntp.quit();
      return false;
    }
  } else if (nntp.log_on(login.user, login.password, &error) != 0) {
    std::fill(login.password.begin(), login.password.end(), '\0');
    complain(error.text);
    evening->server_failed = true;
    nntp.quit();
    return false;
  }
  std::fill(login.password.begin(), login.password.end(), '\0');
  return true;
}

// Fetches every joined group of the news server.
void fetch_news(const SessionSettings& settings, const std::string& home, CaptureFile& out,
                CaptureFile& ids, SessionLog& log, const FilterGuard& guard, Evening* evening) {
  GroupsState& marks = evening->marks;
  if (marks.groups.empty()) {
    say("No news group is joined (tarvo --groups lists them, tarvo --join GROUP joins one).\n");
    return;
  }
  // The numbers are the server's own, and another server's mean nothing here (another port of the
  // same host is the same server).
  const std::string server = settings.news.shown();
  auto host_of = [](const std::string& shown) { return shown.substr(0, shown.rfind(':')); };
  if (!marks.news_server.empty() && host_of(marks.news_server) != host_of(server)) {
    complain("the groups of " + dos_join(home, shared::kGroupsName) + " were joined on " +
             marks.news_server + ", and NEWS_SERVER now names " + server +
             ": article numbers differ between servers. Leave the groups and join them again.");
    evening->server_failed = true;
    return;
  }
  net::NntpClient nntp;
  net::NntpOptions options;
  options.address = settings.news;
  options.ca_file = settings.ca_file;
  options.timeout_ms = settings.timeout_ms;
  options.transcript = &log;
  net::NetError error;
  say("News server " + server + ":\n");
  log.note("Connecting to news server " + server);
  if (nntp.connect(options, &error) != 0) {
    complain(error.text);
    evening->server_failed = true;
    return;
  }
  if (marks.news_server.empty()) marks.news_server = server;
  if (!log_on_to_news(settings, nntp, evening)) return;
  std::int64_t read_to = 0;
  std::map<std::string, std::set<std::uint64_t>> requests =
      read_requests(home, marks.missing_offset, &read_to);
  NewsFetch fetch(nntp, settings, home, out, ids, log, guard, evening);
  std::vector<GroupPlan> plans(marks.groups.size());
  bool connected = true;
  for (std::size_t i = 0; connected && i < marks.groups.size(); ++i) {
    JoinedGroup& g = marks.groups[i];
    auto asked = requests.find(g.topic_name());
    static const std::set<std::uint64_t> kNone;
    connected = fetch.plan(g, asked != requests.end() ? asked->second : kNone, &plans[i]);
  }
  if (connected) fetch.find_earlier_parents(plans);
  for (std::size_t i = 0; connected && i < plans.size(); ++i) {
    if (plans[i].joined != nullptr) connected = fetch.fetch(plans[i]);
    plans[i] = GroupPlan{};
  }
  // The requests were taken (or are gone) once every group was reached.
  if (connected) marks.missing_offset = read_to;
  nntp.quit();
}

// Logs on to the mail server. It returns false, after saying why and
// noting the server as failed, when it cannot. The password is kept for
// marking the mail read only when that is asked for, and wiped otherwise.
bool connect_to_mail(const SessionSettings& settings, SessionLog& log, Evening* evening,
                     net::ImapClient& imap) {
  Login login;
  if (!login_for(settings.mail, "mail server", true, &login)) {
    evening->server_failed = true;
    return false;
  }
  net::ImapOptions options;
  options.address = settings.mail;
  options.user = login.user;
  options.password = login.password;
  options.ca_file = settings.ca_file;
  options.timeout_ms = settings.timeout_ms;
  options.transcript = &log;
  if (settings.mark_mail_read) {
    evening->mail_user = login.user;
    evening->mail_password = login.password;
  }
  std::fill(login.password.begin(), login.password.end(), '\0');
  net::NetError error;
  int connected = imap.connect(options, &error);
  std::fill(options.password.begin(), options.password.end(), '\0');
  if (connected != 0) {
    complain(error.text);
    evening->server_failed = true;
    return false;
  }
  return true;
}

// Selects the mail folder and finds its marks. It returns null, after
// saying why, noting the server as failed and closing the connection, when
// the folder cannot be selected or was made anew since the last session.
MailFolderState* open_mail_folder(const SessionSettings& settings, const std::string& home,
                                  Evening* evening, net::ImapClient& imap) {
  const std::string server = settings.mail.shown();
  net::NetError error;
  net::ImapFolder state;
  if (imap.select_folder(settings.mail_folder, &state, &error) != 0) {
    complain(error.text);
    evening->server_failed = true;
    imap.close();
    return nullptr;
  }
  MailFolderState* folder = evening->marks.folder(server, settings.mail_folder);
  if (folder == nullptr) {
    evening->marks.folders.push_back({server, settings.mail_folder, state.uid_validity, 0});
    folder = &evening->marks.folders.back();
  }
  if (folder->uid_validity != 0 && folder->uid_validity != state.uid_validity) {
    complain("mail server " + server + ": the folder " + settings.mail_folder +
             " was made anew (its UIDVALIDITY changed): its mail has other numbers now and would "
             "be filed again. To take it all again, remove its M line from " +
             dos_join(home, shared::kGroupsName) + ".");
    evening->server_failed = true;
    imap.close();
    return nullptr;
  }
  folder->uid_validity = state.uid_validity;
  return folder;
}

// Returns a mail's text as the capture holds it, its body guarded by the
// filter: only the body is the mail's own text, and its head is the kit's
// form.
std::string guarded_mail_text(const MailEntry& entry, const mime::Message& message,
                              const FilterGuard& guard) {
  std::string text = mail_message_text(entry, message);
  std::size_t head_end = text.find("\r\n\r\n");
  int head_lines = 0;
  for (std::size_t at = 0; head_end != std::string::npos && at <= head_end;
       at = text.find('\n', at) + 1) {
    ++head_lines;
  }
  guard.guard(CaptureKind::kMail, &text, head_lines + 1);
  return text;
}

// Fetches the mail folder of the mail server.
void fetch_mail(const SessionSettings& settings, const std::string& home, CaptureFile& out,
                CaptureFile& ids, SessionLog& log, const FilterGuard& guard, Evening* evening) {
  const std::string server = settings.mail.shown();
  say("Mail server " + server + ", folder " + settings.mail_folder + ":\n");
  log.note("Connecting to mail server " + server);
  net::ImapClient imap;
  if (!connect_to_mail(settings, log, evening, imap)) return;
  MailFolderState* folder = open_mail_folder(settings, home, evening, imap);
  if (folder == nullptr) return;
  net::NetError error;
  std::vector<std::uint64_t> uids;
  if (imap.uids_after(folder->last_uid, &uids, &error) != 0) {
    complain(error.text);
    evening->server_failed = true;
    imap.close();
    return;
  }
  // The mail this one answers may be one of this folder's from any session, so their ids are read
  // once.
  const std::string group = kMailGroupPrefix + settings.mail_folder;
  IdNumbers uid_by_id;
  find_message_ids(home, {}, group, &uid_by_id);
  Progress progress;
  std::uint64_t taken = 0;
  std::uint64_t done_to = folder->last_uid;
  auto take = [&](std::uint64_t uid, std::string_view bytes) {
    mime::Message message;
    std::string why;
    mime::parse_message(bytes, &message, &why);
    MailEntry entry;
    entry.uid = static_cast<std::uint32_t>(uid);
    entry.server = settings.mail.host;
    if (!message.in_reply_to.empty()) {
      const std::uint64_t* parent = uid_by_id.find(message_id_key(group, message.in_reply_to));
      if (parent != nullptr && *parent != uid)
        entry.in_reply_to = static_cast<std::uint32_t>(*parent);
    }
    out.write(guarded_mail_text(entry, message, guard));
    if (!message.message_id.empty()) {
      uid_by_id.add(message_id_key(group, message.message_id), uid);
      ids.write(message_id_line(group, uid, message.message_id));
    }
    if (settings.mark_mail_read) evening->seen_uids.push_back(uid);
    done_to = std::max(done_to, uid);
    ++taken;
    progress.show(settings.mail_folder, taken, uids.size());
    return true;
  };
  int fetched = imap.fetch(uids, take, &error);
  progress.end();
  folder->last_uid = done_to;
  say("  " + std::to_string(taken) + " of " + std::to_string(uids.size()) + " mails taken\n");
  log.note(taken == 0 ? "You have no new mail."
                      : "You have " + std::to_string(taken) + " new mail messages.");
  if (fetched != 0) {
    complain(error.text +
             " (the mail that came whole is kept; the next session goes on from "
             "there).");
    evening->server_failed = true;
  }
  imap.close();
}

bool yes_value(const std::string& value) {
  std::string v;
  for (char c : value) v += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return v == "yes" || v == "y" || v == "true" || v == "1" || v == "on";
}

}  // namespace

int read_session_settings(SessionSettings* settings, std::string* error) {
  *settings = SessionSettings{};
  std::string value;
  auto server = [&](const char* key, net::Protocol protocol, bool* has,
                    net::ServerAddress* address) {
    if (platform::setting(key, &value) == platform::SettingSource::kNone || value.empty())
      return true;
    std::string why;
    if (net::parse_server_address(value, protocol, address, &why) != 0) {
      *error = std::string(key) + " (" + value + "): " + why;
      return false;
    }
    *has = true;
    return true;
  };
  if (!server(platform::kNewsServerKey, net::Protocol::kNntp, &settings->has_news,
              &settings->news) ||
      !server(platform::kMailServerKey, net::Protocol::kImap, &settings->has_mail,
              &settings->mail) ||
      !server(platform::kSmtpServerKey, net::Protocol::kSmtp, &settings->has_smtp,
              &settings->smtp)) {
    return -1;
  }
  if (platform::setting(platform::kFromKey, &value) != platform::SettingSource::kNone)
    settings->from = value;
  if (platform::setting(platform::kSendmailKey, &value) != platform::SettingSource::kNone &&
      !value.empty()) {
    // The program is run by its path, never through a shell: a relative
    // name would depend on the folder the session was started in.
    if (value.front() != '/') {
      *error = std::string(platform::kSendmailKey) + " (" + value +
               "): the sendmail program's absolute path, such as /usr/sbin/sendmail";
      return -1;
    }
    settings->sendmail = value;
  }
  if (platform::setting(platform::kCaFileKey, &value) != platform::SettingSource::kNone)
    settings->ca_file = value;
  if (platform::setting(platform::kMailFolderKey, &value) != platform::SettingSource::kNone &&
      !value.empty())
    settings->mail_folder = value;
  if (platform::setting(platform::kMarkMailReadKey, &value) != platform::SettingSource::kNone)
    settings->mark_mail_read = yes_value(value);
  if (platform::setting(platform::kFirstArticlesKey, &value) != platform::SettingSource::kNone) {
    std::uint64_t n = 0;
    if (value == "all") {
      settings->first_articles = UINT64_MAX;
    } else if (read_whole_number(value, &n) && n > 0) {
      settings->first_articles = n;
    } else {
      *error = std::string(platform::kFirstArticlesKey) + " (" + value +
               "): the number of articles a first session takes of a group, or all";
      return -1;
    }
  }
  if (platform::setting(platform::kTimeoutKey, &value) != platform::SettingSource::kNone) {
    std::uint64_t seconds = 0;
    if (!read_whole_number(value, &seconds) || seconds == 0 || seconds > 3600) {
      *error = std::string(platform::kTimeoutKey) + " (" + value +
               "): the seconds to wait for a server, 1 to 3600";
      return -1;
    }
    settings->timeout_ms = static_cast<int>(seconds * 1000);
  }
  return 0;
}

namespace {

// These are the evening's work files: the news, the mail and the session's
// transcript, each a capture for the intake.
struct EveningFiles {
  CaptureFile* news;
  CaptureFile* mail;
  CaptureFile* transcript;
};

// Finishes the evening's work files and notes each capture for the intake;
// a kind that brought nothing is no capture. When a file or the marks
// cannot be written nothing is kept, and it returns -1 with the error.
int finish_evening(const std::string& home, const std::string& new_dir,
                   const SessionSettings& settings, const EveningFiles& files, CaptureFile& ids,
                   Evening* evening, std::string* error) {
  const std::string ids_path = dos_join(new_dir, kIdsWork);
  struct Made {
    CaptureFile* file;
    CaptureKind kind;
    const char* final_name;
    std::string source;
  };
  const Made made[] = {
      {files.news, CaptureKind::kMessages, "NEWMESS.TXT",
       settings.has_news ? settings.news.shown() : ""},
      {files.mail, CaptureKind::kMail, "NEWMAIL.TXT",
       settings.has_mail ? settings.mail.shown() : ""},
      {files.transcript, CaptureKind::kSessionLog, "SESSION.TXT", "the session's transcript"},
  };
  bool failed = false;
  for (const Made& m : made) {
    if (m.file->finish() != 0) {
      *error = "Cannot write " + m.file->path() + ": " + std::strerror(errno) + ".";
      failed = true;
    }
  }
  if (!failed && ids.finish() != 0) {
    *error = "Cannot write " + ids_path + ": " + std::strerror(errno) + ".";
    failed = true;
  }
  if (!failed && write_groups_work(home, evening->marks) != 0) {
    *error =
        "Cannot write " + dos_join(home, shared::kGroupsWork) + ": " + std::strerror(errno) + ".";
    failed = true;
  }
  if (failed) ids.discard();
  for (const Made& m : made) {
    // A kind that brought nothing is no capture.
    if (failed || (m.file->size() == 0 && m.kind != CaptureKind::kSessionLog)) {
      platform::remove_file(m.file->path().c_str());
      continue;
    }
    IntakeNote note;
    note.kind = m.kind;
    note.size = m.file->size();
    note.hash = m.file->hash();
    note.work = m.file->path();
    note.final_path = dos_join(new_dir, m.final_name);
    note.source = m.source;
    evening->captures.push_back(std::move(note));
  }
  return failed ? -1 : 0;
}

}  // namespace

int fetch_evening(const std::string& home, const std::string& new_dir,
                  const SessionSettings& settings, const GroupsState& groups, Evening* evening,
                  std::string* error) {
  *evening = Evening{};
  evening->marks = groups;
  CaptureFile news;
  CaptureFile mail;
  CaptureFile transcript;
  CaptureFile ids;
  const std::string news_path = dos_join(new_dir, kNewsWork);
  const std::string mail_path = dos_join(new_dir, kMailWork);
  const std::string log_path = dos_join(new_dir, kSessionWork);
  const std::string ids_path = dos_join(new_dir, kIdsWork);
  for (auto [file, path] : {std::pair{&news, &news_path}, std::pair{&mail, &mail_path},
                            std::pair{&transcript, &log_path}, std::pair{&ids, &ids_path}}) {
    if (file->open(*path) != 0) {
      *error = "Cannot make " + *path + ": " + std::strerror(errno) + ".";
      for (CaptureFile* made : {&news, &mail, &transcript, &ids}) made->discard();
      return -1;
    }
  }
  SessionLog log(transcript);
  log.note("Tarvo session of " + today());
  FilterGuard guard;
  guard.load(home, new_dir);
  if (settings.has_news) fetch_news(settings, home, news, ids, log, guard, evening);
  if (settings.has_mail) fetch_mail(settings, home, mail, ids, log, guard, evening);
  log.note("Session ended.");
  return finish_evening(home, new_dir, settings, {&news, &mail, &transcript}, ids, evening, error);
}

Evening::~Evening() { std::fill(mail_password.begin(), mail_password.end(), '\0'); }

void mark_mail_read(const SessionSettings& settings, const Evening& evening) {
  if (evening.seen_uids.empty()) return;
  net::ImapClient imap;
  net::ImapOptions options;
  options.address = settings.mail;
  options.user = evening.mail_user;
  options.password = evening.mail_password;
  options.ca_file = settings.ca_file;
  options.timeout_ms = settings.timeout_ms;
  net::NetError error;
  net::ImapFolder state;
  bool ok = imap.connect(options, &error) == 0 &&
            imap.select_folder(settings.mail_folder, &state, &error) == 0 &&
            imap.mark_seen(evening.seen_uids, &error) == 0;
  std::fill(options.password.begin(), options.password.end(), '\0');
  if (!ok) complain(error.text + " (the mail filed stays unread on the server).");
  imap.close();
}

namespace {

constexpr char kGroupCommandUsage[] =
    "Usage: tarvo --groups [PATTERN]\n"
    "       tarvo --join GROUP [CONF/TOPIC] [--all]\n"
    "       tarvo --leave GROUP\n";

int group_usage_error(const std::string& what) {
  std::fputs(("tarvo: " + what + "\n\n" + kGroupCommandUsage).c_str(), stderr);
  return kSessionRefused;
}

// Returns the home of the commands that change GROUPS.TXT, in its one form, or an empty text after
// a complaint.
std::string command_home() {
  const shared::HomeSetting setting = shared::read_home_setting();
  if (!setting.set || setting.value.empty()) {
    complain("TRDIR is not set (nor in the configuration file): it names Corvane's home.");
    return {};
  }
  std::string home = shared::normal_home(setting.value);
  if (std::string trouble = shared::home_trouble(home, shared::HomeUse::kCycle); !trouble.empty()) {
    complain(trouble);
    return {};
  }
  return home;
}

// Connects to the news server for a command, logging on when it asks.
bool connect_news(const SessionSettings& settings, net::NntpClient* nntp) {
  net::NntpOptions options;
  options.address = settings.news;
  options.ca_file = settings.ca_file;
  options.timeout_ms = settings.timeout_ms;
  net::NetError error;
  if (nntp->connect(options, &error) != 0) {
    complain(error.text);
    return false;
  }
  if (settings.news.user.empty() && !nntp->wants_logon()) return true;
  Login login;
  if (!login_for(settings.news, "news server", !settings.news.user.empty(), &login))
    return settings.news.user.empty();
  bool ok = nntp->log_on(login.user, login.password, &error) == 0;
  std::fill(login.password.begin(), login.password.end(), '\0');
  if (!ok) complain(error.text);
  return ok;
}

// Collects the conference/topics taken, by joined groups and by JOINED.TXT.
std::vector<std::pair<std::string, std::string>> taken_topics(const std::string& home,
                                                              const GroupsState& state) {
  std::vector<std::pair<std::string, std::string>> taken;
  for (const JoinedGroup& g : state.groups) taken.emplace_back(g.conference, g.topic);
  std::vector<std::string> lines;
  format::read_joined_file(dos_join(home, shared::kJoinedName).c_str(), &lines);
  for (const std::string& line : lines) {
    format::LineFields fields;
    if (format::parse_line(line, &fields) == format::LineParse::kNoRecord) continue;
    std::string name = fields.topic_name();
    std::size_t slash = name.find('/');
    if (slash != std::string::npos)
      taken.emplace_back(name.substr(0, slash), name.substr(slash + 1));
  }
  return taken;
}

int list_groups(const std::vector<std::string>& args) {
  if (args.size() > 2) return group_usage_error("--groups takes one PATTERN at the most");
  SessionSettings settings;
  std::string error;
  if (read_session_settings(&settings, &error) != 0) return group_usage_error(error);
  if (!settings.has_news) {
    complain(
        "NEWS_SERVER is not set: name the news server in corvane.conf "
        "(NEWS_SERVER=nntps://news.example.org) or the environment.");
    return kSessionRefused;
  }
  // Reads the groups joined, to mark them in the list (a home is not needed).
  GroupsState state;
  if (const shared::HomeSetting home = shared::read_home_setting(); home.set && !home.value.empty())
    read_groups_file(shared::normal_home(home.value), &state, &error);
  net::NntpClient nntp;
  if (!connect_news(settings, &nntp)) return kSessionServerFailed;
  std::vector<net::NntpGroup> groups;
  net::NetError net_error;
  int listed = nntp.list_groups(
      args.size() > 1 ? args[1] : "*", [&](const net::NntpGroup& g) { groups.push_back(g); },
      &net_error);
  nntp.quit();
  if (listed != 0) {
    complain(net_error.text);
    return kSessionServerFailed;
  }
  std::sort(groups.begin(), groups.end(),
            [](const net::NntpGroup& a, const net::NntpGroup& b) { return a.name < b.name; });
  for (const net::NntpGroup& g : groups) {
    std::uint64_t count = g.last >= g.first && g.last != 0 ? g.last - g.first + 1 : 0;
    const JoinedGroup* joined = state.find(g.name);
    std::printf("%-40s %10llu%s\n", g.name.c_str(), static_cast<unsigned long long>(count),
                joined != nullptr ? ("  joined as " + joined->topic_name()).c_str() : "");
  }
  return 0;
}

namespace {

// Names the topic a group is joined as: the CONF/TOPIC given, which must
// be free, or one made from the group's name. It returns 0, or the exit
// code after saying why the name is refused.
int name_joined_topic(const std::vector<std::string>& words,
                      const std::vector<std::pair<std::string, std::string>>& taken,
                      JoinedGroup* joined) {
  std::string error;
  if (words.size() != 2) {
    std::tie(joined->conference, joined->topic) = topic_for_group(joined->group, taken);
    return 0;
  }
  std::size_t slash = words[1].find('/');
  if (slash == std::string::npos)
    return group_usage_error("the name " + words[1] + " is no CONF/TOPIC");
  joined->conference = words[1].substr(0, slash);
  joined->topic = words[1].substr(slash + 1);
  if (!valid_topic_name(joined->conference, joined->topic, &error)) return group_usage_error(error);
  if (std::find(taken.begin(), taken.end(), std::pair{joined->conference, joined->topic}) !=
      taken.end()) {
    complain(joined->topic_name() +
             " is a topic already (of another group, or in JOINED.TXT): "
             "give another name, or none to have one made.");
    return 1;
  }
  return 0;
}

// Checks that the news server carries the group. It returns 0, or the exit
// code after saying why not.
int server_carries(const SessionSettings& settings, const std::string& group) {
  net::NntpClient nntp;
  if (!connect_news(settings, &nntp)) return kSessionServerFailed;
  net::NntpGroup info;
  net::NetError net_error;
  int selected = nntp.select_group(group, &info, &net_error);
  nntp.quit();
  if (selected != 0) {
    complain(net_error.text);
    return net_error.kind == net::NetErrorKind::kNoSuchGroup ? 1 : kSessionServerFailed;
  }
  return 0;
}

}  // namespace

int join_group(const std::vector<std::string>& args) {
  std::vector<std::string> words;
  bool all = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (args[i] == "--all") {
      all = true;
    } else {
      words.push_back(args[i]);
    }
  }
  if (words.empty() || words.size() > 2)
    return group_usage_error("--join takes GROUP [CONF/TOPIC]");
  const std::string& group = words[0];
  SessionSettings settings;
  std::string error;
  if (read_session_settings(&settings, &error) != 0) return group_usage_error(error);
  if (!settings.has_news) {
    complain(
        "NEWS_SERVER is not set: name the news server in corvane.conf "
        "(NEWS_SERVER=nntps://news.example.org) or the environment, then join its groups.");
    return kSessionRefused;
  }
  std::string home = command_home();
  if (home.empty()) return kSessionRefused;
  // Only one writer of GROUPS.TXT runs at a time, because a session writes it too.
  shared::HomeLock lock;
  lock.take(home.c_str(), kWaitingText);
  GroupsState state;
  if (read_groups_file(home, &state, &error) != 0) {
    complain(error);
    return kSessionRefused;
  }
  if (const JoinedGroup* g = state.find(group)) {
    std::printf("%s is joined already, as %s.\n", group.c_str(), g->topic_name().c_str());
    return 0;
  }
  std::vector<std::pair<std::string, std::string>> taken = taken_topics(home, state);
  JoinedGroup joined;
  joined.group = group;
  joined.start = all ? JoinedGroup::Start::kAll : JoinedGroup::Start::kNewest;
  if (int refused = name_joined_topic(words, taken, &joined); refused != 0) return refused;
  if (int refused = server_carries(settings, group); refused != 0) return refused;
  if (state.news_server.empty()) state.news_server = settings.news.shown();
  state.groups.push_back(joined);
  if (write_groups_file(home, state) != 0) {
    complain(dos_join(home, shared::kGroupsName) + " cannot be written: " + std::strerror(errno) +
             ".");
    return kSessionRefused;
  }
  std::string first = all ? std::string("all its articles")
                      : settings.first_articles == UINT64_MAX
                          ? std::string("all its articles (NEWS_FIRST=all)")
                          : "its newest " + std::to_string(settings.first_articles) +
                                " articles (NEWS_FIRST; --all takes them all)";
  std::printf("Joined %s as %s. The next session takes %s.\n", group.c_str(),
              joined.topic_name().c_str(), first.c_str());
  return 0;
}

int leave_group(const std::vector<std::string>& args) {
  if (args.size() != 2) return group_usage_error("--leave takes one GROUP");
  std::string home = command_home();
  if (home.empty()) return kSessionRefused;
  shared::HomeLock lock;
  lock.take(home.c_str(), kWaitingText);
  GroupsState state;
  std::string error;
  if (read_groups_file(home, &state, &error) != 0) {
    complain(error);
    return kSessionRefused;
  }
  auto g = std::find_if(state.groups.begin(), state.groups.end(),
                        [&](const JoinedGroup& j) { return j.group == args[1]; });
  if (g == state.groups.end()) {
    complain(args[1] + " is not joined (" + dos_join(home, shared::kGroupsName) + ").");
    return kSessionRefused;
  }
  std::string topic = g->topic_name();
  state.groups.erase(g);
  if (write_groups_file(home, state) != 0) {
    complain(dos_join(home, shared::kGroupsName) + " cannot be written: " + std::strerror(errno) +
             ".");
    return kSessionRefused;
  }
  std::printf("Left %s. Its topic %s stays as it was filed.\n", args[1].c_str(), topic.c_str());
  return 0;
}

}  // namespace

bool is_group_command(const std::vector<std::string>& args) {
  return !args.empty() && (args[0] == "--groups" || args[0] == "--join" || args[0] == "--leave");
}

int run_group_command(const std::vector<std::string>& args) {
  if (args[0] == "--groups") return list_groups(args);
  if (args[0] == "--join") return join_group(args);
  return leave_group(args);
}

}  // namespace session

// libcurl makes the connection, starts TLS (from the start, or by STARTTLS before any password),
// checks the certificate and logs on (net/curl_link.h). The commands after the logon go over that
// connection and this file reads their answers, literals by their length. libcurl's own command
// runner is not used because it reads a custom command's answer line by line, so a line inside a
// message that begins with the command's tag would end the answer early, and it cuts lines longer
// than half its buffer; a message must come across byte for byte.
#include "net/imap_client.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <system_error>

#include "net/curl_link.h"
#include "net/imap_text.h"

namespace net {

namespace {

// No IMAP server sends answers larger than these.
constexpr std::size_t kMaxLine = 64 * 1024 * 1024;
constexpr std::size_t kMaxLiteral = 1024 * 1024 * 1024;
// This bounds the UID set of one command, since servers take command lines of at least 8 KiB.
constexpr std::size_t kMaxUidSet = 4000;
// The transcript keeps this much of a long answer (a SEARCH of many UIDs).
constexpr std::size_t kShownAnswer = 200;

// Returns whether a command line ("A002 AUTHENTICATE PLAIN ...") has this verb.
bool verb_is(std::string_view line, std::string_view verb) {
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  std::string_view rest = line.substr(blank + 1);
  if (rest.size() < verb.size() || (rest.size() > verb.size() && rest[verb.size()] != ' ')) {
    return false;
  }
  for (std::size_t i = 0; i < verb.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(rest[i])) != verb[i]) return false;
  }
  return true;
}

}  // namespace

struct ImapClient::Impl {
  ImapOptions options;  // without the password, which the link keeps
  CurlLink link;

  // These decide what the transcript shows while libcurl logs on.
  bool authenticating = false;
  std::string authenticate_tag;
  std::string last_status;  // the last tagged answer, for a refusal's text

  // These hold the state after the logon.
  unsigned last_tag = 0;
  bool selected = false;
  bool read_write = false;
  std::string folder_name;
  std::string folder_argument;
  ImapFolder folder;

  void drop() {
    link.close();
    selected = false;
    read_write = false;
  }

  int fail(NetError* error, NetErrorKind kind, const std::string& why) const {
    return link.fail(error, kind, why);
  }

  // Reads one answer: a line and, when it ends in a literal's announcement {N}, the N bytes and the
  // line that goes on after them, and so on.
  int read_response(imap::Response* response, NetError* error) {
    response->text.clear();
    response->literals.clear();
    std::string line;
    for (;;) {
      if (link.read_line(&line, error) != 0) return -1;
      response->text += line;
      if (line.empty() || line.back() != '}') return 0;
      std::size_t open = line.rfind('{');
      if (open == std::string::npos) return 0;
      std::string_view digits(line.data() + open + 1, line.size() - open - 2);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
      std::size_t count = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
      if (ec != std::errc() || count > kMaxLiteral) {
        return link.broken(error, NetErrorKind::kProtocol, "a literal too long");
      }
      response->literals.emplace_back();
      if (link.read_bytes(count, &response->literals.back(), error) != 0) return -1;
    }
  }

  // Sends a command and reads its answers, each untagged one given to
  // `untagged`. Returns 0 for OK, 1 for NO or BAD with the server's words in *refusal, and -1 with
  // *error when the connection failed.
  int command(const std::string& text, const std::function<void(const imap::Response&)>& untagged,
              std::string* refusal, NetError* error) {
    if (!link.sound()) return link.not_connected(error);
    std::string tag = "T" + std::to_string(++last_tag);
    link.sent(tag + " " + text);
    if (link.send(tag + " " + text + "\r\n", error) != 0) return -1;
    imap::Response response;
    for (;;) {
      if (read_response(&response, error) != 0) return -1;
      link.received(response.text);
      const std::string& t = response.text;
      if (t.compare(0, 2, "* ") == 0) {
        if (t.compare(0, 6, "* BYE ") == 0) link.set_farewell(link.scrubbed(t.substr(6)));
        if (untagged) untagged(response);
        continue;
      }
      if (t.compare(0, tag.size() + 1, tag + " ") != 0) {
        return link.broken(error, NetErrorKind::kProtocol, "an answer out of turn: " + t);
      }
      std::string status = t.substr(tag.size() + 1);
      if (status.compare(0, 3, "OK ") == 0 || status == "OK") return 0;
      if (refusal != nullptr) *refusal = link.scrubbed(status);
      return 1;
    }
  }

  // Returns what the transcript shows of a line libcurl sends as it logs on, with the credentials
  // of LOGIN and of AUTHENTICATE's answers masked.
  std::string shown_logon_line(std::string_view line) {
    bool answer =
        authenticating && line.compare(0, authenticate_tag.size() + 1, authenticate_tag + " ") != 0;
    std::string shown = imap::masked_command(line, answer);
    if (!answer && verb_is(line, "AUTHENTICATE")) {
      authenticating = true;
      authenticate_tag = std::string(line.substr(0, line.find(' ')));
    }
    return shown;
  }

  void heard_logon_line(std::string_view line) {
    if (line[0] != '*' && line[0] != '+') {
      last_status = link.scrubbed(line);
      authenticating = false;
    }
  }

  // Gives the protocol's own text for a logon that libcurl ended with `result`.
  bool logon_failed(CURLcode result, const std::string& said, NetError* error) const {
    // The refusal's words follow the tag: "NO [AUTHENTICATIONFAILED] ...".
    std::string status =
        last_status.substr(std::min(last_status.size(), last_status.find(' ') + 1));
    switch (result) {
      case CURLE_USE_SSL_FAILED:
        fail(error, NetErrorKind::kPlainPassword,
             "the server offers no TLS (STARTTLS), and a password is never sent without "
             "it; use imaps:// if the server has it");
        return true;
      case CURLE_LOGIN_DENIED:
        if (status.compare(0, 3, "NO ") == 0 || status.compare(0, 4, "BAD ") == 0) {
          fail(error, NetErrorKind::kLogonRefused,
               "the server refused the logon of " + logon_user() + ": " + status);
        } else {
          // Without a NO, the server offers no way of logging on that libcurl has.
          fail(error, NetErrorKind::kLogonRefused,
               "the logon of " + logon_user() + " failed (" + said + ")");
        }
        return true;
      default:
        return false;
    }
  }

  std::string logon_user() const {
    return options.user.empty() ? options.address.user : options.user;
  }
};

ImapClient::ImapClient() : impl_(std::make_unique<Impl>()) {}

ImapClient::~ImapClient() { close(); }

int ImapClient::connect(const ImapOptions& options, NetError* error) {
  close();
  Impl& s = *impl_;
  s.options = options;
  wipe(&s.options.password);
  s.last_tag = 0;
  s.last_status.clear();
  s.authenticating = false;
  const ServerAddress& a = options.address;
  CurlLinkSetup setup;
  setup.address = a;
  setup.scheme = "imap";
  setup.tls_scheme = "imaps";
  setup.setting = "MAIL_SERVER";
  setup.user = s.logon_user();
  setup.password = options.password;
  // imap:// goes on only once STARTTLS has made the connection private.
  setup.tls_required = true;
  setup.ca_file = options.ca_file;
  setup.timeout_ms = options.timeout_ms;
  setup.transcript = options.transcript;
  setup.shown_line = kShownAnswer;
  setup.longest_line = kMaxLine;
  setup.shown_sent = [&s](std::string_view line) { return s.shown_logon_line(line); };
  setup.heard = [&s](std::string_view line) { s.heard_logon_line(line); };
  setup.failed = [&s](CURLcode result, const std::string& said, NetError* e) {
    return s.logon_failed(result, said, e);
  };
  s.link.set_up(setup);
  wipe(&setup.password);
  if (s.link.open(error) != 0) {
    s.drop();
    return -1;
  }
  s.link.note("Logged on to " + s.link.server() + " as " + setup.user + " over TLS" +
              (a.implicit_tls ? "" : " (STARTTLS)"));
  return 0;
}

int ImapClient::select_folder(const std::string& folder, ImapFolder* state, NetError* error) {
  Impl& s = *impl_;
  std::string argument;
  if (!imap::mailbox_argument(folder, &argument)) {
    return s.fail(error, NetErrorKind::kProtocol,
                  "the folder name " + folder + " is not text a server takes");
  }
  ImapFolder found;
  std::string refusal;
  int result = s.command(
      "EXAMINE " + argument,
      [&found](const imap::Response& r) { imap::read_select_answer(r.text, &found); }, &refusal,
      error);
  if (result < 0) return -1;
  s.selected = false;
  if (result > 0) {
    return s.fail(error, NetErrorKind::kProtocol,
                  "the server did not open the folder " + folder + ": " + refusal);
  }
  if (found.uid_validity == 0) {
    return s.fail(error, NetErrorKind::kProtocol,
                  "the server gave no UIDVALIDITY for the folder " + folder);
  }
  s.selected = true;
  s.read_write = false;
  s.folder_name = folder;
  s.folder_argument = argument;
  s.folder = found;
  if (state != nullptr) *state = found;
  return 0;
}

int ImapClient::uids_after(std::uint64_t after, std::vector<std::uint64_t>* uids, NetError* error) {
  Impl& s = *impl_;
  uids->clear();
  if (!s.selected) return s.fail(error, NetErrorKind::kProtocol, "no folder is selected");
  std::string refusal;
  std::vector<std::uint64_t> found;
  int result = s.command(
      "UID SEARCH UID " + std::to_string(after + 1) + ":*",
      [&found](const imap::Response& r) { imap::search_uids(r.text, &found); }, &refusal, error);
  if (result < 0) return -1;
  if (result > 0) return s.fail(error, NetErrorKind::kProtocol, "UID SEARCH refused: " + refusal);
  // "n:*" always holds the folder's last message, even when its UID is below n, so only the UIDs
  // above `after` count.
  for (std::uint64_t uid : found) {
    if (uid > after) uids->push_back(uid);
  }
  std::sort(uids->begin(), uids->end());
  uids->erase(std::unique(uids->begin(), uids->end()), uids->end());
  return 0;
}

int ImapClient::fetch(const std::vector<std::uint64_t>& uids,
                      const std::function<bool(std::uint64_t uid, std::string_view message)>& each,
                      NetError* error) {
  Impl& s = *impl_;
  if (!s.selected) return s.fail(error, NetErrorKind::kProtocol, "no folder is selected");
  bool stopped = false;
  std::string quoted;
  auto take = [&](const imap::Response& r) {
    std::uint64_t uid = 0;
    std::string_view message;
    if (stopped || !imap::fetched_message(r, &uid, &message, &quoted)) return;
    if (!each(uid, message)) stopped = true;
  };
  for (std::size_t begin = 0; begin < uids.size() && !stopped;) {
    std::size_t end = begin;
    std::string set = imap::uid_set(uids, begin, kMaxUidSet, &end);
    begin = end;
    std::string refusal;
    // BODY.PEEK[] leaves \Seen as it is; BODY[] would set it.
    int result = s.command("UID FETCH " + set + " (UID BODY.PEEK[])", take, &refusal, error);
    if (result < 0) return -1;
    // A NO names messages that went meanwhile: the others came, and the gone ones are passed over.
    if (result > 0 && refusal.compare(0, 3, "NO ") != 0) {
      return s.fail(error, NetErrorKind::kProtocol, "UID FETCH refused: " + refusal);
    }
  }
  return 0;
}

int ImapClient::mark_seen(const std::vector<std::uint64_t>& uids, NetError* error) {
  Impl& s = *impl_;
  if (!s.selected) return s.fail(error, NetErrorKind::kProtocol, "no folder is selected");
  if (uids.empty()) return 0;
  std::string refusal;
  if (!s.read_write) {
    // The folder was opened read-only (EXAMINE); flags are set only in a
    // folder opened with SELECT, and only while its UIDs mean the same.
    ImapFolder now;
    int result = s.command(
        "SELECT " + s.folder_argument,
        [&now](const imap::Response& r) { imap::read_select_answer(r.text, &now); }, &refusal,
        error);
    if (result < 0) return -1;
    if (result > 0) {
      s.selected = false;
      return s.fail(error, NetErrorKind::kProtocol,
                    "the server did not open the folder " + s.folder_name + ": " + refusal);
    }
    if (now.uid_validity != s.folder.uid_validity) {
      s.selected = false;
      return s.fail(error, NetErrorKind::kProtocol,
                    "the UIDs of the folder " + s.folder_name +
                        " changed (UIDVALIDITY) since it was opened; nothing was marked");
    }
    s.read_write = true;
  }
  for (std::size_t begin = 0; begin < uids.size();) {
    std::size_t end = begin;
    std::string set = imap::uid_set(uids, begin, kMaxUidSet, &end);
    begin = end;
    int result =
        s.command("UID STORE " + set + " +FLAGS.SILENT (\\Seen)", nullptr, &refusal, error);
    if (result < 0) return -1;
    if (result > 0) return s.fail(error, NetErrorKind::kProtocol, "UID STORE refused: " + refusal);
  }
  return 0;
}

void ImapClient::close() {
  Impl& s = *impl_;
  if (s.link.sound()) {
    NetError ignored;
    s.command("LOGOUT", nullptr, nullptr, &ignored);
  }
  s.drop();
}

}  // namespace net

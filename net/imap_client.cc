// libcurl makes the connection, the TLS (from the start, or STARTTLS before
// any password), checks the certificate and logs on; the commands after the
// logon go over that connection through curl_easy_send and curl_easy_recv
// and are read here, literals by their length. libcurl's own command
// runner reads a custom command's answer line by line, so a line inside a
// message that begins with its command tag would end the answer early, and
// it cuts lines longer than half its buffer: a message must come across
// byte for byte.
#include "net/imap_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "net/imap_text.h"

namespace net {

namespace {

// The system's store of trusted certificates, which CA_FILE adds to.
constexpr char kSystemStore[] = "/etc/ssl/certs";
constexpr std::size_t kReadChunk = 64 * 1024;
// Answers larger than these are not an IMAP server's.
constexpr std::size_t kMaxLine = 64 * 1024 * 1024;
constexpr std::size_t kMaxLiteral = 1024 * 1024 * 1024;
// A UID set in one command: servers take command lines of 8 KiB at least.
constexpr std::size_t kMaxUidSet = 4000;
// What the transcript keeps of a long answer (a SEARCH of many UIDs).
constexpr std::size_t kShownAnswer = 200;
// Bytes read are moved to the front of the buffer once this many are used.
constexpr std::size_t kCompactAt = 1024 * 1024;

const char kNoConnection[] = ": not connected to the server";

void init_curl_once() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)result;
}

std::string host_in_url(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string shown_server(const ServerAddress& address) {
  return host_in_url(address.host) + ":" + std::to_string(address.port);
}

std::string seconds_text(int ms) {
  char text[32];
  if (ms % 1000 == 0) {
    std::snprintf(text, sizeof text, "%d s", ms / 1000);
  } else {
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
  }
  return text;
}

size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

// Whether a command line ("A002 AUTHENTICATE PLAIN ...") is of this verb.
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

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

struct ImapClient::Impl {
  ImapOptions options;
  std::string server;  // "host:port", as every error text begins
  CURL* curl = nullptr;
  CURLM* waiter = nullptr;  // polls the connection's socket
  curl_socket_t socket = CURL_SOCKET_BAD;
  bool connected = false;  // logged on, and the connection still sound

  // While libcurl logs on: what its debug function shows the transcript.
  bool logging_on = false;
  bool authenticating = false;
  std::string authenticate_tag;
  std::string last_status;  // the last tagged answer, for a refusal's text
  std::string last_line;    // the last line of all, for an answer not understood

  // After the logon.
  unsigned last_tag = 0;
  std::string in;  // bytes received; those before `next` are read
  std::size_t next = 0;
  std::string bye;  // the server's BYE, when it said one
  bool selected = false;
  bool read_write = false;
  std::string folder_name;
  std::string folder_argument;
  ImapFolder folder;

  ~Impl() { drop(); }

  void drop() {
    if (curl != nullptr) {
      // libcurl says LOGOUT itself as it closes, and waits for the answer;
      // the transcript has had ours, and a server that stopped answering
      // is not given the whole timeout again.
      curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
      curl_easy_setopt(curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, 1L);
      curl_easy_cleanup(curl);
      curl = nullptr;
    }
    if (waiter != nullptr) {
      curl_multi_cleanup(waiter);
      waiter = nullptr;
    }
    socket = CURL_SOCKET_BAD;
    connected = false;
    selected = false;
    read_write = false;
    in.clear();
    next = 0;
    bye.clear();
    std::fill(options.password.begin(), options.password.end(), '\0');
    options.password.clear();
  }

  // A text the server sent, with the password taken out should it echo it.
  std::string scrubbed(std::string_view text) const {
    std::string out(text);
    const std::string& secret = options.password;
    if (secret.empty()) return out;
    for (std::size_t at = out.find(secret); at != std::string::npos;
         at = out.find(secret, at + 4)) {
      out.replace(at, secret.size(), "****");
    }
    return out;
  }

  void sent(std::string_view line) {
    if (options.transcript != nullptr) options.transcript->line(true, line);
  }
  void received(std::string_view line) {
    if (options.transcript == nullptr) return;
    std::string shown = scrubbed(line);
    if (shown.size() > kShownAnswer) shown = shown.substr(0, kShownAnswer) + " ...";
    options.transcript->line(false, shown);
  }

  int fail(NetError* error, NetErrorKind kind, const std::string& why) {
    if (error != nullptr) {
      error->kind = kind;
      error->code = 0;
      error->text = server + ": " + scrubbed(why);
    }
    return -1;
  }
  // The connection is of no more use: a timeout or a drop left its state unknown.
  int broken(NetError* error, NetErrorKind kind, const std::string& why) {
    connected = false;
    return fail(error, kind, why);
  }
  int not_connected(NetError* error) {
    if (error != nullptr) {
      error->kind = NetErrorKind::kClosed;
      error->code = 0;
      error->text = server + kNoConnection;
    }
    return -1;
  }
  int timed_out(NetError* error) {
    return broken(error, NetErrorKind::kTimeout,
                  "no answer within " + seconds_text(options.timeout_ms));
  }
  int closed(NetError* error) {
    std::string why = "the server closed the connection";
    if (!bye.empty()) why += " (" + bye + ")";
    return broken(error, NetErrorKind::kClosed, why);
  }

  // Waits until the socket can be read or written, for the timeout at most.
  int wait(bool for_writing, NetError* error) {
    using Clock = std::chrono::steady_clock;
    Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(options.timeout_ms);
    for (;;) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) return timed_out(error);
      curl_waitfd fd{socket, static_cast<short>(for_writing ? CURL_WAIT_POLLOUT : CURL_WAIT_POLLIN),
                     0};
      int ready = 0;
      if (curl_multi_wait(waiter, &fd, 1, static_cast<int>(left.count()), &ready) != CURLM_OK) {
        return broken(error, NetErrorKind::kClosed, "the connection failed");
      }
      if (ready > 0 && fd.revents != 0) return 0;
    }
  }

  int send_line(const std::string& line, NetError* error) {
    std::string data = line + "\r\n";
    std::size_t done = 0;
    while (done < data.size()) {
      std::size_t n = 0;
      CURLcode result = curl_easy_send(curl, data.data() + done, data.size() - done, &n);
      if (result == CURLE_AGAIN) {
        if (wait(true, error) != 0) return -1;
        continue;
      }
      if (result != CURLE_OK) return closed(error);
      done += n;
    }
    return 0;
  }

  // Reads what the server sent next into `in`.
  int fill(NetError* error) {
    if (next >= kCompactAt) {
      in.erase(0, next);
      next = 0;
    }
    std::size_t old_size = in.size();
    in.resize(old_size + kReadChunk);
    for (;;) {
      std::size_t n = 0;
      CURLcode result = curl_easy_recv(curl, in.data() + old_size, kReadChunk, &n);
      if (result == CURLE_AGAIN) {
        if (wait(false, error) != 0) {
          in.resize(old_size);
          return -1;
        }
        continue;
      }
      in.resize(old_size + (result == CURLE_OK ? n : 0));
      if (result != CURLE_OK || n == 0) return closed(error);
      return 0;
    }
  }

  // One line without its CR LF.
  int read_line(std::string* line, NetError* error) {
    std::size_t looked = 0;  // bytes after `next` known to hold no line end
    for (;;) {
      std::size_t end = in.find('\n', next + looked);
      if (end != std::string::npos) {
        std::size_t stop = end > next && in[end - 1] == '\r' ? end - 1 : end;
        line->assign(in, next, stop - next);
        next = end + 1;
        return 0;
      }
      looked = in.size() - next;
      if (looked > kMaxLine) {
        return broken(error, NetErrorKind::kProtocol, "an answer line without end");
      }
      if (fill(error) != 0) return -1;
    }
  }

  int read_bytes(std::size_t count, std::string* out, NetError* error) {
    out->clear();
    out->reserve(count);
    while (out->size() < count) {
      if (next == in.size() && fill(error) != 0) return -1;
      std::size_t take = std::min(count - out->size(), in.size() - next);
      out->append(in, next, take);
      next += take;
    }
    return 0;
  }

  // One answer: a line, and when it ends in a literal's announcement {N},
  // the N bytes and the line that goes on after them, and so on.
  int read_response(imap::Response* response, NetError* error) {
    response->text.clear();
    response->literals.clear();
    std::string line;
    for (;;) {
      if (read_line(&line, error) != 0) return -1;
      response->text += line;
      if (line.empty() || line.back() != '}') return 0;
      std::size_t open = line.rfind('{');
      if (open == std::string::npos) return 0;
      std::string_view digits(line.data() + open + 1, line.size() - open - 2);
      if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) return 0;
      std::size_t count = 0;
      auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
      if (ec != std::errc() || count > kMaxLiteral) {
        return broken(error, NetErrorKind::kProtocol, "a literal too long");
      }
      response->literals.emplace_back();
      if (read_bytes(count, &response->literals.back(), error) != 0) return -1;
    }
  }

  // Sends a command and reads its answers, each untagged one given to
  // `untagged`. 0 for OK; 1 for NO or BAD with the server's words in
  // *refusal; -1 with *error when the connection failed.
  int command(const std::string& text, const std::function<void(const imap::Response&)>& untagged,
              std::string* refusal, NetError* error) {
    if (!connected) return not_connected(error);
    std::string tag = "T" + std::to_string(++last_tag);
    sent(tag + " " + text);
    if (send_line(tag + " " + text, error) != 0) return -1;
    imap::Response response;
    for (;;) {
      if (read_response(&response, error) != 0) return -1;
      received(response.text);
      const std::string& t = response.text;
      if (t.compare(0, 2, "* ") == 0) {
        if (t.compare(0, 6, "* BYE ") == 0) bye = scrubbed(t.substr(6));
        if (untagged) untagged(response);
        continue;
      }
      if (t.compare(0, tag.size() + 1, tag + " ") != 0) {
        return broken(error, NetErrorKind::kProtocol, "an answer out of turn: " + t);
      }
      std::string status = t.substr(tag.size() + 1);
      if (status.compare(0, 3, "OK ") == 0 || status == "OK") return 0;
      if (refusal != nullptr) *refusal = scrubbed(status);
      return 1;
    }
  }

  // The connection's transcript while libcurl logs on, from its debug function.
  void logon_line(curl_infotype type, std::string_view data) {
    if (!logging_on) return;
    while (!data.empty()) {
      std::size_t end = data.find('\n');
      std::string_view line = data.substr(0, end);
      data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty()) continue;
      if (type == CURLINFO_HEADER_OUT) {
        bool answer = authenticating &&
                      line.compare(0, authenticate_tag.size() + 1, authenticate_tag + " ") != 0;
        std::string shown = imap::masked_command(line, answer);
        if (!answer && verb_is(line, "AUTHENTICATE")) {
          authenticating = true;
          authenticate_tag = std::string(line.substr(0, line.find(' ')));
        }
        sent(shown);
      } else if (type == CURLINFO_HEADER_IN) {
        if (line[0] != '*' && line[0] != '+') {
          last_status = scrubbed(line);
          authenticating = false;
        }
        last_line = scrubbed(line);
        received(line);
      }
    }
  }

  static int debug_function(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    static_cast<Impl*>(self)->logon_line(type, std::string_view(data, size));
    return 0;
  }

  // The text of a logon that libcurl ended with `result`.
  int logon_failed(CURLcode result, const char* detail, NetError* error) {
    const ServerAddress& a = options.address;
    std::string said = detail[0] != '\0' ? detail : curl_easy_strerror(result);
    long os_error = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error);
    // The refusal's words, after the tag: "NO [AUTHENTICATIONFAILED] ...".
    std::string status =
        last_status.substr(std::min(last_status.size(), last_status.find(' ') + 1));
    const std::string how_to_trust =
        "; to trust it, set CA_FILE to the server's certificate, or to the file of the authority "
        "that signed it, in corvane.conf";
    switch (result) {
      case CURLE_COULDNT_RESOLVE_HOST:
        return fail(error, NetErrorKind::kNameNotFound,
                    "the host name " + a.host + " is not known");
      case CURLE_COULDNT_CONNECT:
        if (os_error == static_cast<long>(std::errc::connection_refused)) {
          return fail(error, NetErrorKind::kUnreachable,
                      "the connection was refused (no server listens on port " +
                          std::to_string(a.port) + ")");
        }
        return fail(
            error, NetErrorKind::kUnreachable,
            "the server cannot be reached" +
                (os_error != 0
                     ? " (" + std::generic_category().message(static_cast<int>(os_error)) + ")"
                     : std::string()));
      case CURLE_OPERATION_TIMEDOUT:
        return fail(error, NetErrorKind::kTimeout,
                    "no answer within " + seconds_text(options.timeout_ms));
      case CURLE_PEER_FAILED_VERIFICATION:
        if (contains(said, "target host name")) {
          return fail(error, NetErrorKind::kTls,
                      "the server's certificate does not name " + a.host +
                          "; give MAIL_SERVER the host name that the certificate holds");
        }
        if (contains(said, "expir") || contains(said, "activation")) {
          return fail(error, NetErrorKind::kTls,
                      "the server's certificate is out of date (" + said + ")");
        }
        return fail(error, NetErrorKind::kTls,
                    "the server's certificate is not trusted: it is self-signed or signed by an "
                    "authority this system does not know" +
                        how_to_trust);
      case CURLE_SSL_CACERT_BADFILE:
        return fail(error, NetErrorKind::kTls,
                    "the CA_FILE " + options.ca_file + " cannot be read as certificates");
      case CURLE_SSL_CONNECT_ERROR:
        return fail(error, NetErrorKind::kTls, "the TLS handshake failed (" + said + ")");
      case CURLE_USE_SSL_FAILED:
        return fail(error, NetErrorKind::kPlainPassword,
                    "the server offers no TLS (STARTTLS), and a password is never sent without "
                    "it; use imaps:// if the server has it");
      case CURLE_LOGIN_DENIED:
        if (status.compare(0, 3, "NO ") == 0 || status.compare(0, 4, "BAD ") == 0) {
          return fail(error, NetErrorKind::kLogonRefused,
                      "the server refused the logon of " + logon_user() + ": " + status);
        }
        // No NO: the server offers no way of logging on that libcurl has.
        return fail(error, NetErrorKind::kLogonRefused,
                    "the logon of " + logon_user() + " failed (" + said + ")");
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
      case CURLE_GOT_NOTHING:
        return fail(error, NetErrorKind::kClosed, "the server closed the connection");
      default:
        return fail(error, NetErrorKind::kProtocol,
                    said + (last_line.empty() ? "" : " (the server said: " + last_line + ")"));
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
  s.server = shown_server(options.address);
  s.last_tag = 0;
  s.last_status.clear();
  s.last_line.clear();
  if (s.options.timeout_ms <= 0) s.options.timeout_ms = ImapOptions().timeout_ms;
  s.authenticating = false;
  init_curl_once();
  s.curl = curl_easy_init();
  s.waiter = curl_multi_init();
  if (s.curl == nullptr || s.waiter == nullptr) {
    s.drop();
    return s.fail(error, NetErrorKind::kProtocol, "libcurl could not start");
  }
  const ServerAddress& a = options.address;
  std::string url = std::string(a.implicit_tls ? "imaps://" : "imap://") + host_in_url(a.host) +
                    ":" + std::to_string(a.port) + "/";
  std::string user = s.logon_user();
  char detail[CURL_ERROR_SIZE] = "";
  CURL* c = s.curl;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "imap,imaps");
  curl_easy_setopt(c, CURLOPT_USERNAME, user.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, options.password.c_str());
  // imap:// goes on only once STARTTLS has made the connection private.
  curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  std::error_code ec;
  if (std::filesystem::is_directory(kSystemStore, ec)) {
    curl_easy_setopt(c, CURLOPT_CAPATH, kSystemStore);
  }
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  // The connection and the logon only: the commands after it are ours.
  curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
  // The connect timeout covers the greeting and the logon too; libcurl's
  // wait for each answer (two minutes of its own) must not be shorter.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.options.timeout_ms));
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>((s.options.timeout_ms + 999) / 1000));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, discard);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, Impl::debug_function);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, &s);
  s.logging_on = true;
  CURLcode result = curl_easy_perform(c);
  s.logging_on = false;
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  if (result != CURLE_OK) {
    int failed = s.logon_failed(result, detail, error);
    s.drop();
    return failed;
  }
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD) {
    s.drop();
    return s.fail(error, NetErrorKind::kClosed, "the server closed the connection");
  }
  s.socket = socket;
  s.connected = true;
  if (options.transcript != nullptr) {
    options.transcript->note("Logged on to " + s.server + " as " + user + " over TLS" +
                             (a.implicit_tls ? "" : " (STARTTLS)"));
  }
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
  // "n:*" always holds the folder's last message, even when its UID is
  // below n: only those above `after` count.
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
    // NO names messages gone meanwhile: the others came, and the gone ones are passed over.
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
  if (s.connected) {
    NetError ignored;
    s.command("LOGOUT", nullptr, nullptr, &ignored);
  }
  s.drop();
}

}  // namespace net

// The SMTP client: libcurl's connection, TLS and logon, then our own
// transaction over it (curl_easy_send and curl_easy_recv); and the
// sendmail interface over the platform's process runner.
#include "net/smtp_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/process.h"

namespace net {

namespace {

// The system's store of trusted certificates, which CA_FILE adds to.
constexpr char kSystemStore[] = "/etc/ssl/certs";
constexpr std::size_t kReadChunk = 16 * 1024;
// An answer longer than this is not an SMTP server's (RFC 5321 4.5.3.1.5
// allows 512 bytes a line).
constexpr std::size_t kMaxAnswer = 64 * 1024;

void init_curl_once() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)result;
}

std::string host_in_url(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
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

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool starts_with_word(std::string_view text, std::string_view word) {
  if (text.size() < word.size() || (text.size() > word.size() && text[word.size()] != ' ')) {
    return false;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (upper(text[i]) != word[i]) return false;
  }
  return true;
}

bool has_eight_bit(std::string_view text) {
  return std::any_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// An address as MAIL FROM and RCPT TO carry it between < and >.
bool is_envelope_address(std::string_view address) {
  return address.find_first_of("<> \t\r\n") == std::string_view::npos;
}

// A name EHLO can carry: a domain, or an address literal in brackets.
bool is_helo_name(std::string_view name) {
  return name.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
             "0123456789.-[]:") == std::string_view::npos;
}

// An answer line: three digits, then a blank, a hyphen (more lines come)
// or nothing.
bool answer_line(std::string_view line, int* code, bool* last) {
  if (line.size() < 3 || (line.size() > 3 && line[3] != ' ' && line[3] != '-')) return false;
  int value = 0;
  for (std::size_t i = 0; i < 3; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
    value = value * 10 + (line[i] - '0');
  }
  *code = value;
  *last = line.size() == 3 || line[3] == ' ';
  return true;
}

struct Answer {
  int code = 0;
  std::string text;
};

}  // namespace

struct SmtpClient::Impl {
  SmtpOptions options;
  std::string server;  // "host:port", as every error text begins
  CURL* curl = nullptr;
  CURLM* waiter = nullptr;  // polls the connection's socket
  curl_socket_t socket = CURL_SOCKET_BAD;
  bool connected = false;  // connected, and the connection still sound
  bool tls = false;

  // While libcurl connects: what its debug function shows.
  bool connecting = false;
  bool authenticating = false;
  bool authenticated = false;
  bool in_ehlo = false;
  bool asked_starttls = false;
  bool tls_started = false;
  std::vector<std::string> extensions;  // the last EHLO's, upper case
  std::string last_answer;              // the last answer line, for a refusal's text

  // After the logon.
  std::string in;  // bytes received and not yet read

  ~Impl() { drop(); }

  void drop() {
    if (curl != nullptr) {
      // libcurl says QUIT itself as it closes, and waits for the answer;
      // the transcript has had ours, and a server that stopped answering
      // (or one in the middle of a message) is not given the whole
      // timeout again.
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
    tls = false;
    in.clear();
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
    if (options.transcript != nullptr) options.transcript->line(false, scrubbed(line));
  }
  void note(std::string_view text) {
    if (options.transcript != nullptr) options.transcript->note(text);
  }

  int fail(NetError* error, NetErrorKind kind, const std::string& why, int code = 0) {
    if (error != nullptr) {
      error->kind = kind;
      error->code = code;
      error->text = server + ": " + scrubbed(why);
    }
    return -1;
  }
  // The connection is of no more use: a timeout or a drop left its state unknown.
  int broken(NetError* error, NetErrorKind kind, const std::string& why) {
    connected = false;
    return fail(error, kind, why);
  }
  int timed_out(NetError* error) {
    return broken(error, NetErrorKind::kTimeout,
                  "no answer within " + seconds_text(options.timeout_ms));
  }
  int closed(NetError* error) {
    return broken(error, NetErrorKind::kClosed, "the server closed the connection");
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

  int send_bytes(std::string_view data, NetError* error) {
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

  // One answer, all its lines (RFC 5321 4.2.1).
  int read_answer(Answer* answer, NetError* error) {
    answer->code = 0;
    answer->text.clear();
    std::size_t looked = 0;
    for (;;) {
      std::size_t end = in.find('\n', looked);
      if (end == std::string::npos) {
        looked = in.size();
        if (looked > kMaxAnswer) {
          return broken(error, NetErrorKind::kProtocol, "an answer line without end");
        }
        if (fill(error) != 0) return -1;
        continue;
      }
      std::string line = in.substr(0, end > 0 && in[end - 1] == '\r' ? end - 1 : end);
      in.erase(0, end + 1);
      looked = 0;
      received(line);
      int code = 0;
      bool last = false;
      if (!answer_line(line, &code, &last) || (answer->code != 0 && code != answer->code)) {
        return broken(error, NetErrorKind::kProtocol,
                      "an answer that is not SMTP: " + scrubbed(line));
      }
      answer->code = code;
      if (line.size() > 4) {
        if (!answer->text.empty()) answer->text += ' ';
        answer->text += scrubbed(line.substr(4));
      }
      if (last) return 0;
    }
  }

  int command(const std::string& line, Answer* answer, NetError* error) {
    if (!connected) return fail(error, NetErrorKind::kClosed, "not connected to the server");
    sent(line);
    if (send_bytes(line + "\r\n", error) != 0) return -1;
    return read_answer(answer, error);
  }

  bool offers(std::string_view extension) const {
    for (const std::string& e : extensions) {
      if (starts_with_word(e, extension)) return true;
    }
    return false;
  }

  // What libcurl says and hears while it connects, from its debug function.
  void connect_line(curl_infotype type, std::string_view data) {
    if (!connecting) return;
    while (!data.empty()) {
      std::size_t end = data.find('\n');
      std::string_view line = data.substr(0, end);
      data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.empty()) continue;
      if (type == CURLINFO_HEADER_OUT) {
        if (authenticating) {
          // An answer to the server's challenge: credentials, in base64.
          sent("****");
        } else if (starts_with_word(line, "AUTH")) {
          authenticating = true;
          std::string_view rest = line.substr(5);
          std::size_t blank = rest.find(' ');
          // "AUTH PLAIN <initial response>": the response is the credentials.
          sent(blank == std::string_view::npos
                   ? std::string(line)
                   : "AUTH " + std::string(rest.substr(0, blank)) + " ****");
        } else {
          in_ehlo = starts_with_word(line, "EHLO");
          if (in_ehlo) extensions.clear();
          asked_starttls = starts_with_word(line, "STARTTLS");
          sent(line);
        }
      } else if (type == CURLINFO_HEADER_IN) {
        received(line);
        last_answer = scrubbed(line);
        int code = 0;
        bool last = false;
        if (!answer_line(line, &code, &last)) continue;
        if (asked_starttls && last) {
          asked_starttls = false;
          tls_started = code == 220;
        }
        if (authenticating && code != 334) {
          authenticating = false;
          authenticated = code / 100 == 2;
        }
        if (in_ehlo && code == 250 && line.size() > 4) {
          std::string word(line.substr(4));
          for (char& c : word) c = upper(c);
          extensions.push_back(word);
        }
        if (last) in_ehlo = false;
      }
    }
  }

  static int debug_function(CURL*, curl_infotype type, char* data, size_t size, void* self) {
    static_cast<Impl*>(self)->connect_line(type, std::string_view(data, size));
    return 0;
  }

  // The text of a connection that libcurl ended with `result`.
  int connect_failed(CURLcode result, const char* detail, NetError* error) {
    const ServerAddress& a = options.address;
    std::string said = detail[0] != '\0' ? detail : curl_easy_strerror(result);
    long os_error = 0;
    curl_easy_getinfo(curl, CURLINFO_OS_ERRNO, &os_error);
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
                          "; give SMTP_SERVER the host name that the certificate holds");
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
                    "the server offers no STARTTLS, and the password of " + options.user +
                        " is never sent in the clear; use smtps:// if the server has it");
      case CURLE_LOGIN_DENIED:
        return fail(error, NetErrorKind::kLogonRefused,
                    "the server refused the logon of " + options.user + ": " + last_answer);
      case CURLE_WEIRD_SERVER_REPLY:
        return fail(error, NetErrorKind::kProtocol,
                    "the server does not serve us: " + (last_answer.empty() ? said : last_answer));
      case CURLE_RECV_ERROR:
      case CURLE_SEND_ERROR:
      case CURLE_GOT_NOTHING:
        return fail(error, NetErrorKind::kClosed, "the server closed the connection");
      default:
        return fail(error, NetErrorKind::kProtocol,
                    said + (last_answer.empty() ? "" : " (the server said: " + last_answer + ")"));
    }
  }

  // After a refusal the transaction starts again from nothing.
  void reset() {
    Answer ignored;
    NetError dropped;
    command("RSET", &ignored, &dropped);
  }
};

SmtpClient::SmtpClient() : impl_(std::make_unique<Impl>()) {}

SmtpClient::~SmtpClient() { quit(); }

int SmtpClient::connect(const SmtpOptions& options, NetError* error) {
  quit();
  Impl& s = *impl_;
  s.options = options;
  s.server = host_in_url(options.address.host) + ":" + std::to_string(options.address.port);
  if (s.options.timeout_ms <= 0) s.options.timeout_ms = SmtpOptions().timeout_ms;
  s.authenticating = false;
  s.authenticated = false;
  s.in_ehlo = false;
  s.asked_starttls = false;
  s.tls_started = false;
  s.extensions.clear();
  s.last_answer.clear();
  if (!is_helo_name(options.helo_name)) {
    s.drop();
    return s.fail(error, NetErrorKind::kProtocol,
                  "\"" + options.helo_name + "\" is no name for EHLO (a domain or [address])");
  }
  if (options.user.find_first_of("\r\n") != std::string::npos ||
      options.password.find_first_of("\r\n") != std::string::npos) {
    s.drop();
    return s.fail(error, NetErrorKind::kLogonRefused,
                  "a user name or password that holds a line break cannot be sent");
  }
  init_curl_once();
  s.curl = curl_easy_init();
  s.waiter = curl_multi_init();
  if (s.curl == nullptr || s.waiter == nullptr) {
    s.drop();
    return s.fail(error, NetErrorKind::kProtocol, "libcurl could not start");
  }
  const ServerAddress& a = options.address;
  // The URL's path is EHLO's name.
  std::string url = std::string(a.implicit_tls ? "smtps://" : "smtp://") + host_in_url(a.host) +
                    ":" + std::to_string(a.port) + "/" + options.helo_name;
  char detail[CURL_ERROR_SIZE] = "";
  CURL* c = s.curl;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
  bool logs_on = !options.user.empty();
  if (logs_on) {
    curl_easy_setopt(c, CURLOPT_USERNAME, options.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, options.password.c_str());
  }
  // With a user, smtp:// goes on only once STARTTLS has made the
  // connection private; without one, STARTTLS is used when offered.
  curl_easy_setopt(c, CURLOPT_USE_SSL,
                   static_cast<long>(logs_on ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  std::error_code ec;
  if (std::filesystem::is_directory(kSystemStore, ec)) {
    curl_easy_setopt(c, CURLOPT_CAPATH, kSystemStore);
  }
  if (!options.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, options.ca_file.c_str());
  // The connection and the logon only: the transaction is ours.
  curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
  // The connect timeout covers the greeting and the logon too; libcurl's
  // wait for each answer must not be shorter.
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
  s.connecting = true;
  CURLcode result = curl_easy_perform(c);
  s.connecting = false;
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  if (result != CURLE_OK) {
    int failed = s.connect_failed(result, detail, error);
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
  s.tls = a.implicit_tls || s.tls_started;
  std::string how =
      s.tls ? (a.implicit_tls ? " over TLS" : " over TLS (STARTTLS)") : " without TLS";
  if (!logs_on) {
    s.note("Connected to " + s.server + how);
  } else if (s.authenticated) {
    s.note("Logged on to " + s.server + " as " + options.user + how);
  } else {
    s.note("Connected to " + s.server + how + "; the server offers no AUTH, so " + options.user +
           " is not logged on");
  }
  return 0;
}

bool SmtpClient::tls() const { return impl_->connected && impl_->tls; }

int SmtpClient::send(const std::string& envelope_from, const std::vector<std::string>& recipients,
                     std::string_view message, const SendHooks& hooks, SmtpAnswer* answer,
                     NetError* error) {
  Impl& s = *impl_;
  *answer = SmtpAnswer();
  if (!s.connected) return s.fail(error, NetErrorKind::kClosed, "not connected to the server");
  if (recipients.empty())
    return s.fail(error, NetErrorKind::kProtocol, "a mail without recipients");
  if (!is_envelope_address(envelope_from)) {
    return s.fail(error, NetErrorKind::kProtocol, "\"" + envelope_from + "\" is no mail address");
  }
  bool utf8 = has_eight_bit(envelope_from);
  for (const std::string& r : recipients) {
    if (r.empty() || !is_envelope_address(r)) {
      return s.fail(error, NetErrorKind::kProtocol, "\"" + r + "\" is no mail address");
    }
    utf8 = utf8 || has_eight_bit(r);
  }
  std::string mail = "MAIL FROM:<" + envelope_from + ">";
  if (has_eight_bit(message) && s.offers("8BITMIME")) mail += " BODY=8BITMIME";
  if (utf8 && s.offers("SMTPUTF8")) mail += " SMTPUTF8";
  auto refused = [&](const Answer& a) {
    answer->code = a.code;
    answer->text = a.text;
    s.reset();
    return 0;
  };
  Answer a;
  if (s.command(mail, &a, error) != 0) return -1;
  if (a.code / 100 != 2) return refused(a);
  std::size_t taken = 0;
  Answer last_refusal;
  for (const std::string& r : recipients) {
    if (s.command("RCPT TO:<" + r + ">", &a, error) != 0) return -1;
    if (a.code / 100 == 2) {
      ++taken;
    } else {
      answer->refused.push_back({r, a.code, a.text});
      last_refusal = a;
    }
  }
  if (taken == 0) return refused(last_refusal);
  if (s.command("DATA", &a, error) != 0) return -1;
  if (a.code != 354) return refused(a);
  std::size_t lines = 0;
  std::string text = dot_stuffed(message, &lines);
  s.note("(the message: " + std::to_string(lines) + " lines)");
  if (s.send_bytes(text, error) != 0) return -1;
  if (hooks.before_end && hooks.before_end() != 0) {
    // Without its final "." the server drops what it has of the message.
    s.note("the mail was stopped before the end of the message");
    s.drop();
    if (error != nullptr) {
      error->kind = NetErrorKind::kNone;
      error->code = 0;
      error->text = s.server + ": the mail was stopped before the end of the message";
    }
    return kSendStopped;
  }
  s.sent(".");
  if (s.send_bytes(".\r\n", error) != 0) return -1;
  if (hooks.after_end) hooks.after_end();
  if (s.read_answer(&a, error) != 0) return -1;
  answer->code = a.code;
  answer->text = a.text;
  answer->accepted = a.code / 100 == 2;
  if (!answer->accepted) s.reset();
  return 0;
}

void SmtpClient::quit() {
  Impl& s = *impl_;
  if (s.connected) {
    Answer ignored;
    NetError dropped;
    s.command("QUIT", &ignored, &dropped);
  }
  s.drop();
}

int send_with_sendmail(const std::string& program, std::string_view message, const SendHooks& hooks,
                       SendmailAnswer* answer, NetError* error) {
  dos::ProgramOutput output;
  int rc = dos::run_program_with_input(program, {program, "-t", "-oi"}, with_lf_ends(message),
                                       hooks.before_end, hooks.after_end, &output);
  if (rc == 1) {
    if (error != nullptr) {
      error->kind = NetErrorKind::kNone;
      error->code = 0;
      error->text = program + ": the mail was stopped before the program started";
    }
    return kSendStopped;
  }
  if (rc != 0) {
    int why = errno;
    if (error != nullptr) {
      error->kind = NetErrorKind::kUnreachable;
      error->code = 0;
      error->text = program + ": cannot be started: " + std::generic_category().message(why);
    }
    return -1;
  }
  answer->exit_code = output.exit_code;
  answer->out = std::move(output.out);
  answer->err = std::move(output.err);
  return 0;
}

}  // namespace net

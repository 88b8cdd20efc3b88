// The SMTP client uses libcurl's connection, TLS and logon (net/curl_link.h) and then runs its own
// transaction over it. The sendmail interface runs over the platform's process runner.
#include "net/smtp_client.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "net/curl_link.h"
#include "platform/process.h"

namespace net {

namespace {

// No SMTP server sends an answer longer than this (RFC 5321 4.5.3.1.5 allows 512 bytes a line).
constexpr std::size_t kMaxAnswer = 64 * 1024;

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

// Returns whether an address can go between < and > in MAIL FROM and RCPT TO.
bool is_envelope_address(std::string_view address) {
  return address.find_first_of("<> \t\r\n") == std::string_view::npos;
}

// Returns whether EHLO can carry the name: a domain, or an address literal in brackets.
bool is_helo_name(std::string_view name) {
  return name.find_first_not_of(
             "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
             "0123456789.-[]:") == std::string_view::npos;
}

// Reads an answer line: three digits, then a blank, a hyphen (more lines come) or nothing.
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
  SmtpOptions options;  // without the password, which the link keeps
  CurlLink link;
  bool tls = false;

  // These follow what libcurl says and hears while it connects.
  bool authenticating = false;
  bool authenticated = false;
  bool in_ehlo = false;
  bool asked_starttls = false;
  bool tls_started = false;
  std::vector<std::string> extensions;  // the last EHLO's, upper case

  void drop() {
    link.close();
    tls = false;
  }

  int fail(NetError* error, NetErrorKind kind, const std::string& why) const {
    return link.fail(error, kind, why);
  }

  // Reads one answer with all its lines (RFC 5321 4.2.1).
  int read_answer(Answer* answer, NetError* error) {
    answer->code = 0;
    answer->text.clear();
    std::string line;
    for (;;) {
      if (link.read_line(&line, error) != 0) return -1;
      link.received(line);
      int code = 0;
      bool last = false;
      if (!answer_line(line, &code, &last) || (answer->code != 0 && code != answer->code)) {
        return link.broken(error, NetErrorKind::kProtocol,
                           "an answer that is not SMTP: " + link.scrubbed(line));
      }
      answer->code = code;
      if (line.size() > 4) {
        if (!answer->text.empty()) answer->text += ' ';
        answer->text += link.scrubbed(line.substr(4));
      }
      if (last) return 0;
    }
  }

  int command(const std::string& line, Answer* answer, NetError* error) {
    if (!link.sound()) return link.not_connected(error);
    link.sent(line);
    if (link.send(line + "\r\n", error) != 0) return -1;
    return read_answer(answer, error);
  }

  bool offers(std::string_view extension) const {
    for (const std::string& e : extensions) {
      if (starts_with_word(e, extension)) return true;
    }
    return false;
  }

  // Returns what the transcript shows of a line libcurl sends as it connects, with the credentials
  // of AUTH masked.
  std::string shown_connect_line(std::string_view line) {
    if (authenticating) {
      // An answer to the server's challenge holds the credentials in base64.
      return "****";
    }
    if (starts_with_word(line, "AUTH")) {
      authenticating = true;
      std::string_view rest = line.substr(5);
      std::size_t blank = rest.find(' ');
      // In "AUTH PLAIN <initial response>", the response is the credentials.
      return blank == std::string_view::npos
                 ? std::string(line)
                 : "AUTH " + std::string(rest.substr(0, blank)) + " ****";
    }
    in_ehlo = starts_with_word(line, "EHLO");
    if (in_ehlo) extensions.clear();
    asked_starttls = starts_with_word(line, "STARTTLS");
    return std::string(line);
  }

  void heard_connect_line(std::string_view line) {
    int code = 0;
    bool last = false;
    if (!answer_line(line, &code, &last)) return;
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

  // Gives the protocol's own text for a connection that libcurl ended with `result`.
  bool connect_failed(CURLcode result, const std::string& said, NetError* error) const {
    const std::string& last_answer = link.last_line();
    switch (result) {
      case CURLE_USE_SSL_FAILED:
        fail(error, NetErrorKind::kPlainPassword,
             "the server offers no STARTTLS, and the password of " + options.user +
                 " is never sent in the clear; use smtps:// if the server has it");
        return true;
      case CURLE_LOGIN_DENIED:
        fail(error, NetErrorKind::kLogonRefused,
             "the server refused the logon of " + options.user + ": " + last_answer);
        return true;
      case CURLE_WEIRD_SERVER_REPLY:
        fail(error, NetErrorKind::kProtocol,
             "the server does not serve us: " + (last_answer.empty() ? said : last_answer));
        return true;
      default:
        return false;
    }
  }

  // After a refusal the transaction starts again from nothing.
  void reset() {
    Answer ignored;
    NetError dropped;
    command("RSET", &ignored, &dropped);
  }
  // Sets the link up for `options`, the password handed on and wiped.
  void set_up_link(const SmtpOptions& options) {
    CurlLinkSetup setup;
    setup.address = options.address;
    setup.scheme = "smtp";
    setup.tls_scheme = "smtps";
    // The URL's path is EHLO's name.
    setup.path = options.helo_name;
    setup.setting = "SMTP_SERVER";
    setup.log_on = !options.user.empty();
    setup.user = options.user;
    // With a user, smtp:// goes on only once STARTTLS has made the
    // connection private; without one, STARTTLS is used when offered.
    setup.tls_required = setup.log_on;
    setup.ca_file = options.ca_file;
    setup.timeout_ms = options.timeout_ms;
    setup.transcript = options.transcript;
    setup.longest_line = kMaxAnswer;
    setup.shown_sent = [this](std::string_view line) { return shown_connect_line(line); };
    setup.heard = [this](std::string_view line) { heard_connect_line(line); };
    setup.failed = [this](CURLcode result, const std::string& said, NetError* e) {
      return connect_failed(result, said, e);
    };
    setup.password = options.password;
    link.set_up(setup);
    wipe(&setup.password);
  }

  // Checks the envelope: a sender and at least one recipient, each a mail
  // address. `utf8` says whether one of them needs SMTPUTF8. It returns 0,
  // or -1 with the error.
  int check_envelope(const std::string& envelope_from, const std::vector<std::string>& recipients,
                     bool* utf8, NetError* error) const {
    if (recipients.empty())
      return fail(error, NetErrorKind::kProtocol, "a mail without recipients");
    if (!is_envelope_address(envelope_from)) {
      return fail(error, NetErrorKind::kProtocol, "\"" + envelope_from + "\" is no mail address");
    }
    *utf8 = has_eight_bit(envelope_from);
    for (const std::string& r : recipients) {
      if (r.empty() || !is_envelope_address(r)) {
        return fail(error, NetErrorKind::kProtocol, "\"" + r + "\" is no mail address");
      }
      *utf8 = *utf8 || has_eight_bit(r);
    }
    return 0;
  }
};

SmtpClient::SmtpClient() : impl_(std::make_unique<Impl>()) {}

SmtpClient::~SmtpClient() { quit(); }

int SmtpClient::connect(const SmtpOptions& options, NetError* error) {
  quit();
  Impl& s = *impl_;
  s.options = options;
  wipe(&s.options.password);
  s.authenticating = false;
  s.authenticated = false;
  s.in_ehlo = false;
  s.asked_starttls = false;
  s.tls_started = false;
  s.extensions.clear();
  const ServerAddress& a = options.address;
  bool logs_on = !options.user.empty();
  // The link names the server in every text, the refusals below too.
  s.set_up_link(options);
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
  if (s.link.open(error) != 0) {
    s.drop();
    return -1;
  }
  s.tls = a.implicit_tls || s.tls_started;
  const std::string& server = s.link.server();
  std::string how =
      s.tls ? (a.implicit_tls ? " over TLS" : " over TLS (STARTTLS)") : " without TLS";
  if (!logs_on) {
    s.link.note("Connected to " + server + how);
  } else if (s.authenticated) {
    s.link.note("Logged on to " + server + " as " + options.user + how);
  } else {
    s.link.note("Connected to " + server + how + "; the server offers no AUTH, so " + options.user +
                " is not logged on");
  }
  return 0;
}

bool SmtpClient::tls() const { return impl_->link.sound() && impl_->tls; }

int SmtpClient::send(const std::string& envelope_from, const std::vector<std::string>& recipients,
                     std::string_view message, const SendHooks& hooks, SmtpAnswer* answer,
                     NetError* error) {
  Impl& s = *impl_;
  *answer = SmtpAnswer();
  if (!s.link.sound()) return s.link.not_connected(error);
  bool utf8 = false;
  if (s.check_envelope(envelope_from, recipients, &utf8, error) != 0) return -1;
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
  s.link.note("(the message: " + std::to_string(lines) + " lines)");
  if (s.link.send(text, error) != 0) return -1;
  if (hooks.before_end && hooks.before_end() != 0) {
    // Without its final "." the server drops what it has of the message.
    s.link.note("the mail was stopped before the end of the message");
    s.drop();
    if (error != nullptr) {
      error->kind = NetErrorKind::kNone;
      error->code = 0;
      error->text = s.link.server() + ": the mail was stopped before the end of the message";
    }
    return kSendStopped;
  }
  s.link.sent(".");
  if (s.link.send(".\r\n", error) != 0) return -1;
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
  if (s.link.sound()) {
    Answer ignored;
    NetError dropped;
    s.command("QUIT", &ignored, &dropped);
  }
  s.drop();
}

int send_with_sendmail(const std::string& program, std::string_view message, const SendHooks& hooks,
                       SendmailAnswer* answer, NetError* error) {
  platform::ProgramOutput output;
  int rc = platform::run_program_with_input(program, {program, "-t", "-oi"}, with_lf_ends(message),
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

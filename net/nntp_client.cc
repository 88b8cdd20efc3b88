// This is the NNTP client. It reads status lines and multi-line blocks (RFC 3977 3.1), uses the
// capabilities to choose MODE READER, STARTTLS and OVER, logs on, and fetches articles by number in
// a pipeline.
#include "net/nntp_client.h"

#include <charconv>
#include <cstddef>

#include "net/connection.h"

namespace net {
namespace {

// The fetch keeps at most this many ARTICLE commands in flight and sends
// them in batches of kBatch, so that the server never waits for a command
// and neither side's buffers fill with commands while the other writes.
constexpr std::size_t kWindow = 512;
constexpr std::size_t kBatch = 128;

bool parse_number(std::string_view text, std::uint64_t* value) {
  if (text.empty()) return false;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), *value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Takes the next blank-separated word off the front of `text` and returns it.
std::string_view next_word(std::string_view* text) {
  std::size_t start = text->find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    *text = {};
    return {};
  }
  text->remove_prefix(start);
  std::size_t end = text->find_first_of(" \t");
  std::string_view word = text->substr(0, end);
  text->remove_prefix(end == std::string_view::npos ? text->size() : end);
  return word;
}

bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool has_line_break(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// Reads an overview field as a number, tolerating a "Bytes:"-like name before it.
std::uint64_t overview_number(std::string_view field) {
  std::size_t colon = field.find(':');
  if (colon != std::string_view::npos) field.remove_prefix(colon + 1);
  while (!field.empty() && field.front() == ' ') field.remove_prefix(1);
  std::uint64_t value = 0;
  return parse_number(field, &value) ? value : 0;
}

// Parses one overview line in the standard order of RFC 3977 8.4 (number, Subject, From, Date,
// Message-ID, References, Bytes, Lines, then any further fields, which are not read). Returns false
// for a line without a number.
bool parse_overview(std::string_view line, NntpOverview* ov) {
  std::string_view fields[8];
  std::size_t n = 0;
  while (n < 8) {
    std::size_t tab = line.find('\t');
    fields[n++] = line.substr(0, tab);
    if (tab == std::string_view::npos) break;
    line.remove_prefix(tab + 1);
  }
  if (!parse_number(fields[0], &ov->number)) return false;
  ov->subject = std::string(fields[1]);
  ov->from = std::string(fields[2]);
  ov->date = std::string(fields[3]);
  ov->message_id = std::string(fields[4]);
  ov->references = std::string(fields[5]);
  ov->bytes = overview_number(fields[6]);
  ov->lines = overview_number(fields[7]);
  return true;
}

// Parses a LIST ACTIVE line, "name last first status".
bool parse_active(std::string_view line, NntpGroup* group) {
  std::string_view name = next_word(&line);
  std::string_view last = next_word(&line);
  std::string_view first = next_word(&line);
  std::string_view status = next_word(&line);
  if (name.empty() || !parse_number(last, &group->last) || !parse_number(first, &group->first)) {
    return false;
  }
  group->name = std::string(name);
  group->status = status.empty() ? 'y' : status.front();
  group->count = group->last >= group->first ? group->last - group->first + 1 : 0;
  return true;
}

bool contains_ignoring_case(std::string_view text, std::string_view word) {
  for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
    if (same_word(text.substr(at, word.size()), word)) return true;
  }
  return false;
}

}  // namespace

bool nntp_already_has(const NntpPostAnswer& answer) {
  if (answer.code != 441) return false;
  std::string_view text = answer.text;
  // INN's nnrpd passes on innd's answer to the article's IHAVE, where 435 means "not wanted, the
  // server has it". A head that repeats a field ("Duplicate Subject header field") is a fault of
  // the article, not a copy.
  if (text.rfind("435", 0) == 0 && (text.size() == 3 || text[3] == ' ')) return true;
  return contains_ignoring_case(text, "duplicate") && !contains_ignoring_case(text, "header");
}

struct NntpClient::Impl {
  NntpOptions options;
  Connection connection;
  std::vector<std::string> capabilities;  // the last CAPABILITIES list
  bool has_capabilities = false;          // false when the server knows no CAPABILITIES
  bool xover = false;                     // OVER is not known: XOVER is
  bool saw_480 = false;
  bool article_sent = false;  // the last POST got as far as its final "."
  std::string status_text;    // the last status line received

  void note(std::string_view text) {
    if (options.transcript != nullptr) options.transcript->note(text);
  }
  void logged(bool sent, std::string_view text) {
    if (options.transcript != nullptr) options.transcript->line(sent, text);
  }

  int fail(NetError* error, NetErrorKind kind, int code, std::string_view what) {
    if (error != nullptr) {
      error->kind = kind;
      error->code = code;
      error->text = connection.said(what);
    }
    return -1;
  }
  // Reports a refusal of `what` with the server's status line.
  int refused(NetError* error, NetErrorKind kind, int code, std::string_view what) {
    if (code == 480) {
      saw_480 = true;
      kind = NetErrorKind::kLogonRefused;
    }
    return fail(error, kind, code, std::string(what) + ": " + status_text);
  }
  // After a failure in the middle of an exchange, nothing later can be matched to its command, so
  // the connection is closed.
  int broken(NetError*) {
    connection.close();
    return -1;
  }

  // Sends a command; `shown` is what the transcript gets in its place.
  int send(std::string_view command, NetError* error, std::string_view shown = {}) {
    logged(true, shown.empty() ? command : shown);
    std::string line(command);
    line += "\r\n";
    if (connection.write(line, error) < 0) return broken(error);
    return 0;
  }

  // Reads a status line and puts its three digits in *code.
  int status(int* code, NetError* error) {
    std::string_view line;
    if (connection.read_line(&line, error) < 0) return broken(error);
    status_text = std::string(line);
    logged(false, line);
    int value = 0;
    bool ok = line.size() >= 3 && (line.size() == 3 || line[3] == ' ');
    for (std::size_t i = 0; ok && i < 3; ++i) {
      ok = line[i] >= '0' && line[i] <= '9';
      value = value * 10 + (line[i] - '0');
    }
    if (!ok) {
      fail(error, NetErrorKind::kProtocol, 0, "an answer that is not NNTP: " + status_text);
      return broken(error);
    }
    *code = value;
    return 0;
  }

  int command(std::string_view text, int* code, NetError* error, std::string_view shown = {}) {
    if (send(text, error, shown) < 0) return -1;
    return status(code, error);
  }

  // Reads a multi-line block up to its "." line, undoing the dot-stuffing, and gives each line to
  // `each` as a view valid during the call.
  template <typename Each>
  int block(Each&& each, NetError* error) {
    for (;;) {
      std::string_view line;
      if (connection.read_line(&line, error) < 0) return broken(error);
      if (!line.empty() && line.front() == '.') {
        if (line.size() == 1) return 0;
        line.remove_prefix(1);
      }
      each(line);
    }
  }

  bool has_capability(std::string_view name) const {
    for (const std::string& c : capabilities) {
      std::string_view rest = c;
      if (same_word(next_word(&rest), name)) return true;
    }
    return false;
  }

  int ask_capabilities(NetError* error) {
    int code = 0;
    if (command("CAPABILITIES", &code, error) < 0) return -1;
    capabilities.clear();
    if (code != 101) {
      // A server from RFC 977's time knows no CAPABILITIES, so the client guesses OVER.
      has_capabilities = false;
      return 0;
    }
    has_capabilities = true;
    int rc = block([&](std::string_view line) { capabilities.emplace_back(line); }, error);
    for (const std::string& c : capabilities) logged(false, c);
    xover = !has_capability("OVER");
    return rc;
  }
};

NntpClient::NntpClient() : impl_(std::make_unique<Impl>()) {}
NntpClient::~NntpClient() = default;

int NntpClient::connect(const NntpOptions& options, NetError* error) {
  Impl& s = *impl_;
  s.options = options;
  s.capabilities.clear();
  s.has_capabilities = false;
  s.xover = false;
  s.saw_480 = false;
  if (s.connection.open(options.address, options.timeout_ms, error) < 0) return -1;
  s.note("Connected to " + options.address.shown());
  if (options.address.implicit_tls) {
    if (s.connection.start_tls(options.ca_file, error) < 0) return -1;
    s.note("TLS started");
  }
  int code = 0;
  if (s.status(&code, error) < 0) return -1;
  if (code != 200 && code != 201) {
    s.refused(error, NetErrorKind::kProtocol, code, "the server does not serve us");
    return s.broken(error);
  }
  if (s.ask_capabilities(error) < 0) return -1;
  // A server that serves transit and readers on one port (INN's innd)
  // hands a reader over only after MODE READER. Without CAPABILITIES the
  // command is harmless, so it is sent anyway.
  if (!s.has_capabilities || (s.has_capability("MODE-READER") && !s.has_capability("READER"))) {
    if (s.command("MODE READER", &code, error) < 0) return -1;
    if (code == 200 || code == 201) {
      if (s.has_capabilities && s.ask_capabilities(error) < 0) return -1;
    } else if (s.has_capabilities || code == 480) {
      s.refused(error, NetErrorKind::kProtocol, code, "MODE READER refused");
      return s.broken(error);
    }
  }
  if (!s.connection.tls() && s.has_capability("STARTTLS")) {
    if (s.command("STARTTLS", &code, error) < 0) return -1;
    if (code == 382) {
      if (s.connection.start_tls(options.ca_file, error) < 0) return -1;
      s.note("TLS started");
      // RFC 4642 says that what the server said before TLS no longer counts.
      if (s.ask_capabilities(error) < 0) return -1;
    } else {
      // Reading may go on in the clear, but the logon will not (see log_on).
      s.note("STARTTLS refused: going on without TLS");
    }
  }
  return 0;
}

bool NntpClient::tls() const { return impl_->connection.tls(); }

bool NntpClient::wants_logon() const { return impl_->saw_480 || impl_->has_capability("AUTHINFO"); }

int NntpClient::log_on(const std::string& user, const std::string& password, NetError* error) {
  Impl& s = *impl_;
  if (!s.connection.is_open()) return s.fail(error, NetErrorKind::kClosed, 0, "not connected");
  if (!s.connection.tls()) {
    return s.fail(error, NetErrorKind::kPlainPassword, 0,
                  "the connection has no TLS (the server offers no STARTTLS or could not start "
                  "it), so the password is not sent; use nntps:// or a server that offers "
                  "STARTTLS");
  }
  if (has_line_break(user) || has_line_break(password) || user.empty()) {
    return s.fail(error, NetErrorKind::kLogonRefused, 0,
                  "a user name that is empty or holds a line break cannot be sent");
  }
  int code = 0;
  if (s.command("AUTHINFO USER " + user, &code, error) < 0) return -1;
  if (code == 381) {
    if (s.command("AUTHINFO PASS " + password, &code, error, "AUTHINFO PASS ****") < 0) return -1;
  }
  if (code != 281) {
    NetErrorKind kind = code == 481 || code == 482 || code == 502 ? NetErrorKind::kLogonRefused
                                                                  : NetErrorKind::kProtocol;
    return s.refused(error, kind, code, "logon as " + user + " refused");
  }
  s.saw_480 = false;
  // RFC 4643 2.5 says that the capabilities may change with the logon.
  return s.ask_capabilities(error);
}

int NntpClient::list_groups(const std::string& wildmat,
                            const std::function<void(const NntpGroup&)>& each, NetError* error) {
  Impl& s = *impl_;
  if (has_line_break(wildmat) || wildmat.find_first_of(" \t") != std::string::npos) {
    return s.fail(error, NetErrorKind::kProtocol, 0,
                  "a group pattern holds no blanks: \"" + wildmat + "\"");
  }
  int code = 0;
  std::string command = wildmat.empty() ? "LIST ACTIVE" : "LIST ACTIVE " + wildmat;
  if (s.command(command, &code, error) < 0) return -1;
  if (code != 215) return s.refused(error, NetErrorKind::kProtocol, code, "LIST ACTIVE refused");
  std::uint64_t lines = 0;
  NntpGroup group;
  int rc = s.block(
      [&](std::string_view line) {
        ++lines;
        if (parse_active(line, &group)) each(group);
      },
      error);
  if (rc == 0) s.note(std::to_string(lines) + " groups listed");
  return rc;
}

int NntpClient::select_group(const std::string& name, NntpGroup* group, NetError* error) {
  Impl& s = *impl_;
  if (name.empty() || has_line_break(name) || name.find_first_of(" \t") != std::string::npos) {
    return s.fail(error, NetErrorKind::kNoSuchGroup, 0, "\"" + name + "\" is no group name");
  }
  int code = 0;
  if (s.command("GROUP " + name, &code, error) < 0) return -1;
  if (code == 411) {
    return s.refused(error, NetErrorKind::kNoSuchGroup, code,
                     "the server does not carry the group " + name);
  }
  if (code != 211) return s.refused(error, NetErrorKind::kProtocol, code, "GROUP " + name);
  std::string_view rest = std::string_view(s.status_text).substr(3);
  NntpGroup result;
  result.name = name;
  if (!parse_number(next_word(&rest), &result.count) ||
      !parse_number(next_word(&rest), &result.first) ||
      !parse_number(next_word(&rest), &result.last)) {
    return s.fail(error, NetErrorKind::kProtocol, code, "a GROUP answer without its numbers");
  }
  if (group != nullptr) *group = result;
  return 0;
}

int NntpClient::overview(std::uint64_t first, std::uint64_t last,
                         const std::function<void(const NntpOverview&)>& each, NetError* error) {
  Impl& s = *impl_;
  if (first > last) return 0;
  std::string range = std::to_string(first) + "-" + std::to_string(last);
  int code = 0;
  if (s.command((s.xover ? "XOVER " : "OVER ") + range, &code, error) < 0) return -1;
  if (code == 500 && !s.xover && !s.has_capabilities) {
    s.xover = true;
    if (s.command("XOVER " + range, &code, error) < 0) return -1;
  }
  if (code == 423 || code == 420) return 0;  // no article in the range
  if (code != 224) return s.refused(error, NetErrorKind::kProtocol, code, "overview refused");
  std::uint64_t lines = 0;
  NntpOverview ov;
  int rc = s.block(
      [&](std::string_view line) {
        if (!parse_overview(line, &ov)) return;
        ++lines;
        each(ov);
      },
      error);
  if (rc == 0) s.note(std::to_string(lines) + " overview lines");
  return rc;
}

int NntpClient::fetch_articles(const std::vector<std::uint64_t>& numbers,
                               const std::function<bool(const NntpArticle&)>& each,
                               NetError* error) {
  Impl& s = *impl_;
  if (!s.connection.is_open()) return s.fail(error, NetErrorKind::kClosed, 0, "not connected");
  std::size_t sent = 0;
  std::size_t answered = 0;
  bool stopped = false;
  std::string batch;
  std::string article;
  std::uint64_t whole = 0, gone = 0;
  while (answered < sent || (!stopped && sent < numbers.size())) {
    if (!stopped && sent < numbers.size() && sent - answered + kBatch <= kWindow) {
      batch.clear();
      std::size_t end = std::min(numbers.size(), sent + kBatch);
      for (; sent < end; ++sent) {
        std::string command = "ARTICLE " + std::to_string(numbers[sent]);
        s.logged(true, command);
        batch += command;
        batch += "\r\n";
      }
      if (s.connection.write(batch, error) < 0) return s.broken(error);
      continue;
    }
    std::uint64_t number = numbers[answered++];
    int code = 0;
    if (s.status(&code, error) < 0) return -1;
    NntpArticle answer;
    answer.number = number;
    answer.code = code;
    if (code == 220 || code == 222) {
      std::string_view rest = std::string_view(s.status_text).substr(3);
      std::uint64_t said = 0;
      if (!parse_number(next_word(&rest), &said) || (said != number && said != 0)) {
        s.fail(error, NetErrorKind::kProtocol, code,
               "the answer to ARTICLE " + std::to_string(number) + " is another: " + s.status_text);
        return s.broken(error);
      }
      article.clear();
      int rc = s.block(
          [&](std::string_view line) {
            article += line;
            article += "\r\n";
          },
          error);
      if (rc < 0) return -1;
      answer.code = 220;
      answer.text = article;
      ++whole;
    } else if (code == 423 || code == 430) {
      ++gone;
    } else {
      // Whatever came after this answer cannot be trusted to match.
      s.refused(error, NetErrorKind::kProtocol, code, "ARTICLE " + std::to_string(number));
      return s.broken(error);
    }
    if (!stopped && !each(answer)) stopped = true;
  }
  s.note(std::to_string(whole) + " articles fetched, " + std::to_string(gone) + " gone");
  return 0;
}

int NntpClient::post(std::string_view article, NetError* error) {
  Impl& s = *impl_;
  NntpPostAnswer answer;
  if (post(article, SendHooks(), &answer, error) < 0) return -1;
  if (answer.code == 240) return 0;
  return s.refused(error, NetErrorKind::kProtocol, answer.code,
                   s.article_sent ? "the article was refused" : "posting refused");
}

int NntpClient::post(std::string_view article, const SendHooks& hooks, NntpPostAnswer* answer,
                     NetError* error) {
  Impl& s = *impl_;
  s.article_sent = false;
  if (!s.connection.is_open()) return s.fail(error, NetErrorKind::kClosed, 0, "not connected");
  int code = 0;
  if (s.command("POST", &code, error) < 0) return -1;
  auto answered = [&] {
    if (code == 480) s.saw_480 = true;
    answer->code = code;
    answer->text = s.status_text.size() > 4 ? s.status_text.substr(4) : std::string();
    return 0;
  };
  if (code != 340) return answered();
  std::size_t lines = 0;
  std::string text = dot_stuffed(article, &lines);
  s.note("(the article: " + std::to_string(lines) + " lines)");
  if (s.connection.write(text, error) < 0) return s.broken(error);
  if (hooks.before_end && hooks.before_end() != 0) {
    // Without its final "." the server drops what it has of the article.
    s.note("the post was stopped before the end of the article");
    s.connection.close();
    if (error != nullptr) {
      error->kind = NetErrorKind::kNone;
      error->code = 0;
      error->text = s.connection.said("the post was stopped before the end of the article");
    }
    return kSendStopped;
  }
  if (s.connection.write(".\r\n", error) < 0) return s.broken(error);
  s.article_sent = true;
  if (hooks.after_end) hooks.after_end();
  if (s.status(&code, error) < 0) return -1;
  return answered();
}

int NntpClient::stat_article(std::string_view message_id, bool* has, NetError* error) {
  Impl& s = *impl_;
  if (message_id.size() < 3 || message_id.front() != '<' || message_id.back() != '>' ||
      message_id.find_first_of(" \t\r\n") != std::string_view::npos) {
    std::string why = "\"";
    why.append(message_id).append("\" is no Message-ID");
    return s.fail(error, NetErrorKind::kProtocol, 0, why);
  }
  std::string command = "STAT ";
  command += message_id;
  int code = 0;
  if (s.command(command, &code, error) < 0) return -1;
  if (code != 223 && code != 430) return s.refused(error, NetErrorKind::kProtocol, code, command);
  if (has != nullptr) *has = code == 223;
  return 0;
}

void NntpClient::quit() {
  Impl& s = *impl_;
  if (!s.connection.is_open()) return;
  int code = 0;
  NetError ignored;
  if (s.command("QUIT", &code, &ignored) == 0) s.connection.close();
  s.connection.close();
}

}  // namespace net

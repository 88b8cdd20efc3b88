#include "session/capture_format.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>
#include <vector>

#include "format/mail_scan.h"
#include "format/message_file.h"
#include "platform/clock.h"
#include "shared/message_header.h"
#include "shared/text_utils.h"

namespace session {
namespace {

constexpr std::string_view kLineEnd = "\r\n";

// The author field of the header line holds this many bytes.
constexpr std::size_t kAuthorMax = shared::kNameField - 1;

// Header lines are cut to the length that mail allows a line (RFC 5322),
// well inside what the message parser reads as one line.
constexpr std::size_t kFieldMax = 998;

// A Date that cannot be read is written as it stands, at most as wide as
// the dates that are written.
constexpr std::size_t kDateTextMax = 24;

// This is TRMAIL's forwarding marker, as a line of the body without its line end.
constexpr std::string_view kForwardingMarker = "-------- Original Message --------";

constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Returns a line of the layout's table without its line end.
std::string_view without_line_end(const char* line, std::size_t length) {
  return std::string_view(line, length - 1);
}

// Returns the longest start of `text` of at most `max` bytes that ends before a UTF-8 character,
// not inside one.
std::string_view utf8_cut(std::string_view text, std::size_t max) {
  if (text.size() <= max) return text;
  std::size_t n = max;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return text.substr(0, n);
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Returns a header field's value on one line: every control character becomes a blank, blanks are
// trimmed from its ends, and it is cut to `max` bytes.
std::string one_line(std::string_view value, std::size_t max = kFieldMax) {
  std::string out(value);
  for (char& c : out) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) c = ' ';
  }
  return std::string(trimmed(utf8_cut(trimmed(out), max)));
}

// Formats the date as the service wrote it: asctime's form, in local time.
std::string asctime_form(std::int64_t utc) {
  std::tm moment{};
  const std::tm* local = platform::local_time(utc, &moment) ? &moment : nullptr;
  if (local == nullptr || local->tm_wday < 0 || local->tm_wday > 6 || local->tm_mon < 0 ||
      local->tm_mon > 11) {
    return {};
  }
  char text[64];
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[local->tm_wday],
                kMonths[local->tm_mon], local->tm_mday, local->tm_hour, local->tm_min,
                local->tm_sec, local->tm_year + 1900);
  return text;
}

std::string capture_date(const mime::Message& message) {
  if (message.has_date) {
    if (std::string date = asctime_form(message.date_utc); !date.empty()) return date;
  }
  return one_line(message.date, kDateTextMax);
}

// Calls `each` with every line of the body, without its line end; an
// empty body is one empty line. A CR before a line end is part of that
// line end.
template <typename Each>
void for_each_line(std::string_view body, Each each) {
  if (body.empty()) {
    each(std::string_view());
    return;
  }
  std::size_t at = 0;
  while (at < body.size()) {
    std::size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    std::string_view line = body.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    each(line);
    at = end + 1;
  }
}

// Appends a body line with Ctrl-Z (which ends a text file) and NUL (which
// ends a line for the parsers) as two characters each.
void append_escaped(std::string* out, std::string_view line) {
  // Nearly every line holds neither, and two word-wide scans tell.
  if (line.empty()) return;
  if (std::memchr(line.data(), '\x1a', line.size()) == nullptr &&
      std::memchr(line.data(), '\0', line.size()) == nullptr) {
    out->append(line);
    return;
  }
  constexpr std::string_view kEscaped("\x1a\0", 2);
  std::size_t at = 0;
  for (std::size_t hit; (hit = line.find_first_of(kEscaped, at)) != std::string_view::npos;) {
    out->append(line.substr(at, hit - at));
    out->append(line[hit] == '\0' ? "^@" : "^Z");
    at = hit + 1;
  }
  out->append(line.substr(at));
}

// Returns true when the parser would read the line's last part as a separator line of either layout
// (a line is read in parts of shared::kLinePart characters, its line end counted as one).
bool reads_as_separator(std::string_view line) {
  std::string_view last = line.substr(line.size() / shared::kLinePart * shared::kLinePart);
  for (const format::Layout& layout : format::kLayouts) {
    if (last == without_line_end(layout.separator, layout.separator_length)) return true;
  }
  return false;
}

// A header part line must not hold the comment prefix unless it is the comment line, because the
// parser takes the first line that holds it. A second blank inside the prefix keeps the text
// readable.
std::string without_comment_prefix(std::string text) {
  const std::string_view prefix = format::kLayouts[format::kLongLayout].comment_prefix;
  const std::string_view::size_type cut = prefix.find(" to ");
  std::size_t at = 0;
  while ((at = text.find(prefix, at)) != std::string::npos) {
    text.insert(at + cut, 1, ' ');
    at += prefix.size() + 1;
  }
  return text;
}

// Shortens References to at most kFieldMax bytes after the label, keeping the first id and as many
// of the last ones as fit, as news software shortens them.
std::string fitted_references(std::string_view references, std::size_t room) {
  std::string all = one_line(references, references.size());
  if (all.size() <= room) return all;
  std::vector<std::string_view> ids;
  std::string_view rest = all;
  while (!rest.empty()) {
    std::size_t blank = rest.find(' ');
    std::string_view id = rest.substr(0, blank);
    if (!id.empty()) ids.push_back(id);
    if (blank == std::string_view::npos) break;
    rest.remove_prefix(blank + 1);
  }
  if (ids.empty() || ids.front().size() > room) return {};
  std::size_t used = ids.front().size();
  std::size_t from = ids.size();
  while (from > 1 && used + 1 + ids[from - 1].size() <= room) used += 1 + ids[--from].size();
  std::string out(ids.front());
  for (std::size_t i = from; i < ids.size(); ++i) out.append(" ").append(ids[i]);
  return out;
}

void add_line(std::string* out, std::string_view text) {
  out->append(text);
  out->append(kLineEnd);
}

void add_field(std::string* out, std::string_view label, std::string_view value) {
  if (value.empty()) return;
  out->append(label);
  add_line(out, value);
}

// Writes "Name <address>" as mail writes it, quoting the name when it holds a character that has a
// meaning in an address.
std::string name_and_address(const mime::Message& message) {
  std::string name = one_line(message.from_name);
  std::string address = one_line(message.from_address);
  if (name.empty()) return address;
  if (name.find_first_of("()<>[]:;@\\,.\"") != std::string::npos) {
    std::string quoted = "\"";
    for (char c : name) {
      if (c == '"' || c == '\\') quoted.push_back('\\');
      quoted.push_back(c);
    }
    name = quoted + "\"";
  }
  if (address.empty()) return name;
  return name + " <" + address + ">";
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

std::string kit_author(const mime::Message& message) {
  std::string source = one_line(message.from_name);
  if (source.empty()) {
    std::string address = one_line(message.from_address);
    source = address.substr(0, address.rfind('@'));
  }
  std::string name;
  for (char c : source) {
    if (c == ',' || c == '/') continue;
    if (c == ' ' && (name.empty() || name.back() == ' ')) continue;
    name.push_back(c);
  }
  name = std::string(trimmed(utf8_cut(trimmed(name), kAuthorMax)));
  return name.empty() ? "?" : name;
}

std::string news_message_text(const NewsEntry& entry, const mime::Message& article) {
  const format::Layout& layout = format::kLayouts[format::kLongLayout];
  std::string body;
  body.reserve(article.body.size() + article.body.size() / 16 + 2);
  for_each_line(article.body, [&body](std::string_view line) {
    append_escaped(&body, line);
    // A body line that reads as a separator line gets a blank after it, so it is no longer a
    // separator and nothing after it can start a message, even once TRFILTER has dropped the lines
    // between.
    if (reads_as_separator(line)) body.push_back(' ');
    body.append(kLineEnd);
  });

  std::string text;
  text.reserve(body.size() + 512);
  add_line(&text, without_line_end(layout.separator, layout.separator_length));
  text += entry.conference;
  text += '/';
  text += entry.topic;
  text += " #" + std::to_string(entry.number) + ", from " + kit_author(article) + ", " +
          std::to_string(body.size()) + " chars,";
  if (std::string date = capture_date(article); !date.empty()) text += " " + date;
  text.append(kLineEnd);
  if (entry.comment_to != 0) {
    add_line(&text, std::string(layout.comment_prefix) + std::to_string(entry.comment_to));
  }
  auto field = [&](std::string_view label, std::string value) {
    if (value.empty()) return;
    add_field(&text, label, entry.comment_to != 0 ? value : without_comment_prefix(value));
  };
  text += "Subject: ";
  add_line(&text, entry.comment_to != 0 ? one_line(article.subject)
                                        : without_comment_prefix(one_line(article.subject)));
  field("From: ", name_and_address(article));
  field("Message-ID: ", one_line(article.message_id));
  field("References: ", fitted_references(article.references, kFieldMax));
  add_line(&text, without_line_end(layout.rule, layout.rule_length));
  text += body;
  return text;
}

namespace {

// Adds the head of a mail in the capture: the fields TRMAIL reads, one line
// each, and the empty line after them.
void add_mail_head(std::string* text, const MailEntry& entry, const mime::Message& mail,
                   std::string_view sent) {
  // TRMAIL names the sender by the lower-case letters after "From: ".
  std::string sender = "From: " + lower_ascii(one_line(mail.from_address));
  if (std::string name = one_line(mail.from_name); !name.empty()) {
    sender += sender.size() > 6 ? " (" : "(";
    for (char c : name) {
      if (c == '(' || c == ')' || c == '\\') sender.push_back('\\');
      sender.push_back(c);
    }
    sender += ")";
  }
  add_line(text, sender);
  add_field(text, "Date: ", one_line(mail.date));
  add_field(text, "To: ", one_line(mail.to));
  if (!sent.empty()) add_field(text, "Newsgroups: ", one_line(mail.newsgroups));
  add_field(text, "Message-ID: ", one_line(mail.message_id));
  // A reply names its parent in References; a mail that names it only in In-Reply-To keeps it
  // there.
  add_field(
      text, "References: ",
      fitted_references(mail.references.empty() ? mail.in_reply_to : mail.references, kFieldMax));
  add_field(text, "Sent: ", one_line(sent));
  std::string server;
  for (char c : one_line(entry.server)) {
    if (c != ' ' && c != '<' && c != '>' && c != '@') server.push_back(c);
  }
  add_line(text, "Message-Id: <uid." + std::to_string(entry.uid) + "@" + server + ">");
  if (entry.in_reply_to != 0) {
    add_line(text, "In-Reply-To: <uid." + std::to_string(entry.in_reply_to) + "@" + server + ">");
  }
  *text += "Subject: ";
  add_line(text, one_line(mail.subject));
  text->append(kLineEnd);
}

// Adds the body of a mail in the capture, its sender lines and forwarding
// markers as TRMAIL needs them.
void add_mail_body(std::string* text, const mime::Message& mail) {
  // After a forwarding marker TRMAIL keeps one sender line in the body. Every other sender line
  // gets a '>' in front, and so does a marker that no sender line follows (it would take the next
  // mail's). TRMAIL ends a mail whose last line is such a kept sender line before that line, so an
  // empty line after it keeps it in its mail.
  std::vector<std::string> lines;
  std::vector<std::size_t> open_markers;
  bool kept_last = false;
  for_each_line(mail.body, [&](std::string_view line) {
    std::string text_line;
    append_escaped(&text_line, line);
    kept_last = false;
    if (format::sender_kind(text_line) >= 0) {
      if (open_markers.empty()) {
        text_line.insert(0, 1, '>');
      } else {
        open_markers.clear();
        kept_last = true;
      }
    } else if (text_line == kForwardingMarker) {
      open_markers.push_back(lines.size());
    }
    lines.push_back(std::move(text_line));
  });
  for (std::size_t i : open_markers) lines[i].insert(0, 1, '>');
  if (kept_last) lines.emplace_back();
  for (const std::string& line : lines) add_line(text, line);
}

}  // namespace

std::string mail_message_text(const MailEntry& entry, const mime::Message& mail,
                              std::string_view sent) {
  std::string text;
  text.reserve(mail.body.size() + mail.body.size() / 16 + 512);
  add_mail_head(&text, entry, mail, sent);
  add_mail_body(&text, mail);
  return text;
}

}  // namespace session

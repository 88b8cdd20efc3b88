#include "outbox/reply_draft.h"

#include <cstdlib>
#include <string_view>
#include <vector>

#include "format/message_file.h"
#include "mime/addresses.h"
#include "platform/stream.h"
#include "shared/message_header.h"
#include "shared/text_utils.h"

namespace outbox {
namespace {

constexpr std::string_view kSignatureLine = "-- ";
constexpr std::string_view kKitPrefix = "X-Corvane-";
constexpr std::string_view kAttributionEnd = "wrote:";
constexpr char kSignatureFile[] = "/.signature";

// Splits a text into its lines without their line ends (LF or CR LF). A last line without a line
// end counts, and an empty text has no lines.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    at = end + 1;
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool is_blank(std::string_view line) { return trimmed(line).empty(); }

bool same_name(std::string_view a, std::string_view b) {
  return a.size() == b.size() && shared::starts_with_ignoring_case(a, b);
}

// Returns the value of the line in `lines` that begins with `prefix` exactly, or empty when there
// is none. The match is exact because the kit writes its header lines in one spelling, and its own
// "Message-Id" differs from an internet "Message-ID" by case alone.
std::string field(const std::vector<std::string_view>& lines, std::string_view prefix) {
  for (std::string_view line : lines) {
    if (line.starts_with(prefix)) return std::string(trimmed(line.substr(prefix.size())));
  }
  return {};
}

// Returns true when the line is `layout`'s line of that kind (given with its LF).
bool same_line(std::string_view line, const char* text, std::size_t length) {
  return line.size() + 1 == length && std::string_view(text, length).starts_with(line);
}

// Original holds what a reply needs of the message it answers.
struct Original {
  std::string subject;
  std::string name;      // for the attribution
  std::string reply_to;  // whom a mail reply goes to, as a header line names it
  std::string date;
  std::string message_id;  // an internet message-id, or empty
  std::string references;
  std::vector<std::string_view> body;  // its lines, as the topic file holds them
};

// Reads a conference message: its separator line, the kit's header line, then, up to the layout's
// rule line, the comment line and the header lines a session keeps (Subject, From, Message-ID,
// References), and then the body.
bool read_conference_message(const std::vector<std::string_view>& lines, Original* original) {
  int layout = -1;
  for (int l = 0; !lines.empty() && l < format::kLayoutCount; ++l) {
    const format::Layout& form = format::kLayouts[l];
    if (same_line(lines[0], form.separator, form.separator_length)) layout = l;
  }
  if (layout < 0 || lines.size() < 2) return false;
  shared::HeaderFields kit{};
  if (shared::read_header_line(lines[1].data(), lines[1].size(), &kit)) original->name = kit.author;
  if (std::size_t count = lines[1].find(" chars,"); count != std::string_view::npos)
    original->date = std::string(trimmed(lines[1].substr(count + 7)));
  const format::Layout& form = format::kLayouts[layout];
  std::size_t rule = 2;
  while (rule < lines.size() && !same_line(lines[rule], form.rule, form.rule_length)) ++rule;
  // A message without its rule line has no header lines to read.
  const std::size_t body = rule < lines.size() ? rule + 1 : 2;
  const std::vector<std::string_view> head(lines.begin() + 2,
                                           lines.begin() + std::min(rule, lines.size()));
  original->subject = field(head, "Subject: ");
  if (std::string date = field(head, "Date: "); !date.empty()) original->date = date;
  original->message_id = field(head, "Message-ID: ");
  original->references = field(head, "References: ");
  std::vector<mime::Mailbox> from = mime::parse_mailboxes(field(head, "From: "));
  if (!from.empty()) {
    if (!from[0].name.empty()) original->name = from[0].name;
    original->reply_to = mime::mailbox_text(from[0]);
  }
  original->body.assign(lines.begin() + static_cast<std::ptrdiff_t>(body), lines.end());
  return true;
}

// Reads a mail of the mail topic: its sender line "From: address (Name)", header lines up to its
// Subject line, then the body. Only "Message-ID" is the mail's own id; the kit's "Message-Id" and
// "In-Reply-To" name UIDs.
void read_mail_message(const std::vector<std::string_view>& lines, Original* original) {
  std::size_t subject = 0;
  while (subject < lines.size() && !lines[subject].starts_with("Subject: ")) ++subject;
  const std::size_t end = std::min(subject + 1, lines.size());
  const std::vector<std::string_view> head(lines.begin(),
                                           lines.begin() + static_cast<std::ptrdiff_t>(end));
  original->subject = field(head, "Subject: ");
  original->date = field(head, "Date: ");
  original->message_id = field(head, "Message-ID: ");
  original->references = field(head, "References: ");
  std::string sender = field(head, "From: ");
  if (sender.empty()) sender = field(head, "Resent-From: ");
  std::vector<mime::Mailbox> from = mime::parse_mailboxes(sender);
  if (!from.empty()) {
    original->name = from[0].name.empty() ? from[0].address : from[0].name;
    original->reply_to = mime::mailbox_text(from[0]);
  }
  if (std::string reply_to = field(head, "Reply-To: "); !reply_to.empty())
    original->reply_to = reply_to;
  original->body.assign(lines.begin() + static_cast<std::ptrdiff_t>(end), lines.end());
}

Original read_original(const Answered& answered) {
  Original original;
  const std::vector<std::string_view> lines = lines_of(answered.text);
  if (!read_conference_message(lines, &original)) read_mail_message(lines, &original);
  if (original.subject.empty()) {
    // The service's messages have no subject, so the message's place names it.
    original.subject = answered.topic + " #" + std::to_string(answered.number);
  }
  return original;
}

// Puts "Re: " once before the subject, however many of them it had.
std::string reply_subject(std::string_view subject) {
  subject = trimmed(subject);
  while (shared::starts_with_ignoring_case(subject, "re:")) subject = trimmed(subject.substr(3));
  return "Re: " + std::string(subject);
}

// Quotes the body under its attribution line: "> " before each line, and ">" alone before a line
// already quoted (as mail readers quote). The original's signature is left out, and so are the
// empty lines at both ends.
std::string quoted(const Original& original) {
  std::size_t first = 0, last = original.body.size();
  for (std::size_t i = 0; i < original.body.size(); ++i) {
    if (original.body[i] == kSignatureLine) {
      last = i;
      break;
    }
  }
  while (first < last && is_blank(original.body[first])) ++first;
  while (last > first && is_blank(original.body[last - 1])) --last;
  if (first == last) return {};
  const std::string name = original.name.empty() ? std::string("Someone") : original.name;
  std::string text = original.date.empty() ? name : "On " + original.date + ", " + name;
  text += " wrote:\n";
  for (std::size_t i = first; i < last; ++i) {
    std::string_view line = original.body[i];
    text += line.empty() ? ">" : line.front() == '>' ? ">" : "> ";
    text.append(line).push_back('\n');
  }
  return text;
}

// Adds the writer's part: an empty line to write on, then the signature under its "-- " line (a
// signature file that begins with one keeps its own).
std::string with_signature(std::string text, const std::string& signature) {
  text += '\n';
  if (signature.empty()) return text;
  text += '\n';
  if (!signature.starts_with("-- \n")) text += "-- \n";
  text += signature;
  if (text.back() != '\n') text += '\n';
  return text;
}

std::string references_of(const Original& original) {
  std::string references = original.references;
  if (!original.message_id.empty())
    references += (references.empty() ? "" : " ") + original.message_id;
  return references;
}

// Finds a header line's name when the line is one ("Name: value"): printable characters other than
// ':' before the colon.
bool header_name(std::string_view line, std::string_view* name) {
  std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return false;
  for (char c : line.substr(0, colon)) {
    if (c <= ' ' || c > '~') return false;
  }
  *name = line.substr(0, colon);
  return true;
}

// Makes the line ends LF, with one after the last line.
std::string normalized(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 1);
  for (std::string_view line : lines_of(text)) out.append(line).push_back('\n');
  return out;
}

// Returns true when some line of the body is the writer's own: one that is not empty, not quoted,
// not the line that introduces a quote ("... wrote:" before a quoted line), and not in the
// signature (after a "-- " line).
bool has_own_text(const std::vector<std::string_view>& body) {
  for (std::size_t i = 0; i < body.size(); ++i) {
    std::string_view line = body[i];
    if (line == kSignatureLine) return false;
    if (is_blank(line) || line.front() == '>') continue;
    if (line.ends_with(kAttributionEnd) && i + 1 < body.size() && body[i + 1].starts_with(">"))
      continue;
    return true;
  }
  return false;
}

// Returns true when one of the mail's address lines names an address with a local part and a
// domain.
bool names_an_address(const std::string& text) {
  for (const char* name : {"To", "Cc", "Bcc"}) {
    for (const mime::Mailbox& mailbox : mime::parse_mailboxes(text_header(text, name))) {
      std::size_t at = mailbox.address.rfind('@');
      if (at != std::string::npos && at > 0 && at + 1 < mailbox.address.size()) return true;
    }
  }
  return false;
}

}  // namespace

Reply follow_up_draft(const Answered& answered, const std::string& group,
                      const std::string& signature) {
  const Original original = read_original(answered);
  Reply reply;
  reply.kind = ReplyKind::kNews;
  reply.references = references_of(original);
  reply.in_reply_to = original.message_id;
  reply.answers = answered.topic + " " + std::to_string(answered.number);
  reply.text = "Newsgroups: " + group + "\nSubject: " + reply_subject(original.subject) + "\n\n" +
               with_signature(quoted(original), signature);
  return reply;
}

Reply mail_reply_draft(const Answered& answered, const std::string& signature) {
  const Original original = read_original(answered);
  Reply reply;
  reply.kind = ReplyKind::kMail;
  reply.references = references_of(original);
  reply.in_reply_to = original.message_id;
  reply.answers = answered.topic + " " + std::to_string(answered.number);
  reply.text = "To: " + original.reply_to + "\nCc: \nSubject: " + reply_subject(original.subject) +
               "\n\n" + with_signature(quoted(original), signature);
  return reply;
}

Reply new_mail_draft(const std::string& signature) {
  Reply reply;
  reply.kind = ReplyKind::kMail;
  reply.text = "To: \nCc: \nSubject: \n\n" + with_signature({}, signature);
  return reply;
}

Reply new_post_draft(const std::string& group, const std::string& signature) {
  Reply reply;
  reply.kind = ReplyKind::kNews;
  reply.text = "Newsgroups: " + group + "\nSubject: \n\n" + with_signature({}, signature);
  return reply;
}

EditVerdict judge_edit(const Reply& draft, const std::string& before, const std::string& after,
                       std::string* why) {
  why->clear();
  const std::string text = normalized(after);
  if (text == normalized(before)) return EditVerdict::kUnchanged;
  const std::vector<std::string_view> lines = lines_of(text);
  std::size_t blank = 0;
  while (blank < lines.size() && !lines[blank].empty()) ++blank;
  bool all_blank = true;
  for (std::string_view line : lines) all_blank = all_blank && is_blank(line);
  if (all_blank) return EditVerdict::kEmpty;
  for (std::size_t i = 0; i < blank; ++i) {
    std::string_view line = lines[i];
    std::string_view name;
    if (i > 0 && (line.front() == ' ' || line.front() == '\t')) continue;  // a folded line
    if (!header_name(line, &name)) {
      *why = "Line " + std::to_string(i + 1) + " is no header line (Name: value): the header " +
             "lines come first, then an empty line, then the text.";
      return EditVerdict::kRefused;
    }
    if (shared::starts_with_ignoring_case(name, kKitPrefix)) {
      *why = "The header line " + std::string(name) + " is one of the kit's own: take it out.";
      return EditVerdict::kRefused;
    }
  }
  const std::vector<std::string_view> body(
      lines.begin() + static_cast<std::ptrdiff_t>(std::min(blank, lines.size())), lines.end());
  if (!has_own_text(body)) return EditVerdict::kEmpty;
  if (draft.kind == ReplyKind::kNews) {
    if (trimmed(text_header(text, "Newsgroups")).empty()) {
      *why = "A message for news needs a Newsgroups line that names its group.";
      return EditVerdict::kRefused;
    }
    // A news server takes no article without a subject.
    if (trimmed(text_header(text, "Subject")).empty()) {
      *why = "A message for news needs a Subject.";
      return EditVerdict::kRefused;
    }
  } else if (!names_an_address(text)) {
    *why =
        "No address in To, Cc or Bcc can be read: a mail needs one, such as "
        "Name <name@example.org>.";
    return EditVerdict::kRefused;
  }
  return EditVerdict::kQueue;
}

std::string prepared_text(const Reply& draft, const std::string& file) {
  const std::string text = normalized(file);
  const std::vector<std::string_view> lines = lines_of(text);
  // These are the draft's header lines that say something.
  std::vector<std::pair<std::string_view, std::string_view>> given;
  for (std::string_view line : lines_of(draft.text)) {
    std::string_view name;
    if (line.empty()) break;
    if (header_name(line, &name) && !trimmed(line.substr(name.size() + 1)).empty())
      given.emplace_back(name, line);
  }
  std::string out;
  std::string_view name;
  if (lines.empty() || !header_name(lines[0], &name)) {
    for (const auto& [given_name, line] : given) out.append(line).push_back('\n');
    return out + "\n" + text;
  }
  std::size_t blank = 0;
  std::string head;
  for (; blank < lines.size() && !lines[blank].empty(); ++blank)
    head.append(lines[blank]).push_back('\n');
  std::vector<std::string_view> taken;
  for (const auto& [given_name, line] : given) {
    if (!trimmed(text_header(head, std::string(given_name))).empty()) continue;
    out.append(line).push_back('\n');
    taken.push_back(given_name);
  }
  // The file's own header lines are kept, except for an empty one whose place the draft's line took
  // (with the lines folded into it).
  bool dropping = false;
  for (std::size_t i = 0; i < blank; ++i) {
    std::string_view line = lines[i];
    if (line.front() != ' ' && line.front() != '\t') {
      dropping = false;
      for (std::string_view t : taken)
        dropping = dropping || (header_name(line, &name) && same_name(name, t));
    }
    if (!dropping) out.append(line).push_back('\n');
  }
  for (std::size_t i = blank; i < lines.size(); ++i) out.append(lines[i]).push_back('\n');
  return out;
}

std::string read_signature() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  const std::string path = std::string(home) + kSignatureFile;
  platform::Stream file;
  if (file.open_host_for_reading(path.c_str(), "rb") != 0) return {};
  std::string bytes;
  char block[4096];
  for (std::size_t got; (got = file.read(block, sizeof block)) > 0;) bytes.append(block, got);
  if (file.error()) return {};
  std::string signature = normalized(bytes);
  while (signature.ends_with("\n\n")) signature.pop_back();
  return signature == "\n" ? std::string() : signature;
}

}  // namespace outbox

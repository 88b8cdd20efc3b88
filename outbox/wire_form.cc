#include "outbox/wire_form.h"

#include <string_view>
#include <utility>

#include "mime/charset.h"
#include "mime/compose.h"
#include "shared/text_utils.h"

namespace outbox {
namespace {

// This is the longest line SMTP and NNTP carry, without its CR LF.
constexpr std::size_t kWireLineMax = 998;

struct Field {
  std::string name;
  std::string value;
};

// Splits the text into the writer's header lines (continuations joined) and the body after the
// blank line.
void split_text(const std::string& text, std::vector<Field>* fields, std::string* body) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    at = end + 1;
    if (line.empty()) break;
    if ((line[0] == ' ' || line[0] == '\t') && !fields->empty()) {
      fields->back().value.append(1, ' ').append(line.substr(line.find_first_not_of(" \t")));
      continue;
    }
    std::size_t colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
      value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    fields->push_back({std::string(line.substr(0, colon)), std::string(value)});
  }
  *body = at < text.size() ? text.substr(at) : std::string();
}

const Field* field(const std::vector<Field>& fields, std::string_view name) {
  for (const Field& f : fields) {
    if (shared::equal_ignoring_case(f.name, name)) return &f;
  }
  return nullptr;
}

bool needs_encoding(std::string_view body) {
  std::size_t line = 0;
  for (char c : body) {
    if (c == '\n') {
      line = 0;
      continue;
    }
    if (c == '\0' || c == '\r' || ++line > kWireLineMax) return true;
  }
  return false;
}

// Returns true for the fields the kit writes itself; the writer's lines of these are passed over.
bool kit_field(std::string_view name) {
  for (const char* kit :
       {"Date", "Message-ID", "References", "In-Reply-To", "MIME-Version", "Content-Type",
        "Content-Transfer-Encoding", "Newsgroups", "To", "Cc", "Bcc", "Subject", "From"}) {
    if (shared::equal_ignoring_case(name, kit)) return true;
  }
  return shared::starts_with_ignoring_case(name, "X-Corvane-");
}

void add_line(std::string* head, const std::string& field_line) {
  head->append(field_line).append("\n");
}

// The From line: the writer's own, else the configured sender. It returns
// 0, or -1 with why there is none that reads.
int add_sender(const std::vector<Field>& fields, const std::string& from, std::string* head,
               WireMessage* out, std::string* why) {
  const Field* writer_from = field(fields, "From");
  const std::string sender = writer_from != nullptr ? writer_from->value : from;
  if (sender.empty()) {
    *why = "no sender: set FROM (\"Your Name <you@example.org>\") in the configuration file";
    return -1;
  }
  std::string from_line;
  std::vector<std::string> from_addresses;
  if (!mime::address_field("From", sender, &from_line, &from_addresses, why)) {
    *why = "the sender " + sender + ": " + *why;
    return -1;
  }
  out->sender = from_addresses.front();
  add_line(head, from_line);
  return 0;
}

// The groups a post goes to and the addresses a mail goes to. It returns
// 0, or -1 with why a post has no group, a mail no one to go to, or an
// address line does not read.
int add_recipients(const Reply& reply, const std::vector<Field>& fields, std::string* head,
                   WireMessage* out, std::string* why) {
  if (reply.kind == ReplyKind::kNews) {
    const Field* groups = field(fields, "Newsgroups");
    std::string list;
    for (char c : groups != nullptr ? groups->value : std::string()) {
      if (c != ' ' && c != '\t') list += c;
    }
    while (!list.empty() && list.back() == ',') list.pop_back();
    if (list.empty()) {
      *why = "no group to post to (a Newsgroups line)";
      return -1;
    }
    out->newsgroups = list;
    add_line(head, "Newsgroups: " + list);
  }
  for (const char* name : {"To", "Cc", "Bcc"}) {
    const Field* f = field(fields, name);
    if (f == nullptr || f->value.empty()) continue;
    std::string field_line;
    std::vector<std::string> addresses;
    if (!mime::address_field(name, f->value, &field_line, &addresses, why)) {
      *why = std::string(name) + ": " + *why;
      return -1;
    }
    if (reply.kind == ReplyKind::kMail) {
      out->recipients.insert(out->recipients.end(), addresses.begin(), addresses.end());
    }
    // Bcc's addresses get the mail, and no one sees them.
    if (std::string_view(name) != "Bcc") add_line(head, field_line);
  }
  if (reply.kind == ReplyKind::kMail && out->recipients.empty()) {
    *why = "no one to send it to (a To, Cc or Bcc line)";
    return -1;
  }
  return 0;
}

}  // namespace

int wire_form(const Reply& reply, const std::string& from, std::int64_t now, WireMessage* out,
              std::string* why) {
  *out = WireMessage{};
  // The writer's editor may have written another charset: what is not
  // UTF-8 is read as Windows-1252, as the captures are.
  const std::string text = mime::to_utf8(reply.text, nullptr);
  std::vector<Field> fields;
  std::string body;
  split_text(text, &fields, &body);
  if (!body.empty() && body.back() != '\n') body += '\n';

  std::string head;
  auto line = [&head](const std::string& field_line) { head.append(field_line).append("\n"); };
  if (add_sender(fields, from, &head, out, why) != 0) return -1;
  if (add_recipients(reply, fields, &head, out, why) != 0) return -1;
  const Field* subject = field(fields, "Subject");
  line(mime::text_field("Subject", subject != nullptr ? subject->value : ""));
  line("Date: " + mime::date_value(now));
  line("Message-ID: " + reply.message_id);
  if (!reply.references.empty()) line(mime::text_field("References", reply.references));
  if (!reply.in_reply_to.empty() && reply.kind == ReplyKind::kMail)
    line("In-Reply-To: " + reply.in_reply_to);
  for (const Field& f : fields) {
    if (!kit_field(f.name)) line(mime::text_field(f.name, f.value));
  }
  line("MIME-Version: 1.0");
  line("Content-Type: text/plain; charset=UTF-8");
  if (needs_encoding(body)) {
    line("Content-Transfer-Encoding: quoted-printable");
    body = mime::quoted_printable(body);
  } else {
    line("Content-Transfer-Encoding: 8bit");
  }
  out->bytes = head + "\n" + body;
  return 0;
}

}  // namespace outbox

#include "reader/view_text.h"

#include <algorithm>
#include <utility>

#include "format/message_file.h"
#include "mime/mime_message.h"
#include "shared/text_utils.h"

namespace reader {
namespace {

// Only a MIME message holds these fields; the session writes none of them.
constexpr std::string_view kMimeFields[] = {"MIME-Version", "Content-Type",
                                            "Content-Transfer-Encoding", "Content-Disposition"};

struct Line {
  std::string_view text;   // without its line end
  std::string_view whole;  // with it
};

std::vector<Line> lines_of(std::string_view text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line = text.substr(at, (end == std::string_view::npos ? next : end) - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(Line{line, text.substr(at, next - at)});
    at = next;
  }
  return lines;
}

// Returns the name of a header field's line ("Subject" of "Subject: x"), or empty when the line is
// not a field.
std::string_view field_name(std::string_view line) {
  std::size_t colon = line.find(':');
  if (colon == 0 || colon == std::string_view::npos) return {};
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(line[i]);
    if (c <= ' ' || c >= 0x7F) return {};
  }
  return line.substr(0, colon);
}

bool is_continuation(std::string_view line) {
  return !line.empty() && (line[0] == ' ' || line[0] == '\t');
}

bool is_mime_field(std::string_view name) {
  for (std::string_view f : kMimeFields) {
    if (shared::upper(name) == shared::upper(f)) return true;
  }
  return false;
}

bool is_rule(std::string_view line) {
  return line.size() >= 4 && line.find_first_not_of('-') == std::string_view::npos;
}

// Tells whether lines [from, to) form a block of header fields, every line a field or a field's
// continuation; true when one of them is a MIME field.
bool holds_mime_fields(const std::vector<Line>& lines, std::size_t from, std::size_t to) {
  bool mime = false;
  for (std::size_t i = from; i < to; ++i) {
    if (is_continuation(lines[i].text) && i > from) continue;
    std::string_view name = field_name(lines[i].text);
    if (name.empty()) return false;
    mime = mime || is_mime_field(name);
  }
  return mime;
}

// Returns the first empty line at or after `from`, or the end.
std::size_t empty_line(const std::vector<Line>& lines, std::size_t from) {
  while (from < lines.size() && !lines[from].text.empty()) ++from;
  return from;
}

std::string joined(const std::vector<Line>& lines, std::size_t from, std::size_t to) {
  std::string out;
  for (std::size_t i = from; i < to; ++i) out += lines[i].whole;
  return out;
}

}  // namespace

std::string attachment_line(const ViewAttachment& attachment, std::size_t number) {
  std::string line = std::to_string(number) + "  " + attachment.type;
  if (!attachment.file_name.empty()) line += ", " + attachment.file_name;
  return line + ", " + std::to_string(attachment.content.size()) + " bytes";
}

namespace {

// This says where the MIME header fields stand in a filed message: [head, head_end), with the body
// after `body`. The kit's own lines before `keep_end` are shown as they are.
struct FieldPlace {
  std::size_t head = 0;
  std::size_t head_end = 0;
  std::size_t body = 0;
  std::size_t keep_end = 0;
  bool in_body = false;  // the fields open the body (a capture of old)
};

// Finds the MIME header fields of a mail (after the kit's head) or of a
// conference message (after its rule line, or opening its body). It
// returns false when the message has none.
bool find_fields(const std::vector<Line>& lines, bool mail, FieldPlace* place) {
  FieldPlace& p = *place;
  if (mail) {
    p.head_end = empty_line(lines, 0);
    p.body = p.head_end + 1;
    p.keep_end = p.head_end;
  } else {
    std::size_t rule = 2;
    while (rule < lines.size() && !is_rule(lines[rule].text)) ++rule;
    if (rule >= lines.size()) return false;
    p.head = 2;
    for (const format::Layout& layout : format::kLayouts) {
      if (p.head < rule && lines[p.head].text.starts_with(layout.comment_prefix)) ++p.head;
    }
    p.head_end = rule;
    p.body = rule + 1;
    p.keep_end = rule + 1;
    if (p.head >= p.head_end) {
      // The session wrote no fields, so the body may open with the message's own.
      p.head = p.body;
      p.head_end = empty_line(lines, p.body);
      p.body = p.head_end + 1;
      p.in_body = true;
    }
  }
  return p.head < p.head_end && p.head_end <= lines.size() &&
         holds_mime_fields(lines, p.head, p.head_end);
}

// Returns the head of the decoded message as the reader shows it.
std::string shown_head(const std::vector<Line>& lines, const FieldPlace& p,
                       const mime::Message& message) {
  std::string out;
  if (p.in_body) {
    // The output is the kit's header part, then the decoded lines that a reader looks for.
    out = joined(lines, 0, p.keep_end);
    std::string from = message.from_name;
    if (!message.from_address.empty())
      from += from.empty() ? message.from_address : " <" + message.from_address + ">";
    if (!from.empty()) out += "From: " + from + "\n";
    if (!message.date.empty()) out += "Date: " + message.date + "\n";
    if (!message.subject.empty()) out += "Subject: " + message.subject + "\n";
    out += "\n";
    return out;
  }
  // The output is the kit's own fields except the MIME ones, with the subject decoded, and the
  // line that ends them (a rule line, or a mail's empty line).
  out = joined(lines, 0, p.head);
  for (std::size_t i = p.head; i < p.head_end; ++i) {
    std::string_view name = field_name(lines[i].text);
    if (is_continuation(lines[i].text) || is_mime_field(name)) continue;
    if (shared::upper(name) == "SUBJECT" && !message.subject.empty())
      out += "Subject: " + message.subject + "\n";
    else
      out += lines[i].whole;
  }
  out += p.head_end < lines.size() ? std::string(lines[p.head_end].whole) : "\n";
  return out;
}

}  // namespace

ViewText view_text(std::string_view filed, bool mail) {
  ViewText view;
  const std::vector<Line> lines = lines_of(filed);
  FieldPlace place;
  if (!find_fields(lines, mail, &place)) {
    view.text = std::string(filed);
    return view;
  }
  std::string bytes = joined(lines, place.head, place.head_end) + "\r\n" +
                      joined(lines, std::min(place.body, lines.size()), lines.size());
  mime::Message message;
  std::vector<std::string> contents;
  std::string error;
  if (mime::parse_message_with_parts(bytes, &message, &contents, &error) != 0) {
    view.text = std::string(filed);
    return view;
  }
  view.decoded = true;
  std::string& out = view.text;
  out = shown_head(lines, place, message);
  out += message.body;
  for (std::size_t i = 0; i < message.others.size() && i < contents.size(); ++i)
    view.attachments.push_back(ViewAttachment{message.others[i].type, message.others[i].file_name,
                                              std::move(contents[i])});
  if (!view.attachments.empty()) {
    out += "\nAttachments (a saves one):\n";
    for (std::size_t i = 0; i < view.attachments.size(); ++i)
      out += "  " + attachment_line(view.attachments[i], i + 1) + "\n";
  }
  return view;
}

}  // namespace reader

#include "mime/mime_message.h"

#include <gmime/gmime.h>

#include <utility>

#include "mime/charset.h"
#include "mime/gmime_fields.h"
#include "mime/html_text.h"
#include "mime/plain_message.h"

namespace mime {
namespace {

constexpr int kDeepestPart = 32;
constexpr char kForwardMarker[] = "-------- Original Message --------";

// Returns a header's value as the message holds it, unfolded and without the blanks around it, or
// empty when the header is not there.
std::string raw_header(GMimeObject* object, const char* name) {
  GMimeHeaderList* headers = g_mime_object_get_header_list(object);
  GMimeHeader* header = headers != nullptr ? g_mime_header_list_get_header(headers, name) : nullptr;
  if (header == nullptr) return {};
  const char* raw = g_mime_header_get_raw_value(header);
  if (raw == nullptr) return {};
  GText unfolded(g_mime_utils_header_unfold(raw));
  std::string value = text_of(unfolded.get());
  std::size_t first = value.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  std::size_t last = value.find_last_not_of(" \t\r\n");
  return value.substr(first, last - first + 1);
}

std::string mime_type(GMimeObject* object) {
  GMimeContentType* type = g_mime_object_get_content_type(object);
  if (type == nullptr) return "application/octet-stream";
  GText text(g_mime_content_type_get_mime_type(type));
  return text ? text.get() : "application/octet-stream";
}

bool is_type(GMimeObject* object, const char* type, const char* subtype) {
  GMimeContentType* content_type = g_mime_object_get_content_type(object);
  return content_type != nullptr && g_mime_content_type_is_type(content_type, type, subtype);
}

// Returns a part's content with its transfer encoding undone.
std::string decoded_content(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (content == nullptr) return {};
  Object<GMimeStream> stream(g_mime_stream_mem_new());
  g_mime_data_wrapper_write_to_stream(content, stream.get());
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

// Counts the bytes an object holds once its transfer encoding is undone.
std::uint64_t decoded_size(GMimeObject* object) {
  Object<GMimeStream> counter(g_mime_stream_null_new());
  if (GMIME_IS_PART(object)) {
    GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
    if (content == nullptr) return 0;
    g_mime_data_wrapper_write_to_stream(content, counter.get());
  } else {
    g_mime_object_write_to_stream(object, nullptr, counter.get());
  }
  return GMIME_STREAM_NULL(counter.get())->written;
}

// BodyWriter makes the body piece by piece: texts are set apart by an empty line, and the lines
// that name parts are kept together.
class BodyWriter {
 public:
  // When `contents` is given, the decoded bytes of each named part are kept too.
  BodyWriter(std::vector<OtherPart>* others, std::vector<std::string>* contents)
      : others_(others), contents_(contents) {}

  void text(std::string text) {
    end_with_one_line_feed(&text);
    if (!body_.empty()) body_.push_back('\n');
    body_ += text;
    last_named_ = false;
  }

  void name(GMimeObject* object) {
    OtherPart other;
    other.type = mime_type(object);
    if (GMIME_IS_PART(object))
      other.file_name = text_of(g_mime_part_get_filename(GMIME_PART(object)));
    other.size = decoded_size(object);
    std::string line = "[attachment: " + other.type;
    if (!other.file_name.empty()) line += ", " + other.file_name;
    line += ", " + std::to_string(other.size) + " bytes]";
    if (!body_.empty() && !last_named_) body_.push_back('\n');
    body_ += line;
    body_.push_back('\n');
    last_named_ = true;
    others_->push_back(std::move(other));
    if (contents_ != nullptr) contents_->push_back(content_of(object));
  }

  void walk(GMimeObject* object, int depth) {
    if (object == nullptr) return;
    if (depth > kDeepestPart) {
      name(object);
      return;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
      if (inner == nullptr) {
        name(object);
        return;
      }
      forwarded(inner, depth);
      return;
    }
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* multipart = GMIME_MULTIPART(object);
      int count = g_mime_multipart_get_count(multipart);
      if (is_type(object, "multipart", "alternative") && count > 0) {
        walk(chosen_alternative(multipart), depth + 1);
        return;
      }
      for (int i = 0; i < count; ++i) walk(g_mime_multipart_get_part(multipart, i), depth + 1);
      return;
    }
    if (!GMIME_IS_PART(object)) {
      name(object);
      return;
    }
    GMimePart* part = GMIME_PART(object);
    bool plain = is_type(object, "text", "plain");
    bool html = is_type(object, "text", "html");
    // A file sent as such is named, even a text file.
    bool file = g_mime_part_is_attachment(part) && g_mime_part_get_filename(part) != nullptr;
    if ((!plain && !html) || file) {
      name(object);
      return;
    }
    const char* charset = g_mime_object_get_content_type_parameter(object, "charset");
    std::string content = unix_lines(to_utf8(decoded_content(part), charset));
    text(html ? html_to_text(content) : std::move(content));
  }

  // Writes a forwarded message: its header lines, then its body.
  void forwarded(GMimeMessage* message, int depth) {
    GMimeObject* object = GMIME_OBJECT(message);
    std::string head = kForwardMarker;
    head += '\n';
    auto line = [&head](const char* label, const std::string& value) {
      if (!value.empty()) head += std::string(label) + value + "\n";
    };
    line("From: ", addresses(g_mime_message_get_from(message)));
    line("Date: ", raw_header(object, "Date"));
    line("To: ", addresses(g_mime_message_get_addresses(message, GMIME_ADDRESS_TYPE_TO)));
    line("Subject: ", text_of(g_mime_message_get_subject(message)));
    text(std::move(head));
    walk(g_mime_message_get_mime_part(message), depth + 1);
  }

  std::string take() { return std::move(body_); }

 private:
  // Chooses the plain text of an alternative; failing that the HTML, or a part that holds it
  // (multipart/related); failing that the first part.
  static GMimeObject* chosen_alternative(GMimeMultipart* multipart) {
    int count = g_mime_multipart_get_count(multipart);
    for (int i = 0; i < count; ++i) {
      GMimeObject* part = g_mime_multipart_get_part(multipart, i);
      if (is_type(part, "text", "plain")) return part;
    }
    for (int i = 0; i < count; ++i) {
      GMimeObject* part = g_mime_multipart_get_part(multipart, i);
      if (is_type(part, "text", "html") || GMIME_IS_MULTIPART(part)) return part;
    }
    return g_mime_multipart_get_part(multipart, 0);
  }

  // Returns a part's bytes once decoded. A part that is no leaf (a message that cannot be read, a
  // part too deep) is returned as it is written.
  static std::string content_of(GMimeObject* object) {
    if (GMIME_IS_PART(object)) return decoded_content(GMIME_PART(object));
    Object<GMimeStream> stream(g_mime_stream_mem_new());
    g_mime_object_write_to_stream(object, nullptr, stream.get());
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream.get()));
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
  }

  std::string body_;
  bool last_named_ = false;
  std::vector<OtherPart>* others_;
  std::vector<std::string>* contents_;
};

// Returns what is left when GMime finds no message: the text after the first empty line, or all of
// it.
std::string fallback_body(std::string_view bytes) {
  std::size_t lf = bytes.find("\n\n");
  std::size_t crlf = bytes.find("\r\n\r\n");
  std::size_t start = 0;
  if (lf != std::string_view::npos && (crlf == std::string_view::npos || lf < crlf)) {
    start = lf + 2;
  } else if (crlf != std::string_view::npos) {
    start = crlf + 4;
  }
  return unix_lines(to_utf8(bytes.substr(start), nullptr));
}

}  // namespace

int parse_message(std::string_view bytes, Message* message, std::string* error) {
  // Most articles are one plain text. Read without GMime's parser, they cost a fraction of the time
  // and come out the same.
  if (read_plain_message(bytes, message)) return 0;
  return parse_message_with_gmime(bytes, message, error);
}

int parse_message_with_gmime(std::string_view bytes, Message* message, std::string* error) {
  return parse_message_with_parts(bytes, message, nullptr, error);
}

int parse_message_with_parts(std::string_view bytes, Message* message,
                             std::vector<std::string>* contents, std::string* error) {
  *message = Message{};
  if (contents != nullptr) contents->clear();
  if (bytes.empty()) {
    if (error != nullptr) *error = "the message is empty";
    return -1;
  }
  init_gmime();
  Object<GMimeMessage> parsed;
  {
    Object<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    Object<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_format(parser.get(), GMIME_FORMAT_MESSAGE);
    parsed.reset(g_mime_parser_construct_message(parser.get(), nullptr));
  }
  if (!parsed) {
    message->body = fallback_body(bytes);
    return 0;
  }
  GMimeMessage* m = parsed.get();
  GMimeObject* object = GMIME_OBJECT(m);

  take_first_mailbox(g_mime_message_get_from(m), message);
  message->subject = text_of(g_mime_message_get_subject(m));
  message->date = raw_header(object, "Date");
  if (GDateTime* date = g_mime_message_get_date(m)) {
    message->has_date = true;
    message->date_utc = g_date_time_to_unix(date);
  }
  if (const char* id = g_mime_message_get_message_id(m); id != nullptr && *id != '\0')
    message->message_id = bracketed(id);
  for (const std::string& id : message_ids(raw_header(object, "References"))) {
    if (!message->references.empty()) message->references.push_back(' ');
    message->references += id;
  }
  std::vector<std::string> ids = message_ids(raw_header(object, "In-Reply-To"));
  if (!ids.empty()) message->in_reply_to = ids.front();
  for (char c : raw_header(object, "Newsgroups")) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') message->newsgroups.push_back(c);
  }
  message->to = addresses(g_mime_message_get_addresses(m, GMIME_ADDRESS_TYPE_TO));

  BodyWriter writer(&message->others, contents);
  writer.walk(g_mime_message_get_mime_part(m), 0);
  message->body = writer.take();
  return 0;
}

}  // namespace mime

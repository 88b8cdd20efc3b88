// These functions take an internet message (RFC 5322, MIME: RFC 2045 to 2047) apart for a reader:
// the header fields a reader shows, decoded to UTF-8, and the body as readable text. They are built
// on GMime.
#ifndef CORVANE_MIME_MIME_MESSAGE_H
#define CORVANE_MIME_MIME_MESSAGE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mime {

// OtherPart is a part that is not shown as text; one line in the body names it.
struct OtherPart {
  std::string type;        // "image/png"
  std::string file_name;   // from Content-Disposition or Content-Type, decoded; may be empty
  std::uint64_t size = 0;  // bytes once decoded
};

struct Message {
  std::string from_name;      // the display name, decoded (RFC 2047); may be empty
  std::string from_address;   // "alice@example.org"; may be empty
  std::string subject;        // decoded
  std::string date;           // the Date field as it stands
  bool has_date = false;      // the Date field could be read
  std::int64_t date_utc = 0;  // seconds since 1970, UTC
  std::string message_id;     // "<...>", or empty
  std::string references;     // the message-ids of References, one blank between them
  std::string in_reply_to;    // the first message-id of In-Reply-To, or empty
  std::string newsgroups;     // as it stands, blanks removed
  std::string to;             // the To field's addresses, decoded: "Name <address>, ..."
  // `body` is the body as text a reader can read, in UTF-8 with LF line ends. Each text/plain part
  // is decoded (quoted-printable, base64) and converted from its charset; an unknown or missing
  // charset is taken as UTF-8 where the bytes are UTF-8, and each other byte as Windows-1252, the
  // printable form of ISO-8859-1 (charset.h). An HTML part is made readable text when no text/plain
  // part stands beside it (html_text.h). A forwarded message (message/rfc822) becomes the line
  // "-------- Original Message --------", its From, Date, To and Subject lines, an empty line and
  // its own body. Every other part, and a part sent as an attachment with a file name, is named by
  // one line "[attachment: TYPE, NAME, N bytes]" (", NAME" is left out when it has none). An empty
  // line stands between two parts, but not between two lines that name parts. Tabs and long lines
  // stay as they are; bytes that are neither text nor line ends (NUL, Ctrl-Z) are kept for the
  // writer of the capture to deal with.
  std::string body;
  std::vector<OtherPart> others;
};

// Takes a message apart (its bytes as the server gave them, CR LF or LF).
// A message of one plain text is read without GMime's parser
// (plain_message.h), with the same result.
// A message that GMime cannot parse still gives what it can: at worst the
// bytes after the first empty line as its body (all of them when there is
// no empty line), read as text of no named charset. Returns 0, or -1 with a message in *error when
// nothing at all could be read (no bytes). No GMime object outlives the call.
int parse_message(std::string_view bytes, Message* message, std::string* error);

// Does what parse_message does and also gives the bytes of each part of `others` once decoded, in
// the same order, for a reader that saves one. GMime always reads the message here.
int parse_message_with_parts(std::string_view bytes, Message* message,
                             std::vector<std::string>* contents, std::string* error);

}  // namespace mime

#endif

// Makes a message's text as the view shows it. The connected session files messages already
// decoded, and those are shown as they lie. A message filed as the internet sent it, with its MIME
// header fields kept (a capture made before the connected session, or a mail filed raw), is decoded
// by the session's own reader of messages: quoted-printable and base64 are undone, its charset is
// made UTF-8, and the parts that are not text are listed at its end so they can be saved.
#ifndef CORVANE_READER_VIEW_TEXT_H
#define CORVANE_READER_VIEW_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

// Holds a part of a decoded message that is not shown as text.
struct ViewAttachment {
  std::string type;       // "image/png"
  std::string file_name;  // as the message names it (may be empty, or any bytes)
  std::string content;    // its bytes once decoded
};

struct ViewText {
  bool decoded = false;  // the text was read as a MIME message
  std::string text;      // LF or CR LF lines, as render_line takes them
  std::vector<ViewAttachment> attachments;
};

// Returns the view's text of a message as the topic file holds it: a conference message starts from
// its separator line, and with `mail` (for the mail topic) a message starts from its sender line.
ViewText view_text(std::string_view filed, bool mail);

// Returns the line that names an attachment in the list at a message's end ("2  image/png,
// photo.png, 1234 bytes"), numbered from 1.
std::string attachment_line(const ViewAttachment& attachment, std::size_t number);

}  // namespace reader

#endif

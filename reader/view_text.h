// A message's text as the view shows it. The connected session files
// messages already decoded, and those are shown as they lie; a message
// filed as the internet sent it (its MIME header fields kept: a capture
// made before the connected session, a mail filed raw) is decoded by the
// session's own reader of messages: quoted-printable and base64 undone,
// its charset made UTF-8, and the parts that are no text listed at its end
// to be saved.
#ifndef CORVANE_READER_VIEW_TEXT_H
#define CORVANE_READER_VIEW_TEXT_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace reader {

// A part of a decoded message that is not shown as text.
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

// The view's text of a message as the topic file holds it (a conference
// message from its separator line; `mail` for the mail topic, a message
// from its sender line).
ViewText view_text(std::string_view filed, bool mail);

// The line that names an attachment in the list at a message's end
// ("2  image/png, photo.png, 1234 bytes"), numbered from 1.
std::string attachment_line(const ViewAttachment& attachment, std::size_t number);

}  // namespace reader

#endif

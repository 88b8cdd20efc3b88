/*
 * Builds the pieces of an outgoing message as strings: header fields, a Date value and a
 * quoted-printable body. Both field builders start GMime with init_gmime, let it encode and fold,
 * then turn its line ends into LF and cut off the last one. No state is kept between calls, so
 * they can come in any order.
 */
#include "mime/compose.h"

#include <ctime>

#include "mime/addresses.h"
#include "mime/gmime_fields.h"
#include "platform/clock.h"

namespace mime {
namespace {

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// Folds with GMime, which takes "Name: value" and gives it back with line ends; the last line end
// is cut off here.
std::string folded(const char* field, bool structured) {
  GText out(structured ? g_mime_utils_structured_header_fold(nullptr, nullptr, field)
                       : g_mime_utils_unstructured_header_fold(nullptr, nullptr, field));
  std::string text = unix_lines(text_of(out.get()));
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

}  // namespace

std::string text_field(std::string_view name, std::string_view value) {
  init_gmime();
  std::string text(value);
  // ASCII text skips the encoder and is only folded.
  if (!is_ascii(text)) {
    GText encoded(g_mime_utils_header_encode_text(nullptr, text.c_str(), "UTF-8"));
    text = text_of(encoded.get());
  }
  // The name goes in before folding, because it takes up room on the first line.
  return folded((std::string(name) + ": " + text).c_str(), false);
}

// The text is parsed twice: parse_mailboxes gives the addresses to check, then GMime's own list is
// encoded into the field. On failure *field is left as it was, but *addresses may already hold
// those before the bad one.
bool address_field(std::string_view name, std::string_view value, std::string* field,
                   std::vector<std::string>* addresses, std::string* why) {
  init_gmime();
  const std::string text(value);
  addresses->clear();
  for (const Mailbox& mailbox : parse_mailboxes(text)) {
    const std::string& addr = mailbox.address;
    // The mail could not go to a bare word without a domain.
    const std::size_t at = addr.find('@');
    // This refuses "bob", "@x" and "bob@"; one bad entry fails the whole list.
    if (at == std::string::npos || at == 0 || at + 1 == addr.size()) {
      *why = "\"" + (addr.empty() ? text : addr) + "\" is no mail address";
      return false;
    }
    addresses->push_back(addr);
  }
  if (addresses->empty()) {
    *why = "no mail address in \"" + text + "\"";
    return false;
  }
  Object<InternetAddressList> list(internet_address_list_parse(nullptr, text.c_str()));
  // GMime folds the list itself between its addresses, never inside one, and it counts the field's
  // name in the first line's length.
  GString* written = g_string_new((std::string(name) + ": ").c_str());
  internet_address_list_encode(list.get(), nullptr, written);
  // The text is copied first, because g_string_free with TRUE frees the characters too.
  std::string lines = unix_lines(std::string(written->str, written->len));
  g_string_free(written, TRUE);
  while (!lines.empty() && lines.back() == '\n') lines.pop_back();
  *field = lines;
  return true;
}

std::string date_value(std::int64_t utc) {
  std::tm local{};
  if (!platform::local_time(utc, &local)) local = std::tm{};
  static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // tm_gmtoff is in seconds: -12600 gives -210 minutes, written "-0330". The sign is taken from
  // the whole offset, since -30 minutes has zero hours.
  const long offset = local.tm_gmtoff / 60;
  const long hours = (offset < 0 ? -offset : offset) / 60;
  const long minutes = (offset < 0 ? -offset : offset) % 60;
  char text[64];
  std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld",
                kDays[local.tm_wday % 7], local.tm_mday, kMonths[local.tm_mon % 12],
                local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec,
                offset < 0 ? '-' : '+', hours, minutes);
  return text;
}

std::string quoted_printable(std::string_view body) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(body.size() + body.size() / 8);
  std::size_t column = 0;
  // Pieces go in whole, so a code is never split. At column 73 a three-character code would reach
  // 76 and leave no room for the "=" of a soft break, so the break comes first.
  auto put = [&](std::string_view piece) {
    // A soft line break keeps every line within 76 characters.
    if (column + piece.size() > 75) {
      out += "=\n";
      column = 0;
    }
    out += piece;
    column += piece.size();
  };
  for (std::size_t i = 0; i < body.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(body[i]);
    // A blank before a line end is coded (a space as =20), since mail systems may strip it there.
    // The body's end counts as a line end.
    const bool line_end_next = i + 1 == body.size() || body[i + 1] == '\n';
    if (c == '\n') {
      out += '\n';
      column = 0;
    } else if ((c == ' ' || c == '\t') && !line_end_next) {
      put(std::string_view(body.data() + i, 1));
    } else if (c >= 33 && c <= 126 && c != '=' && !(c == '.' && column == 0)) {
      put(std::string_view(body.data() + i, 1));
    } else {
      // The high four bits come first: 0xC3 becomes "=C3".
      const char code[3] = {'=', kHex[c >> 4], kHex[c & 15]};
      put(std::string_view(code, 3));
    }
  }
  return out;
}

}  // namespace mime

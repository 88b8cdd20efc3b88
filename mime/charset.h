// These functions convert text in any character set to UTF-8, as a reader shows it.
#ifndef CORVANE_MIME_CHARSET_H
#define CORVANE_MIME_CHARSET_H

#include <cstdint>
#include <string>
#include <string_view>

namespace mime {

// Converts the bytes in `charset` to UTF-8. `charset` is a MIME name or alias ("ISO-8859-1",
// "latin1", "koi8-r"), or null or empty when none was named. UTF-8 and US-ASCII, no charset and a
// charset that the system cannot convert are taken as UTF-8 where the bytes are UTF-8; each byte
// that is not is read as Windows-1252, which is ISO-8859-1 with printable characters in place of
// most of 0x80 to 0x9F (as mail readers read text labelled ISO-8859-1). A byte that the named
// charset does not define becomes U+FFFD. Line ends and NUL bytes are kept as they are.
std::string to_utf8(std::string_view bytes, const char* charset);

// Returns true when to_utf8 gives text of US-ASCII bytes back as it is without the system's
// converter, which holds for no charset and for a name read as UTF-8 or as Windows-1252.
bool keeps_ascii(const char* charset);

// Appends the UTF-8 form of a code point. A code point that is not a character (a surrogate, or
// above U+10FFFF) is appended as U+FFFD.
void append_utf8(std::string* out, std::uint32_t code_point);

// Returns the character of a byte of Windows-1252. The five bytes it leaves undefined are read as
// ISO-8859-1 reads them.
std::uint32_t windows_1252_char(unsigned char byte);

}  // namespace mime

#endif

#include "mime/charset.h"

#include <gmime/gmime.h>

#include <cerrno>
#include <cstring>
#include <iterator>

namespace mime {
namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// This table holds Windows-1252's characters at 0x80 to 0x9F, with 0 where it defines none.
constexpr std::uint16_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Text under these names is read as UTF-8, with Windows-1252 for the bytes that are not UTF-8. A
// US-ASCII label on 8-bit text is wrong more often than not, and the rest name no charset at all.
constexpr const char* kReadAsUtf8[] = {
    "utf-8",        "utf8",      "us-ascii",       "ascii",   "ansi_x3.4-1968", "iso646-us", "us",
    "unknown-8bit", "x-unknown", "x-user-defined", "default", "7bit",           "8bit",
};

// These are the names of ISO-8859-1 and Windows-1252, both read as Windows-1252.
constexpr const char* kReadAsWindows1252[] = {
    "iso-8859-1",     "iso8859-1", "iso_8859-1",      "latin1", "l1",
    "iso-ir-100",     "ibm819",    "cp819",           "cp1252", "windows-1252",
    "windows-cp1252", "x-cp1252",  "iso_8859-1:1987",
};

bool named_in(const char* name, const char* const* list, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (g_ascii_strcasecmp(name, list[i]) == 0) return true;
  }
  return false;
}

void append_windows_1252(std::string* out, std::string_view bytes) {
  std::size_t at = 0;
  while (at < bytes.size()) {
    // Runs of US-ASCII are copied whole.
    std::size_t run = at;
    while (run < bytes.size() && static_cast<unsigned char>(bytes[run]) < 0x80) ++run;
    out->append(bytes, at, run - at);
    if (run == bytes.size()) break;
    append_utf8(out, windows_1252_char(static_cast<unsigned char>(bytes[run])));
    at = run + 1;
  }
}

// Reads the bytes as UTF-8 where they are UTF-8, and as Windows-1252 for each byte that is not.
std::string repaired_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  const char* at = bytes.data();
  const char* end = bytes.data() + bytes.size();
  while (at < end) {
    const gchar* valid_end = nullptr;
    g_utf8_validate_len(at, static_cast<gsize>(end - at), &valid_end);
    out.append(at, static_cast<std::size_t>(valid_end - at));
    at = valid_end;
    if (at == end) break;
    // GLib stops at a NUL byte too, but here a NUL is a character of its own.
    if (*at == '\0') {
      out.push_back('\0');
    } else {
      append_utf8(&out, windows_1252_char(static_cast<unsigned char>(*at)));
    }
    ++at;
  }
  return out;
}

// Converts with the system's converter, putting U+FFFD for each byte it cannot read. Returns false
// when it knows no such charset.
bool converted(std::string_view bytes, const char* charset, std::string* out) {
  GIConv cd = g_iconv_open("UTF-8", g_mime_charset_iconv_name(charset));
  if (cd == reinterpret_cast<GIConv>(-1)) return false;
  out->clear();
  out->reserve(bytes.size() + bytes.size() / 2);
  char buffer[4096];
  gchar* in = const_cast<gchar*>(bytes.data());
  gsize in_left = bytes.size();
  while (in_left > 0) {
    gchar* put = buffer;
    gsize put_left = sizeof buffer;
    gsize done = g_iconv(cd, &in, &in_left, &put, &put_left);
    int error = errno;
    out->append(buffer, static_cast<std::size_t>(put - buffer));
    if (done != static_cast<gsize>(-1)) break;
    if (error == E2BIG) continue;
    // This is an invalid byte, or a sequence that the text cuts short.
    append_utf8(out, kReplacement);
    ++in;
    --in_left;
  }
  // Converters that keep a shift state end it here.
  gchar* put = buffer;
  gsize put_left = sizeof buffer;
  g_iconv(cd, nullptr, nullptr, &put, &put_left);
  out->append(buffer, static_cast<std::size_t>(put - buffer));
  g_iconv_close(cd);
  return true;
}

}  // namespace

std::uint32_t windows_1252_char(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0 && kHighControls[byte - 0x80] != 0)
    return kHighControls[byte - 0x80];
  return byte;
}

void append_utf8(std::string* out, std::uint32_t c) {
  if ((c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) c = kReplacement;
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

bool keeps_ascii(const char* charset) {
  return charset == nullptr || *charset == '\0' ||
         named_in(charset, kReadAsUtf8, std::size(kReadAsUtf8)) ||
         named_in(charset, kReadAsWindows1252, std::size(kReadAsWindows1252));
}

std::string to_utf8(std::string_view bytes, const char* charset) {
  if (charset == nullptr || *charset == '\0' ||
      named_in(charset, kReadAsUtf8, std::size(kReadAsUtf8))) {
    return repaired_utf8(bytes);
  }
  if (named_in(charset, kReadAsWindows1252, std::size(kReadAsWindows1252))) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    append_windows_1252(&out, bytes);
    return out;
  }
  std::string out;
  if (converted(bytes, charset, &out)) return out;
  return repaired_utf8(bytes);
}

}  // namespace mime

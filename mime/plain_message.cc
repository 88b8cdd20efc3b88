// This file is the reader of plain articles. Each piece reads only the forms that GMime reads
// without a doubt, and reads them the same way GMime does. What a piece does not know goes back to
// GMime: a header value it cannot read simply goes to GMime's function for that value, and a head
// or body it cannot read sends the whole message to GMime's parser. The file has three parts:
//
//   the head          fields, their names case-blind, folded lines
//   header values     unfolding, encoded words, the simple forms of
//                     addresses, dates and message-ids
//   the body          transfer encodings, charsets, line ends
#include "mime/plain_message.h"

#include <gmime/gmime.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "mime/charset.h"
#include "mime/gmime_fields.h"

namespace mime {
namespace {

// --- the head ---------------------------------------------------------

// These are the fields that make a Message.
enum Field {
  kFrom,
  kSubject,
  kDate,
  kMessageId,
  kReferences,
  kInReplyTo,
  kNewsgroups,
  kTo,
  kContentType,
  kTransferEncoding,
  kFields
};
// This marks a field that changes nothing in a Message.
constexpr int kOtherField = kFields;
// This marks a field whose meaning is left to GMime, so the message goes to its parser.
constexpr int kRefusedField = kFields + 1;

struct NamedField {
  std::string_view name;  // in lower case
  int field;
};
constexpr NamedField kNamedFields[] = {
    {"from", kFrom},
    {"subject", kSubject},
    {"date", kDate},
    {"message-id", kMessageId},
    {"references", kReferences},
    {"in-reply-to", kInReplyTo},
    {"newsgroups", kNewsgroups},
    {"to", kTo},
    {"content-type", kContentType},
    {"content-transfer-encoding", kTransferEncoding},
    // A disposition can make the text an attachment.
    {"content-disposition", kRefusedField},
};

// These tables of characters are made at compile time from the sets they name.
using CharTable = std::array<bool, 256>;

constexpr CharTable table_of(bool (*member)(unsigned char)) {
  CharTable table{};
  for (int c = 0; c < 256; ++c) table[c] = member(static_cast<unsigned char>(c));
  return table;
}

constexpr bool in(std::string_view set, unsigned char c) {
  return set.find(static_cast<char>(c)) != std::string_view::npos;
}

// A field name of the forms read here is printable US-ASCII without the colon (GMime also takes
// bytes above 127, and blanks before the colon).
constexpr CharTable kNameChar =
    table_of([](unsigned char c) { return c > ' ' && c < 0x7F && c != ':'; });
// RFC 5322 atext is what GMime reads as an atom, less the bytes above 127.
constexpr CharTable kAtext =
    table_of([](unsigned char c) { return c > ' ' && c < 0x7F && !in("()<>@,;:\\\".[]", c); });
// This is a token of a MIME parameter (RFC 2045).
constexpr CharTable kToken =
    table_of([](unsigned char c) { return c > ' ' && c < 0x7F && !in("()<>@,;:\\\"/[]?=", c); });

unsigned char byte(char c) { return static_cast<unsigned char>(c); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Returns whether `text` equals `lower_case` apart from the case of its letters.
bool same_name(std::string_view text, std::string_view lower_case) {
  if (text.size() != lower_case.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lower(text[i]) != lower_case[i]) return false;
  }
  return true;
}

int field_of(std::string_view name) {
  for (const NamedField& f : kNamedFields) {
    if (same_name(name, f.name)) return f.field;
  }
  return kOtherField;
}

struct Head {
  // Holds each field's value as GMime keeps it, from after the colon through the line end of its
  // last line.
  std::string_view raw[kFields];
  bool seen[kFields] = {};
  std::size_t body = 0;  // where the body starts
};

// Reads the head. Returns false when it is not of the forms read here: for a line that is no field,
// for a field of those that make a Message given twice (GMime keeps the first of some and the last
// of others), for a NUL byte, and for a head that no empty line ends.
bool read_head(std::string_view bytes, Head* head) {
  const char* const begin = bytes.data();
  const char* const end = begin + bytes.size();
  const char* line = begin;
  int field = -1;  // the field being read; none before the first line
  const char* value = nullptr;
  while (line < end) {
    const char* lf = static_cast<const char*>(std::memchr(line, '\n', end - line));
    if (lf == nullptr) return false;
    if (std::memchr(line, '\0', lf - line) != nullptr) return false;
    if (*line == ' ' || *line == '\t') {
      // A folded line goes on with the field before it.
      if (field < 0) return false;
      line = lf + 1;
      continue;
    }
    if (field >= 0 && field < kFields) head->raw[field] = std::string_view(value, line - value);
    if (line == lf || (*line == '\r' && line + 1 == lf)) {
      head->body = static_cast<std::size_t>(lf + 1 - begin);
      return true;
    }
    const char* colon = line;
    while (colon < lf && kNameChar[byte(*colon)]) ++colon;
    if (colon == line || *colon != ':') return false;
    field = field_of(std::string_view(line, colon - line));
    if (field == kRefusedField) return false;
    if (field < kFields) {
      if (head->seen[field]) return false;
      head->seen[field] = true;
    }
    value = colon + 1;
    line = lf + 1;
  }
  return false;
}

// --- header values ----------------------------------------------------

bool is_lwsp(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text, bool (*space)(char)) {
  std::size_t first = 0;
  std::size_t last = text.size();
  while (first < last && space(text[first])) ++first;
  while (last > first && space(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Unfolds a raw value as GMime unfolds it: the blanks and line ends at either end are dropped, and
// every CR and LF inside is removed.
std::string unfolded(std::string_view raw) {
  std::string out;
  std::string_view value = trimmed(raw, is_lwsp);
  out.reserve(value.size());
  for (char c : value) {
    if (c != '\r' && c != '\n') out.push_back(c);
  }
  return out;
}

// Returns whether the text is US-ASCII without an encoded word, which GMime's decoding gives back
// as it is.
bool plain(std::string_view text) {
  for (char c : text) {
    if (byte(c) >= 0x80) return false;
  }
  return text.find("=?") == std::string_view::npos;
}

// Decodes a header's value as GMime decodes it (RFC 2047, bytes above 127).
std::string decoded(std::string value) {
  if (plain(value)) return value;
  GText text(g_mime_utils_header_decode_text(nullptr, value.c_str()));
  return text_of(text.get());
}

std::size_t skip_blanks(std::string_view text, std::size_t at) {
  while (at < text.size() && is_blank(text[at])) ++at;
  return at;
}

// Returns the end of a dot-atom of atext starting at `at`, or `at` when there is none. A dot that
// no atom follows is not taken.
std::size_t dot_atom_end(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && kAtext[byte(text[end])]) ++end;
  if (end == at) return at;
  while (end + 1 < text.size() && text[end] == '.' && kAtext[byte(text[end + 1])]) {
    end += 2;
    while (end < text.size() && kAtext[byte(text[end])]) ++end;
  }
  return end;
}

// Returns the end of a mail address "local@domain" of dot-atoms starting at `at`, or `at` when
// there is none.
std::size_t mail_address_end(std::string_view text, std::size_t at) {
  std::size_t at_sign = dot_atom_end(text, at);
  if (at_sign == at || at_sign >= text.size() || text[at_sign] != '@') return at;
  std::size_t end = dot_atom_end(text, at_sign + 1);
  return end == at_sign + 1 ? at : end;
}

// Returns the end after the '>' of "<local@domain>" starting at `at`, or `at` when there is none.
std::size_t angle_addr_end(std::string_view text, std::size_t at) {
  if (at >= text.size() || text[at] != '<') return at;
  std::size_t end = mail_address_end(text, at + 1);
  if (end == at + 1 || end >= text.size() || text[end] != '>') return at;
  return end + 1;
}

// Returns whether "<local@domain>" runs from `at` to the end of the text.
bool angle_addr_ends(std::string_view text, std::size_t at) {
  std::size_t end = angle_addr_end(text, at);
  return end != at && end == text.size();
}

// Reads the name and address of the From forms that GMime reads without a doubt, each on one line
// of printable US-ASCII without encoded words:
//   local@domain
//   local@domain (Name)
//   Name Of Atoms <local@domain>      (dots among them, as "J. Random")
//   "Any, Name" <local@domain>
//   <local@domain>
// GMime gives the name as written, without the blanks at its ends, and
// the address as written. Returns false for any other value.
bool read_simple_from(std::string_view raw, Message* message) {
  std::string_view v = trimmed(raw, is_lwsp);
  if (v.empty() || v.find("=?") != std::string_view::npos) return false;
  for (char c : v) {
    if ((byte(c) < ' ' && c != '\t') || byte(c) >= 0x7F) return false;
  }
  std::string_view name;
  std::string_view address;
  if (v[0] == '"') {
    std::size_t quote = v.find('"', 1);
    if (quote == std::string_view::npos) return false;
    name = v.substr(1, quote - 1);
    if (name.find('\\') != std::string_view::npos) return false;
    std::size_t angle = skip_blanks(v, quote + 1);
    if (!angle_addr_ends(v, angle)) return false;
    address = v.substr(angle + 1, v.size() - angle - 2);
  } else if (std::size_t angle = v.find('<'); angle != std::string_view::npos) {
    name = v.substr(0, angle);
    if (!name.empty() && !kAtext[byte(name[0])]) return false;
    for (char c : name) {
      if (!kAtext[byte(c)] && c != '.' && !is_blank(c)) return false;
    }
    if (!angle_addr_ends(v, angle)) return false;
    address = v.substr(angle + 1, v.size() - angle - 2);
  } else {
    std::size_t end = mail_address_end(v, 0);
    if (end == 0) return false;
    address = v.substr(0, end);
    if (end < v.size()) {
      std::size_t open = skip_blanks(v, end);
      std::size_t close = v.find(')', open);
      if (open == end || v[open] != '(' || close != v.size() - 1) return false;
      name = v.substr(open + 1, close - open - 1);
      if (name.find_first_of("()\\\"") != std::string_view::npos) return false;
    }
  }
  // GMime shows an internationalised domain decoded.
  for (std::size_t i = 0; i + 4 <= address.size(); ++i) {
    if (same_name(address.substr(i, 4), "xn--")) return false;
  }
  message->from_name = std::string(trimmed(name, is_blank));
  message->from_address = std::string(address);
  return true;
}

// Parses the addresses of a From or To field as GMime parses them for a message. Returns null when
// GMime finds none or stops at a fault, because for a message GMime keeps what it read before the
// fault, which this parse does not tell.
Object<InternetAddressList> parsed_addresses(std::string_view raw) {
  return Object<InternetAddressList>(
      internet_address_list_parse(nullptr, std::string(raw).c_str()));
}

bool read_from(std::string_view raw, Message* message) {
  if (read_simple_from(raw, message)) return true;
  Object<InternetAddressList> list = parsed_addresses(raw);
  take_first_mailbox(list.get(), message);
  return list != nullptr;
}

// Reads a number of exactly `digits` digits at `*at` and moves the cursor past it.
bool read_number(std::string_view text, std::size_t* at, int digits, int* value) {
  if (*at + digits > text.size()) return false;
  int n = 0;
  for (int i = 0; i < digits; ++i) {
    char c = text[*at + i];
    if (c < '0' || c > '9') return false;
    n = n * 10 + (c - '0');
  }
  *at += digits;
  *value = n;
  return true;
}

// Reads three letters at `*at` that are one of `names` apart from case. Returns the name's index
// and moves the cursor past the letters, or returns -1 for none.
int read_name(std::string_view text, std::size_t* at, std::span<const std::string_view> names) {
  if (*at + 3 > text.size()) return -1;
  std::string_view word = text.substr(*at, 3);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (same_name(word, names[i])) {
      *at += 3;
      return static_cast<int>(i);
    }
  }
  return -1;
}

constexpr std::string_view kMonths[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
constexpr std::string_view kWeekdays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// This table gives the zone names of RFC 5322 that GMime knows, written as it wants them (upper
// case), and their offsets in minutes.
struct ZoneName {
  std::string_view name;
  int minutes;
};
constexpr ZoneName kZoneNames[] = {
    {"UT", 0},        {"GMT", 0},       {"EDT", -4 * 60}, {"EST", -5 * 60}, {"CDT", -5 * 60},
    {"CST", -6 * 60}, {"MDT", -6 * 60}, {"MST", -7 * 60}, {"PDT", -7 * 60}, {"PST", -8 * 60},
};

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int days_in_month(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return month == 2 && leap_year(year) ? 29 : kDays[month - 1];
}

// Counts the days from 1970-01-01 to a date of the proleptic Gregorian calendar.
std::int64_t days_from_epoch(int year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const int era = (year >= 0 ? year : year - 399) / 400;
  const int year_of_era = year - era * 400;
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return static_cast<std::int64_t>(era) * 146097 + day_of_era - 719468;
}

// Reads the Date forms of RFC 5322 that GMime reads the same way:
//   [Www,] D Mmm YYYY HH:MM[:SS] [ZONE ...]
// with ZONE +HHMM, -HHMM or a name of RFC 5322. Without a zone the time is UTC, and what follows
// the zone is not read. Returns false for any other form, and for a date or time that does not
// exist. It stays whole because it reads the grammar left to right, each field after the one
// before.
bool read_simple_date(std::string_view text, std::int64_t* utc) {
  std::size_t at = 0;
  if (at < text.size() && !(text[at] >= '0' && text[at] <= '9')) {
    if (read_name(text, &at, kWeekdays) < 0 || at >= text.size() || text[at] != ',') return false;
    at = skip_blanks(text, at + 1);
  }
  int day = 0;
  if (!read_number(text, &at, 2, &day) && !read_number(text, &at, 1, &day)) return false;
  std::size_t next = skip_blanks(text, at);
  if (next == at) return false;
  at = next;
  int month = read_name(text, &at, kMonths) + 1;
  if (month == 0) return false;
  next = skip_blanks(text, at);
  if (next == at) return false;
  at = next;
  int year = 0;
  if (!read_number(text, &at, 4, &year)) return false;
  next = skip_blanks(text, at);
  if (next == at) return false;
  at = next;
  int hour = 0;
  int minute = 0;
  int second = 0;
  if (!read_number(text, &at, 2, &hour) || at >= text.size() || text[at++] != ':' ||
      !read_number(text, &at, 2, &minute)) {
    return false;
  }
  if (at < text.size() && text[at] == ':') {
    ++at;
    if (!read_number(text, &at, 2, &second)) return false;
  }
  if (year < 1970 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 59) {
    return false;
  }
  int zone_minutes = 0;
  if (at < text.size()) {
    next = skip_blanks(text, at);
    if (next == at || next == text.size()) return false;
    at = next;
    std::size_t zone_end = at;
    while (zone_end < text.size() && !is_blank(text[zone_end])) ++zone_end;
    std::string_view zone = text.substr(at, zone_end - at);
    if (zone.size() == 5 && (zone[0] == '+' || zone[0] == '-')) {
      std::size_t digits = 1;
      int hours = 0;
      int minutes = 0;
      if (!read_number(zone, &digits, 2, &hours) || !read_number(zone, &digits, 2, &minutes) ||
          hours > 23 || minutes > 59) {
        return false;
      }
      zone_minutes = (zone[0] == '-' ? -1 : 1) * (hours * 60 + minutes);
    } else {
      const ZoneName* found = nullptr;
      for (const ZoneName& z : kZoneNames) {
        if (zone == z.name) found = &z;
      }
      if (found == nullptr) return false;
      zone_minutes = found->minutes;
    }
  }
  *utc = days_from_epoch(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
         zone_minutes * 60;
  return true;
}

void read_date(std::string_view raw, Message* message) {
  message->date = unfolded(raw);
  std::int64_t utc = 0;
  if (plain(message->date) && read_simple_date(message->date, &utc)) {
    message->has_date = true;
    message->date_utc = utc;
    return;
  }
  std::string value = decoded(message->date);
  if (GDateTime* date = g_mime_utils_header_decode_date(value.c_str())) {
    message->has_date = true;
    message->date_utc = g_date_time_to_unix(date);
    g_date_time_unref(date);
  }
}

void read_message_id(std::string_view raw, Message* message) {
  std::string value = decoded(unfolded(raw));
  // "<local@domain>" alone is the message-id as GMime gives it back.
  if (plain(value) && angle_addr_ends(value, 0)) {
    message->message_id = std::move(value);
    return;
  }
  GText id(g_mime_utils_decode_message_id(value.c_str()));
  if (id && *id != '\0') message->message_id = bracketed(id.get());
}

// Returns the message-ids of a References or In-Reply-To field with one blank between them; with
// `first`, only the first is kept.
std::string read_ids(std::string_view raw, bool first) {
  std::string value = unfolded(raw);
  // "<a@b> <c@d> ..." is read here, anything else by GMime.
  std::string ids;
  std::size_t at = 0;
  while (at < value.size()) {
    std::size_t end = angle_addr_end(value, at);
    if (end == at || !plain(std::string_view(value).substr(at, end - at))) break;
    if (!ids.empty()) ids.push_back(' ');
    ids.append(value, at, end - at);
    if (first) return ids;
    std::size_t next = skip_blanks(value, end);
    if (next == end && next < value.size()) break;
    at = next;
  }
  if (at == value.size()) return ids;
  ids.clear();
  for (const std::string& id : message_ids(value)) {
    if (!ids.empty()) ids.push_back(' ');
    ids += id;
    if (first) break;
  }
  return ids;
}

std::string without_blanks(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (char c : raw) {
    if (!is_lwsp(c)) out.push_back(c);
  }
  return out;
}

// Reads the charset of a Content-Type value of text/plain with plain parameters (tokens or quoted
// strings without backslashes, no comments); *charset is none when the value names none. Returns
// false for any other value, text/plain or not.
bool read_text_plain(std::string_view value, std::optional<std::string>* charset) {
  constexpr std::string_view kTextPlain = "text/plain";
  if (value.size() < kTextPlain.size() || !same_name(value.substr(0, 10), kTextPlain)) return false;
  std::size_t at = kTextPlain.size();
  if (at < value.size() && kToken[byte(value[at])]) return false;
  at = skip_blanks(value, at);
  if (at == value.size()) return true;
  if (value[at] != ';') return false;
  ++at;
  while (true) {
    at = skip_blanks(value, at);
    if (at == value.size()) return true;
    std::size_t name_start = at;
    while (at < value.size() && kToken[byte(value[at])] && value[at] != '*') ++at;
    if (at == name_start || at == value.size() || value[at] != '=') return false;
    std::string_view name = value.substr(name_start, at - name_start);
    at = skip_blanks(value, at + 1);
    std::string_view text;
    if (at < value.size() && value[at] == '"') {
      std::size_t quote = value.find('"', at + 1);
      if (quote == std::string_view::npos) return false;
      text = value.substr(at + 1, quote - at - 1);
      if (text.find('\\') != std::string_view::npos) return false;
      at = quote + 1;
    } else {
      std::size_t start = at;
      while (at < value.size() && kToken[byte(value[at])]) ++at;
      if (at == start) return false;
      text = value.substr(start, at - start);
    }
    if (same_name(name, "charset")) {
      // GMime would take the first of two.
      if (charset->has_value()) return false;
      *charset = std::string(text);
    }
    at = skip_blanks(value, at);
    if (at == value.size()) return true;
    if (value[at] != ';') return false;
    ++at;
  }
}

// --- the body ---------------------------------------------------------

bool ascii_only(std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  std::uint64_t any = 0;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    any |= word;
  }
  for (; p < end; ++p) any |= byte(*p);
  return (any & 0x8080808080808080ull) == 0;
}

// Appends text with CR LF and a lone CR made into LF.
void append_unix_lines(std::string* out, std::string_view text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* cr = static_cast<const char*>(std::memchr(p, '\r', end - p));
    if (cr == nullptr) {
      out->append(p, end);
      return;
    }
    out->append(p, cr);
    out->push_back('\n');
    p = cr + 1;
    if (p < end && *p == '\n') ++p;
  }
}

}  // namespace

const char* first_difference(const Message& a, const Message& b) {
  if (a.from_name != b.from_name) return "from_name";
  if (a.from_address != b.from_address) return "from_address";
  if (a.subject != b.subject) return "subject";
  if (a.date != b.date) return "date";
  if (a.has_date != b.has_date) return "has_date";
  if (a.date_utc != b.date_utc) return "date_utc";
  if (a.message_id != b.message_id) return "message_id";
  if (a.references != b.references) return "references";
  if (a.in_reply_to != b.in_reply_to) return "in_reply_to";
  if (a.newsgroups != b.newsgroups) return "newsgroups";
  if (a.to != b.to) return "to";
  if (a.body != b.body) return "body";
  if (a.others.size() != b.others.size()) return "others";
  for (std::size_t i = 0; i < a.others.size(); ++i) {
    const OtherPart& x = a.others[i];
    const OtherPart& y = b.others[i];
    if (x.type != y.type || x.file_name != y.file_name || x.size != y.size) return "others";
  }
  return nullptr;
}

bool read_plain_message(std::string_view bytes, Message* message) {
  Head head;
  if (bytes.empty() || !read_head(bytes, &head)) return false;
  init_gmime();

  std::optional<std::string> charset;
  if (head.seen[kContentType]) {
    std::string value = unfolded(head.raw[kContentType]);
    if (!plain(value) || !read_text_plain(value, &charset)) return false;
  }
  GMimeContentEncoding encoding = GMIME_CONTENT_ENCODING_DEFAULT;
  if (head.seen[kTransferEncoding]) {
    std::string value = unfolded(head.raw[kTransferEncoding]);
    if (!plain(value)) return false;
    encoding = g_mime_content_encoding_from_string(value.c_str());
  }
  if (encoding == GMIME_CONTENT_ENCODING_UUENCODE) return false;

  *message = Message{};
  // The addresses are read first, because GMime may have to read the message after all.
  if (head.seen[kFrom] && !read_from(head.raw[kFrom], message)) return false;
  if (head.seen[kTo]) {
    Object<InternetAddressList> to = parsed_addresses(head.raw[kTo]);
    if (!to) return false;
    message->to = addresses(to.get());
  }

  std::string_view content = bytes.substr(head.body);
  std::string decoded_content;
  if (encoding == GMIME_CONTENT_ENCODING_BASE64 ||
      encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE) {
    // GMime's own decoder runs over the whole content at once.
    GMimeEncoding decoder;
    g_mime_encoding_init_decode(&decoder, encoding);
    decoded_content.resize(g_mime_encoding_outlen(&decoder, content.size()));
    decoded_content.resize(
        g_mime_encoding_flush(&decoder, content.data(), content.size(), decoded_content.data()));
    content = decoded_content;
  }
  const char* charset_name = charset ? charset->c_str() : nullptr;
  if (keeps_ascii(charset_name) && ascii_only(content)) {
    message->body.reserve(content.size() + 1);
    append_unix_lines(&message->body, content);
  } else {
    message->body = unix_lines(to_utf8(content, charset_name));
  }
  end_with_one_line_feed(&message->body);

  if (head.seen[kSubject]) message->subject = decoded(unfolded(head.raw[kSubject]));
  if (head.seen[kDate]) read_date(head.raw[kDate], message);
  if (head.seen[kMessageId]) read_message_id(head.raw[kMessageId], message);
  if (head.seen[kReferences]) message->references = read_ids(head.raw[kReferences], false);
  if (head.seen[kInReplyTo]) message->in_reply_to = read_ids(head.raw[kInReplyTo], true);
  if (head.seen[kNewsgroups]) message->newsgroups = without_blanks(head.raw[kNewsgroups]);
  return true;
}

}  // namespace mime

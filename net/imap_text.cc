/*
 * Converts between the program's values and the text of IMAP commands and answers, and does no
 * input or output itself. One half writes: it encodes folder names, packs UIDs into sets and masks
 * credentials in lines meant for display. The other half reads the untagged answers to FETCH,
 * SEARCH and SELECT or EXAMINE, and reports by its result or by untouched fields when a line is
 * not the one wanted. The functions share no state; the scanner for FETCH answers lives for one
 * answer and counts its literals as it goes.
 */
#include "net/imap_text.h"
#include "shared/text_utils.h"

#include <cctype>

namespace net::imap {

namespace {

// Compares without regard to case, as IMAP keywords need. The casts matter because toupper is
// undefined for a negative char, which a byte above 0x7F can be.
bool same_word(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::toupper(static_cast<unsigned char>(a[i])) !=
        std::toupper(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

bool starts_with_word(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && same_word(text.substr(0, word.size()), word);
}

// Decodes UTF-8 text into code points. Returns false for bytes that are not UTF-8, overlong forms
// and surrogates included.
bool code_points(std::string_view utf8, std::vector<char32_t>* out) {
  for (std::size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte tells how many bytes follow. A continuation byte (0x80 to 0xBF) in this place
    // matches no pattern and gives -1.
    int extra = c < 0x80           ? 0
                : (c >> 5) == 0x6  ? 1
                : (c >> 4) == 0xE  ? 2
                : (c >> 3) == 0x1E ? 3
                                   : -1;
    // The character needs extra + 1 bytes. A lone C3 at the end has 1 byte left and extra 1, so it
    // is refused before the loop could read past the end.
    if (extra < 0 || utf8.size() - i <= static_cast<std::size_t>(extra)) return false;
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 further bytes. C3 BC
    // gives 3, then (3 << 6) | 0x3C = 0xFC.
    char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      unsigned char next = static_cast<unsigned char>(utf8[i + k]);
      if ((next >> 6) != 0x2) return false;
      cp = (cp << 6) | (next & 0x3F);
    }
    // The smallest code point that needs each length. C0 AF decodes to 0x2F, which is below 0x80
    // and so an overlong form.
    static const char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out->push_back(cp);
    i += extra + 1;
  }
  return true;
}

// Appends modified BASE64 of UTF-16BE without padding, which is RFC 3501's form of the characters
// between '&' and '-'.
void append_modified_base64(const std::vector<char32_t>& run, std::string* out) {
  // The last character is ',' where ordinary base64 has '/', which servers often use to separate
  // folder levels.
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+,";
  std::string bytes;
  auto unit = [&bytes](unsigned value) {
    bytes += static_cast<char>(value >> 8);
    bytes += static_cast<char>(value & 0xFF);
  };
  for (char32_t cp : run) {
    // Code points above 0xFFFF become a surrogate pair. U+1F600 less 0x10000 is 0xF600: its upper
    // bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
    if (cp >= 0x10000) {
      unit(0xD800 + ((cp - 0x10000) >> 10));
      unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      unit(static_cast<unsigned>(cp));
    }
  }
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                 static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) *out += kAlphabet[(v >> shift) & 0x3F];
  }
  // One byte left over gives two characters and two bytes give three, with the missing low bits
  // zero. The bytes 00 FC become A, P and w.
  if (bytes.size() - i == 1) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    *out += kAlphabet[(v >> 18) & 0x3F];
    *out += kAlphabet[(v >> 12) & 0x3F];
  } else if (bytes.size() - i == 2) {
    unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                 (static_cast<unsigned char>(bytes[i + 1]) << 8);
    *out += kAlphabet[(v >> 18) & 0x3F];
    *out += kAlphabet[(v >> 12) & 0x3F];
    *out += kAlphabet[(v >> 6) & 0x3F];
  }
}

// Reads the answer of a FETCH item by item: names, and values that may be
// numbers, atoms, quoted strings, literals (by their announcement) or
// lists of these.
class ItemScanner {
 public:
  // The deepest nesting of lists that value() follows; it calls itself once for each level.
  static constexpr int kMaxDepth = 64;

  explicit ItemScanner(std::string_view text) : text_(text) {}

  bool at(char c) const { return pos_ < text_.size() && text_[pos_] == c; }
  bool done() const { return pos_ >= text_.size(); }
  void skip_blanks() {
    while (at(' ')) ++pos_;
  }
  // Moves past the word only when it matches, without regard to case. On false the position is
  // unchanged.
  bool expect(std::string_view word) {
    if (!starts_with_word(text_.substr(pos_), word)) return false;
    pos_ += word.size();
    return true;
  }

  // Reads an item's name: an atom that may hold a section in brackets ("BODY[HEADER.FIELDS
  // (FROM)]") and a partial range ("<0>").
  std::string_view name() {
    std::size_t begin = pos_;
    // Inside brackets a blank or ')' belongs to the name, so "BODY[HEADER.FIELDS (FROM)]" is read
    // as one name. Only at depth 0 does either end it.
    int depth = 0;
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (c == '[' || c == '<') ++depth;
      if (c == ']' || c == '>') --depth;
      if (depth <= 0 && (c == ' ' || c == ')')) break;
      ++pos_;
    }
    return text_.substr(begin, pos_ - begin);
  }

  // Tells which of value()'s outputs was set: atom, quoted or literal. A list sets none of them,
  // as its contents are only skipped, and after kBad the scan cannot go on.
  enum class Kind { kAtom, kQuoted, kLiteral, kList, kBad };
  // Reads one value: an atom's text, a quoted string's content (unescaped) or a literal's index
  // among the answer's literals.
  Kind value(std::string* quoted, std::string_view* atom, int* literal, int depth = 0) {
    if (at('"')) {
      ++pos_;
      quoted->clear();
      while (pos_ < text_.size() && text_[pos_] != '"') {
        // Steps over the backslash so that the next character is taken as it is, and an escaped
        // quote does not end the string.
        if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) ++pos_;
        *quoted += text_[pos_++];
      }
      if (!at('"')) return Kind::kBad;
      ++pos_;
      return Kind::kQuoted;
    }
    // The text holds only the announcement, such as {12}; the bytes are in the response's
    // literals. Literals inside skipped lists are counted too, so the index stays in step with
    // that array.
    if (at('{')) {
      std::size_t close = text_.find('}', pos_);
      if (close == std::string_view::npos) return Kind::kBad;
      pos_ = close + 1;
      *literal = literals_++;
      return Kind::kLiteral;
    }
    if (at('(')) {
      // Lists in a FETCH answer nest a few levels (BODYSTRUCTURE); a server
      // that nests without end must not exhaust the stack.
      if (depth >= kMaxDepth) return Kind::kBad;
      ++pos_;
      std::string ignored_quoted;
      std::string_view ignored_atom;
      int ignored_literal = 0;
      for (;;) {
        skip_blanks();
        if (done()) return Kind::kBad;
        if (at(')')) {
          ++pos_;
          return Kind::kList;
        }
        if (value(&ignored_quoted, &ignored_atom, &ignored_literal, depth + 1) == Kind::kBad)
          return Kind::kBad;
      }
    }
    std::size_t begin = pos_;
    while (pos_ < text_.size() && text_[pos_] != ' ' && text_[pos_] != ')' && text_[pos_] != '(') {
      // Jumps to the closing bracket, so that blanks and parentheses within it do not end the
      // atom.
      if (text_[pos_] == '[') {
        std::size_t close = text_.find(']', pos_);
        if (close == std::string_view::npos) return Kind::kBad;
        pos_ = close;
      }
      ++pos_;
    }
    // An empty atom would leave the position where it was, and a caller looping over values would
    // never finish.
    if (pos_ == begin) return Kind::kBad;
    *atom = text_.substr(begin, pos_ - begin);
    return Kind::kAtom;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  int literals_ = 0;
};

}  // namespace

// Writes a folder name as a quoted string in modified UTF-7. Neighbouring characters outside ASCII
// share one run between '&' and '-'. On false, for bad UTF-8 or a control character, *argument is
// left alone.
bool mailbox_argument(std::string_view utf8, std::string* argument) {
  std::vector<char32_t> points;
  if (!code_points(utf8, &points)) return false;
  std::string out = "\"";
  std::vector<char32_t> run;
  auto flush = [&]() {
    if (run.empty()) return;
    out += '&';
    append_modified_base64(run, &out);
    out += '-';
    run.clear();
  };
  for (char32_t cp : points) {
    // A CR or LF would end the command line early and turn the rest of the name into another
    // command.
    if (cp < 0x20 || cp == 0x7F) return false;
    if (cp > 0x7E) {
      run.push_back(cp);
      continue;
    }
    // The pending run has to be written before this ASCII character to keep the order of the name.
    flush();
    // '&' opens an encoded run, so a literal one is written as "&-".
    if (cp == '&') {
      out += "&-";
    } else {
      if (cp == '"' || cp == '\\') out += '\\';
      out += static_cast<char>(cp);
    }
  }
  flush();
  out += '"';
  *argument = out;
  return true;
}

// Writes as many UIDs from `begin` as fit, joining neighbours into ranges: {1, 2, 3, 7} gives
// "1:3,7". *end is the index to go on from. With a max_length of 3 the first call gives "1:3" and
// *end 3, and the next one "7".
std::string uid_set(const std::vector<std::uint64_t>& uids, std::size_t begin,
                    std::size_t max_length, std::size_t* end) {
  std::string set;
  std::size_t i = begin;
  while (i < uids.size()) {
    std::size_t last = i;
    while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1) ++last;
    std::string piece = std::to_string(uids[i]);
    if (last > i) {
      piece += ':';
      piece += std::to_string(uids[last]);
    }
    std::size_t grown = set.size() + (set.empty() ? 0 : 1) + piece.size();
    // The first piece is taken even if it is too long by itself, so each call moves forward and a
    // caller's loop ends.
    if (!set.empty() && grown > max_length) break;
    if (!set.empty()) set += ',';
    set += piece;
    i = last + 1;
  }
  *end = i;
  return set;
}

// "A1 LOGIN bob secret" becomes "A1 LOGIN bob ****". An answer to a challenge has no tag or verb
// to keep, so it is masked whole.
std::string masked_command(std::string_view line, bool answers_challenge) {
  if (answers_challenge) return "****";
  std::size_t tag_end = line.find(' ');
  if (tag_end == std::string_view::npos) return std::string(line);
  std::string_view rest = line.substr(tag_end + 1);
  std::size_t verb_end = rest.find(' ');
  std::string_view verb = rest.substr(0, verb_end);
  if (verb_end == std::string_view::npos) return std::string(line);
  std::string_view args = rest.substr(verb_end + 1);
  // Keeps the tag, the verb and the blank after each.
  std::string kept(line.substr(0, tag_end + 1 + verb_end + 1));
  if (same_word(verb, "LOGIN")) {
    // The user name stays as it is, an atom or a quoted string with its escapes.
    std::size_t user_end = 0;
    if (!args.empty() && args[0] == '"') {
      user_end = 1;
      while (user_end < args.size() && args[user_end] != '"') {
        // An escape takes two characters, so an escaped quote in the user name is not taken for
        // its end.
        user_end += args[user_end] == '\\' ? 2 : 1;
      }
      user_end = user_end < args.size() ? user_end + 1 : std::string_view::npos;
    } else {
      user_end = args.find(' ');
    }
    // If the end of the user name cannot be found, everything after the verb is masked, since the
    // password might be in it.
    if (user_end == std::string_view::npos || user_end >= args.size()) return kept + "****";
    return kept + std::string(args.substr(0, user_end)) + " ****";
  }
  if (same_word(verb, "AUTHENTICATE")) {
    std::size_t mechanism_end = args.find(' ');
    if (mechanism_end == std::string_view::npos) return std::string(line);
    return kept + std::string(args.substr(0, mechanism_end)) + " ****";
  }
  return std::string(line);
}

// Returns true only for a FETCH answer with both a UID and a body; their order does not matter. An
// answer with flags alone gives false. *message points into the response's literals or into
// *quoted_storage, so both must outlive its use. *uid and *message may have been written even when
// the result is false.
bool fetched_message(const Response& response, std::uint64_t* uid, std::string_view* message,
                     std::string* quoted_storage) {
  ItemScanner scan(response.text);
  std::string_view atom;
  std::string quoted;
  int literal = -1;
  if (!scan.expect("* ")) return false;
  // This atom is the message's sequence number, which is read past because messages are told apart
  // by UID.
  if (scan.value(&quoted, &atom, &literal) != ItemScanner::Kind::kAtom) return false;
  scan.skip_blanks();
  if (!scan.expect("FETCH")) return false;
  scan.skip_blanks();
  if (!scan.at('(')) return false;
  scan.expect("(");
  bool have_uid = false;
  bool have_body = false;
  for (;;) {
    scan.skip_blanks();
    if (scan.done()) return false;
    if (scan.at(')')) break;
    std::string_view name = scan.name();
    scan.skip_blanks();
    literal = -1;
    ItemScanner::Kind kind = scan.value(&quoted, &atom, &literal);
    if (kind == ItemScanner::Kind::kBad) return false;
    if (same_word(name, "UID")) {
      have_uid = kind == ItemScanner::Kind::kAtom && shared::read_number(atom, uid);
    } else if (same_word(name, "BODY[]")) {
      if (kind == ItemScanner::Kind::kLiteral) {
        if (literal < 0 || static_cast<std::size_t>(literal) >= response.literals.size()) {
          return false;
        }
        *message = response.literals[literal];
        have_body = true;
      } else if (kind == ItemScanner::Kind::kQuoted) {
        *quoted_storage = quoted;
        *message = *quoted_storage;
        have_body = true;
      }
    }
  }
  return have_uid && have_body;
}

// Adds to *uids without clearing or sorting it. A bare "* SEARCH" is a valid answer with no
// matches and gives true. Words that are not numbers are passed over.
bool search_uids(std::string_view text, std::vector<std::uint64_t>* uids) {
  if (!starts_with_word(text, "* SEARCH")) return false;
  std::string_view rest = text.substr(8);
  // Refuses a longer word that merely begins with SEARCH.
  if (!rest.empty() && rest[0] != ' ') return false;
  while (!rest.empty()) {
    std::size_t begin = rest.find_first_not_of(' ');
    if (begin == std::string_view::npos) break;
    rest.remove_prefix(begin);
    std::size_t end = rest.find(' ');
    std::uint64_t uid = 0;
    if (shared::read_number(rest.substr(0, end), &uid)) uids->push_back(uid);
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end);
  }
  return true;
}

// Takes one line of the answer at a time and sets at most one field, so the caller passes each
// line with the same folder. "* 4 EXISTS" sets messages; "* 2 RECENT" starts with a number too but
// changes nothing.
void read_select_answer(std::string_view text, ImapFolder* folder) {
  if (!starts_with_word(text, "* ")) return;
  std::string_view rest = text.substr(2);
  std::size_t blank = rest.find(' ');
  std::uint64_t number = 0;
  if (blank != std::string_view::npos && shared::read_number(rest.substr(0, blank), &number) &&
      same_word(rest.substr(blank + 1), "EXISTS")) {
    folder->messages = number;
    return;
  }
  if (!starts_with_word(rest, "OK [")) return;
  rest.remove_prefix(4);
  std::size_t close = rest.find(']');
  if (close == std::string_view::npos) return;
  std::string_view code = rest.substr(0, close);
  // Each word ends in a blank, so its size is also the offset of the number: "UIDNEXT 5" is read
  // from index 8.
  for (auto [word, field] : {std::pair{std::string_view("UIDVALIDITY "), &folder->uid_validity},
                             std::pair{std::string_view("UIDNEXT "), &folder->uid_next}}) {
    if (starts_with_word(code, word)) shared::read_number(code.substr(word.size()), field);
  }
}

}  // namespace net::imap

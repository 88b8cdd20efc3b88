#include "mime/html_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "mime/charset.h"

namespace mime {
namespace {

struct Entity {
  const char* name;
  std::uint32_t code;
};

// These are the named references that mail and news in HTML use. Others come as numbers, since
// every name has a number.
constexpr Entity kEntities[] = {
    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},       {"quot", '"'},
    {"apos", '\''},     {"nbsp", ' '},      {"ensp", ' '},     {"emsp", ' '},
    {"thinsp", ' '},    {"shy", 0},         {"copy", 0xA9},    {"reg", 0xAE},
    {"trade", 0x2122},  {"hellip", 0x2026}, {"mdash", 0x2014}, {"ndash", 0x2013},
    {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A}, {"ldquo", 0x201C},
    {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"laquo", 0xAB},   {"raquo", 0xBB},
    {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"bull", 0x2022},  {"middot", 0xB7},
    {"euro", 0x20AC},   {"pound", 0xA3},    {"yen", 0xA5},     {"cent", 0xA2},
    {"sect", 0xA7},     {"para", 0xB6},     {"deg", 0xB0},     {"plusmn", 0xB1},
    {"times", 0xD7},    {"divide", 0xF7},   {"frac12", 0xBD},  {"frac14", 0xBC},
    {"frac34", 0xBE},   {"micro", 0xB5},    {"iexcl", 0xA1},   {"iquest", 0xBF},
    {"Auml", 0xC4},     {"Ouml", 0xD6},     {"Uuml", 0xDC},    {"auml", 0xE4},
    {"ouml", 0xF6},     {"uuml", 0xFC},     {"szlig", 0xDF},   {"Aring", 0xC5},
    {"aring", 0xE5},    {"AElig", 0xC6},    {"aelig", 0xE6},   {"Oslash", 0xD8},
    {"oslash", 0xF8},   {"Ccedil", 0xC7},   {"ccedil", 0xE7},  {"Ntilde", 0xD1},
    {"ntilde", 0xF1},   {"Eacute", 0xC9},   {"eacute", 0xE9},  {"Egrave", 0xC8},
    {"egrave", 0xE8},   {"Ecirc", 0xCA},    {"ecirc", 0xEA},   {"euml", 0xEB},
    {"Aacute", 0xC1},   {"aacute", 0xE1},   {"Agrave", 0xC0},  {"agrave", 0xE0},
    {"acirc", 0xE2},    {"atilde", 0xE3},   {"Iacute", 0xCD},  {"iacute", 0xED},
    {"igrave", 0xEC},   {"icirc", 0xEE},    {"iuml", 0xEF},    {"Oacute", 0xD3},
    {"oacute", 0xF3},   {"ograve", 0xF2},   {"ocirc", 0xF4},   {"otilde", 0xF5},
    {"Uacute", 0xDA},   {"uacute", 0xFA},   {"ugrave", 0xF9},  {"ucirc", 0xFB},
    {"yacute", 0xFD},   {"yuml", 0xFF},     {"larr", 0x2190},  {"rarr", 0x2192},
    {"uarr", 0x2191},   {"darr", 0x2193},   {"minus", 0x2212}, {"le", 0x2264},
    {"ge", 0x2265},     {"ne", 0x2260},     {"infin", 0x221E}, {"alpha", 0x3B1},
    {"beta", 0x3B2},    {"pi", 0x3C0},      {"mu", 0x3BC},     {"zwnj", 0},
    {"zwj", 0},         {"lrm", 0},         {"rlm", 0},
};

constexpr std::size_t kLongestEntityName = 8;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == ':' || c == '_';
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lower(c);
  return out;
}

// Finds `what` (lower case) in `text` from `from`, matching letters in either case.
std::size_t find_folded(std::string_view text, std::string_view what, std::size_t from) {
  if (what.empty() || text.size() < what.size()) return std::string_view::npos;
  for (std::size_t i = from; i + what.size() <= text.size(); ++i) {
    std::size_t k = 0;
    while (k < what.size() && lower(text[i + k]) == what[k]) ++k;
    if (k == what.size()) return i;
  }
  return std::string_view::npos;
}

// Reads a character reference at `at` (its '&'). It puts the text it stands for in *text and
// returns the number of bytes it takes, which is none when it is no reference (then the '&' is
// text).
std::size_t read_reference(std::string_view html, std::size_t at, std::string* text) {
  std::size_t i = at + 1;
  if (i < html.size() && html[i] == '#') {
    ++i;
    bool hex = i < html.size() && (html[i] == 'x' || html[i] == 'X');
    if (hex) ++i;
    std::uint32_t code = 0;
    std::size_t digits = 0;
    while (i < html.size() && digits < 8) {
      char c = html[i];
      int value = c >= '0' && c <= '9'                        ? c - '0'
                  : hex && lower(c) >= 'a' && lower(c) <= 'f' ? lower(c) - 'a' + 10
                                                              : -1;
      if (value < 0) break;
      code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(value);
      ++digits;
      ++i;
    }
    if (digits == 0) return 0;
    if (i < html.size() && html[i] == ';') ++i;
    // HTML reads the C1 range as Windows-1252, as browsers do.
    if (code >= 0x80 && code < 0xA0) code = windows_1252_char(static_cast<unsigned char>(code));
    if (code == 0 || (code < 0x20 && !is_space(static_cast<char>(code)))) code = 0xFFFD;
    text->clear();
    append_utf8(text, code);
    return i - at;
  }
  std::size_t end = i;
  while (end < html.size() && end - i <= kLongestEntityName && is_name_char(html[end])) ++end;
  std::string_view name = html.substr(i, end - i);
  for (const Entity& e : kEntities) {
    if (name == e.name) {
      text->clear();
      if (e.code != 0) append_utf8(text, e.code);
      if (end < html.size() && html[end] == ';') ++end;
      return end - at;
    }
  }
  return 0;
}

// TextOut builds the text: its lines, the blanks between words, and the breaks that the next text
// is put after.
class TextOut {
 public:
  // Adds words, with each run of white space made one blank.
  void words(std::string_view s) {
    for (char c : s) {
      if (is_space(c)) {
        space_ = true;
      } else {
        put_char(c);
      }
    }
  }
  // Adds text as it stands (a <pre>'s lines, or a decoded reference).
  void verbatim(std::string_view s) {
    for (char c : s) {
      if (c == '\n') {
        flush_breaks();
        out_.push_back('\n');
        at_line_start_ = true;
        space_ = false;
      } else if (c != '\r') {
        put_char(c);
      }
    }
  }
  void blank() { space_ = true; }
  // Adds a line end of its own (<br>); two in a row leave an empty line.
  void line_break() {
    ++breaks_;
    ++trailing_br_;
    space_ = false;
  }
  // A <br> at the end of a table's cell ends no line, so the next cell goes on beside it.
  void end_cell() {
    if (trailing_br_ > 0 && breaks_ > 0) --breaks_;
    trailing_br_ = 0;
  }
  // Puts the next text on a line of its own.
  void block() {
    breaks_ = std::max(breaks_, at_line_start_ ? 0 : 1);
    trailing_br_ = 0;
    space_ = false;
  }
  // Puts the next text after an empty line.
  void paragraph() {
    breaks_ = std::max(breaks_, at_line_start_ ? 1 : 2);
    trailing_br_ = 0;
    space_ = false;
  }
  std::size_t size() const { return out_.size(); }
  std::string_view since(std::size_t at) const { return std::string_view(out_).substr(at); }
  std::string take() { return std::move(out_); }

 private:
  void flush_breaks() {
    if (!out_.empty()) out_.append(static_cast<std::size_t>(breaks_), '\n');
    if (breaks_ > 0) at_line_start_ = true;
    breaks_ = 0;
    trailing_br_ = 0;
  }
  void put_char(char c) {
    flush_breaks();
    if (space_ && !at_line_start_) out_.push_back(' ');
    space_ = false;
    out_.push_back(c);
    at_line_start_ = false;
  }

  std::string out_;
  int breaks_ = 0;
  int trailing_br_ = 0;  // the breaks that <br> asked for since the last text
  bool space_ = false;
  bool at_line_start_ = true;
};

struct Tag {
  std::string name;  // lower case
  bool closing = false;
  std::string href;     // an <a>'s link
  std::size_t end = 0;  // the position after its '>'
};

// Returns the value of the attribute `name` in a tag's text (after the tag's name).
std::string attribute(std::string_view attrs, std::string_view name) {
  std::size_t i = 0;
  while (i < attrs.size()) {
    while (i < attrs.size() && (is_space(attrs[i]) || attrs[i] == '/')) ++i;
    std::size_t start = i;
    while (i < attrs.size() && !is_space(attrs[i]) && attrs[i] != '=' && attrs[i] != '/') ++i;
    std::string key = lower(attrs.substr(start, i - start));
    while (i < attrs.size() && is_space(attrs[i])) ++i;
    std::string value;
    if (i < attrs.size() && attrs[i] == '=') {
      ++i;
      while (i < attrs.size() && is_space(attrs[i])) ++i;
      if (i < attrs.size() && (attrs[i] == '"' || attrs[i] == '\'')) {
        char quote = attrs[i++];
        std::size_t close = attrs.find(quote, i);
        if (close == std::string_view::npos) close = attrs.size();
        value = attrs.substr(i, close - i);
        i = close + 1;
      } else {
        std::size_t vstart = i;
        while (i < attrs.size() && !is_space(attrs[i])) ++i;
        value = attrs.substr(vstart, i - vstart);
      }
    }
    if (key == name) return value;
    if (start == i) ++i;
  }
  return {};
}

// Reads the tag at `at` (its '<' followed by a letter or '/'). Returns false when it is not one.
bool read_tag(std::string_view html, std::size_t at, Tag* tag) {
  std::size_t i = at + 1;
  tag->closing = i < html.size() && html[i] == '/';
  if (tag->closing) ++i;
  std::size_t start = i;
  while (i < html.size() && is_name_char(html[i])) ++i;
  if (i == start ||
      !((html[start] >= 'a' && html[start] <= 'z') || (html[start] >= 'A' && html[start] <= 'Z'))) {
    return false;
  }
  tag->name = lower(html.substr(start, i - start));
  // The tag ends at the first '>' outside a quoted value.
  std::size_t attrs = i;
  char quote = 0;
  while (i < html.size() && (quote != 0 || html[i] != '>')) {
    if (quote != 0) {
      if (html[i] == quote) quote = 0;
    } else if ((html[i] == '"' || html[i] == '\'') && i > attrs && html[i - 1] == '=') {
      quote = html[i];
    }
    ++i;
  }
  tag->href.clear();
  if (tag->name == "a" && !tag->closing)
    tag->href = attribute(html.substr(attrs, i - attrs), "href");
  tag->end = i < html.size() ? i + 1 : html.size();
  return true;
}

bool is_one_of(const std::string& name, std::initializer_list<const char*> names) {
  for (const char* n : names) {
    if (name == n) return true;
  }
  return false;
}

// Returns an attribute's text with its references decoded.
std::string decoded(std::string_view text) {
  std::string out;
  std::string reference;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '&') {
      if (std::size_t n = read_reference(text, i, &reference); n > 0) {
        out += reference;
        i += n - 1;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Returns what to show beside a link's text when the link is worth showing, which is one to the web
// or to a mailbox; otherwise returns nothing.
std::string shown_link(const std::string& href) {
  std::string folded = lower(href);
  if (folded.starts_with("mailto:")) return href.substr(7);
  if (folded.starts_with("http://") || folded.starts_with("https://")) return href;
  return {};
}

// Takes the trailing blanks off every line and leaves at most one empty line between lines of text,
// and none at the start or the end.
std::string tidy(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int empty_run = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) {
      ++empty_run;
    } else {
      if (!out.empty()) out.append(empty_run > 0 ? "\n\n" : "\n");
      empty_run = 0;
      out.append(line);
    }
    at = end + 1;
  }
  if (!out.empty()) out.push_back('\n');
  return out;
}

// A walk goes through a page once. It keeps the text out so far, the open
// <pre> blocks, cells and link, and where the text not yet put out starts.
class HtmlWalk {
 public:
  explicit HtmlWalk(std::string_view html) : html_(html) {}

  std::string text() {
    while (i_ < html_.size()) step();
    flush_text(html_.size());
    return tidy(out_.take());
  }

 private:
  // Takes the next character, reference, comment, declaration or tag.
  void step() {
    char c = html_[i_];
    if (c == '&') {
      if (std::size_t n = read_reference(html_, i_, &reference_); n > 0) {
        flush_text(i_);
        // A decoded blank (&nbsp;) is white space that a browser keeps.
        out_.verbatim(reference_);
        skip_to(i_ + n);
        return;
      }
      ++i_;
      return;
    }
    if (c != '<') {
      ++i_;
      return;
    }
    // Comments and declarations are dropped whole.
    if (html_.compare(i_, 4, "<!--") == 0) {
      flush_text(i_);
      std::size_t close = html_.find("-->", i_ + 4);
      skip_to(close == std::string_view::npos ? html_.size() : close + 3);
      return;
    }
    if (i_ + 1 < html_.size() && (html_[i_ + 1] == '!' || html_[i_ + 1] == '?')) {
      flush_text(i_);
      std::size_t close = html_.find('>', i_);
      skip_to(close == std::string_view::npos ? html_.size() : close + 1);
      return;
    }
    Tag tag;
    if (!read_tag(html_, i_, &tag)) {
      ++i_;
      return;
    }
    flush_text(i_);
    skip_to(tag.end);
    if (!tag.closing && is_one_of(tag.name, {"script", "style", "head", "title", "template"})) {
      skip_content(tag.name);
      return;
    }
    apply(tag);
  }

  // Puts the text from where it starts up to `end`, kept as it is in a <pre>.
  void flush_text(std::size_t end) {
    if (end <= text_start_) return;
    std::string_view text = html_.substr(text_start_, end - text_start_);
    if (pre_ > 0) {
      out_.verbatim(text);
    } else {
      out_.words(text);
    }
  }

  void skip_to(std::size_t at) {
    i_ = at;
    text_start_ = at;
  }

  // Skips the content of a script, style, head, title or template, which is
  // no text, to the closing tag. A script or a style left open takes the
  // rest, as in a browser; a head or title left open ends where the body
  // starts, or is not skipped at all.
  void skip_content(const std::string& name) {
    std::size_t close = find_folded(html_, "</" + name, i_);
    bool scripted = name == "script" || name == "style" || name == "template";
    if (close == std::string_view::npos && !scripted) {
      close = find_folded(html_, "<body", i_);
      if (close != std::string_view::npos) skip_to(close);
      return;
    }
    if (close == std::string_view::npos) {
      skip_to(html_.size());
    } else {
      Tag closing;
      skip_to(read_tag(html_, close, &closing) ? closing.end : close + 2);
    }
  }

  // Applies what a tag does to the text: line breaks, paragraphs and blocks,
  // list items, table cells, and a link's address after its text.
  void apply(const Tag& tag) {
    const std::string& name = tag.name;
    if (name == "br") {
      out_.line_break();
    } else if (is_one_of(name, {"p", "h1", "h2", "h3", "h4", "h5", "h6", "blockquote"})) {
      out_.paragraph();
    } else if (name == "pre") {
      out_.paragraph();
      pre_ = tag.closing ? std::max(0, pre_ - 1) : pre_ + 1;
    } else if (name == "li") {
      out_.block();
      if (!tag.closing) out_.verbatim("* ");
    } else if (is_one_of(name, {"div",     "tr",     "table",      "ul",      "ol",      "dl",
                                "dt",      "dd",     "hr",         "section", "article", "header",
                                "footer",  "form",   "center",     "address", "nav",     "main",
                                "aside",   "figure", "figcaption", "tbody",   "thead",   "tfoot",
                                "caption", "body",   "html"})) {
      out_.block();
      if (name == "tr") first_cell_ = true;
    } else if (name == "td" || name == "th") {
      if (tag.closing) {
        out_.end_cell();
      } else {
        if (!first_cell_) out_.blank();
        first_cell_ = false;
      }
    } else if (name == "a") {
      apply_link(tag);
    }
  }

  // Shows a link's address after its text, unless the text shows it.
  void apply_link(const Tag& tag) {
    if (!tag.closing) {
      link_ = shown_link(decoded(tag.href));
      link_text_at_ = out_.size();
    } else if (!link_.empty()) {
      if (out_.since(link_text_at_).find(link_) == std::string_view::npos) {
        out_.blank();
        out_.verbatim("<" + link_ + ">");
      }
      link_.clear();
    }
  }

  const std::string_view html_;
  TextOut out_;
  std::string reference_;
  int pre_ = 0;
  bool first_cell_ = true;
  std::string link_;  // the open link's address, when it is worth showing
  std::size_t link_text_at_ = 0;
  std::size_t i_ = 0;
  std::size_t text_start_ = 0;
};

}  // namespace

std::string html_to_text(std::string_view html) { return HtmlWalk(html).text(); }

}  // namespace mime

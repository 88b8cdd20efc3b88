/*
 * Holds the header-line and comment-number parsers to what the C library's sscanf gives for the
 * same bytes. A table row states the expected result, and both the parser and sscanf must meet it,
 * so a wrong expectation fails as well as a wrong parser. The parsers take a pointer and a length,
 * so rows are copied into buffers of just that size, and some rows cut the text short or put a
 * zero byte in it. The quick test for a possible header has its own table and must also pass the
 * lines that the full parser accepts.
 */
#include "shared/message_header.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;

// No real line is this long, so the value can stand for "give the parser the whole text" in a
// case's length.
constexpr std::size_t kWhole = std::string::npos;

// Gives the fields as the C library's sscanf reads them from the line's first
// `length` bytes; returns false when it does not convert all five.
bool scanned(const std::string& line, std::size_t length, shared::HeaderFields* f) {
  *f = {};
  std::string text = line.substr(0, length);  // c_str() ends at a zero byte, as the line does
  unsigned long number = 0;
  unsigned count = 0;
  // sscanf stores fields as it goes, so a line that fails late leaves the earlier ones filled in
  // `f`. The caller therefore looks at the reference only after a true result.
  if (std::sscanf(text.c_str(), shared::kHeaderFormat, f->conference, f->topic, &number, f->author,
                  &count) != 5) {
    return false;
  }
  // The cast keeps the low 32 bits: with a 64-bit unsigned long, 4294967297 is 2^32 + 1 and
  // becomes 1. A number past 64 bits is read as the largest unsigned long, whose low 32 bits are
  // all ones.
  f->number = static_cast<std::uint32_t>(number);
  f->char_count = count;
  return true;
}

// The defaults let a refused line end its row after `header`. The names are bare pointers, so
// strings such as c15 that a row points into must outlive the table.
struct HeaderCase {
  const char* what;
  std::string line;
  bool header;
  const char* conference = "";
  const char* topic = "";
  std::uint32_t number = 0;
  const char* author = "";
  std::uint32_t count = 0;
  std::size_t length = kWhole;  // bytes of `line` given to the parser
};

TEST(ReadHeaderLineTest, AcceptsAndConvertsAsScanfDoes) {
  const std::string c15 = "fifteen-chars-x";
  const std::string t15 = "topic-of-15-chr";
  const std::string a15 = "author-of-15-ch";
  // Rows with a zero byte need the `s` suffix: a std::string built from a plain literal would stop
  // at that byte and the rest would never reach the parser. The cut rows take their length from
  // sizeof less 1, which leaves out the literal's own ending zero.
  const std::vector<HeaderCase> cases = {
      {"plain, CR LF at the end", "abc/def #12, from joe, 34 chars, 1-Jan-90\r\n", true, "abc",
       "def", 12, "joe", 34},
      {"nothing after the count", "abc/def #12, from joe, 34", true, "abc", "def", 12, "joe", 34},
      {"15-character names", c15 + "/" + t15 + " #1, from " + a15 + ", 2 chars,\r\n", true,
       c15.c_str(), t15.c_str(), 1, a15.c_str(), 2},
      {"16-character conference", c15 + "y/def #12, from joe, 34 chars,\r\n", false},
      {"16-character topic", "abc/" + t15 + "y #12, from joe, 34 chars,\r\n", false},
      {"16-character author", "abc/def #12, from " + a15 + "y, 34 chars,\r\n", false},
      {"topic cut at 15 by the '#'", "abc/" + t15 + "#7, from joe, 3\r\n", true, "abc", t15.c_str(),
       7, "joe", 3},
      {"blanks around and in the author", "my conf/new #5,from  John Q Public , 7\r\n", true,
       "my conf", "new", 5, "John Q Public ", 7},
      {"blanks after \"from\"", "abc/def #12, from  \t joe, 34\r\n", true, "abc", "def", 12, "joe",
       34},
      {"blank before the conference", " abc/def #12, from joe, 34\r\n", true, " abc", "def", 12,
       "joe", 34},
      {"no blank before '#': the topic takes it", "abc/def#12, from joe, 34\r\n", false},
      {"blanks after '#', none after ','", "abc/def #  12,from joe,34\r\n", true, "abc", "def", 12,
       "joe", 34},
      {"no blank after \"from\"", "abc/def #12, fromjoe, 34\r\n", true, "abc", "def", 12, "joe",
       34},
      {"tabs for every blank", "abc/\tdef\t#\t12,\tfrom\tjoe\tq,\t34\r\n", true, "abc", "def", 12,
       "joe\tq", 34},
      {"blank before a ','", "abc/def #12 , from joe, 34\r\n", false},
      {"no '#'", "abc/def 12, from joe, 34 chars,\r\n", false},
      {"no \"from\"", "abc/def #12, by joe, 34 chars,\r\n", false},
      {"empty author", "abc/def #12, from , 34 chars,\r\n", false},
      {"no count", "abc/def #12, from joe,\r\n", false},
      {"count of letters", "abc/def #12, from joe, many chars\r\n", false},
      {"hexadecimal number stops at its x", "abc/def #0x12, from joe, 34\r\n", false},
      {"number '+'", "abc/def #+12, from joe, +34\r\n", true, "abc", "def", 12, "joe", 34},
      {"number '-' wraps", "abc/def #-1, from joe, -2\r\n", true, "abc", "def", 4294967295u, "joe",
       4294967294u},
      {"two signs", "abc/def #+-1, from joe, 2\r\n", false},
      {"a sign alone", "abc/def #-, from joe, 2\r\n", false},
      {"number past 32 bits kept in 32", "abc/def #4294967297, from joe, 4294967296\r\n", true,
       "abc", "def", 1, "joe", 0},
      {"number past 64 bits is all ones",
       "abc/def #18446744073709551616, from joe, 99999999999999999999\r\n", true, "abc", "def",
       4294967295u, "joe", 4294967295u},
      {"negated 64-bit maximum is 1", "abc/def #-18446744073709551615, from joe, 5\r\n", true,
       "abc", "def", 1, "joe", 5},
      {"zero byte after the count", "abc/def #12, from joe, 34\0 chars,\r\n"s, true, "abc", "def",
       12, "joe", 34},
      {"zero byte in the author", "abc/def #12, from jo\0e, 34 chars,\r\n"s, false},
      {"zero byte before the '/'", "ab\0c/def #12, from joe, 34\r\n"s, false},
      {"cut in the count", "abc/def #12, from joe, 345 chars,\r\n", true, "abc", "def", 12, "joe",
       3, sizeof "abc/def #12, from joe, 3" - 1},
      {"cut before the count", "abc/def #12, from joe, 345 chars,\r\n", false, "", "", 0, "", 0,
       sizeof "abc/def #12, from joe, " - 1},
      {"cut in the author", "abc/def #12, from joe, 345 chars,\r\n", false, "", "", 0, "", 0,
       sizeof "abc/def #12, from jo" - 1},
      {"'/' first", "/def #12, from joe, 34 chars,\r\n", false},
      {"no '/'", "hello, from joe, 34\r\n", false},
      {"empty", "", false},
  };
  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t length = c.length == kWhole ? c.line.size() : c.length;
    // The parser gets exactly `length` bytes, so anything it read beyond them
    // would show under the sanitizers.
    std::vector<char> bytes(c.line.begin(), c.line.begin() + static_cast<std::ptrdiff_t>(length));
    shared::HeaderFields fields;
    // The fill is neither zero nor text, so it shows both a byte that an accepted line failed to
    // clear and a byte that a refused line wrote.
    std::memset(&fields, 0x55, sizeof fields);
    ASSERT_EQ(c.header, shared::read_header_line(bytes.data(), bytes.size(), &fields));
    shared::HeaderFields reference;
    // Checks the row itself against the C library, so the table cannot drift from what sscanf
    // accepts.
    ASSERT_EQ(c.header, scanned(c.line, length, &reference));
    if (c.header) {
      EXPECT_STREQ(c.conference, fields.conference);
      EXPECT_STREQ(c.topic, fields.topic);
      EXPECT_EQ(c.number, fields.number);
      EXPECT_STREQ(c.author, fields.author);
      EXPECT_EQ(c.count, fields.char_count);
      // The fields must match byte for byte as sscanf fills zeroed fields: no
      // byte after a name's zero keeps anything.
      EXPECT_EQ(0, std::memcmp(&reference, &fields, sizeof fields));
      // The quick test may pass a line that is no header, but it must not turn away a real one.
      // That is why refused lines are not checked against it.
      EXPECT_TRUE(shared::may_be_header_line(bytes.data(), bytes.size()));
    } else {
      // A refused line must leave the caller's fields as they were, unlike sscanf, which may have
      // filled some of them.
      std::vector<unsigned char> untouched(sizeof fields, 0x55);
      EXPECT_EQ(0, std::memcmp(untouched.data(), &fields, sizeof fields));
    }
  }
}

TEST(ReadHeaderLineTest, QuickRejectLooksForASlashAmongTheFirst16Bytes) {
  struct Case {
    std::string line;
    bool maybe;
  };
  // The slash may be at index 1 to 15, as a conference name has 1 to 15 characters. Fifteen
  // letters put it at index 15, which passes; sixteen put it at 16, which does not. In "/a/b" the
  // slash at index 0 decides, although another follows.
  const Case cases[] = {
      {"a/", true},
      {"/a/b", false},
      {"a", false},
      {"/abc", false},
      {std::string(15, 'c') + "/t", true},
      {std::string(16, 'c') + "/t", false},
      {"plain text\r\n", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.maybe, shared::may_be_header_line(c.line.data(), c.line.size())) << c.line;
  }
}

TEST(ReadCommentNumberTest, ReadsTheNumberAfterThePrefixAsScanfDoes) {
  const char* kLong = "This is a comment to message ";
  const char* kShort = "Comment to ";
  struct Case {
    const char* what;
    const char* prefix;
    std::string text;
    std::uint32_t number;
    std::size_t length = kWhole;
  };
  // Zero is the result both for a text without a number and for a wrong prefix, so a caller cannot
  // tell these from a written 0. In the zero byte row the literal is split because "\0" followed
  // directly by 3 would be read as one octal escape.
  const std::vector<Case> cases = {
      {"long layout", kLong, "This is a comment to message 4711\r\n", 4711},
      {"short layout, text after", kShort, "Comment to 33 of ibm/pc\r\n", 33},
      {"blanks and a tab before the number", kLong, "This is a comment to message  \t 12\r\n", 12},
      {"no number", kLong, "This is a comment to message none\r\n", 0},
      {"nothing after the prefix", kShort, "Comment to \r\n", 0},
      {"negative wraps", kShort, "Comment to -3\r\n", 4294967293u},
      {"past 32 bits", kShort, "Comment to 4294967296\r\n", 0},
      {"past 64 bits", kShort, "Comment to 18446744073709551616\r\n", 4294967295u},
      {"prefix's blanks match any white space", kShort, "Comment\t\tto\n7\r\n", 7},
      {"prefix's blanks match none", kShort, "Commentto7\r\n", 7},
      {"other prefix", kLong, "Comment to 33\r\n", 0},
      {"zero byte in the number", kShort,
       "Comment to 12\0"
       "3\r\n"s,
       12},
      {"cut in the number", kShort, "Comment to 123\r\n", 12, sizeof "Comment to 12" - 1},
      {"cut in the prefix", kShort, "Comment to 123\r\n", 0, sizeof "Comment t" - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t length = c.length == kWhole ? c.text.size() : c.length;
    std::vector<char> bytes(c.text.begin(), c.text.begin() + static_cast<std::ptrdiff_t>(length));
    EXPECT_EQ(c.number, shared::read_comment_number(bytes.data(), bytes.size(), c.prefix));
    // The prefix becomes part of a scanf format, where a blank matches any run of white space,
    // even an empty one. So "Commentto7" gives 7 for the prefix "Comment to ".
    std::string format = std::string(c.prefix) + "%u";
    // sscanf leaves this alone when it converts nothing, so the starting zero is the reference for
    // the rows without a number.
    unsigned reference = 0;
    std::sscanf(c.text.substr(0, length).c_str(), format.c_str(), &reference);
    EXPECT_EQ(c.number, reference);
  }
}

}  // namespace

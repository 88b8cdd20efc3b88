#include "format/message_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "testkit/testkit.h"

namespace format {
namespace {

using testkit::crlf;

const std::string kLongSep = "==========================\n";
const std::string kLongRule = "--------------------------\n";
const std::string kShortSep = "==========\n";
const std::string kShortRule = "----------\n";

struct Parsed {
  std::string conference, topic, author;
  std::uint32_t number, char_count, comment_to;
  std::int32_t start, length;
  std::uint16_t line_count;
};

struct ParseRun {
  int layout = 0;
  std::vector<Parsed> messages;
  std::int32_t last_result = 0;  // the result that ended the run
};

// Writes the bytes as C:\MSG.TXT and parses the file the way the indexer
// does: the first-line test, then message after message.
class MessageFileTest : public ::testing::Test {
 protected:
  ParseRun parse_all(const std::string& bytes) {
    testkit::ScratchWorld::write(world_.host('C', "MSG.TXT"), bytes);
    platform::Stream file;
    EXPECT_EQ(0, file.open("C:\\MSG.TXT", "r"));
    MessageParser parser;
    ParseRun run;
    run.layout = parser.detect_layout(file);
    if (run.layout < 0) return run;
    std::int32_t offset = 0;
    for (;;) {
      std::int32_t r = parser.parse_message(file, offset, run.layout);
      run.last_result = r;
      if (r == kNoMessage) break;
      const auto& m = parser.record();
      run.messages.push_back({m.conference, m.topic, m.author, m.number, m.char_count, m.comment_to,
                              m.start, parser.message_length(), m.line_count});
      if (r == kRunsToEnd) break;
      EXPECT_GT(r, offset);
      offset = r;
    }
    return run;
  }

  testkit::ScratchWorld world_;
};

std::string header(std::uint32_t number, const std::string& conference = "abc",
                   const std::string& topic = "def") {
  return conference + "/" + topic + " #" + std::to_string(number) +
         ", from joe, 34 chars, 1-Jan-90\n";
}

// Builds a whole long-layout message: separator, header, rule and body lines.
std::string long_message(std::uint32_t number, const std::string& body = "body\n") {
  return kLongSep + header(number) + kLongRule + body;
}

TEST_F(MessageFileTest, LongLayoutPositionsLengthsAndLineCountsWithCrLf) {
  std::string first = crlf(kLongSep + header(12) + "This is a comment to message 4711\n" +
                           kLongRule + "Hello there.\n\nBye.\n");
  std::string second = crlf(long_message(13, "one line\n"));
  ParseRun run = parse_all(first + second);
  ASSERT_EQ(kLongLayout, run.layout);
  ASSERT_EQ(2u, run.messages.size());
  EXPECT_EQ(kRunsToEnd, run.last_result);

  const Parsed& a = run.messages[0];
  EXPECT_EQ("abc", a.conference);
  EXPECT_EQ("def", a.topic);
  EXPECT_EQ("joe", a.author);
  EXPECT_EQ(12u, a.number);
  EXPECT_EQ(34u, a.char_count);
  EXPECT_EQ(4711u, a.comment_to);
  EXPECT_EQ(0, a.start);
  EXPECT_EQ(static_cast<std::int32_t>(first.size()), a.length);
  EXPECT_EQ(7, a.line_count);

  const Parsed& b = run.messages[1];
  EXPECT_EQ(static_cast<std::int32_t>(first.size()), b.start);
  EXPECT_EQ(static_cast<std::int32_t>(second.size()), b.length);  // runs to the end
  EXPECT_EQ(4, b.line_count);
  EXPECT_EQ(0u, b.comment_to);
}

TEST_F(MessageFileTest, ShortLayoutAndTheOtherLayoutsLinesAsText) {
  // In a short-layout file the long separator is text, and vice versa.
  std::string first =
      crlf(kShortSep + header(1) + "Comment to 77\n" + kShortRule + kLongSep + header(9));
  std::string second = crlf(kShortSep + header(2) + kShortRule + "x\n");
  ParseRun run = parse_all(first + second);
  ASSERT_EQ(kShortLayout, run.layout);
  ASSERT_EQ(2u, run.messages.size());
  EXPECT_EQ(77u, run.messages[0].comment_to);
  EXPECT_EQ(6, run.messages[0].line_count);
  EXPECT_EQ(static_cast<std::int32_t>(first.size()), run.messages[1].start);

  ParseRun long_run = parse_all(crlf(long_message(5, kShortSep + header(6) + "end\n")));
  ASSERT_EQ(kLongLayout, long_run.layout);
  ASSERT_EQ(1u, long_run.messages.size());
  EXPECT_EQ(6, long_run.messages[0].line_count);
}

TEST_F(MessageFileTest, SeparatorInBodyWithoutHeaderStaysInMessage) {
  // The line after the inner separator is counted once, and a second
  // separator right behind the first is text as well.
  std::string first = crlf(long_message(
      1, "text\n" + kLongSep + "not a header\n" + kLongSep + kLongSep + "still text\n"));
  std::string second = crlf(long_message(2));
  ParseRun run = parse_all(first + second);
  ASSERT_EQ(2u, run.messages.size());
  EXPECT_EQ(9, run.messages[0].line_count);
  EXPECT_EQ(static_cast<std::int32_t>(first.size()), run.messages[0].length);
  EXPECT_EQ(2u, run.messages[1].number);
}

TEST_F(MessageFileTest, IncompleteMessageIsDeliveredOnlyWhenAnotherFollows) {
  std::string no_rule = crlf(kLongSep + header(3) + "no rule line here\n");
  ParseRun alone = parse_all(crlf(long_message(2)) + no_rule);
  ASSERT_EQ(1u, alone.messages.size());
  EXPECT_EQ(kNoMessage, alone.last_result);

  ParseRun followed = parse_all(crlf(long_message(2)) + no_rule + crlf(long_message(4)));
  ASSERT_EQ(3u, followed.messages.size());
  EXPECT_EQ(3u, followed.messages[1].number);
  EXPECT_EQ(3, followed.messages[1].line_count);
  EXPECT_EQ(kRunsToEnd, followed.last_result);
}

TEST_F(MessageFileTest, FileEndingWithSeparatorCountsItButDoesNotMeasureIt) {
  std::string message = crlf(long_message(8));
  ParseRun run = parse_all(message + crlf(kLongSep));
  ASSERT_EQ(1u, run.messages.size());
  EXPECT_EQ(5, run.messages[0].line_count);
  EXPECT_EQ(static_cast<std::int32_t>(message.size()), run.messages[0].length);
  EXPECT_EQ(kNoMessage, run.last_result);  // the call at the separator itself
}

TEST_F(MessageFileTest, LastLineWithoutLineEndIsNeverASeparator) {
  std::string bytes = crlf(long_message(8)) + "==========================";
  ParseRun run = parse_all(bytes);
  ASSERT_EQ(1u, run.messages.size());
  EXPECT_EQ(5, run.messages[0].line_count);
  EXPECT_EQ(static_cast<std::int32_t>(bytes.size()), run.messages[0].length);
  EXPECT_EQ(kRunsToEnd, run.last_result);
}

TEST_F(MessageFileTest, CommentToNumbers) {
  struct Case {
    const char* name;
    std::string header_part;  // lines between the header line and the rule
    std::string body;
    std::uint32_t expected;
  };
  const std::vector<Case> cases = {
      {"prefix and number", "This is a comment to message 4711\n", "", 4711},
      {"text around", "Re: This is a comment to message 12 of the ibm/pc topic\n", "", 12},
      {"second line ignored", "This is a comment to message 5\nThis is a comment to message 9\n",
       "", 5},
      {"first line without number wins",
       "This is a comment to message none\nThis is a comment to message 9\n", "", 0},
      {"short prefix in long layout", "Comment to 33\n", "", 0},
      {"only in the header part", "", "This is a comment to message 44\n", 0},
  };
  for (const Case& c : cases) {
    ParseRun run = parse_all(crlf(kLongSep + header(1) + c.header_part + kLongRule + c.body));
    ASSERT_EQ(1u, run.messages.size()) << c.name;
    EXPECT_EQ(c.expected, run.messages[0].comment_to) << c.name;
  }
}

TEST(HeaderLineTest, FiveFieldsFromTheLinesStart) {
  struct Case {
    std::string line;
    bool header;
    const char* conference = "";
    const char* topic = "";
    std::uint32_t number = 0;
    const char* author = "";
    std::uint32_t count = 0;
  };
  const std::vector<Case> cases = {
      {"abc/def #12, from joe, 34 chars,\n", true, "abc", "def", 12, "joe", 34},
      {"my conf/new #4294967295,from  John Q Public ,7\n", true, "my conf", "new", 4294967295u,
       "John Q Public ", 7},
      {"fifteen-chars-x/topic-of-15-chr #1, from a, 2 chars,\n", true, "fifteen-chars-x",
       "topic-of-15-chr", 1, "a", 2},
      {"sixteen-chars-xy/def #12, from joe, 34 chars,\n", false},
      {"abc/topic-of-16-chars #12, from joe, 34 chars,\n", false},
      {"abc/def #12, from author-of-16-chr, 34 chars,\n", false},
      {" abc/def #12, from joe, 34 chars,\n", true, " abc", "def", 12, "joe", 34},
      {"/def #12, from joe, 34 chars,\n", false},
      {"abc/def #12, from joe,\n", false},
      {"abc/def 12, from joe, 34 chars,\n", false},
      {"abc/def #12 from joe, 34 chars,\n", false},
      {"hello\n", false},
  };
  MessageParser parser;
  for (const Case& c : cases) {
    format::MessageRecord record = {};
    int length = static_cast<int>(c.line.size());
    bool header = parser.parse_header_line(c.line.c_str(), length, &record);
    ASSERT_EQ(c.header, header) << c.line;
    if (!c.header) continue;
    EXPECT_STREQ(c.conference, record.conference) << c.line;
    EXPECT_STREQ(c.topic, record.topic) << c.line;
    EXPECT_EQ(c.number, record.number) << c.line;
    EXPECT_STREQ(c.author, record.author) << c.line;
    EXPECT_EQ(c.count, record.char_count) << c.line;
  }
}

TEST_F(MessageFileTest, SixteenCharacterConferenceIsNoHeader) {
  ParseRun run = parse_all(crlf(kLongSep + header(1, "sixteen-chars-xy") + kLongRule));
  EXPECT_TRUE(run.messages.empty());
  EXPECT_EQ(kNoMessage, run.last_result);
}

TEST_F(MessageFileTest, LongLinesCountInPartsOf1023) {
  std::string first =
      crlf(long_message(1, std::string(1500, 'x') + "\n" + std::string(1023, 'y') + "\n"));
  std::string second = crlf(long_message(2));
  ParseRun run = parse_all(first + second);
  ASSERT_EQ(2u, run.messages.size());
  // A line of 1500 characters counts as two lines, and so does a line of 1023
  // characters and its line end.
  EXPECT_EQ(3 + 4, run.messages[0].line_count);
  EXPECT_EQ(static_cast<std::int32_t>(first.size()), run.messages[1].start);
}

// A line's parts are lines of their own: its last part may be a separator
// (a message then starts in the middle of the line), a rule line, or hold
// the comment prefix, and a CR LF that a part boundary splits is one line
// end of the last part.
TEST_F(MessageFileTest, APartOfALongLineIsALineOfItsOwn) {
  const std::string x(1023, 'x');
  const std::string first = crlf(kLongSep + header(1) + kLongRule + "body\n" + x + kLongSep);
  const std::string second = crlf(header(2) + kLongRule + "two\n");
  const std::string third = crlf(kLongSep + header(3) + x + kLongRule + "b\n");
  const std::string fourth =
      crlf(kLongSep + header(4) + x + "This is a comment to message 77\n" + kLongRule + "b\n");
  const std::string fifth = kLongSep.substr(0, 26) + "\r\n" + crlf(header(5) + kLongRule) +
                            x.substr(1) + "\r\n" + x + "\r\n" + x.substr(2) + "\r\r\n";
  ParseRun run = parse_all(first + second + third + fourth + fifth);
  ASSERT_EQ(5u, run.messages.size());
  const std::int32_t second_start = static_cast<std::int32_t>(first.size() - 28);
  EXPECT_EQ(second_start, run.messages[1].start);  // after the line's first 1023 bytes
  EXPECT_EQ(5, run.messages[0].line_count);        // the separator part not counted
  EXPECT_EQ(4, run.messages[1].line_count);
  EXPECT_EQ(5, run.messages[2].line_count);  // the rule was the second part
  EXPECT_EQ(77u, run.messages[3].comment_to);
  // 1022 characters and CR LF make one line, and 1023 and CR LF make two; 1021
  // characters, a lone CR and CR LF make 1023 characters and one line.
  EXPECT_EQ(3 + 1 + 2 + 1, run.messages[4].line_count);
  EXPECT_EQ(kRunsToEnd, run.last_result);
}

TEST_F(MessageFileTest, CtrlZEndsTheFile) {
  std::string message = crlf(long_message(1, "last\n"));
  ParseRun run = parse_all(message + "\x1a" + crlf(long_message(2)));
  ASSERT_EQ(1u, run.messages.size());
  EXPECT_EQ(static_cast<std::int32_t>(message.size()), run.messages[0].length);
  EXPECT_EQ(kRunsToEnd, run.last_result);
}

TEST_F(MessageFileTest, FirstLineDecidesTheLayout) {
  struct Case {
    const char* name;
    std::string bytes;
    int expected;
  };
  const std::vector<Case> cases = {
      {"empty", "", kEmptyFile},
      {"long", crlf(kLongSep), kLongLayout},
      {"short", crlf(kShortSep), kShortLayout},
      {"long without line end", "==========================", kInvalidFile},
      {"27 signs", crlf("===========================\n"), kInvalidFile},
      {"text", crlf("Welcome to VEQ\n" + kLongSep), kInvalidFile},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStdout();
    ParseRun run = parse_all(c.bytes);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(c.expected, run.layout) << c.name;
    if (c.expected == kInvalidFile) {
      EXPECT_EQ(
          "ERROR: Invalid message file format.\n"
          "Not a valid VEQ message file!  The first line *MUST* be the first line of\n"
          "a VEQ message header:\n\n"
          "==========================\n\nor:\n\n==========\n\n",
          out)
          << c.name;
    } else {
      EXPECT_EQ("", out) << c.name;
    }
  }
}

TEST_F(MessageFileTest, NoMessageAtAnOffsetThatIsNoSeparator) {
  std::string bytes = crlf(long_message(1) + long_message(2));
  testkit::ScratchWorld::write(world_.host('C', "MSG.TXT"), bytes);
  platform::Stream file;
  ASSERT_EQ(0, file.open("C:\\MSG.TXT", "r"));
  MessageParser parser;
  EXPECT_EQ(kNoMessage, parser.parse_message(file, 3, kLongLayout));
  const std::int32_t end = static_cast<std::int32_t>(bytes.size());
  EXPECT_EQ(kNoMessage, parser.parse_message(file, end, kLongLayout));
  EXPECT_EQ(kNoMessage, parser.parse_message(file, 0, kShortLayout));
}

// Parses the message at `offset` one line at a time through read_line, each
// part of a long line a line of its own: what parse_message must give.
struct ByLines {
  std::int32_t next = kNoMessage;
  MessageRecord record = {};
  std::int32_t length = 0;
};

ByLines parse_by_lines(platform::Stream& file, std::int32_t offset, int layout) {
  const Layout& l = kLayouts[layout];
  MessageParser parser;
  ByLines r;
  auto is = [&](const char* text, std::size_t n) {
    return static_cast<std::size_t>(parser.line_length()) == n &&
           std::memcmp(parser.line(), text, n) == 0;
  };
  if (file.seek(offset, SEEK_SET) != 0) return r;
  if (parser.read_line(file) == nullptr || !is(l.separator, l.separator_length)) return r;
  r.record.start = offset;
  int count = 1;
  if (parser.read_line(file) == nullptr) return r;
  ++count;
  if (!parser.parse_header_line(parser.line(), parser.line_length(), &r.record)) return r;
  bool header_part = true;
  bool prefix_seen = false;
  auto done = [&](std::int32_t next, std::int64_t end) {
    r.record.line_count = count > 0xFFFF ? 0 : static_cast<std::uint16_t>(count);
    r.length = static_cast<std::int32_t>(end - offset);
    r.next = next;
    return r;
  };
  bool pending = false;
  std::int64_t line_start = 0;
  for (;;) {
    if (!pending) {
      line_start = file.tell();
      if (parser.read_line(file) == nullptr) {
        if (header_part) return ByLines{};
        return done(kRunsToEnd, line_start);
      }
    }
    pending = false;
    ++count;
    if (header_part) {
      const char* at = prefix_seen ? nullptr : std::strstr(parser.line(), l.comment_prefix);
      if (at != nullptr) {
        std::size_t rest = static_cast<std::size_t>(parser.line() + parser.line_length() - at);
        r.record.comment_to = shared::read_comment_number(at, rest, l.comment_prefix);
        prefix_seen = true;
      }
      if (is(l.rule, l.rule_length)) header_part = false;
    }
    if (!is(l.separator, l.separator_length)) continue;
    std::int64_t after = file.tell();
    if (parser.read_line(file) == nullptr)
      return done(static_cast<std::int32_t>(line_start), line_start);
    if (parser.parse_header_line(parser.line(), parser.line_length(), nullptr)) {
      --count;
      return done(static_cast<std::int32_t>(line_start), line_start);
    }
    line_start = after;
    pending = true;
  }
}

// Makes a capture whose bodies hold what the body's reading must tell apart:
// lines around a part's length and around the reading's blocks, lines that
// start as a separator does, separators that no header follows, empty lines,
// NUL bytes and bare line feeds, and perhaps a Ctrl-Z or no last line end.
std::string random_capture(std::mt19937& random, int layout, bool binary) {
  const Layout& l = kLayouts[layout];
  auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  // Binary mode reads CR LF as two bytes, so its separators end in a bare line feed.
  auto end = [&]() { return (pick(8) == 0) != binary ? std::string("\n") : std::string("\r\n"); };
  std::string separator(l.separator, l.separator_length - 1);
  std::string rule(l.rule, l.rule_length - 1);
  std::string bytes;
  const int messages = 20 + pick(200);
  for (int m = 0; m < messages; ++m) {
    // The first line decides the layout, so it is always a separator line.
    const std::string first_end = binary ? "\n" : "\r\n";
    bytes += separator + (m == 0 ? first_end : end()) + "conf/topic" + std::to_string(pick(3)) +
             " #" + std::to_string(m + 1) + ", from joe, 34 chars, 1-Jan-90" + end();
    if (pick(3) == 0) bytes += l.comment_prefix + std::to_string(pick(500)) + end();
    bytes += rule + end();
    const int lines = pick(40);
    for (int i = 0; i < lines; ++i) {
      switch (pick(12)) {
        case 0:
          bytes += std::string(1000 + pick(50), 'x') + end();  // about one part
          break;
        case 1:
          bytes += std::string(1023 + pick(3000), 'y') + (pick(2) ? separator + end() : end());
          break;
        case 2:
          bytes += separator + end();  // no header follows
          break;
        case 3:
          bytes += "=" + std::string(pick(30), '=') + " not quite" + end();
          break;
        case 4:
          bytes += end();
          break;
        case 5:
          bytes += std::string("a\0b", 3) + end();
          break;
        default:
          bytes += std::string(pick(120), 'a' + static_cast<char>(pick(26))) + end();
      }
    }
  }
  if (pick(4) == 0) bytes.insert(bytes.size() / 2 + static_cast<std::size_t>(pick(2000)), "\x1a");
  if (pick(3) == 0) bytes += "a last line without its line end";
  return bytes;
}

// The body is read a block at a time; a seeded run of random captures in both
// layouts, read in text and in binary mode, proves it gives what the reading
// line by line gives, message by message.
TEST_F(MessageFileTest, BlockReadingGivesWhatLineReadingGives) {
  std::mt19937 random(26);
  for (int round = 0; round < 40; ++round) {
    const int layout = round % 2 == 0 ? kLongLayout : kShortLayout;
    const bool binary = round % 4 >= 2;
    testkit::ScratchWorld::write(world_.host('C', "MSG.TXT"),
                                 random_capture(random, layout, binary));
    const char* mode = binary ? "rb" : "r";
    platform::Stream file;
    platform::Stream again;
    ASSERT_EQ(0, file.open("C:\\MSG.TXT", mode));
    ASSERT_EQ(0, again.open("C:\\MSG.TXT", mode));
    MessageParser parser;
    ASSERT_EQ(layout, parser.detect_layout(file));
    std::int32_t offset = 0;
    int messages = 0;
    for (;;) {
      const std::int32_t next = parser.parse_message(file, offset, layout);
      const ByLines expected = parse_by_lines(again, offset, layout);
      ASSERT_EQ(expected.next, next) << "round " << round << " at " << offset;
      if (next == kNoMessage) break;
      ++messages;
      EXPECT_EQ(0, std::memcmp(&expected.record, &parser.record(), sizeof expected.record))
          << "round " << round << " at " << offset;
      EXPECT_EQ(expected.length, parser.message_length()) << "round " << round << " at " << offset;
      if (next == kRunsToEnd) break;
      offset = next;
    }
    EXPECT_GT(messages, 0) << "round " << round;
  }
}

}  // namespace
}  // namespace format

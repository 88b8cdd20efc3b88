/*
 * Runs one table of log lines in both directions. Rows marked as written must come out of both
 * log_line and put_log_line byte for byte, and every row, written or not, goes through
 * parse_log_line. The two short name functions are checked at the end.
 */
#include "format/filed_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FiledLinesTest, LogLinesAsWrittenAndAsRead) {
  const std::string longest = "conference12345/topic1234567890";  // 31 characters
  struct Case {
    const char* what;
    std::string line;
    std::string topic;
    unsigned long number;
    bool numbered;
    // False also for lines that parse well but differ from the written form, such as one with CR
    // LF or with no line end.
    bool written;  // the line log_line writes for the topic and number
  };
  // "zz/top" has 6 characters, and 6 + 25 = 31.
  const std::string pad = std::string(25, ' ');  // "zz/top" to 31 characters
  const Case cases[] = {
      {"padded to 31, six digits", "zz/top" + pad + " 004711 N\n", "zz/top", 4711, true, true},
      {"the longest topic, seven digits", longest + " 1234567 N\n", longest, 1234567, true, true},
      {"number 0", "zz/top" + pad + " 000000 N\n", "zz/top", 0, true, true},
      {"the largest number", "zz/top" + pad + " 4294967295 N\n", "zz/top", 4294967295, true, true},
      {"as the log lies on disk", "zz/top" + pad + " 004711 N\r\n", "zz/top", 4711, true, false},
      {"without its line end", "zz/top" + pad + " 000012 N", "zz/top", 12, true, false},
      {"a line of other text", "earlier line\r", "earlier line", 0, false, false},
      {"an empty line", "", "", 0, false, false},
      {"tabs and blanks after the topic", "ab/cd\t  \t\r\n", "ab/cd", 0, false, false},
      {"no blank after the field", std::string(40, 'x'), std::string(31, 'x'), 0, false, false},
      {"no number", "zz/top" + pad + " 12x N", "zz/top", 0, false, false},
      {"more after the N", "zz/top" + pad + " 000012 N more", "zz/top", 0, false, false},
  };
  for (const Case& c : cases) {
    if (c.written) {
      EXPECT_EQ(format::log_line(c.topic, c.number), c.line) << c.what;
      // Written without a format, the line is the same.
      std::size_t slash = c.topic.find('/');
      char out[format::kLogLineMax];
      // The substr temporaries live until the call's full expression ends, so the views made from
      // them stay valid throughout.
      std::size_t n =
          format::put_log_line(out, c.topic.substr(0, slash), c.topic.substr(slash + 1), c.number);
      // The length is passed because put_log_line leaves `out` unterminated.
      EXPECT_EQ(std::string(out, n), c.line) << c.what;
    }
    format::LogEntry entry = format::parse_log_line(c.line);
    EXPECT_EQ(entry.topic, c.topic) << c.what;
    // The "12x N" row matters here: digits were read, yet the number must be 0 when the line is
    // not numbered.
    EXPECT_EQ(entry.number, c.number) << c.what;
    EXPECT_EQ(entry.numbered, c.numbered) << c.what;
  }
  EXPECT_EQ(format::updated_line("abcd", "topics"), "abcd/topics\n");
  EXPECT_EQ(format::topic_name("ibm.pc", "tools"), "ibm.pc/tools");
}

}  // namespace

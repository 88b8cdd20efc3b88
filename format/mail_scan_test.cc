// These tests check the mail scanner's line tests in process.
#include "format/mail_scan.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace format {
namespace {

TEST(SenderKindTest, PrefixesAreExactAndCaseSensitive) {
  EXPECT_EQ(0, sender_kind("From: a@b\n"));
  EXPECT_EQ(1, sender_kind("Resent-From: a@b\n"));
  EXPECT_EQ(-1, sender_kind("From a@b\n"));
  EXPECT_EQ(-1, sender_kind("from: a@b\n"));
  EXPECT_EQ(-1, sender_kind(" From: a@b\n"));
  EXPECT_EQ(-1, sender_kind("From:"));
}

TEST(MailNumberTest, NumberAfterTheFirstDotBeforeTheAt) {
  struct Case {
    const char* line;
    const char* prefix;
    std::uint32_t expected;
  } cases[] = {
      {"Message-Id: <word.4711@host.org>\n", "Message-Id: ", 4711},
      {"Message-Id: <word4711@host.org>\n", "Message-Id: ", 0},  // only '.' behind the '@'
      {"Message-Id: <a.b.12@h>\n", "Message-Id: ", 0},           // the first '.' counts
      {"Message-Id: <a. \t 12x@h>\n", "Message-Id: ", 12},       // blanks and tabs skipped
      {"Message-Id: <a.+7@h>\n", "Message-Id: ", 7},
      {"Message-Id: <a.-1@h>\n", "Message-Id: ", 0xFFFFFFFFu},  // a sign is taken as atol does
      {"Message-Id: <a.4294967297>\n", "Message-Id: ", 1},      // 32 bits wide
      {"Message-ID: <a.5@h>\n", "Message-Id: ", 0},             // case counts
      {"In-Reply-To: <q.19@x>\n", "In-Reply-To: ", 19},
      {"Resent-Message-Id: <r.33@x>\n", "Message-Id: ", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, mail_number(c.line, c.prefix)) << c.line;
}

}  // namespace
}  // namespace format

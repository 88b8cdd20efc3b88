#include "net/imap_text.h"

#include <gtest/gtest.h>

namespace net::imap {
namespace {

TEST(MailboxArgument, QuotesAndWritesOtherCharactersInModifiedUtf7) {
  struct Case {
    std::string name;
    std::string argument;
  } cases[] = {
      {"INBOX", "\"INBOX\""},
      {"Entw\xC3\xBCrfe", "\"Entw&APw-rfe\""},
      // RFC 3501's own example, 5.1.3.
      {"~peter/mail/\xE5\x8F\xB0\xE5\x8C\x97/\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",
       "\"~peter/mail/&U,BTFw-/&ZeVnLIqe-\""},
      {"Tom & Jerry", "\"Tom &- Jerry\""},
      {"say \"hi\" \\o/", "\"say \\\"hi\\\" \\\\o/\""},
      // A character beyond 16 bits is sent as its surrogate pair.
      {"\xF0\x9F\x98\x80", "\"&2D3eAA-\""},
  };
  for (const Case& c : cases) {
    std::string argument;
    ASSERT_TRUE(mailbox_argument(c.name, &argument)) << c.name;
    EXPECT_EQ(argument, c.argument) << c.name;
  }
}

TEST(MailboxArgument, RefusesWhatIsNotUtf8OrHoldsControlCharacters) {
  for (const std::string& bad :
       std::vector<std::string>{"Latin1 \xFC", "over\xC0\xAFlong", "cut \xE6\x97", "line\r\nbreak",
                                std::string("nul\0x", 5), "surrogate \xED\xA0\x80"}) {
    std::string argument;
    EXPECT_FALSE(mailbox_argument(bad, &argument)) << bad;
  }
}

TEST(UidSet, JoinsRunsAndStopsAtTheLength) {
  std::vector<std::uint64_t> uids = {1, 2, 3, 5, 7, 8, 100};
  std::size_t end = 0;
  EXPECT_EQ(uid_set(uids, 0, 100, &end), "1:3,5,7:8,100");
  EXPECT_EQ(end, uids.size());
  EXPECT_EQ(uid_set(uids, 0, 7, &end), "1:3,5");
  EXPECT_EQ(end, 4u);
  EXPECT_EQ(uid_set(uids, end, 7, &end), "7:8,100");
  EXPECT_EQ(end, uids.size());
  // One UID is always sent, even when it alone is longer than the limit.
  EXPECT_EQ(uid_set(uids, 6, 1, &end), "100");
  EXPECT_EQ(end, uids.size());
}

TEST(MaskedCommand, HidesEveryPasswordAndCredential) {
  struct Case {
    std::string line;
    bool answers_challenge;
    std::string shown;
  } cases[] = {
      {"A002 LOGIN tester secret", false, "A002 LOGIN tester ****"},
      {"a002 login tester secret", false, "a002 login tester ****"},
      {"A002 LOGIN \"te \\\"s\\\" ter\" \"sec ret\"", false,
       "A002 LOGIN \"te \\\"s\\\" ter\" ****"},
      {"A002 LOGIN \"unclosed secret", false, "A002 LOGIN ****"},
      {"A002 LOGIN tester", false, "A002 LOGIN ****"},
      {"A004 AUTHENTICATE PLAIN AHRlc3RlcgBzZWNyZXQ=", false, "A004 AUTHENTICATE PLAIN ****"},
      {"A004 AUTHENTICATE PLAIN", false, "A004 AUTHENTICATE PLAIN"},
      {"AHRlc3RlcgBzZWNyZXQ=", true, "****"},
      {"A003 EXAMINE \"INBOX\"", false, "A003 EXAMINE \"INBOX\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(masked_command(c.line, c.answers_challenge), c.shown) << c.line;
  }
}

TEST(FetchedMessage, FindsTheUidAndTheBodyWhereverTheyStand) {
  struct Case {
    std::string text;
    std::vector<std::string> literals;
    std::uint64_t uid;
    std::string message;
  } cases[] = {
      {"* 12 FETCH (UID 7 BODY[] {5})", {"hello"}, 7, "hello"},
      {"* 12 FETCH (BODY[] {5} UID 7)", {"hello"}, 7, "hello"},
      {"* 1 FETCH (FLAGS (\\Seen \\Answered) UID 3 BODY[] {2})", {"ok"}, 3, "ok"},
      // Another literal comes before the body's, so the body is the second.
      {"* 1 FETCH (BODY[HEADER.FIELDS (FROM)] {4} UID 9 BODY[] {6})",
       {"head", "entire"},
       9,
       "entire"},
      {"* 1 FETCH (UID 4 BODY[] \"a \\\"quoted\\\" one\")", {}, 4, "a \"quoted\" one"},
  };
  for (const Case& c : cases) {
    Response response{c.text, c.literals};
    std::uint64_t uid = 0;
    std::string_view message;
    std::string storage;
    ASSERT_TRUE(fetched_message(response, &uid, &message, &storage)) << c.text;
    EXPECT_EQ(uid, c.uid) << c.text;
    EXPECT_EQ(message, c.message) << c.text;
  }
}

TEST(FetchedMessage, PassesOverAnswersWithoutAWholeMessage) {
  struct Case {
    std::string text;
    std::vector<std::string> literals;
  } cases[] = {
      {"* 3 FETCH (FLAGS (\\Seen))", {}},
      {"* 3 FETCH (UID 5 BODY[] NIL)", {}},
      {"* 3 FETCH (BODY[] {5})", {"hello"}},
      {"* 3 EXISTS", {}},
      {"* 3 FETCH (UID 5 BODY[] {5}", {"hello"}},
      // An announced literal that never came.
      {"* 3 FETCH (UID 5 BODY[] {9})", {}},
      // Lists nested without end, as only a hostile server sends them.
      {"* 3 FETCH (UID 5 X " + std::string(1000000, '(') + " BODY[] {5})", {"hello"}},
  };
  for (const Case& c : cases) {
    Response response{c.text, c.literals};
    std::uint64_t uid = 0;
    std::string_view message;
    std::string storage;
    EXPECT_FALSE(fetched_message(response, &uid, &message, &storage)) << c.text;
  }
}

TEST(SearchUids, ReadsTheNumbersOfSearchAlone) {
  std::vector<std::uint64_t> uids;
  EXPECT_TRUE(search_uids("* SEARCH 4 7 9", &uids));
  EXPECT_TRUE(search_uids("* search", &uids));
  EXPECT_TRUE(search_uids("* SEARCH 12", &uids));
  EXPECT_FALSE(search_uids("* SEARCHING 5", &uids));
  EXPECT_FALSE(search_uids("* 5 EXISTS", &uids));
  EXPECT_EQ(uids, (std::vector<std::uint64_t>{4, 7, 9, 12}));
}

TEST(ReadSelectAnswer, TakesTheCountAndTheUidCodes) {
  ImapFolder folder;
  for (const char* line :
       {"* FLAGS (\\Answered \\Seen)", "* 3 EXISTS", "* 1 RECENT", "* OK [UNSEEN 1] First unseen.",
        "* OK [UIDVALIDITY 1799014713] UIDs valid", "* OK [UIDNEXT 4] Predicted next UID",
        "* OK [PERMANENTFLAGS ()] Read-only mailbox."}) {
    read_select_answer(line, &folder);
  }
  EXPECT_EQ(folder.messages, 3u);
  EXPECT_EQ(folder.uid_validity, 1799014713u);
  EXPECT_EQ(folder.uid_next, 4u);
}

}  // namespace
}  // namespace net::imap

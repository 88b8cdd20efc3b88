// These tests run the reading model in this process over a home filed by a real cycle: threads, the
// walk through the unread messages, and where reading starts.
#include "reader/library.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "format/filed_lines.h"
#include "reader/sample_home.h"
#include "testkit/testkit.h"

namespace reader {
namespace {

using reader::SampleHome;

std::vector<std::pair<std::uint32_t, int>> thread_of(Library& library, const char* name) {
  int topic = library.find_topic(name);
  std::vector<std::pair<std::uint32_t, int>> rows;
  if (topic < 0) return rows;
  std::string error;
  TopicMessages* m = library.messages(static_cast<std::size_t>(topic), &error);
  MessageRef ref;
  for (const ThreadRow& row : library.threads(static_cast<std::size_t>(topic))) {
    if (m->at(row.place, &ref)) rows.emplace_back(ref.number, row.depth);
  }
  return rows;
}

TEST(Library, RepliesStandUnderTheMessageTheyCommentOn) {
  SampleHome home;
  home.file();
  Library library;
  std::string error;
  ASSERT_EQ(library.open("C:\\CORVANE", &error), 0) << error;
  using Rows = std::vector<std::pair<std::uint32_t, int>>;
  // 89 and 90 comment on 88, 91 on 90, and 93 on 92.
  EXPECT_EQ(thread_of(library, "kitchen/breads"),
            (Rows{{88, 0}, {89, 1}, {90, 1}, {91, 2}, {92, 0}, {93, 1}}));
  // The mail's reply names a message that the topic lacks, so it stands alone.
  EXPECT_EQ(thread_of(library, "yourmail/mail"),
            (Rows{{20817, 0}, {20833, 0}, {20851, 0}, {20860, 0}, {20862, 0}, {20871, 0}}));
}

TEST(Library, CommentsInARingStillShowEveryMessageOnce) {
  testkit::ScratchWorld world;
  auto message = [](int number, int comment_to) {
    return testkit::crlf("==========================\nc/t #" + std::to_string(number) +
                         ", from a, 1 chars,\nThis is a comment to message " +
                         std::to_string(comment_to) + "\n--------------------------\nx\n");
  };
  testkit::ScratchWorld::write(world.host('C', "H/JOINED.TXT"),
                               "c/t                             e C:\\H\\C\\T.TXT\r\n");
  testkit::ScratchWorld::write(world.host('C', "H/C/T.TXT"),
                               message(1, 2) + message(2, 1) + message(3, 3) + message(4, 1));
  Library library;
  std::string error;
  ASSERT_EQ(library.open("C:\\H", &error), 0) << error;
  using Rows = std::vector<std::pair<std::uint32_t, int>>;
  EXPECT_EQ(thread_of(library, "c/t"), (Rows{{3, 0}, {1, 0}, {2, 1}, {4, 1}}));
}

TEST(Library, TheWalkStartsAtTheLoggedNewOnesAndVisitsEachUnreadOnce) {
  SampleHome home;
  home.file();
  Library library;
  std::string error;
  ASSERT_EQ(library.open("C:\\CORVANE", &error), 0) << error;
  // NEW_MESS.LOG begins with kitchen/breads #88; once that is read, the start is #89.
  Position start = library.start_position();
  EXPECT_EQ(library.topics()[start.topic].name, "kitchen/breads");
  EXPECT_EQ(start.row, 0u);
  ASSERT_EQ(library.mark(start.topic, 88, true, &error), 0) << error;
  start = library.start_position();
  EXPECT_EQ(start.row, 1u);

  std::vector<std::string> walked;
  Position at = start;
  Position found;
  while (library.next_unread(at, &found)) {
    TopicMessages* m = library.messages(found.topic, &error);
    MessageRef ref;
    ASSERT_TRUE(m->at(library.threads(found.topic)[found.row].place, &ref));
    walked.push_back(library.topics()[found.topic].name + " " + std::to_string(ref.number));
    ASSERT_EQ(library.mark(found.topic, ref.number, true, &error), 0) << error;
    at = found;
    ASSERT_LT(walked.size(), 100u);
  }
  // That is 40 messages less the repeat and the one read, plus 6 mails; after breads the walk goes
  // on through the topics and comes round to the mail.
  ASSERT_EQ(walked.size(), 44u);
  EXPECT_EQ(walked.front(), "kitchen/breads 89");
  EXPECT_EQ(walked[5], "kitchen/preserves 310");
  EXPECT_EQ(walked.back(), "yourmail/mail 20871");
  for (std::size_t t = 0; t < library.topics().size(); ++t) EXPECT_EQ(library.counts(t).unread, 0u);
}

// The start lies in the last cycle's lines of the log, which the cycle log counts from the log's
// end, so an older unread message named earlier in the log is not where reading starts (the walk
// still comes to it).
TEST(Library, TheStartIsInTheLastCyclesLinesOfTheLog) {
  SampleHome home;
  home.file();
  const std::string log = home.host("CORVANE/NEW_MESS.LOG");
  const std::string cycle_log = home.host("CORVANE/CYCLE.LOG");
  const std::string filed = testkit::ScratchWorld::read(log);
  const std::string report = testkit::ScratchWorld::read(cycle_log);
  ASSERT_NE(report.find("  Messages filed in this run: 46\r\n"), std::string::npos) << report;
  testkit::ScratchWorld::write(log, format::log_line("kitchen/preserves", 310) + filed);
  struct Case {
    const char* what;
    std::string cycle_log;  // empty: none
    const char* topic;
    std::uint32_t number;
  } cases[] = {
      {"the last cycle's 46 lines", report, "kitchen/breads", 88},
      {"no cycle log: the whole log", "", "kitchen/preserves", 310},
      {"a last cycle that filed nothing: the first unread", "  Messages filed in this run: 0\r\n",
       "yourmail/mail", 20817},
      {"more lines than the log holds: the whole log", "  Messages filed in this run: 999\r\n",
       "kitchen/preserves", 310},
  };
  for (const Case& c : cases) {
    if (c.cycle_log.empty()) {
      std::filesystem::remove(cycle_log);
    } else {
      testkit::ScratchWorld::write(cycle_log, c.cycle_log);
    }
    Library library;
    std::string error;
    ASSERT_EQ(library.open("C:\\CORVANE", &error), 0) << error;
    Position start = library.start_position();
    TopicMessages* m = library.messages(start.topic, &error);
    ASSERT_NE(m, nullptr) << error;
    MessageRef ref;
    ASSERT_TRUE(m->at(library.threads(start.topic)[start.row].place, &ref)) << c.what;
    EXPECT_EQ(library.topics()[start.topic].name, c.topic) << c.what;
    EXPECT_EQ(ref.number, c.number) << c.what;
  }
}

// The replies that the sessions sent are kept in the mail's form. They make a topic after the mail
// whether or not JOINED.TXT names it, are read like the mail, and are never unread (they are the
// user's own).
TEST(Library, TheSentRepliesAreATopicAfterTheMail) {
  SampleHome home;
  home.file();
  testkit::ScratchWorld::write(
      home.host("CORVANE/YOURMAIL/SENT.TXT"),
      testkit::crlf("From: hwoller@veq.example (Hanna Woller)\n"
                    "Date: Wed, 23 Dec 2026 08:00:00 +0100\n"
                    "Newsgroups: rec.food.sourdough\n"
                    "Message-ID: <20261223070000.1f.corvane@veq.example>\n"
                    "References: <starter.88@news.example.org>\n"
                    "Sent: 2026-12-23 08:00 127.0.0.1: 240 article posted\n"
                    "Message-Id: <uid.1@sent>\n"
                    "Subject: Re: Starter\n"
                    "\n"
                    "Warmer, yes.\n"
                    "From: hwoller@veq.example (Hanna Woller)\n"
                    "Date: Wed, 23 Dec 2026 08:00:01 +0100\n"
                    "To: bmarsh@veq.example\n"
                    "Message-ID: <20261223070001.2e.corvane@veq.example>\n"
                    "Sent: 2026-12-23 08:00 127.0.0.1: 250 2.0.0 Ok: queued\n"
                    "Message-Id: <uid.2@sent>\n"
                    "Subject: Rye\n"
                    "\n"
                    "Which mill?\n"));
  Library library;
  std::string error;
  ASSERT_EQ(library.open("C:\\CORVANE", &error), 0) << error;
  ASSERT_GE(library.topics().size(), 3u);
  EXPECT_EQ(library.topics()[0].name, "yourmail/mail");
  EXPECT_EQ(library.topics()[1].name, "yourmail/sent");
  EXPECT_EQ(library.topics()[2].name, "kitchen/breads");
  EXPECT_EQ(library.list_line(1), "yourmail/sent                        2      0 parsed\n");
  TopicMessages* sent = library.messages(1, &error);
  ASSERT_NE(sent, nullptr) << error;
  MessageRef ref;
  std::string text;
  ASSERT_TRUE(sent->at(1, &ref));
  EXPECT_EQ(ref.number, 2u);
  ASSERT_EQ(sent->read_text(ref, &text, &error), 0) << error;
  EXPECT_EQ(text.rfind("From: hwoller@veq.example (Hanna Woller)\r\n", 0), 0u) << text;
  EXPECT_EQ(sent->summary(ref).subject, "Rye");
  // A sent reply marked unread stays read, and the walk passes it by.
  EXPECT_EQ(library.mark(1, 2, false, &error), 0);
  EXPECT_TRUE(library.is_read(1, 2));
  Position found;
  ASSERT_TRUE(library.next_unread(Position{1, 0}, &found));
  EXPECT_EQ(found.topic, 2u);
}

}  // namespace
}  // namespace reader

namespace reader {
namespace {

// The list's subject is a news message's Subject line, else its first line of text; for mail it is
// the Subject line.
TEST(Summary, TheSubjectIsTheHeaderPartsOrTheFirstLineOfText) {
  const std::string sep = "==========================\r\n";
  const std::string rule = "--------------------------\r\n";
  struct Case {
    std::string text;
    bool mail;
    const char* subject;
  };
  const Case cases[] = {
      {sep + "c/t #1, from a, 3 chars, Sun Jan  3 22:50:06 2027\r\nSubject: News subject\r\n" +
           "From: A <a@x>\r\n" + rule + "\r\nbody line\r\n",
       false, "News subject"},
      {sep + "c/t #2, from a, 3 chars, Mon Dec 21 19:12:44 2026\r\n" + rule + "\r\nfirst text\r\n",
       false, "first text"},
      {"From: a@x\r\nMessage-Id: <a.1@x>\r\nSubject: Mail subject\r\n\r\nbody\r\n", true,
       "Mail subject"},
  };
  for (const Case& c : cases) {
    MessageSummary summary = summarize(c.text, c.mail);
    EXPECT_EQ(summary.subject, c.subject) << c.text;
  }
}

}  // namespace
}  // namespace reader

// These tests check that the queue of replies is written whole and owner-only, listed in the order
// of queuing, read back as written, and rewritten and dropped under its lock.
#include "outbox/reply_queue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/permissions.h"
#include "testkit/testkit.h"

namespace {

using outbox::QueuedReply;
using outbox::Reply;
using outbox::ReplyKind;

class ReplyQueueTest : public ::testing::Test, public testkit::HomeFolderWorld {
 protected:
  void SetUp() override { testkit::ScratchWorld::make_dirs(host("")); }

  Reply follow_up() const {
    Reply r;
    r.kind = ReplyKind::kNews;
    r.message_id = outbox::new_message_id("Hanna Woller <hanna@example.invalid>");
    r.references = "<a@x> <b@x>";
    r.in_reply_to = "<b@x>";
    r.answers = "demo/kitchen 12";
    r.text =
        "Newsgroups: demo.kitchen\r\nSubject: Re: Grüße\r\n\r\n> quoted\r\nMy answer.\r\n"
        "X-Corvane-Kind: mail\r\n";
    return r;
  }

  const std::string home_ = "C:\\CORVANE";
};

TEST_F(ReplyQueueTest, QueuedRepliesAreListedInOrderAndReadBackAsWritten) {
  std::string error;
  std::vector<QueuedReply> listed;
  ASSERT_EQ(outbox::list_replies(home_, &listed, nullptr, &error), 0) << error;
  EXPECT_TRUE(listed.empty());

  QueuedReply first;
  ASSERT_EQ(outbox::queue_reply(home_, follow_up(), &first, &error), 0) << error;
  EXPECT_EQ(first.name, "R0000001.TXT");
  EXPECT_EQ(first.to, "demo.kitchen");
  EXPECT_EQ(first.subject, "Re: Grüße");
  EXPECT_EQ(platform::host_file_mode(host("REPLIES/R0000001.TXT").c_str()), 0600);
  // The id names the writer's domain, and the queued time is set.
  EXPECT_NE(first.reply.message_id.find(".corvane@example.invalid>"), std::string::npos)
      << first.reply.message_id;
  EXPECT_FALSE(first.reply.queued.empty());

  // Another writer's work file holds the next number, so this one takes the one after.
  write("REPLIES/R0000002.QVN", "half");
  Reply mail;
  mail.kind = ReplyKind::kMail;
  mail.text = "To: Jörg <joerg@example.invalid>\nCc: b@example.invalid\nSubject: hello\n\nHi.";
  QueuedReply second;
  ASSERT_EQ(outbox::queue_reply(home_, mail, &second, &error), 0) << error;
  EXPECT_EQ(second.name, "R0000003.TXT");
  EXPECT_EQ(second.to, "Jörg <joerg@example.invalid>, b@example.invalid");
  EXPECT_FALSE(second.reply.message_id.empty());

  // A file that is no reply is named, and the others are listed in order.
  write("REPLIES/R0000004.TXT", "Subject: by hand\n\ntext\n");
  std::vector<std::string> unreadable;
  ASSERT_EQ(outbox::list_replies(home_, &listed, &unreadable, &error), 0) << error;
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(listed[0].name, "R0000001.TXT");
  EXPECT_EQ(listed[1].name, "R0000003.TXT");
  ASSERT_EQ(unreadable.size(), 1u);
  EXPECT_NE(unreadable[0].find("R0000004.TXT"), std::string::npos) << unreadable[0];

  // Every field comes back as it was; line ends become LF, and a body line that looks like the
  // kit's stays the writer's.
  const Reply& back = listed[0].reply;
  const Reply written = follow_up();
  EXPECT_EQ(back.kind, ReplyKind::kNews);
  EXPECT_EQ(back.message_id, first.reply.message_id);
  EXPECT_EQ(back.references, written.references);
  EXPECT_EQ(back.in_reply_to, written.in_reply_to);
  EXPECT_EQ(back.answers, written.answers);
  EXPECT_EQ(back.text,
            "Newsgroups: demo.kitchen\nSubject: Re: Grüße\n\n> quoted\nMy answer.\n"
            "X-Corvane-Kind: mail\n");
  QueuedReply by_number;
  ASSERT_EQ(outbox::read_reply(home_, "3", &by_number, &error), 0) << error;
  EXPECT_EQ(by_number.reply.kind, ReplyKind::kMail);
  EXPECT_EQ(by_number.reply.text, std::string(mail.text) + "\n");
  EXPECT_NE(outbox::read_reply(home_, "2", &by_number, &error), 0);
  EXPECT_NE(error.find("R0000002.TXT"), std::string::npos) << error;
}

TEST_F(ReplyQueueTest, ARewriteReplacesTheReplyWholeAndADropRemovesIt) {
  std::string error;
  QueuedReply queued;
  ASSERT_EQ(outbox::queue_reply(home_, follow_up(), &queued, &error), 0) << error;
  platform::FileLock lock;
  ASSERT_EQ(outbox::lock_queue(home_, false, &lock, &error), 1) << error;

  queued.reply.refused = "2027-01-04 10:00 127.0.0.1:119: 441 no such group\nsecond line";
  queued.reply.text = "Newsgroups: demo.garden\nSubject: moved\n\nNew text.\n";
  ASSERT_EQ(outbox::rewrite_reply(home_, queued, &error), 0) << error;
  EXPECT_FALSE(exists("REPLIES/R0000001.QVW"));
  EXPECT_EQ(platform::host_file_mode(host("REPLIES/R0000001.TXT").c_str()), 0600);
  QueuedReply back;
  ASSERT_EQ(outbox::read_reply(home_, "R0000001.TXT", &back, &error), 0) << error;
  EXPECT_EQ(back.reply.refused, "2027-01-04 10:00 127.0.0.1:119: 441 no such group second line");
  EXPECT_EQ(back.to, "demo.garden");
  EXPECT_EQ(back.reply.message_id, queued.reply.message_id);

  ASSERT_EQ(outbox::drop_reply(home_, "1", &error), 0) << error;
  EXPECT_FALSE(exists("REPLIES/R0000001.TXT"));
  EXPECT_NE(outbox::rewrite_reply(home_, queued, &error), 0);
  // The next reply does not take the number of the one dropped while a later one waits; with none
  // left, the numbers start again.
  ASSERT_EQ(outbox::queue_reply(home_, follow_up(), &queued, &error), 0) << error;
  EXPECT_EQ(queued.name, "R0000001.TXT");
}

TEST(ReplyHeaderTest, FieldsAreFoundWithoutRegardToCaseAndFoldedLinesJoined) {
  const std::string text = "subject: a long\n  subject\nTO: a@x\nCc:b@x\n\nSubject: in the body\n";
  EXPECT_EQ(outbox::text_header(text, "Subject"), "a long  subject");
  EXPECT_EQ(outbox::text_header(text, "To"), "a@x");
  EXPECT_EQ(outbox::text_header(text, "Cc"), "b@x");
  EXPECT_EQ(outbox::text_header(text, "Newsgroups"), "");
  EXPECT_EQ(outbox::text_header("\nSubject: none\n", "Subject"), "");
  Reply r;
  EXPECT_FALSE(
      outbox::read_reply_file_text("X-Corvane-Kind: fax\nX-Corvane-Message-ID: <a>\n", &r));
  EXPECT_FALSE(outbox::read_reply_file_text("X-Corvane-Kind: news\n\ntext\n", &r));
  EXPECT_TRUE(outbox::read_reply_file_text(
      "X-Corvane-Kind: news\nX-Corvane-Message-ID: <a>\nX-Corvane-Later: kept aside\nS: x\n", &r));
  EXPECT_EQ(r.text, "S: x\n");
}

}  // namespace

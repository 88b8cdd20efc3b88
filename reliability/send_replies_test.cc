// TARVO's next session sends the replies written offline to a real news
// server (INN) and a real SMTP receiver that delivers into the mail server's
// (Dovecot's) folder. Each reply goes once and comes back filed, a refusal
// stays in the queue with its reason, and a session killed at any change of
// the queue or while a mail waits for its answer sends nothing twice and loses
// nothing.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "outbox/reply_queue.h"
#include "platform/host_process.h"
#include "reliability/cycle_world.h"
#include "testkit/mail_server.h"
#include "testkit/news_server.h"
#include "testkit/smtp_server.h"
#include "testkit/testkit.h"

namespace reliability {
namespace {

using outbox::Reply;
using outbox::ReplyKind;
using testkit::NewsServer;
using testkit::ScratchWorld;
using testkit::SmtpServer;

constexpr char kHome[] = "C:\\CORVANE";
constexpr char kFrom[] = "Hanna Wöller <tester@test.invalid>";

std::size_t count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class SendRepliesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!NewsServer::available(&why)) GTEST_SKIP() << why;
    if (!testkit::MailServer::installed()) GTEST_SKIP() << testkit::MailServer::kInstallHint;
    if (!SmtpServer::available(&why)) GTEST_SKIP() << why;
    std::string error;
    ASSERT_EQ(news_.start(&error), 0) << error;
    ASSERT_TRUE(mail_.start());
    ASSERT_TRUE(smtp_.start(mail_.maildir()));
    ASSERT_EQ(news_.add_group("corvane.test.alpha", 'y', &error), 0) << error;
    ScratchWorld::write(world_.host("trust.pem"), ScratchWorld::read(news_.certificate()) +
                                                      ScratchWorld::read(mail_.certificate()) +
                                                      ScratchWorld::read(smtp_.certificate()));
    const std::string netrc = world_.host("userhome/.netrc");
    ScratchWorld::write(netrc, "machine 127.0.0.1 login tester password secret\n");
    std::filesystem::permissions(netrc, std::filesystem::perms(0600));
    feed_parent();
    ASSERT_EQ(tarvo({"--join", "corvane.test.alpha"}).exit_code, 0);
  }

  void feed_parent() {
    std::string error;
    const std::string parent = NewsServer::article(
        "corvane.test.alpha", "<p1@test.invalid>", "Grüße", "The first article.\n",
        "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n");
    ASSERT_EQ(news_.feed(
                  1, [&](std::size_t) { return parent; }, &error),
              0)
        << error;
  }

  std::vector<std::string> settings(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {
        "NEWS_SERVER=nntps://127.0.0.1:" + std::to_string(news_.tls_port()),
        "MAIL_SERVER=imaps://tester@127.0.0.1:" + std::to_string(mail_.imaps_port()),
        "SMTP_SERVER=smtp://tester@127.0.0.1:" + std::to_string(smtp_.port()),
        "CA_FILE=" + world_.host("trust.pem"),
        "HOME=" + world_.host("userhome"),
        std::string("FROM=") + kFrom,
        "NET_TIMEOUT=5",
        "LC_ALL=C.UTF-8",
    };
    for (const std::string& e : extra) {
      std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
      if (e.size() > name.size() || e.back() != '=') env.push_back(e);
    }
    return env;
  }

  platform::HostRun tarvo(const std::vector<std::string>& args,
                          const std::vector<std::string>& extra = {}) const {
    return world_.tarvo(args, settings(extra));
  }

  std::string home_file(const std::string& relative) const {
    const std::string path = world_.host("CORVANE/" + relative);
    return ScratchWorld::exists(path) ? ScratchWorld::read(path) : std::string();
  }

  // Returns every topic file of the conferences (not the mail's) as one text.
  std::string filed_topics() const {
    std::string all;
    for (const auto& [path, bytes] : world_.home_tree()) {
      if (path.find('/') == std::string::npos || !path.ends_with(".TXT")) continue;
      bool kit = false;
      for (const char* folder :
           {"TRNEW/", "TROLD/", "TRSUPP/", "TRTOOLS/", "REPLIES/", "YOURMAIL/"})
        kit = kit || path.starts_with(folder);
      if (!kit) all += bytes;
    }
    return all;
  }

  // Queues a reply as the reader queues it and returns its Message-ID.
  std::string queue(ReplyKind kind, const std::string& text, const std::string& references = {}) {
    Reply r;
    r.kind = kind;
    r.message_id = outbox::new_message_id(kFrom);
    r.references = references;
    if (!references.empty()) r.in_reply_to = references.substr(references.rfind('<'));
    r.text = text;
    outbox::QueuedReply queued;
    std::string error;
    EXPECT_EQ(outbox::queue_reply(kHome, r, &queued, &error), 0) << error;
    return r.message_id;
  }

  std::vector<outbox::QueuedReply> waiting() const {
    std::vector<outbox::QueuedReply> replies;
    std::string error;
    EXPECT_EQ(outbox::list_replies(kHome, &replies, nullptr, &error), 0) << error;
    return replies;
  }

  // Returns how many messages of this id the receiver stored.
  std::size_t delivered(const std::string& message_id) const {
    std::size_t n = 0;
    for (const SmtpServer::Delivery& d : smtp_.deliveries())
      n += count(d.bytes, "Message-ID: " + message_id + "\r\n");
    return n;
  }

  CycleWorld world_;
  NewsServer news_;
  testkit::MailServer mail_;
  SmtpServer smtp_;
};

// A follow-up and a mail go, and come back with the same session's fetch: the
// follow-up is filed as a comment to its parent, the mail in the mail topic,
// and both are kept in yourmail/sent. A post to a group the server does not
// carry and a mail to a refused address stay in the queue with the server's
// words, and go again next time, to be refused again.
TEST_F(SendRepliesTest, RepliesGoOnceComeBackFiledAndARefusalStaysWithItsReason) {
  ASSERT_EQ(tarvo({}).exit_code, 0);
  const std::string long_line(3000, 'l');
  // The follow-up is written as a script writes it; the reader's draft gives
  // its group, its subject and the ids of the message it answers.
  ScratchWorld::write(world_.host("answer.txt"),
                      "> The first article.\n.\n..\n\tTabbed\n" + long_line + "\nGrüße zurück.\n");
  platform::HostRun queued =
      tarvo({"-r", "--follow-up", "corvane.test/alpha", "1", world_.host("answer.txt")});
  ASSERT_EQ(queued.exit_code, 0) << queued.out << queued.err;
  ASSERT_EQ(queued.out.rfind("R0000001.TXT <", 0), 0u) << queued.out;
  const std::string post = queued.out.substr(13, queued.out.find('>') - 12);
  const std::string mail =
      queue(ReplyKind::kMail,
            "To: Jörg Brandt <tester@test.invalid>\nSubject: Grüße per Post\n\n"
            "A mail.\n.\n" +
                long_line + "\n");
  const std::string nosuch =
      queue(ReplyKind::kNews, "Newsgroups: corvane.test.nosuch\nSubject: lost\n\nnowhere\n");
  const std::string refused =
      queue(ReplyKind::kMail, "To: refused@test.invalid\nSubject: refused\n\nno one\n");

  platform::HostRun run = tarvo({});
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  EXPECT_NE(run.out.find("  2 sent, 2 refused, 0 held, 0 waiting\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("R0000001.TXT (news to corvane.test.alpha, \"Re: Grüße\"): sent, news "
                         "server 127.0.0.1:" +
                         std::to_string(news_.tls_port()) + ": 240"),
            std::string::npos)
      << run.out;

  // The follow-up came back with the fetch, threaded under its parent, with
  // every line as written.
  const std::string topic = filed_topics();
  ASSERT_EQ(count(topic, "Message-ID: " + post + "\r\n"), 1u) << topic;
  const std::string shown = tarvo({"-r", "--show", "corvane.test/alpha", "2"}).out;
  EXPECT_NE(shown.find("This is a comment to message 1"), std::string::npos) << shown;
  EXPECT_NE(shown.find("Subject: Re: Grüße"), std::string::npos) << shown;
  // The capture holds every line as written (the topic file wraps long lines
  // and expands tabs, as it always has).
  EXPECT_NE(home_file("TROLD/NEWMESS.TXT")
                .find("\r\n.\r\n..\r\n\tTabbed\r\n" + long_line + "\r\nGrüße zurück.\r\n"),
            std::string::npos);
  // The mail went once, and came back over IMAP into the mail topic.
  EXPECT_EQ(delivered(mail), 1u);
  EXPECT_EQ(delivered(refused), 0u);
  const std::string mail_topic = home_file("YOURMAIL/MAIL.TXT");
  EXPECT_NE(mail_topic.find("Subject: Grüße per Post"), std::string::npos) << mail_topic;
  EXPECT_NE(home_file("TROLD/NEWMAIL.TXT").find("A mail.\r\n.\r\n" + long_line + "\r\n"),
            std::string::npos);
  // Both are in the record of what was sent, with the server's answer.
  const std::string sent = home_file("YOURMAIL/SENT.TXT");
  EXPECT_EQ(count(sent, "Message-ID: " + post + "\r\n"), 1u) << sent;
  EXPECT_EQ(count(sent, "Message-ID: " + mail + "\r\n"), 1u) << sent;
  EXPECT_EQ(count(sent, "\r\nSent: "), 2u) << sent;
  EXPECT_NE(sent.find("Message-Id: <uid.2@sent>\r\n"), std::string::npos) << sent;
  EXPECT_NE(sent.find("mail server 127.0.0.1:" + std::to_string(smtp_.port()) + ": 250"),
            std::string::npos)
      << sent;

  // The refused replies stay, each with the server's reason.
  std::vector<outbox::QueuedReply> left = waiting();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].reply.message_id, nosuch);
  EXPECT_NE(left[0].reply.refused.find("441"), std::string::npos) << left[0].reply.refused;
  EXPECT_EQ(left[1].reply.message_id, refused);
  EXPECT_NE(left[1].reply.refused.find("550"), std::string::npos) << left[1].reply.refused;

  // The next session tries them again; what went does not go again.
  run = tarvo({});
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  EXPECT_NE(run.out.find("  0 sent, 2 refused, 0 held, 0 waiting\n"), std::string::npos) << run.out;
  EXPECT_EQ(delivered(mail), 1u);
  EXPECT_EQ(count(filed_topics(), "Message-ID: " + post + "\r\n"), 1u);
  EXPECT_EQ(waiting().size(), 2u);
}

// Whatever keeps a reply from going is said, and the reply waits: a wrong
// password, a server that would take the password in the clear, or no
// sender. Without SMTP_SERVER the mail goes through the sendmail program.
TEST_F(SendRepliesTest, AReplyThatCannotGoWaitsAndSendmailTakesMailWithoutAServer) {
  const std::string mail = queue(ReplyKind::kMail, "To: tester@test.invalid\nSubject: hi\n\nHi.\n");

  const std::string netrc = world_.host("userhome/.netrc");
  ScratchWorld::write(netrc, "machine 127.0.0.1 login tester password wrong\n");
  platform::HostRun run = tarvo({}, {"NEWS_SERVER=", "MAIL_SERVER="});
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  EXPECT_NE(run.out.find(": waits, "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("wrong"), std::string::npos) << run.out;
  EXPECT_EQ(run.err.find("wrong"), std::string::npos) << run.err;
  ScratchWorld::write(netrc, "machine 127.0.0.1 login tester password secret\n");

  SmtpServer plain(SmtpServer::Tls::kNone);
  ASSERT_TRUE(plain.start());
  run = tarvo({}, {"NEWS_SERVER=", "MAIL_SERVER=",
                   "SMTP_SERVER=smtp://tester@127.0.0.1:" + std::to_string(plain.port())});
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  EXPECT_NE(run.out.find("never sent in the clear"), std::string::npos) << run.out;
  EXPECT_TRUE(plain.deliveries().empty());

  run = tarvo({}, {"NEWS_SERVER=", "MAIL_SERVER=", "FROM="});
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  EXPECT_NE(run.out.find("refused, not sendable: no sender: set FROM"), std::string::npos)
      << run.out;
  ASSERT_EQ(waiting().size(), 1u);
  EXPECT_EQ(delivered(mail), 0u);

  // msmtp stands as the sendmail program, pointed at the receiver.
  const std::string config = world_.host("msmtprc");
  ScratchWorld::write(config,
                      "account default\nhost 127.0.0.1\nport " + std::to_string(smtp_.port()) +
                          "\nfrom tester@test.invalid\ntls on\ntls_starttls on\n"
                          "tls_trust_file " +
                          smtp_.certificate() + "\nauth on\nuser tester\npassword secret\n");
  std::filesystem::permissions(config, std::filesystem::perms(0600));
  const std::string wrapper = world_.host("sendmail");
  ScratchWorld::write(wrapper, "#!/bin/sh\nexec msmtp -C '" + config + "' \"$@\"\n");
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  run = tarvo({}, {"NEWS_SERVER=", "SMTP_SERVER=", "SENDMAIL=" + wrapper});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("sent, sendmail (" + wrapper + "): taken"), std::string::npos) << run.out;
  EXPECT_EQ(delivered(mail), 1u);
  EXPECT_TRUE(waiting().empty());
}

// A session is killed at each change of the queue and of its sending, then run
// again (its writer sends again a mail held as "may have been sent"). Every
// reply reaches its server once, is recorded once, and leaves the queue.
TEST_F(SendRepliesTest, KilledAtEachChangeOfTheSendingEveryReplyGoesOnce) {
  ASSERT_EQ(tarvo({}).exit_code, 0);
  const std::string groups = home_file("GROUPS.TXT");
  const std::string counter = world_.host("count");
  // Only the news server and the mail's SMTP server take part; the fetch's own
  // kills are tested elsewhere.
  const std::vector<std::string> env = {"MAIL_SERVER="};
  auto fresh_home = [&](int round, bool replies = true) {
    world_.install();
    ScratchWorld::write(world_.host("CORVANE/GROUPS.TXT"), groups);
    std::filesystem::remove(counter);
    std::vector<std::string> ids;
    if (!replies) return ids;
    const std::string n = std::to_string(round);
    ids.push_back(queue(ReplyKind::kNews,
                        "Newsgroups: corvane.test.alpha\nSubject: Re: Grüße " + n + "\n\nOne.\n",
                        "<p1@test.invalid>"));
    ids.push_back(
        queue(ReplyKind::kMail, "To: tester@test.invalid\nSubject: mail " + n + "\n\nA.\n"));
    ids.push_back(queue(ReplyKind::kNews,
                        "Newsgroups: corvane.test.alpha\nSubject: second " + n + "\n\nTwo.\n"));
    ids.push_back(
        queue(ReplyKind::kMail, "To: tester@test.invalid\nSubject: mail2 " + n + "\n\nB.\n"));
    return ids;
  };
  // This counts the changes the sending makes by comparing a session with the
  // queue against one with none (the sending comes first).
  fresh_home(0, false);
  std::vector<std::string> with = env;
  with.insert(with.end(), {"TRKILLAT=1000000000", "TRKILLCOUNT=" + counter});
  ASSERT_EQ(tarvo({}, with).exit_code, 0);
  const std::size_t without = std::stoul(ScratchWorld::read(counter));
  fresh_home(1000);
  ASSERT_EQ(tarvo({}, with).exit_code, 0);
  const std::size_t sending = std::stoul(ScratchWorld::read(counter)) - without;
  ASSERT_GE(sending, 16u) << "each reply's journal lines, record and removal";
  RecordProperty("changes", static_cast<int>(sending));

  for (std::size_t k = 1; k <= sending + 1; ++k) {
    SCOPED_TRACE("killed at change " + std::to_string(k) + " of the sending's " +
                 std::to_string(sending));
    const std::vector<std::string> ids = fresh_home(static_cast<int>(k));
    std::vector<std::string> kill = env;
    kill.insert(kill.end(), {"TRKILLAT=" + std::to_string(k), "TRKILLCOUNT=" + counter});
    platform::HostRun killed = tarvo({}, kill);
    platform::HostRun again = tarvo({}, env);
    // A mail is held as "may have been sent", and its writer sends it again.
    std::string said = killed.out + again.out;
    for (outbox::QueuedReply& r : waiting()) {
      if (r.reply.uncertain.empty()) continue;
      EXPECT_EQ(delivered(r.reply.message_id), 0u) << "held, and yet it went";
      r.reply.uncertain.clear();
      std::string error;
      ASSERT_EQ(outbox::rewrite_reply(kHome, r, &error), 0) << error;
      again = tarvo({}, env);
      said += again.out;
    }
    ASSERT_EQ(again.exit_code, 0) << said << again.err;
    EXPECT_TRUE(waiting().empty()) << said;
    const std::string topic = filed_topics();
    const std::string sent = home_file("YOURMAIL/SENT.TXT");
    for (std::size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(ids[i]);
      EXPECT_EQ(count(sent, "Message-ID: " + ids[i] + "\r\n"), 1u) << said << "--- sent:\n" << sent;
      if (i % 2 == 0) {
        EXPECT_EQ(count(topic, "Message-ID: " + ids[i] + "\r\n"), 1u) << said;
      } else {
        EXPECT_EQ(delivered(ids[i]), 1u) << said;
      }
    }
    if (HasFailure()) return;
  }
}

// When the session is killed while the mail server holds its answer to the
// mail's end, it cannot know whether the mail went, so the next session does
// not send it again and says it is held.
TEST_F(SendRepliesTest, AMailWhoseAnswerNeverCameIsHeldNotSentAgain) {
  const std::string mail =
      queue(ReplyKind::kMail, "To: tester@test.invalid\nSubject: held\n\nH.\n");
  smtp_.hold(true);
  platform::HostChild child;
  std::vector<std::string> env = settings({"NEWS_SERVER=", "MAIL_SERVER="});
  env.push_back("TRDIR=C:\\CORVANE");
  env.push_back("XDG_CONFIG_HOME=" + world_.host("config"));
  env.push_back("TRDRIVES=" + world_.world().drives());
  ASSERT_EQ(child.start(testkit::bin("tarvo"), {"tarvo"}, env, world_.host("held.out")), 0);
  for (int i = 0; i < 100 && !smtp_.held(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_TRUE(smtp_.held()) << ScratchWorld::read(world_.host("held.out"));
  child.kill(SIGKILL);
  int code = 0;
  child.wait(&code);
  smtp_.hold(false);
  // The receiver keeps what it took, whether its sender is gone or not.
  for (int i = 0; i < 100 && delivered(mail) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(delivered(mail), 1u) << smtp_.log();

  platform::HostRun run = tarvo({}, {"NEWS_SERVER=", "MAIL_SERVER="});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("may have been sent"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("tarvo -r --send-again R0000001.TXT"), std::string::npos) << run.out;
  EXPECT_EQ(delivered(mail), 1u);
  ASSERT_EQ(waiting().size(), 1u);
  EXPECT_FALSE(waiting()[0].reply.uncertain.empty());
  // A held mail stays held, and the next session does not send it either.
  run = tarvo({}, {"NEWS_SERVER=", "MAIL_SERVER="});
  EXPECT_NE(run.out.find("  0 sent, 0 refused, 1 held, 0 waiting\n"), std::string::npos) << run.out;
  EXPECT_EQ(delivered(mail), 1u);
}

// Queuing is killed at each of its changes. The queue holds the reply whole or
// not at all, and the next reply queues as ever.
TEST(QueueKillTest, AReplyQueuedIsWholeOrNotThereAfterAKillAtAnyChange) {
  CycleWorld world;
  ScratchWorld::write(world.host("mail.txt"), "To: a@test.invalid\nSubject: once\n\nWhole.\n");
  const std::string counter = world.host("count");
  const std::vector<std::string> env = {std::string("FROM=") + kFrom, "HOME=" + world.host()};
  auto queue_mail = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> e = env;
    e.insert(e.end(), extra.begin(), extra.end());
    return world.tarvo({"-r", "--mail", world.host("mail.txt")}, e);
  };
  platform::HostRun whole = queue_mail({"TRKILLAT=1000000000", "TRKILLCOUNT=" + counter});
  ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
  const std::size_t changes = std::stoul(ScratchWorld::read(counter));
  ASSERT_GE(changes, 3u) << "made aside, written, renamed";
  for (std::size_t k = 1; k <= changes; ++k) {
    SCOPED_TRACE("killed at change " + std::to_string(k) + " of " + std::to_string(changes));
    world.install();
    std::filesystem::remove(counter);
    queue_mail({"TRKILLAT=" + std::to_string(k), "TRKILLCOUNT=" + counter});
    std::vector<outbox::QueuedReply> replies;
    std::vector<std::string> unreadable;
    std::string error;
    ASSERT_EQ(outbox::list_replies(kHome, &replies, &unreadable, &error), 0) << error;
    EXPECT_TRUE(unreadable.empty()) << unreadable.front();
    ASSERT_LE(replies.size(), 1u);
    if (!replies.empty()) {
      EXPECT_EQ(replies[0].reply.text, "To: a@test.invalid\nSubject: once\n\nWhole.\n");
    }
    const std::size_t before = replies.size();
    ASSERT_EQ(queue_mail({}).exit_code, 0);
    ASSERT_EQ(outbox::list_replies(kHome, &replies, &unreadable, &error), 0) << error;
    ASSERT_EQ(replies.size(), before + 1);
    EXPECT_EQ(replies.back().reply.text, "To: a@test.invalid\nSubject: once\n\nWhole.\n");
  }
}

}  // namespace
}  // namespace reliability

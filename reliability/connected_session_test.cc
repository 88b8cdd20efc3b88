// These tests run TARVO's connected session against a real news server (INN)
// and a real mail server (Dovecot) on loopback. They cover joining groups,
// capturing articles and mail in the kit's formats and filing them by the
// cycle, the marks, the errors a user meets, and sessions killed at every
// change.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host_process.h"
#include "reliability/cycle_world.h"
#include "testkit/mail_server.h"
#include "testkit/news_server.h"
#include "testkit/testkit.h"

namespace reliability {
namespace {

using testkit::NewsServer;
using testkit::ScratchWorld;

// Returns an article of the test site with the head lines given.
std::string article(const std::string& groups, const std::string& id, const std::string& subject,
                    const std::string& body, const std::string& head = "") {
  return NewsServer::article(groups, id, subject, body, head);
}

std::string mail(const std::string& from, const std::string& id, const std::string& subject,
                 const std::string& body, const std::string& head = "") {
  return "From: " + from + "\r\nTo: tester@test.invalid\r\nSubject: " + subject +
         "\r\nDate: Sun, 03 Jan 2027 12:00:00 +0000\r\nMessage-ID: " + id + "\r\n" + head + "\r\n" +
         body;
}

// Returns the home with what varies from run to run taken out: the mail
// server's timings in the transcript (" (0.001 + 0.000 secs)"), and so the
// transcript's line of FILED.LOG.
testkit::FileTree steady(testkit::FileTree home) {
  for (const char* transcript : {"TROLD/SESSION.TXT", "TROLD/RECOVER.TXT"}) {
    auto file = home.find(transcript);
    if (file == home.end()) continue;
    std::string& text = file->second;
    for (std::size_t end; (end = text.find(" secs)")) != std::string::npos;) {
      std::size_t open = text.rfind(" (", end);
      text.erase(open, end + 6 - open);
    }
  }
  if (auto filed = home.find("FILED.LOG"); filed != home.end()) {
    std::string kept;
    std::size_t at = 0;
    for (std::string& text = filed->second; at < text.size();) {
      std::size_t next = text.find('\n', at);
      next = next == std::string::npos ? text.size() : next + 1;
      std::string line = text.substr(at, next - at);
      if (line.find("\tSESSION.TXT\t") == std::string::npos) kept += line;
      at = next;
    }
    filed->second = kept;
  }
  return home;
}

class ConnectedSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!NewsServer::available(&why)) GTEST_SKIP() << why;
    if (!testkit::MailServer::installed()) GTEST_SKIP() << testkit::MailServer::kInstallHint;
    std::string error;
    ASSERT_EQ(news_.start(&error), 0) << error;
    ASSERT_TRUE(mail_.start());
    for (const char* group : {"corvane.test.alpha", "corvane.test.beta", "corvane.test.gone"})
      ASSERT_EQ(news_.add_group(group, 'y', &error), 0) << error;
    // One file trusts both servers' own certificates.
    ScratchWorld::write(world_.host("trust.pem"), ScratchWorld::read(news_.certificate()) +
                                                      ScratchWorld::read(mail_.certificate()));
    write_netrc(NewsServer::kPassword);
  }

  void write_netrc(const std::string& password) {
    const std::string path = world_.host("userhome/.netrc");
    ScratchWorld::write(path, "machine 127.0.0.1 login tester password " + password + "\n");
    std::filesystem::permissions(path, std::filesystem::perms(0600));
  }

  // Returns the session's settings as a user's environment gives them.
  std::vector<std::string> settings(const std::vector<std::string>& extra = {}) const {
    std::vector<std::string> env = {
        "NEWS_SERVER=nntps://127.0.0.1:" + std::to_string(news_.tls_port()),
        "MAIL_SERVER=imaps://tester@127.0.0.1:" + std::to_string(mail_.imaps_port()),
        "CA_FILE=" + world_.host("trust.pem"),
        "HOME=" + world_.host("userhome"),
        "NET_TIMEOUT=5",
        "LC_ALL=C.UTF-8",
    };
    for (const std::string& e : extra) {
      std::string name = e.substr(0, e.find('=') + 1);
      std::erase_if(env, [&](const std::string& v) { return v.rfind(name, 0) == 0; });
      env.push_back(e);
    }
    return env;
  }

  platform::HostRun tarvo(const std::vector<std::string>& args,
                          const std::vector<std::string>& extra = {}) const {
    return world_.tarvo(args, settings(extra));
  }

  std::string home_file(const std::string& relative) const {
    return ScratchWorld::read(world_.host("CORVANE/" + relative));
  }

  void feed(const std::vector<std::string>& articles) {
    std::string error;
    ASSERT_EQ(news_.feed(
                  articles.size(), [&](std::size_t i) { return articles[i]; }, &error),
              0)
        << error;
  }

  // Fills both servers with an evening of the kinds of text a user meets.
  void fill_servers() {
    feed({
        article("corvane.test.alpha", "<a1@test.invalid>", "=?UTF-8?Q?Gr=C3=BC=C3=9Fe?=",
                "Erste Zeile\n\tmit Tab\n==========================\nend of one\n",
                "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n"),
        article("corvane.test.alpha", "<a2@test.invalid>", "Re: Gruesse",
                "Caf=E9 au lait, na=EFve.\nVEQ Ok: a line of a real article\n" +
                    std::string(200, 'x') + "\n",
                "References: <a1@test.invalid>\nContent-Type: text/plain; charset=ISO-8859-1\n"
                "Content-Transfer-Encoding: quoted-printable\n"),
        article("corvane.test.alpha,corvane.test.beta", "<x1@test.invalid>", "To both",
                "SGVsbG8gZnJvbSBiYXNlNjQK\n",
                "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: base64\n"),
        article("corvane.test.beta", "<b1@test.invalid>", "beta first", "beta body\n"),
    });
    mail_.add_message(
        mail("Alice <alice@test.invalid>", "<m1@test.invalid>", "hello", "First mail.\r\n"));
    mail_.add_message(mail("Bob <bob@test.invalid>", "<m2@test.invalid>", "Re: hello",
                           "Second.\r\nFrom: a line that is no sender\r\n",
                           "In-Reply-To: <m1@test.invalid>\r\n"));
    mail_.add_message(mail("Carol <carol@test.invalid>", "<m3@test.invalid>", "page",
                           "<html><body><p>Only <b>HTML</b> here.</p></body></html>\r\n",
                           "Content-Type: text/html; charset=UTF-8\r\n"));
  }

  CycleWorld world_;
  NewsServer news_;
  testkit::MailServer mail_;
};

TEST_F(ConnectedSessionTest, JoinedGroupsAndTheMailFolderAreFiledInTheKitsFormats) {
  fill_servers();
  platform::HostRun joined = tarvo({"--join", "corvane.test.alpha"});
  ASSERT_EQ(joined.exit_code, 0) << joined.out << joined.err;
  EXPECT_NE(joined.out.find("Joined corvane.test.alpha as corvane.test/alpha."), std::string::npos)
      << joined.out;
  ASSERT_EQ(tarvo({"--join", "corvane.test.beta", "news/beta"}).exit_code, 0);
  platform::HostRun missing = tarvo({"--join", "corvane.test.nosuch"});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("411"), std::string::npos) << missing.err;

  platform::HostRun listed = tarvo({"--groups", "corvane.test.*"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_NE(listed.out.find("corvane.test.alpha"), std::string::npos) << listed.out;
  EXPECT_NE(listed.out.find("joined as news/beta"), std::string::npos) << listed.out;

  platform::HostRun run = tarvo({});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("corvane.test.alpha (corvane.test/alpha): 3 of 3 articles taken"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("3 of 3 mails taken"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Messages filed in this run: 8\n"), std::string::npos) << run.out;

  platform::HostRun shown = tarvo({"-r", "--show", "corvane.test/alpha", "1"});
  ASSERT_EQ(shown.exit_code, 0) << shown.err;
  EXPECT_NE(shown.out.find("Subject: Grüße"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("========================== \nend of one"), std::string::npos)
      << shown.out;
  shown = tarvo({"-r", "--show", "corvane.test/alpha", "2"});
  EXPECT_NE(shown.out.find("This is a comment to message 1"), std::string::npos) << shown.out;
  EXPECT_NE(shown.out.find("Café au lait, naïve."), std::string::npos) << shown.out;
  // A line that the filter would drop as the service's prompt is kept, with a
  // blank in front.
  EXPECT_NE(shown.out.find("\n VEQ Ok: a line of a real article\n"), std::string::npos)
      << shown.out;
  // The cross-post is in both topics, decoded.
  EXPECT_NE(tarvo({"-r", "--show", "corvane.test/alpha", "3"}).out.find("Hello from base64"),
            std::string::npos);
  EXPECT_NE(tarvo({"-r", "--show", "news/beta", "1"}).out.find("Hello from base64"),
            std::string::npos);

  const std::string mail_topic = home_file("YOURMAIL/MAIL.TXT");
  EXPECT_NE(mail_topic.find("Only HTML here."), std::string::npos) << mail_topic;
  EXPECT_EQ(mail_topic.find("<html>"), std::string::npos);
  EXPECT_NE(mail_topic.find(">From: a line that is no sender"), std::string::npos);
  // The answer to the first mail names its UID, which is TRMAIL's reply
  // number.
  EXPECT_NE(mail_topic.find("In-Reply-To: <uid.1@127.0.0.1>\r\nSubject: Re: hello\r\n"),
            std::string::npos)
      << mail_topic;
  platform::HostRun list = tarvo({"-r", "--list"});
  EXPECT_NE(list.out.find("yourmail/mail                        3"), std::string::npos) << list.out;

  // The marks are kept, and the transcript leaves out the password.
  const std::string groups = home_file("GROUPS.TXT");
  EXPECT_NE(groups.find("G\tcorvane.test.alpha\tcorvane.test/alpha\t3\t-\r\n"), std::string::npos)
      << groups;
  const std::string transcript = home_file("TROLD/SESSION.TXT");
  EXPECT_NE(transcript.find("AUTHINFO PASS ****"), std::string::npos) << transcript;
  EXPECT_EQ(transcript.find(NewsServer::kPassword), std::string::npos);
  EXPECT_NE(transcript.find("There are 3 new messages in corvane.test/alpha"), std::string::npos);

  // The next session takes only what is new.
  const std::string log = home_file("NEW_MESS.LOG");
  feed({article("corvane.test.alpha", "<a4@test.invalid>", "Re: cross", "a follow-up\n",
                "References: <a1@test.invalid> <x1@test.invalid>\n")});
  run = tarvo({});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("  Messages filed in this run: 1\n"), std::string::npos) << run.out;
  EXPECT_EQ(home_file("NEW_MESS.LOG").size(),
            log.size() + std::string("corvane.test/alpha              000004 N\r\n").size());
  // Its parent came in an earlier session, and the kit knows its number.
  EXPECT_NE(
      tarvo({"-r", "--show", "corvane.test/alpha", "4"}).out.find("This is a comment to message 3"),
      std::string::npos);
}

// On a terminal the password is asked for without echo when no .netrc gives
// it, and the mail that the user asked to mark read is read on the server
// afterwards.
TEST_F(ConnectedSessionTest, APasswordIsAskedOnTheTerminalAndMailCanBeMarkedRead) {
  const std::string first = mail_.add_message(
      mail("Alice <alice@test.invalid>", "<t1@test.invalid>", "hello", "First mail.\r\n"));
  std::filesystem::remove(world_.host("userhome/.netrc"));
  std::vector<std::string> env = settings({"NEWS_SERVER=", "MAIL_MARK_READ=yes"});
  for (const std::string& e :
       {std::string("TRDIR=C:\\CORVANE"), "XDG_CONFIG_HOME=" + world_.host("config"),
        "TRDRIVES=" + world_.world().drives(), std::string("TERM=vt100")})
    env.push_back(e);
  platform::PtyChild terminal;
  ASSERT_EQ(terminal.start(testkit::bin("tarvo"), {"tarvo"}, env, 24, 80), 0);
  std::string screen;
  for (int i = 0; i < 100 && screen.find("Password for tester@127.0.0.1: ") == std::string::npos;
       ++i) {
    ASSERT_GE(terminal.read(&screen, 100), 0) << screen;
  }
  ASSERT_NE(screen.find("Password for tester@127.0.0.1: "), std::string::npos) << screen;
  ASSERT_EQ(terminal.send(std::string(testkit::MailServer::kPassword) + "\r"), 0);
  for (int i = 0; i < 300 && terminal.read(&screen, 100) >= 0; ++i) {
  }
  if (terminal.read(&screen, 0) >= 0) {
    terminal.kill(9);
    ADD_FAILURE() << "tarvo did not end:\n" << screen;
  }
  int code = -1;
  ASSERT_EQ(terminal.wait(&code), 0);
  EXPECT_EQ(code, 0) << screen;
  // The password is typed without echo, so it is nowhere on the screen.
  EXPECT_EQ(screen.find(testkit::MailServer::kPassword), std::string::npos) << screen;
  EXPECT_NE(screen.find("1 of 1 mails taken"), std::string::npos) << screen;
  EXPECT_EQ(mail_.flags(first), "S");
  EXPECT_NE(home_file("YOURMAIL/MAIL.TXT").find("First mail."), std::string::npos);
}

// Whatever goes wrong on a server is said in one line on standard error that
// names the server and the cause; the marks stay, and what waits is still
// filed.
TEST_F(ConnectedSessionTest, ServerFailuresAreSaidAndLeaveTheMarks) {
  fill_servers();
  ASSERT_EQ(tarvo({"--join", "corvane.test.alpha"}).exit_code, 0);
  const std::string news = "127.0.0.1:" + std::to_string(news_.tls_port());
  const std::string imap = "127.0.0.1:" + std::to_string(mail_.imaps_port());
  struct Case {
    const char* name;
    std::vector<std::string> extra;
    std::string said;
  };
  const Case cases[] = {
      {"a certificate not trusted", {"CA_FILE="}, news + ": "},
      {"nothing listening", {"NEWS_SERVER=nntps://127.0.0.1:1", "MAIL_SERVER="}, "127.0.0.1:1"},
      {"a plain connection for a password",
       {"NEWS_SERVER=nntp://tester@127.0.0.1:" + std::to_string(news_.plain_port()),
        "MAIL_SERVER="},
       "TLS"},
  };
  const std::string groups = home_file("GROUPS.TXT");
  for (const Case& c : cases) {
    platform::HostRun run = tarvo({}, c.extra);
    EXPECT_EQ(run.exit_code, 4) << c.name << ": " << run.out << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.name << ": " << run.err;
    EXPECT_EQ(run.err.find(NewsServer::kPassword), std::string::npos) << c.name;
    EXPECT_EQ(home_file("GROUPS.TXT"), groups) << c.name;
  }
  // A wrong password is refused and said, and nothing is taken.
  write_netrc("wrong");
  platform::HostRun refused = tarvo({}, {"NEWS_SERVER=nntps://tester@" + news});
  EXPECT_EQ(refused.exit_code, 4) << refused.out << refused.err;
  EXPECT_NE(refused.err.find(news), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find(imap), std::string::npos) << refused.err;
  EXPECT_EQ(refused.err.find("wrong"), std::string::npos);
  EXPECT_EQ(home_file("GROUPS.TXT"), groups);
  write_netrc(NewsServer::kPassword);

  // A server that takes the connection and answers nothing runs into the
  // timeout.
  mail_.pause();
  platform::HostRun silent = tarvo({}, {"NET_TIMEOUT=1", "NEWS_SERVER="});
  mail_.resume();
  EXPECT_EQ(silent.exit_code, 4) << silent.out << silent.err;
  EXPECT_NE(silent.err.find(imap), std::string::npos) << silent.err;
  EXPECT_EQ(home_file("GROUPS.TXT").find("\tINBOX\t"), std::string::npos)
      << home_file("GROUPS.TXT");

  // A group the server no longer carries is said; the others are taken.
  ASSERT_EQ(tarvo({"--join", "corvane.test.gone"}).exit_code, 0);
  std::string error;
  ASSERT_EQ(news_.remove_group("corvane.test.gone", &error), 0) << error;
  platform::HostRun run = tarvo({});
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  EXPECT_NE(run.err.find("corvane.test.gone"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("411"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("3 of 3 articles taken"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("  Messages filed in this run: 6\n"), std::string::npos) << run.out;
}

// The numbers that the check asked for in MISSING.TXT are fetched, and the
// ones the server no longer has are never asked for again. A group that the
// server emptied and numbered anew is said, and its topic is left as it was.
TEST_F(ConnectedSessionTest, TheChecksRequestsAreFetchedOnceAndARenumberedGroupIsSaid) {
  feed({article("corvane.test.alpha", "<r1@test.invalid>", "one", "one\n"),
        article("corvane.test.alpha", "<r2@test.invalid>", "two", "two\n"),
        article("corvane.test.alpha", "<r3@test.invalid>", "three", "three\n"),
        article("corvane.test.alpha", "<r4@test.invalid>", "four", "four\n")});
  std::string error;
  ASSERT_EQ(news_.cancel("<r2@test.invalid>", &error), 0) << error;
  ASSERT_EQ(tarvo({"--join", "corvane.test.alpha", "--all"}).exit_code, 0);
  platform::HostRun run = tarvo({}, {"MAIL_SERVER="});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  // The check found 2 missing and asks for it.
  EXPECT_NE(home_file("MISSING.TXT").find("Join corvane.test/alpha\r\nFile 2\r\n"),
            std::string::npos)
      << home_file("MISSING.TXT");

  // Number 3 is taken out of the topic by hand and asked for.
  const std::string topic_path = world_.host("CORVANE/CORVTEST/ALPHA.TXT");
  std::string topic = ScratchWorld::read(topic_path);
  std::size_t three = topic.find("==========================\r\ncorvane.test/alpha #3,");
  std::size_t four = topic.find("==========================\r\ncorvane.test/alpha #4,");
  ASSERT_NE(three, std::string::npos);
  ScratchWorld::write(topic_path, topic.substr(0, three) + topic.substr(four));
  ScratchWorld::write(world_.host("CORVANE/MISSING.TXT"),
                      home_file("MISSING.TXT") + "Join corvane.test/alpha\r\nFile 3\r\n");
  run = tarvo({}, {"MAIL_SERVER="});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("asked for by the check: 2, 1 came, 1 gone"), std::string::npos)
      << run.out;
  EXPECT_NE(ScratchWorld::read(topic_path).find("corvane.test/alpha #3,"), std::string::npos);
  EXPECT_NE(home_file("GROUPS.TXT").find("\tcorvane.test/alpha\t4\t2\r\n"), std::string::npos)
      << home_file("GROUPS.TXT");
  // A number is asked for once, so the next session asks for nothing, though
  // the check names 2 missing again.
  run = tarvo({}, {"MAIL_SERVER="});
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("asked for by the check"), std::string::npos) << run.out;

  // A group emptied on the server and numbered anew is said, and the topic
  // stays as it was.
  ASSERT_EQ(news_.empty_group("corvane.test.alpha", &error), 0) << error;
  const std::string before = ScratchWorld::read(topic_path);
  run = tarvo({}, {"MAIL_SERVER="});
  EXPECT_EQ(run.exit_code, 4) << run.out << run.err;
  EXPECT_NE(run.err.find("renumbered or emptied"), std::string::npos) << run.err;
  EXPECT_EQ(ScratchWorld::read(topic_path), before);
}

// A session is killed at each of its changes to the disk (the capture's
// writes, the marks, the journal, the renames, and the first changes of the
// cycle), then run again. The home must be the home of one uninterrupted
// session, with every article and mail filed once and none lost.
TEST_F(ConnectedSessionTest, KilledAtEachChangeAndRunAgainFilesEveryArticleOnce) {
  fill_servers();
  // There is enough text that the capture goes to the disk while articles come
  // in, so some changes fall in the middle of the transfer.
  std::vector<std::string> more;
  for (int i = 0; i < 400; ++i) {
    more.push_back(article("corvane.test.beta", "<many" + std::to_string(i) + "@test.invalid>",
                           "many " + std::to_string(i),
                           "line of article " + std::to_string(i) + "\n" +
                               std::string(600, static_cast<char>('a' + i % 26)) + "\n"));
  }
  feed(more);
  ASSERT_EQ(tarvo({"--join", "corvane.test.alpha"}).exit_code, 0);
  ASSERT_EQ(tarvo({"--join", "corvane.test.beta", "--all"}).exit_code, 0);
  const std::string groups = home_file("GROUPS.TXT");
  const std::string counter = world_.host("count");
  const std::string cycle_starts = world_.host("cycle-starts");
  auto fresh_home = [&] {
    world_.install();
    ScratchWorld::write(world_.host("CORVANE/GROUPS.TXT"), groups);
    std::filesystem::remove(counter);
  };
  // This counts the changes the session makes before the cycle's first tool
  // runs.
  fresh_home();
  world_.wrap_tool("TRFILTER.EXE", "cat '" + counter + "' > '" + cycle_starts +
                                       "' 2>/dev/null\nexec \"$REAL\" \"$@\"\n");
  platform::HostRun whole = tarvo({}, {"TRKILLAT=1000000000", "TRKILLCOUNT=" + counter});
  ASSERT_EQ(whole.exit_code, 0) << whole.out << whole.err;
  world_.restore_tool("TRFILTER.EXE");
  const std::size_t session_changes = std::stoul(ScratchWorld::read(cycle_starts));
  ASSERT_GT(session_changes, 20u) << "the capture's writes come while articles come in";
  RecordProperty("changes", static_cast<int>(session_changes));
  fresh_home();
  ASSERT_EQ(tarvo({}).exit_code, 0);
  const testkit::FileTree expected = steady(world_.home_tree());

  for (std::size_t k = 1; k <= session_changes + 3; ++k) {
    SCOPED_TRACE("killed at change " + std::to_string(k) + " of the session's " +
                 std::to_string(session_changes));
    fresh_home();
    platform::HostRun killed =
        tarvo({}, {"TRKILLAT=" + std::to_string(k), "TRKILLCOUNT=" + counter});
    EXPECT_NE(killed.exit_code, 0) << killed.out;
    platform::HostRun again = tarvo({});
    ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
    testkit::FileTree home = steady(world_.home_tree());
    if (home != expected) {
      std::string differs;
      for (const auto& [path, bytes] : expected) {
        auto other = home.find(path);
        if (other == home.end() || other->second != bytes) {
          differs += "  " + path + "\n";
          if (getenv("SHOW_DIFF") && other != home.end())
            differs += "<<<\n" + bytes + "\n>>>\n" + other->second + "\n";
        }
      }
      for (const auto& [path, bytes] : home) {
        if (!expected.contains(path)) differs += "  extra: " + path + "\n";
      }
      ADD_FAILURE() << "the home differs from an uninterrupted session's:\n"
                    << differs << "--- killed:\n"
                    << killed.out << killed.err << "--- again:\n"
                    << again.out << again.err;
      return;
    }
  }
}

}  // namespace
}  // namespace reliability

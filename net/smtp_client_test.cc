// These tests run the SMTP client against a real receiver on loopback (aiosmtpd with STARTTLS,
// SMTPS and no TLS) and fetch its mail back from a real Dovecot. They run the sendmail interface
// through msmtp pointed at the same receiver.
#include "net/smtp_client.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/client_test_fixture.h"
#include "net/imap_client.h"
#include "testkit/mail_server.h"
#include "testkit/smtp_server.h"
#include "testkit/testkit.h"

namespace net {
namespace {

namespace fs = std::filesystem;
using testkit::crlf;
using testkit::MailServer;
using testkit::SmtpServer;

// Returns a reply as the reader writes it (LF line ends) with what SMTP must carry unchanged:
// UTF-8, lines that begin with dots (stuffed on the wire), a lone dot, a tab, and a line of 998
// bytes, the most RFC 5321 allows.
std::string reply(const std::string& id, const std::string& to = "tester@test.invalid") {
  return "From: Tester <tester@test.invalid>\nTo: " + to + "\nSubject: Re: caf\xC3\xA9 " + id +
         "\nDate: Sun, 03 Jan 2027 12:00:00 +0000\nMessage-ID: <" + id +
         "@test.invalid>\nMIME-Version: 1.0\nContent-Type: text/plain; charset=UTF-8\n"
         "Content-Transfer-Encoding: 8bit\n\n"
         "Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln, \xE2\x82\xAC 5.\n.a line with a leading dot\n"
         "..two dots\n.\ntab\there\n" +
         std::string(998, 'x') + "\nend\n";
}

// Waits for `done` up to five seconds.
template <typename Done>
bool eventually(Done done) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class SmtpClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    if (!SmtpServer::available(&why)) GTEST_SKIP() << why;
  }

  SmtpOptions options(const SmtpServer& server, bool implicit_tls = false) {
    SmtpOptions o = logon_options<SmtpOptions>(Protocol::kSmtp, server.port(), implicit_tls,
                                               server.certificate(), &transcript_);
    o.helo_name = "reader.test.invalid";
    return o;
  }

  // Checks that the transcript and `also` never hold the password, in clear or as AUTH PLAIN's or
  // AUTH LOGIN's base64.
  void expect_no_password(const std::string& password, const std::string& also = "") {
    std::string all = transcript_.all() + also;
    for (const std::string& secret :
         {password, base64(std::string("\0tester\0", 8) + password), base64(password)}) {
      EXPECT_EQ(all.find(secret), std::string::npos) << secret << " in:\n" << all;
    }
  }

  RecordedTranscript transcript_;
};

TEST_F(SmtpClientTest, DeliversAMailByteForByteThatComesBackOverImap) {
  if (!MailServer::installed()) GTEST_SKIP() << MailServer::kInstallHint;
  MailServer imap;
  ASSERT_TRUE(imap.start());
  SmtpServer server;
  ASSERT_TRUE(server.start(imap.maildir())) << server.log();

  SmtpClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(server), &error), 0) << error.text;
  EXPECT_TRUE(client.tls());
  std::string message = reply("first");
  SmtpAnswer answer;
  ASSERT_EQ(
      client.send("tester@test.invalid", {"tester@test.invalid"}, message, {}, &answer, &error), 0)
      << error.text;
  EXPECT_TRUE(answer.accepted);
  EXPECT_EQ(answer.code, 250);
  EXPECT_EQ(answer.text.rfind("2.0.0 OK: queued as", 0), 0u) << answer.text;
  EXPECT_TRUE(answer.refused.empty());
  client.quit();
  client.quit();

  std::vector<SmtpServer::Delivery> got = server.deliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].from, "tester@test.invalid");
  EXPECT_EQ(got[0].recipients, std::vector<std::string>{"tester@test.invalid"});
  EXPECT_TRUE(got[0].bytes == crlf(message)) << got[0].bytes;

  ImapClient reader;
  ImapOptions o =
      logon_options<ImapOptions>(Protocol::kImap, imap.imaps_port(), true, imap.certificate());
  ASSERT_EQ(reader.connect(o, &error), 0) << error.text;
  ASSERT_EQ(reader.select_folder("INBOX", nullptr, &error), 0) << error.text;
  std::vector<std::uint64_t> uids;
  ASSERT_EQ(reader.uids_after(0, &uids, &error), 0) << error.text;
  ASSERT_EQ(uids.size(), 1u);
  std::string fetched;
  ASSERT_EQ(reader.fetch(
                uids, [&](std::uint64_t, std::string_view m) { return fetched = m, true; }, &error),
            0)
      << error.text;
  EXPECT_TRUE(fetched == crlf(message)) << fetched;

  // The transcript holds the greeting, STARTTLS, the logon with its credentials masked and the
  // transaction, but never the message.
  for (const std::string& line : std::vector<std::string>{
           "> EHLO reader.test.invalid", "> STARTTLS", "> AUTH PLAIN", "> ****",
           "< 235 2.7.0 Authentication successful",
           "* Logged on to 127.0.0.1:" + std::to_string(server.port()) +
               " as tester over TLS (STARTTLS)",
           "> MAIL FROM:<tester@test.invalid> BODY=8BITMIME", "> RCPT TO:<tester@test.invalid>",
           "> DATA", "* (the message: 16 lines)", "> .", "> QUIT"}) {
    EXPECT_TRUE(transcript_.has(line)) << line << " not in:\n" << transcript_.all();
  }
  EXPECT_EQ(transcript_.all().find("leading dot"), std::string::npos) << transcript_.all();
  expect_no_password(SmtpServer::kPassword);
}

TEST_F(SmtpClientTest, TheHooksStandAroundTheFinalDot) {
  SmtpServer server;
  ASSERT_TRUE(server.start()) << server.log();
  SmtpClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(server), &error), 0) << error.text;
  server.hold(true);
  std::vector<std::string> calls;
  SendHooks hooks;
  hooks.before_end = [&] {
    // Everything but the end is there, so the server has no whole message.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    calls.push_back(server.held() ? "before_end, the end already there" : "before_end");
    return 0;
  };
  hooks.after_end = [&] {
    // The end went out, so the server holds the whole message, and no answer has been read.
    calls.push_back(eventually([&] { return server.held(); }) ? "after_end"
                                                              : "after_end, no end there");
    EXPECT_TRUE(server.deliveries().empty());
    server.hold(false);
  };
  SmtpAnswer answer;
  ASSERT_EQ(client.send("tester@test.invalid", {"tester@test.invalid"}, reply("hooked"), hooks,
                        &answer, &error),
            0)
      << error.text;
  EXPECT_EQ(calls, (std::vector<std::string>{"before_end", "after_end"}));
  EXPECT_TRUE(answer.accepted);
  EXPECT_EQ(server.deliveries().size(), 1u);
}

TEST_F(SmtpClientTest, ABeforeEndThatSaysNoLeavesNothingDelivered) {
  SmtpServer server;
  ASSERT_TRUE(server.start()) << server.log();
  SmtpClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(server), &error), 0) << error.text;
  bool after = false;
  SendHooks hooks;
  hooks.before_end = [] { return 1; };
  hooks.after_end = [&] { after = true; };
  SmtpAnswer answer;
  EXPECT_EQ(client.send("tester@test.invalid", {"tester@test.invalid"}, reply("stopped"), hooks,
                        &answer, &error),
            kSendStopped);
  EXPECT_FALSE(after);
  EXPECT_FALSE(answer.accepted);
  EXPECT_NE(error.text.find("stopped before the end of the message"), std::string::npos)
      << error.text;
  // The connection was dropped with the message.
  EXPECT_EQ(client.send("tester@test.invalid", {"tester@test.invalid"}, reply("after"), {}, &answer,
                        &error),
            -1);
  EXPECT_EQ(error.kind, NetErrorKind::kClosed);

  // The next connection's mail is the only one the server ever stores.
  ASSERT_EQ(client.connect(options(server), &error), 0) << error.text;
  ASSERT_EQ(client.send("tester@test.invalid", {"tester@test.invalid"}, reply("next"), {}, &answer,
                        &error),
            0)
      << error.text;
  client.quit();
  std::vector<SmtpServer::Delivery> got = server.deliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].bytes.find("Message-ID: <next@test.invalid>"), std::string::npos);
}

TEST_F(SmtpClientTest, AnEndWhoseAnswerNeverComesMayStillHaveBeenTaken) {
  // This is the case the hooks are for: the end went out and the answer did not come in time, but
  // the server took the message all the same.
  SmtpServer server;
  ASSERT_TRUE(server.start()) << server.log();
  SmtpClient client;
  NetError error;
  SmtpOptions o = options(server);
  o.timeout_ms = 500;
  ASSERT_EQ(client.connect(o, &error), 0) << error.text;
  server.hold(true);
  bool after = false;
  SendHooks hooks;
  hooks.after_end = [&] { after = true; };
  SmtpAnswer answer;
  EXPECT_EQ(client.send("tester@test.invalid", {"tester@test.invalid"}, reply("late"), hooks,
                        &answer, &error),
            -1);
  EXPECT_TRUE(after);
  EXPECT_EQ(error.kind, NetErrorKind::kTimeout);
  EXPECT_EQ(error.text, "127.0.0.1:" + std::to_string(server.port()) + ": no answer within 0.5 s");
  server.hold(false);
  EXPECT_TRUE(eventually([&] { return server.deliveries().size() == 1; }));
}

TEST_F(SmtpClientTest, SaysWhichRecipientsAndMessagesAreRefused) {
  SmtpServer server;
  ASSERT_TRUE(server.start()) << server.log();
  SmtpClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(server), &error), 0) << error.text;
  SmtpAnswer answer;

  // When one recipient is refused and two are taken, the mail goes to those two.
  ASSERT_EQ(client.send("tester@test.invalid",
                        {"alice@test.invalid", "refused-bob@test.invalid", "carol@test.invalid"},
                        reply("some"), {}, &answer, &error),
            0)
      << error.text;
  EXPECT_TRUE(answer.accepted);
  EXPECT_EQ(answer.code, 250);
  ASSERT_EQ(answer.refused.size(), 1u);
  EXPECT_EQ(answer.refused[0].address, "refused-bob@test.invalid");
  EXPECT_EQ(answer.refused[0].code, 550);
  EXPECT_EQ(answer.refused[0].text, "5.1.1 <refused-bob@test.invalid>: Recipient address rejected");

  // When every recipient is refused, no DATA is sent and nothing is taken.
  ASSERT_EQ(client.send("tester@test.invalid", {"refused@test.invalid"}, reply("none"), {}, &answer,
                        &error),
            0)
      << error.text;
  EXPECT_FALSE(answer.accepted);
  EXPECT_EQ(answer.code, 550);
  EXPECT_EQ(answer.refused.size(), 1u);

  // The server refuses this message at its end, since it has a line longer than the server takes.
  std::string too_long = reply("long") + std::string(1500, 'y') + "\n";
  ASSERT_EQ(
      client.send("tester@test.invalid", {"alice@test.invalid"}, too_long, {}, &answer, &error), 0)
      << error.text;
  EXPECT_FALSE(answer.accepted);
  EXPECT_EQ(answer.code, 500);
  EXPECT_NE(answer.text.find("Line too long"), std::string::npos) << answer.text;
  EXPECT_TRUE(answer.refused.empty());

  // After the refusals the connection is still usable.
  ASSERT_EQ(client.send("tester@test.invalid", {"alice@test.invalid"}, reply("again"), {}, &answer,
                        &error),
            0)
      << error.text;
  EXPECT_TRUE(answer.accepted);

  std::vector<SmtpServer::Delivery> got = server.deliveries();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].recipients,
            (std::vector<std::string>{"alice@test.invalid", "carol@test.invalid"}));
  EXPECT_NE(got[1].bytes.find("<again@test.invalid>"), std::string::npos);
  EXPECT_TRUE(transcript_.has("> RSET"));
}

TEST_F(SmtpClientTest, AWrongPasswordIsRefusedAndNeverShown) {
  SmtpServer server;
  ASSERT_TRUE(server.start()) << server.log();
  SmtpClient client;
  SmtpOptions o = options(server);
  o.password = "wrong-horse";
  NetError error;
  EXPECT_EQ(client.connect(o, &error), -1);
  EXPECT_EQ(error.kind, NetErrorKind::kLogonRefused);
  EXPECT_EQ(error.text, "127.0.0.1:" + std::to_string(server.port()) +
                            ": the server refused the logon of tester: 535 5.7.8 Authentication "
                            "credentials invalid");
  EXPECT_FALSE(client.tls());
  expect_no_password("wrong-horse", error.text);
}

TEST_F(SmtpClientTest, APasswordNeverGoesOverAConnectionWithoutTls) {
  SmtpServer server(SmtpServer::Tls::kNone);
  ASSERT_TRUE(server.start()) << server.log();
  SmtpClient client;
  NetError error;
  EXPECT_EQ(client.connect(options(server), &error), -1);
  EXPECT_EQ(error.kind, NetErrorKind::kPlainPassword);
  EXPECT_EQ(error.text.rfind("127.0.0.1:" + std::to_string(server.port()) + ": ", 0), 0u)
      << error.text;
  EXPECT_NE(error.text.find("the password of tester is never sent in the clear"), std::string::npos)
      << error.text;
  EXPECT_EQ(transcript_.all().find("AUTH"), std::string::npos) << transcript_.all();
  expect_no_password(SmtpServer::kPassword, error.text);

  // Without a user there is no password to protect, so the mail goes in the clear.
  SmtpOptions o = options(server);
  o.user.clear();
  o.password.clear();
  ASSERT_EQ(client.connect(o, &error), 0) << error.text;
  EXPECT_FALSE(client.tls());
  SmtpAnswer answer;
  ASSERT_EQ(client.send("", {"tester@test.invalid"}, reply("clear"), {}, &answer, &error), 0)
      << error.text;
  EXPECT_TRUE(answer.accepted);
  EXPECT_TRUE(transcript_.has("> MAIL FROM:<> BODY=8BITMIME"));
  EXPECT_EQ(server.deliveries().size(), 1u);
}

TEST_F(SmtpClientTest, RefusesACertificateItCannotTrustAndSaysHowToTrustIt) {
  SmtpServer starttls;
  ASSERT_TRUE(starttls.start()) << starttls.log();
  SmtpServer smtps(SmtpServer::Tls::kImplicit);
  ASSERT_TRUE(smtps.start()) << smtps.log();
  const struct {
    const char* what;
    const SmtpServer* server;
    bool implicit_tls;
    const char* host;
    bool trusted;
    const char* said;
  } cases[] = {
      {"STARTTLS, a self-signed certificate", &starttls, false, "127.0.0.1", false,
       "the server's certificate is not trusted: it is self-signed or signed by an authority "
       "this system does not know; to trust it, set CA_FILE"},
      {"SMTPS, a self-signed certificate", &smtps, true, "127.0.0.1", false,
       "the server's certificate is not trusted"},
      {"a certificate for another name", &smtps, true, "localhost", true,
       "the server's certificate does not name localhost; give SMTP_SERVER the host name"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmtpOptions o = options(*c.server, c.implicit_tls);
    o.address.host = c.host;
    if (!c.trusted) o.ca_file.clear();
    SmtpClient client;
    NetError error;
    EXPECT_EQ(client.connect(o, &error), -1);
    EXPECT_EQ(error.kind, NetErrorKind::kTls) << error.text;
    EXPECT_EQ(
        error.text.rfind(std::string(c.host) + ":" + std::to_string(c.server->port()) + ": ", 0),
        0u)
        << error.text;
    EXPECT_NE(error.text.find(c.said), std::string::npos) << error.text;
  }
  EXPECT_TRUE(starttls.deliveries().empty());
  expect_no_password(SmtpServer::kPassword);
}

TEST_F(SmtpClientTest, SendsOverTlsFromTheStart) {
  SmtpServer server(SmtpServer::Tls::kImplicit);
  ASSERT_TRUE(server.start()) << server.log();
  SmtpClient client;
  NetError error;
  SmtpOptions o = options(server, true);
  o.helo_name = "[127.0.0.1]";
  ASSERT_EQ(client.connect(o, &error), 0) << error.text;
  EXPECT_TRUE(client.tls());
  SmtpAnswer answer;
  std::string message = reply("smtps");
  ASSERT_EQ(
      client.send("tester@test.invalid", {"tester@test.invalid"}, message, {}, &answer, &error), 0)
      << error.text;
  EXPECT_TRUE(answer.accepted);
  EXPECT_FALSE(transcript_.has("> STARTTLS"));
  EXPECT_TRUE(transcript_.has("> EHLO [127.0.0.1]")) << transcript_.all();
  EXPECT_TRUE(transcript_.has("* Logged on to 127.0.0.1:" + std::to_string(server.port()) +
                              " as tester over TLS"));
  std::vector<SmtpServer::Delivery> got = server.deliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].bytes == crlf(message));
}

// msmtp stands in as the sendmail program. A wrapper in the test's folder runs it with a
// configuration of its own, because the setting names a program and the kit passes only -t -oi.
class SendmailTest : public SmtpClientTest {
 protected:
  void SetUp() override {
    SmtpClientTest::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(kMsmtp)) GTEST_SKIP() << "msmtp is not installed: sudo apt-get install msmtp";
    ASSERT_TRUE(server_.start()) << server_.log();
    world_ = std::make_unique<testkit::ScratchWorld>();
    dir_ = world_->root();
    write(dir_ + "/msmtprc",
          "account default\nhost 127.0.0.1\nport " + std::to_string(server_.port()) +
              "\ntls on\ntls_starttls on\ntls_trust_file " + server_.certificate() +
              "\nauth on\nuser tester\npassword secret\nfrom tester@test.invalid\n",
          0600);
    wrapper_ = dir_ + "/sendmail";
    write(wrapper_, "#!/bin/sh\nexec " + std::string(kMsmtp) + " -C " + dir_ + "/msmtprc \"$@\"\n",
          0755);
  }
  static void write(const std::string& path, const std::string& text, int mode) {
    testkit::ScratchWorld::write(path, text);
    fs::permissions(path, static_cast<fs::perms>(mode));
  }

  static constexpr const char* kMsmtp = "/usr/bin/msmtp";
  SmtpServer server_;
  std::unique_ptr<testkit::ScratchWorld> world_;  // the test's folder
  std::string dir_;
  std::string wrapper_;
};

TEST_F(SendmailTest, DeliversThroughTheProgramByteForByte) {
  // CR LF from the reader becomes LF for the program, and the receiver gets the same bytes in CR LF
  // again.
  std::string message = crlf(reply("sendmail", "alice@test.invalid\nCc: carol@test.invalid"));
  std::vector<std::string> calls;
  SendHooks hooks;
  hooks.before_end = [&] {
    calls.push_back("before_end");
    return 0;
  };
  hooks.after_end = [&] { calls.push_back("after_end"); };
  SendmailAnswer answer;
  NetError error;
  ASSERT_EQ(send_with_sendmail(wrapper_, message, hooks, &answer, &error), 0) << error.text;
  EXPECT_EQ(answer.exit_code, 0) << answer.err;
  EXPECT_EQ(answer.out, "");
  EXPECT_EQ(calls, (std::vector<std::string>{"before_end", "after_end"}));
  std::vector<SmtpServer::Delivery> got = server_.deliveries();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].from, "tester@test.invalid");
  EXPECT_EQ(got[0].recipients,
            (std::vector<std::string>{"alice@test.invalid", "carol@test.invalid"}));
  EXPECT_TRUE(got[0].bytes == message) << got[0].bytes;
}

TEST_F(SendmailTest, AFailingProgramsExitCodeAndWordsComeBack) {
  // When the server refuses msmtp itself, no mail goes, and msmtp says why.
  SendmailAnswer answer;
  NetError error;
  ASSERT_EQ(send_with_sendmail(wrapper_, reply("refused", "refused-bob@test.invalid"), {}, &answer,
                               &error),
            0)
      << error.text;
  EXPECT_NE(answer.exit_code, 0);
  EXPECT_NE(answer.err.find("refused-bob@test.invalid"), std::string::npos) << answer.err;
  EXPECT_NE(answer.err.find("550"), std::string::npos) << answer.err;

  // Any program's code and both its outputs come back.
  std::string failing = dir_ + "/failing";
  write(failing, "#!/bin/sh\ncat > /dev/null\necho \"args: $*\"\necho 'try later' >&2\nexit 75\n",
        0755);
  ASSERT_EQ(send_with_sendmail(failing, reply("later"), {}, &answer, &error), 0) << error.text;
  EXPECT_EQ(answer.exit_code, 75);
  EXPECT_EQ(answer.out, "args: -t -oi\n");
  EXPECT_EQ(answer.err, "try later\n");
  EXPECT_TRUE(server_.deliveries().empty());

  // A program that is not there gives an error that names it.
  ASSERT_EQ(send_with_sendmail(dir_ + "/none", reply("none"), {}, &answer, &error), -1);
  EXPECT_EQ(error.kind, NetErrorKind::kUnreachable);
  EXPECT_EQ(error.text, dir_ + "/none: cannot be started: No such file or directory");
}

TEST_F(SendmailTest, ABeforeEndThatSaysNoStartsNothing) {
  bool after = false;
  SendHooks hooks;
  hooks.before_end = [] { return 1; };
  hooks.after_end = [&] { after = true; };
  SendmailAnswer answer;
  NetError error;
  EXPECT_EQ(send_with_sendmail(wrapper_, reply("stopped"), hooks, &answer, &error), kSendStopped);
  EXPECT_FALSE(after);
  EXPECT_NE(error.text.find("stopped before the program started"), std::string::npos) << error.text;
  EXPECT_TRUE(server_.deliveries().empty());
}

}  // namespace
}  // namespace net

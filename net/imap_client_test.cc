#include "net/imap_client.h"

#include <gtest/gtest.h>

#include <map>

#include "net/client_test_fixture.h"
#include "testkit/mail_server.h"
#include "testkit/testkit.h"

namespace net {
namespace {

using testkit::MailServer;

// Builds a whole message with CR LF line ends. The subject is also the left part of the
// Message-ID, so messages in one test need different subjects to have different IDs. The body goes
// in unchanged after the blank line, so the caller decides whether the last line is ended.
std::string mail(const std::string& subject, const std::string& body) {
  return "From: Alice Example <alice@test.invalid>\r\nTo: tester@test.invalid\r\nSubject: " +
         subject + "\r\nDate: Sun, 03 Jan 2027 12:00:00 +0000\r\nMessage-ID: <" + subject +
         "@test.invalid>\r\n\r\n" + body;
}

// GoogleTest builds a new fixture object for each test, so no test sees another's mailbox or
// transcript. The tests rely on this when they expect UIDs to start at 1.
class ImapClientTest : public ::testing::Test {
 protected:
  // A skip in SetUp keeps the test body from running, so a machine without the mail server reports
  // these tests as skipped rather than failed.
  void SetUp() override {
    if (!MailServer::installed()) GTEST_SKIP() << MailServer::kInstallHint;
  }

  // Returns options for the server's IMAPS port (or, with `implicit_tls` false, its IMAP port with
  // STARTTLS), with its certificate trusted.
  ImapOptions options(bool implicit_tls = true) {
    return logon_options<ImapOptions>(Protocol::kImap,
                                      implicit_tls ? server_.imaps_port() : server_.imap_port(),
                                      implicit_tls, server_.certificate(), &transcript_);
  }

  // The transcript never holds the password, in clear or as a logon's
  // credentials in base64.
  void expect_no_password(const std::string& password, const std::string& also = "") {
    // `also` brings in text from outside the transcript, such as an error's text, so that one
    // search covers both.
    std::string all = transcript_.all() + also;
    EXPECT_EQ(all.find(password), std::string::npos) << all;
    // AUTHENTICATE PLAIN sends an empty authorization identity, a NUL, the user, a NUL and the
    // password in base64. The explicit length 8 is needed because the string starts with a NUL: 1
    // + 6 for "tester" + 1.
    EXPECT_EQ(all.find(base64(std::string("\0tester\0", 8) + password)), std::string::npos) << all;
  }

  MailServer server_;
  RecordedTranscript transcript_;
};

TEST_F(ImapClientTest, FetchesEveryMessageByteForByteAndLeavesItUnseen) {
  ASSERT_TRUE(server_.start());
  // The messages hold lines that look like IMAP answers, a line far longer than any buffer, 8-bit
  // and UTF-8 bytes, and a message whose last line has no line end.
  std::vector<std::string> bytes = {
      mail("plain", "Zebrafish are small.\r\n\r\nTwo paragraphs.\r\n"),
      mail("eight-bit", "caf\xE9 na\xEFve (ISO-8859-1)\r\n\tcaf\xC3\xA9 \xE2\x82\xAC (UTF-8)\r\n"),
      mail("tricky", "T4 OK not the end\r\nA005 OK nor this\r\n* 3 EXISTS\r\n" +
                         std::string(300000, 'x') + "\r\nan announcement {12}\r\n)\r\n"),
      mail("unended", "no line end at the end"),
  };
  // Each name is the server's handle for one message, and flags() takes it later to look at the
  // mailbox without going through the client.
  std::vector<std::string> names;
  for (const std::string& b : bytes) names.push_back(server_.add_message(b));

  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(), &error), 0) << error.text;
  ImapFolder folder;
  ASSERT_EQ(client.select_folder("INBOX", &folder, &error), 0) << error.text;
  // A new mailbox numbers its messages from 1, so four messages hold UIDs 1 to 4 and the next one
  // would be 5.
  EXPECT_EQ(folder.messages, 4u);
  EXPECT_EQ(folder.uid_next, 5u);
  EXPECT_NE(folder.uid_validity, 0u);
  std::vector<std::uint64_t> uids;
  ASSERT_EQ(client.uids_after(0, &uids, &error), 0) << error.text;
  ASSERT_EQ(uids, (std::vector<std::uint64_t>{1, 2, 3, 4}));

  // The list shows the order of the calls and any message given twice. The map alone would hide
  // both, since it sorts its keys and overwrites a repeated one.
  std::vector<std::uint64_t> order;
  std::map<std::uint64_t, std::string> got;
  ASSERT_EQ(client.fetch(
                uids,
                [&](std::uint64_t uid, std::string_view message) {
                  order.push_back(uid);
                  // The view is copied because the comparison happens after fetch has returned.
                  got[uid] = std::string(message);
                  return true;
                },
                &error),
            0)
      << error.text;
  EXPECT_EQ(order, uids);
  // Index i belongs to UID i + 1. A message that never came makes got[i + 1] an empty string,
  // which then fails the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    EXPECT_TRUE(testkit::same_bytes(bytes[i], got[i + 1])) << "UID " << i + 1;
    // An empty flag string means that the fetch has not set \Seen.
    EXPECT_EQ(server_.flags(names[i]), "") << "UID " << i + 1 << " was marked";
  }
  client.close();

  // The transcript holds the commands and the server's status lines, never
  // a body or the password.
  std::string all = transcript_.all();
  EXPECT_TRUE(transcript_.sent_a_line_with("EXAMINE \"INBOX\"")) << all;
  // The four consecutive UIDs go out as the one range 1:4, and PEEK is what keeps the flags
  // untouched.
  EXPECT_TRUE(transcript_.sent_a_line_with("UID FETCH 1:4 (UID BODY.PEEK[])")) << all;
  EXPECT_TRUE(transcript_.sent_a_line_with("AUTHENTICATE PLAIN ****")) << all;
  EXPECT_TRUE(transcript_.sent_a_line_with("LOGOUT")) << all;
  EXPECT_NE(all.find("< * OK [UIDVALIDITY "), std::string::npos) << all;
  // This word stands in the first body and the run of x in the third, so finding either would mean
  // that message text had reached the transcript.
  EXPECT_EQ(all.find("Zebrafish"), std::string::npos) << all;
  EXPECT_EQ(all.find("xxxxxxxxxx"), std::string::npos);
  expect_no_password(MailServer::kPassword);
}

// Uses the plain IMAP port, where the connection starts in clear and the order of commands decides
// whether the password is protected.
TEST_F(ImapClientTest, StartTlsComesBeforeTheLogon) {
  ASSERT_TRUE(server_.start());
  server_.add_message(mail("one", "one\r\n"));
  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(false), &error), 0) << error.text;
  ImapFolder folder;
  ASSERT_EQ(client.select_folder("INBOX", &folder, &error), 0) << error.text;
  EXPECT_EQ(folder.messages, 1u);
  client.close();
  std::string all = transcript_.all();
  // The line end in the pattern matches STARTTLS only as the last word of a line, so a STARTTLS
  // followed by other words does not count as the command.
  std::size_t starttls = all.find("STARTTLS\n");
  std::size_t logon = all.find("AUTHENTICATE");
  ASSERT_NE(starttls, std::string::npos) << all;
  ASSERT_NE(logon, std::string::npos) << all;
  EXPECT_LT(starttls, logon) << all;
  EXPECT_NE(all.find("(STARTTLS)"), std::string::npos) << all;
  expect_no_password(MailServer::kPassword);
}

// The client has to give up by itself here: the logon data is complete, but there is no TLS to
// send it over.
TEST_F(ImapClientTest, AServerWithoutTlsGetsNoPassword) {
  MailServer plain(false);
  ASSERT_TRUE(plain.start());
  ImapOptions o = options(false);
  // options() filled in the port of server_, which this test never starts, so the port is replaced
  // by that of the server without TLS.
  o.address.port = plain.imap_port();
  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(o, &error), -1);
  EXPECT_EQ(error.kind, NetErrorKind::kPlainPassword);
  EXPECT_NE(error.text.find("127.0.0.1:" + std::to_string(plain.imap_port()) + ": "),
            std::string::npos)
      << error.text;
  EXPECT_NE(error.text.find("never sent without"), std::string::npos) << error.text;
  // Both logon commands are looked for, because either would have carried the password.
  EXPECT_FALSE(transcript_.sent_a_line_with("AUTHENTICATE")) << transcript_.all();
  EXPECT_FALSE(transcript_.sent_a_line_with("LOGIN")) << transcript_.all();
}

TEST_F(ImapClientTest, ACertificateNotTrustedIsRefusedWithTheWayToTrustIt) {
  ASSERT_TRUE(server_.start());
  // Each case breaks one part of the certificate check. The first two leave CA_FILE empty, on both
  // ways into TLS. The third trusts the certificate but connects under a name that it does not
  // hold, so only the name check can fail. The last names a file that does not exist.
  struct Case {
    const char* what;
    bool implicit_tls;
    std::string host;
    std::string ca_file;
    std::string words;
  } cases[] = {
      {"self-signed, on IMAPS", true, "127.0.0.1", "", "is not trusted"},
      {"self-signed, after STARTTLS", false, "127.0.0.1", "", "is not trusted"},
      {"trusted, for another name", true, "localhost", server_.certificate(),
       "certificate does not name localhost"},
      {"a CA_FILE that is not there", true, "127.0.0.1", server_.certificate() + ".gone",
       "cannot be read"},
  };
  for (const Case& c : cases) {
    // The transcript belongs to the fixture and would otherwise carry lines from one case to the
    // next, which would blur the AUTHENTICATE check at the end of the loop.
    transcript_.lines.clear();
    ImapOptions o = options(c.implicit_tls);
    o.address.host = c.host;
    o.ca_file = c.ca_file;
    ImapClient client;
    NetError error;
    ASSERT_EQ(client.connect(o, &error), -1) << c.what;
    EXPECT_EQ(error.kind, NetErrorKind::kTls) << c.what;
    // rfind with position 0 can match only at the start, so this checks that the text begins with
    // the host and port in use.
    EXPECT_EQ(error.text.rfind(c.host + ":" + std::to_string(o.address.port) + ": ", 0), 0u)
        << c.what << ": " << error.text;
    EXPECT_NE(error.text.find(c.words), std::string::npos) << c.what << ": " << error.text;
    // The advice to set CA_FILE is expected only where trust is what is lacking. It would not help
    // with a wrong name.
    if (c.words == "is not trusted") {
      EXPECT_NE(error.text.find("set CA_FILE"), std::string::npos) << error.text;
      EXPECT_NE(error.text.find("corvane.conf"), std::string::npos) << error.text;
    }
    // The handshake fails before the logon, so no credentials may have been sent in any case.
    EXPECT_FALSE(transcript_.sent_a_line_with("AUTHENTICATE")) << c.what;
  }
}

TEST_F(ImapClientTest, AWrongPasswordIsRefusedAndNeverShown) {
  ASSERT_TRUE(server_.start());
  // The test makes one refusal per server, because Dovecot answers each later one from the same
  // address seconds later.
  const std::string wrong = "Wrong-Pass-42";
  ImapOptions o = options();
  o.password = wrong;
  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(o, &error), -1);
  EXPECT_EQ(error.kind, NetErrorKind::kLogonRefused) << error.text;
  EXPECT_NE(error.text.find("refused the logon of tester"), std::string::npos) << error.text;
  // The server's own response code has to reach the user along with the client's words.
  EXPECT_NE(error.text.find("AUTHENTICATIONFAILED"), std::string::npos) << error.text;
  EXPECT_TRUE(transcript_.sent_a_line_with("AUTHENTICATE PLAIN ****")) << transcript_.all();
  // The error text is searched too, since it quotes the server's answer to the logon.
  expect_no_password(wrong, error.text);
}

TEST_F(ImapClientTest, UidsAfterAMarkAreOnlyTheNewerOnes) {
  ASSERT_TRUE(server_.start());
  for (int i = 1; i <= 3; ++i) server_.add_message(mail("m" + std::to_string(i), "text\r\n"));
  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(), &error), 0) << error.text;
  ImapFolder folder;
  ASSERT_EQ(client.select_folder("INBOX", &folder, &error), 0) << error.text;
  std::vector<std::uint64_t> uids;
  ASSERT_EQ(client.uids_after(1, &uids, &error), 0) << error.text;
  EXPECT_EQ(uids, (std::vector<std::uint64_t>{2, 3}));
  // "4:*" matches the last message, UID 3, though 3 is below 4.
  ASSERT_EQ(client.uids_after(3, &uids, &error), 0) << error.text;
  // The list still held 2 and 3 from the call before, so this also shows that uids_after replaces
  // its contents rather than adding to them.
  EXPECT_TRUE(uids.empty());
  ASSERT_EQ(client.uids_after(1000, &uids, &error), 0) << error.text;
  EXPECT_TRUE(uids.empty());

  server_.add_message(mail("m4", "text\r\n"));
  // Selecting the folder again brings fresh counts: with the fourth message in place, uid_next
  // moves from 4 to 5.
  ASSERT_EQ(client.select_folder("INBOX", &folder, &error), 0) << error.text;
  EXPECT_EQ(folder.uid_next, 5u);
  ASSERT_EQ(client.uids_after(3, &uids, &error), 0) << error.text;
  EXPECT_EQ(uids, (std::vector<std::uint64_t>{4}));
}

// Marking needs the folder open for writing while fetching opens it read-only, so the test goes
// from one to the other and back on one connection.
TEST_F(ImapClientTest, MarkSeenSetsSeenOnTheGivenMessagesAlone) {
  ASSERT_TRUE(server_.start());
  std::vector<std::string> names;
  for (int i = 1; i <= 3; ++i)
    names.push_back(server_.add_message(mail("m" + std::to_string(i), "t\r\n")));
  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(), &error), 0) << error.text;
  ImapFolder folder;
  ASSERT_EQ(client.select_folder("INBOX", &folder, &error), 0) << error.text;
  int fetched = 0;
  ASSERT_EQ(
      client.fetch(
          {1, 2, 3}, [&](std::uint64_t, std::string_view) { return ++fetched, true; }, &error),
      0)
      << error.text;
  // All three messages were fetched before the marking, so an S on the second one would show that
  // a fetch or a wrong UID set had marked it.
  EXPECT_EQ(fetched, 3);
  // 1 and 3 are not neighbours, so a client that sent them as the range 1:3 would mark message 2
  // as well.
  ASSERT_EQ(client.mark_seen({1, 3}, &error), 0) << error.text;
  EXPECT_EQ(server_.flags(names[0]), "S");
  EXPECT_EQ(server_.flags(names[1]), "");
  EXPECT_EQ(server_.flags(names[2]), "S");
  // The folder is still the selected one, so the next fetch works.
  ASSERT_EQ(client.fetch(
                {2}, [&](std::uint64_t, std::string_view) { return ++fetched, true; }, &error),
            0)
      << error.text;
  EXPECT_EQ(fetched, 4);
  EXPECT_EQ(server_.flags(names[1]), "");
}

TEST_F(ImapClientTest, FoldersAreFoundByTheirNamesOrNamedInTheError) {
  ASSERT_TRUE(server_.start());
  // The server stores the folder under its modified UTF-7 name: the letter U+00FC is the bytes 00
  // FC, whose base64 without padding is APw, set between '&' and '-'. The client is given the same
  // name in UTF-8 below.
  server_.add_message(mail("draft", "d\r\n"), "Entw&APw-rfe");
  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(), &error), 0) << error.text;
  ImapFolder folder;
  ASSERT_EQ(client.select_folder("Entw\xC3\xBCrfe", &folder, &error), 0) << error.text;
  EXPECT_EQ(folder.messages, 1u);

  ASSERT_EQ(client.select_folder("Nowhere", &folder, &error), -1);
  // A folder that is refused is a protocol error, not a broken connection, and its text must name
  // both the server and the folder.
  EXPECT_EQ(error.kind, NetErrorKind::kProtocol);
  EXPECT_EQ(error.text.rfind("127.0.0.1:" + std::to_string(server_.imaps_port()) + ": ", 0), 0u)
      << error.text;
  EXPECT_NE(error.text.find("folder Nowhere"), std::string::npos) << error.text;
  // No folder is selected after a refusal, so nothing is fetched from the old one.
  std::vector<std::uint64_t> uids;
  EXPECT_EQ(client.uids_after(0, &uids, &error), -1);
}

// Stopping early is not a failure: fetch returns 0. The answers that the server still sends for
// the other messages must not be taken for the answer to the next command.
TEST_F(ImapClientTest, AFetchStoppedByItsCallerLeavesTheConnectionInStep) {
  ASSERT_TRUE(server_.start());
  for (int i = 1; i <= 3; ++i) server_.add_message(mail("m" + std::to_string(i), "t\r\n"));
  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(), &error), 0) << error.text;
  ImapFolder folder;
  ASSERT_EQ(client.select_folder("INBOX", &folder, &error), 0) << error.text;
  std::vector<std::uint64_t> given;
  ASSERT_EQ(client.fetch(
                {1, 2, 3},
                [&](std::uint64_t uid, std::string_view) {
                  given.push_back(uid);
                  return false;
                },
                &error),
            0)
      << error.text;
  // The callback returned false for UID 1, so 2 and 3 are never given to it although they were
  // asked for.
  EXPECT_EQ(given, (std::vector<std::uint64_t>{1}));
  std::vector<std::uint64_t> uids;
  // This is the proof that the connection is in step: a leftover FETCH answer would spoil this
  // result.
  ASSERT_EQ(client.uids_after(1, &uids, &error), 0) << error.text;
  EXPECT_EQ(uids, (std::vector<std::uint64_t>{2, 3}));
}

TEST_F(ImapClientTest, ADroppedConnectionKeepsTheMessagesThatCameWhole) {
  ASSERT_TRUE(server_.start());
  // Together the messages are larger than every buffer between the server and the client.
  std::vector<std::string> bytes;
  // Each body is at least 3 MiB, so the six come to more than 18 MiB. The server therefore cannot
  // have sent them all by the time the first one is handed over.
  for (int i = 1; i <= 6; ++i) {
    std::string body;
    while (body.size() < 3 * 1024 * 1024) body += "line " + std::to_string(body.size()) + "\r\n";
    bytes.push_back(mail("big" + std::to_string(i), body));
    server_.add_message(bytes.back());
  }
  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(options(), &error), 0) << error.text;
  ImapFolder folder;
  ASSERT_EQ(client.select_folder("INBOX", &folder, &error), 0) << error.text;
  std::map<std::uint64_t, std::string> got;
  int result = client.fetch(
      {1, 2, 3, 4, 5, 6},
      [&](std::uint64_t uid, std::string_view message) {
        // The map is empty only in the first call, so the sessions are killed once, when one whole
        // message has arrived and others are still on their way.
        if (got.empty()) server_.kill_sessions();
        got[uid] = std::string(message);
        return true;
      },
      &error);
  ASSERT_EQ(result, -1);
  EXPECT_EQ(error.kind, NetErrorKind::kClosed) << error.text;
  EXPECT_NE(error.text.find("closed the connection"), std::string::npos) << error.text;
  // The first message is certain to be there. How many more were already buffered depends on
  // timing, so only the bounds are checked: at least one, fewer than six.
  ASSERT_GE(got.size(), 1u);
  EXPECT_LT(got.size(), bytes.size());
  // A message cut off by the drop must not be given at all, so each one that was given has to
  // match in full.
  for (const auto& [uid, message] : got) {
    EXPECT_TRUE(testkit::same_bytes(bytes[uid - 1], message)) << "UID " << uid;
  }
  // The client reports the failure again rather than trying the dead connection.
  EXPECT_EQ(client.select_folder("INBOX", &folder, &error), -1);
  EXPECT_EQ(error.kind, NetErrorKind::kClosed);
}

TEST_F(ImapClientTest, AServerThatStopsAnsweringTimesOut) {
  ASSERT_TRUE(server_.start());
  server_.add_message(mail("m1", "t\r\n"));
  ImapOptions o = options();
  // Half a second replaces the default of 60 seconds, since the test waits out the limit twice.
  o.timeout_ms = 500;
  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(o, &error), 0) << error.text;
  ImapFolder folder;
  ASSERT_EQ(client.select_folder("INBOX", &folder, &error), 0) << error.text;
  // The server is paused only after the logon and the selection, so the timeout falls in the fetch
  // itself.
  server_.pause();
  int given = 0;
  EXPECT_EQ(client.fetch(
                {1}, [&](std::uint64_t, std::string_view) { return ++given, true; }, &error),
            -1);
  EXPECT_EQ(given, 0);
  EXPECT_EQ(error.kind, NetErrorKind::kTimeout);
  // The limit is told in seconds: 500 ms becomes 0.5 s.
  EXPECT_NE(error.text.find("no answer within 0.5 s"), std::string::npos) << error.text;
  client.close();

  // This server takes the connection and never greets.
  ImapClient second;
  ASSERT_EQ(second.connect(o, &error), -1);
  EXPECT_EQ(error.kind, NetErrorKind::kTimeout) << error.text;
  server_.resume();
}

// A plain TEST without the fixture, so it also runs where no mail server is installed. Port 1 on
// the local host is expected to have no listener, which makes the system refuse the connection at
// once.
TEST(ImapClient, NoServerOnThePortIsSaidSo) {
  ImapOptions o = logon_options<ImapOptions>(Protocol::kImap, 1, true);
  ImapClient client;
  NetError error;
  ASSERT_EQ(client.connect(o, &error), -1);
  EXPECT_EQ(error.kind, NetErrorKind::kUnreachable);
  EXPECT_EQ(error.text, "127.0.0.1:1: the connection was refused (no server listens on port 1)");
}

}  // namespace
}  // namespace net

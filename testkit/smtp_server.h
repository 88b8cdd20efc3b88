// Gives the tests a real SMTP receiver: testkit/servers/smtp_sink.py (aiosmtpd,
// Debian's python3-aiosmtpd) listens on a free loopback port;
// testkit/servers/start-smtp.sh starts it in a folder of its own, and it is
// stopped by its pid. It takes AUTH tester/secret (PLAIN, LOGIN) over TLS only,
// refuses every recipient whose local part begins with "refused" (550), and
// stores each message it takes, with the bytes that came, into a Maildir: its
// own, or the Dovecot test server's, so that a sent mail can come back over
// IMAP.
//
//   class SmtpTest : public ::testing::Test {
//     void SetUp() override {
//       std::string why;
//       if (!testkit::SmtpServer::available(&why)) GTEST_SKIP() << why;
//       ASSERT_TRUE(server_.start());
//     }
//     testkit::SmtpServer server_;
//   };
#ifndef CORVANE_TESTKIT_SMTP_SERVER_H
#define CORVANE_TESTKIT_SMTP_SERVER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/script_server.h"

namespace testkit {

class SmtpServer {
 public:
  static constexpr const char* kUser = kServerUser;
  static constexpr const char* kPassword = kServerPassword;

  enum class Tls {
    kStartTls,  // smtp:// with STARTTLS offered; AUTH only after it
    kImplicit,  // smtps://: TLS from the start
    kNone,      // no TLS at all, and so no AUTH
  };

  // Returns true when the receiver can run here (Debian's python3 with
  // aiosmtpd); otherwise it returns false and sets *why to the line a skipped
  // test prints.
  static bool available(std::string* why);

  explicit SmtpServer(Tls tls = Tls::kStartTls);
  ~SmtpServer();  // stops the receiver (a TERM to its pid) and removes its folder
  SmtpServer(const SmtpServer&) = delete;
  SmtpServer& operator=(const SmtpServer&) = delete;

  // Starts the receiver on a free port (another is tried when one is
  // taken meanwhile), delivering into `maildir` (a Maildir's folder, which
  // then holds cur/, new/ and tmp/; run as root, the receiver becomes its
  // owner) or, when `maildir` is empty, into one of its own. On failure it
  // reports the receiver's own words.
  ::testing::AssertionResult start(const std::string& maildir = "");

  int port() const { return port_; }
  // Returns the receiver's self-signed certificate (it names 127.0.0.1 alone),
  // for CA_FILE.
  std::string certificate() const { return dir() + "/cert.pem"; }
  std::string maildir() const { return maildir_; }
  // Returns the receiver's own log, for a failure's message.
  std::string log() const;

  // While held, the answer to the end of a message waits (the message is
  // not stored yet), so that a test can act between the final "." and the
  // answer, for example to kill the sender or let its wait time out. A
  // message whose end came is stored once the hold is off, even when its
  // sender is gone, as a real server keeps what it took.
  void hold(bool on);
  // Returns whether a whole message (whose final "." has come) waits for its
  // answer.
  bool held() const;

  // Describes a message the receiver took; they are listed in the order they
  // came.
  struct Delivery {
    std::string file;  // its path in the Maildir (new/, or cur/ once a mail server saw it)
    std::string from;  // MAIL FROM
    std::vector<std::string> recipients;  // the recipients it took
    std::string bytes;                    // as stored: CR LF, dot-stuffing undone
  };
  std::vector<Delivery> deliveries() const;

 private:
  const std::string& dir() const { return server_.folder(); }

  Tls tls_;
  ScriptServer server_;
  std::string maildir_;
  int port_ = 0;
};

}  // namespace testkit

#endif

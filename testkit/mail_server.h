// Gives the tests a real mail server: a throwaway Dovecot 2.3 listens on two
// free loopback ports (IMAP with STARTTLS, IMAPS).
// testkit/servers/start-dovecot.sh starts it in a folder of its own, with the
// user tester (password secret) and a Maildir that the test fills with
// messages.
//
//   class ImapTest : public ::testing::Test {
//     void SetUp() override {
//       if (!testkit::MailServer::installed()) GTEST_SKIP() << testkit::MailServer::kInstallHint;
//       ASSERT_TRUE(server_.start());
//     }
//     testkit::MailServer server_;
//   };
#ifndef CORVANE_TESTKIT_MAIL_SERVER_H
#define CORVANE_TESTKIT_MAIL_SERVER_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testkit/script_server.h"

namespace testkit {

class MailServer {
 public:
  static constexpr const char* kInstallHint =
      "Dovecot is not installed: sudo apt-get install dovecot-imapd";
  static constexpr const char* kUser = kServerUser;
  static constexpr const char* kPassword = kServerPassword;

  // Returns whether Dovecot's master program is there.
  static bool installed();

  // With `tls` false the server speaks no TLS at all: it offers no STARTTLS on
  // the IMAP port and has no IMAPS port.
  explicit MailServer(bool tls = true);
  ~MailServer();  // stops the server (a TERM to its master) and removes its folder
  MailServer(const MailServer&) = delete;
  MailServer& operator=(const MailServer&) = delete;

  // Starts the server on free ports; a port taken meanwhile by another
  // program is tried again with others. Fails with the server's own words.
  ::testing::AssertionResult start();

  int imap_port() const { return imap_port_; }
  int imaps_port() const { return imaps_port_; }  // 0 without TLS
  // Returns the server's self-signed certificate (it names 127.0.0.1 alone), for
  // CA_FILE.
  std::string certificate() const { return dir() + "/cert.pem"; }
  // Returns the server's own log, for a failure's message.
  std::string log() const;
  // Returns the Maildir of a folder (INBOX's holds cur/, new/ and tmp/), where
  // a delivery puts the messages the server finds.
  std::string maildir(const std::string& folder = "INBOX") const { return folder_path(folder); }

  // Adds a message to a folder ("INBOX", or another that is then made) as
  // a file of its Maildir with exactly these bytes; the server numbers it
  // by its next UID when it next looks. `flags` are Maildir's letters
  // ("S" for \Seen): none puts the file in new/, as a delivery does.
  // Returns the file's base name, by which flags() finds it again.
  std::string add_message(const std::string& bytes, const std::string& folder = "INBOX",
                          const std::string& flags = "");
  // Returns the Maildir letters the message's file name holds now ("" for
  // none, "S" once \Seen is set), or "?" when no file of that name is there.
  std::string flags(const std::string& name, const std::string& folder = "INBOX") const;

  // Stops (SIGSTOP) or continues (SIGCONT) the server and every process it
  // started; a stopped server takes connections but never answers.
  void pause();
  void resume();
  // Kills (SIGKILL) the processes that serve logged-on users, so that their
  // connections drop as when a server goes away.
  void kill_sessions();

 private:
  const std::string& dir() const { return server_.folder(); }
  std::string folder_path(const std::string& folder) const;
  // Returns the master (whose pid is the server's) and everything below it.
  std::vector<int> processes(const std::string& name) const;  // "" for all of them

  bool tls_;
  ScriptServer server_;
  int imap_port_ = 0;
  int imaps_port_ = 0;
  int next_message_ = 0;
  bool paused_ = false;
};

}  // namespace testkit

#endif

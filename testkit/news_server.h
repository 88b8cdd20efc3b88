// Gives the tests a real news server: a throwaway INN 2.7 (Debian's inn2)
// runs in a folder of its own, on free ports of 127.0.0.1; the project's
// scripts (testkit/servers/start-inn.sh) start it and it is stopped by its
// own pids. Reading is anonymous; posting needs the logon tester/secret.
//
//   port()        innd: MODE READER hands over to nnrpd, STARTTLS offered
//   tls_port()    nnrpd with TLS from the start (nntps)
//   plain_port()  nnrpd without a certificate: STARTTLS fails with 580
//
// Articles go in through innd's own port (MODE STREAM, TAKETHIS), so that
// a test can fill a group with thousands of them in about a second.
#ifndef CORVANE_TESTKIT_NEWS_SERVER_H
#define CORVANE_TESTKIT_NEWS_SERVER_H

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "testkit/script_server.h"

namespace testkit {

class NewsServer {
 public:
  static constexpr const char* kUser = kServerUser;
  static constexpr const char* kPassword = kServerPassword;

  // Returns true when INN can run here (inn2 is installed and this process is
  // root); otherwise it returns false and sets *why to the line a skipped test
  // prints.
  static bool available(std::string* why);

  NewsServer() = default;
  ~NewsServer();
  NewsServer(const NewsServer&) = delete;
  NewsServer& operator=(const NewsServer&) = delete;

  // Makes the site in a new temporary folder and starts innd and the two
  // readers. Returns 0, or -1 with *error set to the script's output.
  int start(std::string* error);
  // Stops innd (ctlinnd shutdown) and the readers (by their pids) and
  // removes the folder. Safe to call more than once.
  void stop();

  int port() const { return port_; }
  int tls_port() const { return tls_port_; }
  int plain_port() const { return plain_port_; }
  // Returns the server's self-signed certificate, for CA_FILE.
  std::string certificate() const { return folder() + "/etc/cert.pem"; }
  const std::string& folder() const;

  // Runs ctlinnd newgroup; `status` is 'y' for posting, 'n' for none, 'm' for
  // moderated. Returns 0, or -1 with *error.
  int add_group(const std::string& name, char status, std::string* error);
  // Runs ctlinnd rmgroup, so that the server no longer carries the group.
  int remove_group(const std::string& name, std::string* error);
  // Runs ctlinnd rmgroup then newgroup, so that the group is there again,
  // empty, and its numbers start again from 1 (as on a server that renumbered
  // a group).
  int empty_group(const std::string& name, std::string* error);
  // Runs ctlinnd cancel, which removes the article from the spool and the
  // overview.
  int cancel(const std::string& message_id, std::string* error);

  // Feeds `count` articles through innd's port (MODE STREAM, TAKETHIS),
  // where `make(i)` gives the i-th whole article (a head with a Message-ID, a
  // blank line, the body; LF or CR LF). Returns 0 when innd took every one,
  // else -1 with *error naming the first refused.
  int feed(std::size_t count, const std::function<std::string(std::size_t)>& make,
           std::string* error);

  // Returns an article of the test site: Path, From, Newsgroups, Subject,
  // Message-ID and Date lines, the `extra_head` lines as given (each ending in
  // a line feed), then the body.
  static std::string article(const std::string& newsgroups, const std::string& message_id,
                             const std::string& subject, const std::string& body,
                             const std::string& extra_head = "");

 private:
  int ctlinnd(const std::vector<std::string>& args, std::string* error);
  std::vector<std::string> script_env() const;

  std::unique_ptr<ScriptServer> server_;  // from start() until stop()
  int port_ = 0;
  int tls_port_ = 0;
  int plain_port_ = 0;
};

}  // namespace testkit

#endif

// A client of a news server (NNTP, RFC 3977; STARTTLS, RFC 4642; AUTHINFO,
// RFC 4643), over TCP and the system's TLS library: enough for a session
// that lists and selects groups, reads the overview, fetches articles in
// large pipelined batches and posts.
#ifndef CORVANE_NET_NNTP_CLIENT_H
#define CORVANE_NET_NNTP_CLIENT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_error.h"
#include "net/send_hooks.h"
#include "net/server_address.h"
#include "net/transcript.h"

namespace net {

struct NntpOptions {
  ServerAddress address;
  std::string ca_file;     // a certificate or CA file trusted besides the system's
  int timeout_ms = 60000;  // for every wait on the server
  Transcript* transcript = nullptr;
};

// A group as LIST ACTIVE or GROUP gives it.
struct NntpGroup {
  std::string name;
  std::uint64_t count = 0;  // estimated, from GROUP; from LIST ACTIVE, last - first + 1 or 0
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  char status = 'y';  // LIST ACTIVE's posting flag: y, n, m, ...
};

// One line of the overview (OVER, or XOVER where OVER is not offered).
struct NntpOverview {
  std::uint64_t number = 0;
  std::string subject;
  std::string from;
  std::string date;
  std::string message_id;
  std::string references;
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
};

// What a fetch by number gave: 220 and the article (head, blank line, body,
// CR LF line ends, dot-stuffing undone), or 423/430 and nothing (the
// article is gone: cancelled or expired).
struct NntpArticle {
  std::uint64_t number = 0;
  int code = 0;
  std::string_view text;  // valid during the callback only
};

// The server's answer to a POST: 240 posted; 441 refused (the text says
// why); and, before the article went, 440 posting not allowed or 480 log
// on first. `text` is the status line after its code.
struct NntpPostAnswer {
  int code = 0;
  std::string text;
};

// Whether a refusal says that the server has the article already, its
// Message-ID being one it holds ("441 435 Duplicate", as INN relays
// innd's answer, or a "duplicate" of another server's words), so that a
// post tried again after a kill counts as done.
bool nntp_already_has(const NntpPostAnswer& answer);

class NntpClient {
 public:
  NntpClient();
  ~NntpClient();
  NntpClient(const NntpClient&) = delete;
  NntpClient& operator=(const NntpClient&) = delete;

  // Connects, reads the greeting, asks CAPABILITIES (MODE READER when the
  // server asks for it), and on nntp:// starts TLS when the server offers
  // STARTTLS. The certificate is checked against the host name; a
  // failure's text names the server, what was wrong and how to trust it
  // (CA_FILE). 0, or -1 with *error.
  int connect(const NntpOptions& options, NetError* error);
  bool tls() const;
  // Whether the server asks for a logon before reading (AUTHINFO offered,
  // or a 480 seen).
  bool wants_logon() const;

  // AUTHINFO USER/PASS. Without TLS the password is never sent: kPlainPassword.
  int log_on(const std::string& user, const std::string& password, NetError* error);

  // LIST ACTIVE with a wildmat pattern ("*" for all). Each group is given
  // to `each` as it is read.
  int list_groups(const std::string& wildmat, const std::function<void(const NntpGroup&)>& each,
                  NetError* error);

  // GROUP: selects the group and gives its numbers. kNoSuchGroup for 411.
  int select_group(const std::string& name, NntpGroup* group, NetError* error);

  // The overview of the selected group from `first` to `last`, each line
  // given to `each` as it is read (memory stays flat in the range).
  int overview(std::uint64_t first, std::uint64_t last,
               const std::function<void(const NntpOverview&)>& each, NetError* error);

  // Fetches the articles of the selected group by number, in the order
  // given, with the commands pipelined (many in flight, never one round
  // trip per article). Each answer is given to `each` as soon as it is
  // whole; `each` returns false to stop (the fetch then ends after reading
  // the answers in flight). When the connection drops or times out,
  // every article given to `each` before is whole, and -1 comes back with
  // *error.
  int fetch_articles(const std::vector<std::uint64_t>& numbers,
                     const std::function<bool(const NntpArticle&)>& each, NetError* error);

  // POST of a whole article (head, blank line, body, CR LF line ends;
  // dot-stuffing is done here). 0 when the server took it (240), -1 with
  // *error otherwise; error->code holds the server's code (440 posting not
  // allowed, 441 refused: its text says why, "duplicate" among others,
  // 435/437 from IHAVE-like refusals).
  int post(std::string_view article, NetError* error);

  // POST of a whole article (head, blank line, body; LF or CR LF line
  // ends), which goes out with CR LF line ends and dot-stuffing and no
  // other byte changed; lines over 998 bytes are the caller's to encode.
  // The hooks are called around the final ".". 0 with the server's
  // *answer (240, 441, 440, 480, ...: a logon and a new try are the
  // caller's); kSendStopped when before_end stopped it (the connection is
  // closed without the end, so the server takes nothing); -1 with *error
  // when the connection failed (the hooks called say how far it came).
  // The transcript gets POST and the answers, never the article.
  int post(std::string_view article, const SendHooks& hooks, NntpPostAnswer* answer,
           NetError* error);

  // STAT <message-id>: *has true for 223, false for 430 (the server has
  // no such article). 0, or -1 with *error (another answer, or the
  // connection failed).
  int stat_article(std::string_view message_id, bool* has, NetError* error);

  // QUIT, and the connection closed. Safe to call more than once.
  void quit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net

#endif

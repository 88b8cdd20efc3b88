// NntpClient is a client of a news server (NNTP, RFC 3977; STARTTLS, RFC 4642; AUTHINFO, RFC 4643)
// over TCP and the system's TLS library. It does enough for a session that lists and selects
// groups, reads the overview, fetches articles in large pipelined batches and posts.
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

// NntpGroup describes a group as LIST ACTIVE or GROUP gives it.
struct NntpGroup {
  std::string name;
  std::uint64_t count = 0;  // estimated, from GROUP; from LIST ACTIVE, last - first + 1 or 0
  std::uint64_t first = 0;
  std::uint64_t last = 0;
  char status = 'y';  // LIST ACTIVE's posting flag: y, n, m, ...
};

// NntpOverview holds one line of the overview (OVER, or XOVER where OVER is not offered).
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

// NntpArticle is what a fetch by number gave: 220 and the article (head, blank line, body, CR LF
// line ends, dot-stuffing undone), or 423/430 and nothing when the article is gone (cancelled or
// expired).
struct NntpArticle {
  std::uint64_t number = 0;
  int code = 0;
  std::string_view text;  // valid during the callback only
};

// NntpPostAnswer is the server's answer to a POST: 240 when posted, 441 when refused (the text says
// why), and, before the article went, 440 when posting is not allowed or 480 when a logon must come
// first. `text` is the status line after its code.
struct NntpPostAnswer {
  int code = 0;
  std::string text;
};

// Returns whether a refusal says that the server has the article already because its Message-ID is
// one it holds ("441 435 Duplicate", as INN relays innd's answer, or "duplicate" in another
// server's words). A post tried again after a kill then counts as done.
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
  // (CA_FILE). Returns 0, or -1 with *error.
  int connect(const NntpOptions& options, NetError* error);
  bool tls() const;
  // Returns whether the server asks for a logon before reading (it offers AUTHINFO, or a 480 was
  // seen).
  bool wants_logon() const;

  // Logs on with AUTHINFO USER/PASS. Without TLS the password is never sent, and the error is
  // kPlainPassword.
  int log_on(const std::string& user, const std::string& password, NetError* error);

  // Sends LIST ACTIVE with a wildmat pattern ("*" for all). Each group is given to `each` as it is
  // read.
  int list_groups(const std::string& wildmat, const std::function<void(const NntpGroup&)>& each,
                  NetError* error);

  // Selects the group with GROUP and gives its numbers. The error is kNoSuchGroup for 411.
  int select_group(const std::string& name, NntpGroup* group, NetError* error);

  // Reads the overview of the selected group from `first` to `last`, giving each line to `each` as
  // it is read, so that memory stays flat over the range.
  int overview(std::uint64_t first, std::uint64_t last,
               const std::function<void(const NntpOverview&)>& each, NetError* error);

  // Fetches the articles of the selected group by number, in the order
  // given, with the commands pipelined (many in flight, never one round
  // trip per article). Each answer is given to `each` as soon as it is
  // whole; `each` returns false to stop (the fetch then ends after reading
  // the answers in flight). When the connection drops or times out, every article given to `each`
  // before was whole, and it returns -1 with *error.
  int fetch_articles(const std::vector<std::uint64_t>& numbers,
                     const std::function<bool(const NntpArticle&)>& each, NetError* error);

  // Posts a whole article (head, blank line, body, CR LF line ends); the dot-stuffing is done here.
  // Returns 0 when the server took it (240), and -1 with *error otherwise. error->code holds the
  // server's code: 440 when posting is not allowed, 441 when refused (its text says why,
  // "duplicate" among others), and 435/437 from IHAVE-like refusals.
  int post(std::string_view article, NetError* error);

  // Posts a whole article (head, blank line, body; LF or CR LF line ends). It goes out with CR LF
  // line ends and dot-stuffing and no other byte changed; the caller must encode lines over 998
  // bytes. The hooks are called around the final ".". Returns 0 with the server's *answer (240,
  // 441, 440, 480, ...; the caller does any logon and new try), kSendStopped when before_end
  // stopped it (the connection is closed without the end, so the server takes nothing), or -1 with
  // *error when the connection failed (the hooks that were called say how far it came). The
  // transcript gets POST and the answers, never the article.
  int post(std::string_view article, const SendHooks& hooks, NntpPostAnswer* answer,
           NetError* error);

  // Asks STAT <message-id>. *has is set true for 223 and false for 430 (the server has no such
  // article). Returns 0, or -1 with *error (for another answer, or when the connection failed).
  int stat_article(std::string_view message_id, bool* has, NetError* error);

  // Sends QUIT and closes the connection. It is safe to call more than once.
  void quit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net

#endif

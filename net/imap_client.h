// ImapClient is a client of a mail server (IMAP4rev1/rev2, RFC 3501/9051) through libcurl. It logs
// on with LOGIN or AUTHENTICATE PLAIN over TLS (imaps://, or STARTTLS on imap://, which is required
// before a password goes out), selects a folder and fetches its messages by UID, leaving them
// unseen unless asked.
#ifndef CORVANE_NET_IMAP_CLIENT_H
#define CORVANE_NET_IMAP_CLIENT_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_error.h"
#include "net/server_address.h"
#include "net/transcript.h"

namespace net {

struct ImapOptions {
  ServerAddress address;
  std::string user;  // the address's user, or the one .netrc gave
  std::string password;
  std::string ca_file;
  int timeout_ms = 60000;
  Transcript* transcript = nullptr;
};

struct ImapFolder {
  std::uint64_t uid_validity = 0;
  std::uint64_t uid_next = 0;
  std::uint64_t messages = 0;
};

class ImapClient {
 public:
  ImapClient();
  ~ImapClient();
  ImapClient(const ImapClient&) = delete;
  ImapClient& operator=(const ImapClient&) = delete;

  // Connects and logs on. Returns 0, or -1 with *error: kLogonRefused for NO, and kTls, kTimeout,
  // kUnreachable or kNameNotFound as their texts say.
  int connect(const ImapOptions& options, NetError* error);

  // Selects the folder read-only (EXAMINE), so that nothing in it changes; mark_seen opens it with
  // SELECT first, as long as its UIDVALIDITY holds.
  int select_folder(const std::string& folder, ImapFolder* state, NetError* error);

  // Lists the UIDs of the selected folder above `after`, in increasing order.
  int uids_after(std::uint64_t after, std::vector<std::uint64_t>* uids, NetError* error);

  // Fetches the messages with these UIDs with BODY.PEEK[], which leaves the \Seen flag as it was.
  // Each message is given to `each` with its bytes (CR LF line ends) as soon as it is whole. A UID
  // that the folder no longer holds is passed over. On a dropped connection it returns as
  // fetch_articles does.
  int fetch(const std::vector<std::uint64_t>& uids,
            const std::function<bool(std::uint64_t uid, std::string_view message)>& each,
            NetError* error);

  // Sets \Seen on these UIDs; the setting that asks for mail to be marked read uses it.
  int mark_seen(const std::vector<std::uint64_t>& uids, NetError* error);

  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net

#endif

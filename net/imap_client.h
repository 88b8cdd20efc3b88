// A client of a mail server (IMAP4rev1/rev2, RFC 3501/9051) through
// libcurl: logs on (LOGIN or AUTHENTICATE PLAIN, over TLS: imaps://, or
// STARTTLS on imap://, required before a password goes out), selects a
// folder and fetches its messages by UID, leaving them unseen unless asked.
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

  // Connects and logs on. kLogonRefused for NO; kTls, kTimeout,
  // kUnreachable, kNameNotFound as their texts say. 0, or -1 with *error.
  int connect(const ImapOptions& options, NetError* error);

  // Selects the folder read-only (EXAMINE), so that nothing of it changes;
  // mark_seen opens it with SELECT first, as long as its UIDVALIDITY holds.
  int select_folder(const std::string& folder, ImapFolder* state, NetError* error);

  // The UIDs of the selected folder above `after`, in increasing order.
  int uids_after(std::uint64_t after, std::vector<std::uint64_t>* uids, NetError* error);

  // Fetches the messages with these UIDs (BODY.PEEK[]: the \Seen flag is
  // left as it was), each given to `each` with its bytes (CR LF line ends)
  // as soon as it is whole. A UID that the folder no longer holds is
  // passed over. Returns as fetch_articles does on a dropped connection.
  int fetch(const std::vector<std::uint64_t>& uids,
            const std::function<bool(std::uint64_t uid, std::string_view message)>& each,
            NetError* error);

  // Sets \Seen on these UIDs (the setting that asks mail to be marked read).
  int mark_seen(const std::vector<std::uint64_t>& uids, NetError* error);

  void close();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net

#endif

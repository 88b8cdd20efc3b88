// ServerAddress is a server as the configuration names it: scheme://[user@]host[:port].
//
//   nntps, imaps, smtps   TLS from the start
//   nntp, imap, smtp      STARTTLS whenever the server offers it; a password
//                         is never sent over a connection without TLS
//
// A host may be a name, an IPv4 address or an IPv6 address in brackets.
// The default ports are those of the schemes: nntp 119, nntps 563, imap
// 143, imaps 993, smtp 587, smtps 465.
#ifndef CORVANE_NET_SERVER_ADDRESS_H
#define CORVANE_NET_SERVER_ADDRESS_H

#include <string>
#include <string_view>

namespace net {

enum class Protocol { kNntp, kImap, kSmtp };

struct ServerAddress {
  Protocol protocol = Protocol::kNntp;
  bool implicit_tls = false;  // nntps, imaps, smtps
  std::string user;           // empty when the URL names none
  std::string host;           // without brackets
  int port = 0;
  // Returns "host:port" for messages ("[::1]:563" for an IPv6 address).
  std::string shown() const;
};

// Parses a server URL of the protocol's two schemes. Returns 0, or -1 with a message in *error that
// says what is wrong and what form is expected.
int parse_server_address(std::string_view url, Protocol protocol, ServerAddress* address,
                         std::string* error);

}  // namespace net

#endif

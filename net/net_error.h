// NetError says what went wrong on a connection in a form the session can act on (the kind) and
// report (the text, which names the server and the cause and never holds a password).
#ifndef CORVANE_NET_NET_ERROR_H
#define CORVANE_NET_NET_ERROR_H

#include <string>

namespace net {

enum class NetErrorKind {
  kNone,
  kNameNotFound,   // the host name does not resolve
  kUnreachable,    // connection refused, no route, network down
  kTimeout,        // no answer within the timeout
  kTls,            // the TLS handshake failed: the certificate is not trusted or does not
                   // name the host, or the server speaks no TLS
  kPlainPassword,  // a password would go over a connection without TLS: refused
  kLogonRefused,   // NNTP 481/482/502 to AUTHINFO, IMAP NO to LOGIN/AUTHENTICATE
  kNoSuchGroup,    // NNTP 411
  kClosed,         // the server closed the connection
  kProtocol,       // an answer the client does not understand, or a refusal not above
};

struct NetError {
  NetErrorKind kind = NetErrorKind::kNone;
  int code = 0;      // the server's status code when there is one (NNTP), else 0
  std::string text;  // one line, without its line end: "news.example.org:563: ..."
};

}  // namespace net

#endif

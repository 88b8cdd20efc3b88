// Connection is a connection to a server for a line protocol. It opens TCP, then starts TLS
// (GnuTLS) either at once or after a STARTTLS; it reads in large blocks and finds the lines in each
// block with memchr. Every failure's text begins with the server ("news.example.org:563: ") and
// says the cause.
#ifndef CORVANE_NET_CONNECTION_H
#define CORVANE_NET_CONNECTION_H

#include <memory>
#include <string>
#include <string_view>

#include "net/net_error.h"
#include "net/server_address.h"

namespace net {

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Connects to the address's host and port; `timeout_ms` bounds the
  // connect and every later wait. Returns 0, or -1 with *error (kNameNotFound, kUnreachable,
  // kTimeout).
  int open(const ServerAddress& address, int timeout_ms, NetError* error);
  // Starts TLS on the open connection (at once for implicit TLS, after the
  // server's go-ahead for STARTTLS). The server's certificate must chain to
  // the system's trust store or to `ca_file` (when not empty) and name the
  // host (its IP address when the host is one). Returns 0, or -1 with *error (kTls, kTimeout,
  // kClosed); a failure closes the connection.
  int start_tls(const std::string& ca_file, NetError* error);
  bool tls() const;
  bool is_open() const;
  const ServerAddress& address() const;

  // Reads the next line without its line end (CR LF, or a bare LF); the view stays valid until the
  // next read. Returns 0, or -1 with *error (kClosed when the server closed the connection,
  // kTimeout, kProtocol for a line beyond any sensible length).
  int read_line(std::string_view* line, NetError* error);
  // Sends the bytes. Returns 0, or -1 with *error.
  int write(std::string_view bytes, NetError* error);
  // Closes the connection, TLS first. It is safe to call more than once.
  void close();

  // Returns the text of an error on this connection: "host:port: " and then `what`.
  std::string said(std::string_view what) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace net

#endif

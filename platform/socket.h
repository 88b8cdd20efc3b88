// Makes TCP connections with timeouts for the session's network clients, and a
// loopback listener for the tests' own small servers. Every wait is bounded, so
// a server that never answers ends in a timeout, not a hang.
#ifndef CORVANE_PLATFORM_SOCKET_H
#define CORVANE_PLATFORM_SOCKET_H

#include <cstddef>
#include <string>

namespace platform {

// Says why a connection could not be made or used, in the kinds a user tells
// apart: a name that does not resolve is not a server that refuses.
enum class SocketFailure {
  kNone,
  kNameNotFound,  // the resolver has no address for the name
  kRefused,       // nothing listens on that port
  kUnreachable,   // no route, network down
  kTimeout,       // no answer within the time given
  kClosed,        // the peer closed or reset the connection
  kOther,
};

struct SocketError {
  SocketFailure failure = SocketFailure::kNone;
  std::string text;  // the system's words: "Connection refused"
};

class TcpSocket {
 public:
  TcpSocket() = default;
  ~TcpSocket();
  TcpSocket(const TcpSocket&) = delete;
  TcpSocket& operator=(const TcpSocket&) = delete;
  TcpSocket(TcpSocket&& other) noexcept;
  TcpSocket& operator=(TcpSocket&& other) noexcept;

  // Resolves `host` (a name, an IPv4 or an IPv6 address) and connects to the
  // first of its addresses that takes the connection, all within `timeout_ms`.
  // Returns 0, or -1 with *error.
  int connect(const std::string& host, int port, int timeout_ms, SocketError* error);
  bool is_open() const { return fd_ >= 0; }

  // Reads what has come, up to `size` bytes, waiting up to `timeout_ms` for the
  // first byte. Returns the number of bytes, 0 when the peer closed the
  // connection, or -1 with *error (kTimeout, kClosed for a reset, kOther).
  long read_some(void* buffer, std::size_t size, int timeout_ms, SocketError* error);
  // Waits up to `timeout_ms` until there is something to read (or the peer
  // closed). Returns 1, 0 at the timeout, or -1 when not connected.
  int wait_readable(int timeout_ms);
  // Writes every byte, waiting up to `timeout_ms` whenever the connection takes
  // no more. Returns 0, or -1 with *error. The answer to what was written is
  // acknowledged as it comes, so that a server that waits for the
  // acknowledgement of its first packet before it sends the rest is not held up
  // by the delayed acknowledgement.
  int write_all(const void* data, std::size_t size, int timeout_ms, SocketError* error);
  // Closes the sending half, so the peer reads the end of the stream.
  void shut_down_sending();
  void close();

 private:
  friend class TcpListener;
  int fd_ = -1;
};

// Listens on 127.0.0.1 for a test's own server.
class TcpListener {
 public:
  TcpListener() = default;
  ~TcpListener();
  TcpListener(const TcpListener&) = delete;
  TcpListener& operator=(const TcpListener&) = delete;

  // Listens on 127.0.0.1:`port`, or on a free port for 0. Returns 0, or -1 with
  // *error.
  int listen_loopback(int port, SocketError* error);
  int port() const { return port_; }
  // Waits up to `timeout_ms` for a connection. Returns 0 with *peer, or -1.
  int accept(TcpSocket* peer, int timeout_ms, SocketError* error);
  void close();

 private:
  int fd_ = -1;
  int port_ = 0;
};

// Returns a TCP port of 127.0.0.1 that nothing listens on at this moment (for a
// server a test starts), or 0 when none could be found.
int free_loopback_port();

}  // namespace platform

#endif

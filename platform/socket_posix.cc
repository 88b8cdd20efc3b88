// Implements TCP sockets over the host's BSD sockets with non-blocking
// descriptors and poll, so that every wait has a deadline.
#include "platform/socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

// Accepts a null `error`, as free_loopback_port passes, and then drops the details. It always
// returns -1, so a caller can record the failure and return in one statement.
int fail(SocketError* error, SocketFailure failure, std::string text) {
  if (error != nullptr) {
    error->failure = failure;
    error->text = std::move(text);
  }
  return -1;
}

// ETIMEDOUT can come from the system or from connect_one, which sets it itself when its wait runs
// out, so both reach the caller as kTimeout. EPIPE from a send counts as closed just like a reset.
SocketFailure failure_of(int err) {
  switch (err) {
    case ECONNREFUSED:
      return SocketFailure::kRefused;
    case ENETUNREACH:
    case EHOSTUNREACH:
    case ENETDOWN:
    case EHOSTDOWN:
    case EADDRNOTAVAIL:
      return SocketFailure::kUnreachable;
    case ETIMEDOUT:
      return SocketFailure::kTimeout;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED:
      return SocketFailure::kClosed;
    default:
      return SocketFailure::kOther;
  }
}

int fail_errno(SocketError* error, int err) { return fail(error, failure_of(err), strerror(err)); }

// Returns the milliseconds left until `deadline`, at least 0.
int left_ms(Clock::time_point deadline) {
  // The cast drops fractions, so with 0.9 ms left this gives 0 and the time counts as used up.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Waits for `events` on `fd`. Returns 1 when ready, 0 at the timeout, or -1
// with errno.
int wait_for(int fd, short events, int timeout_ms) {
  pollfd p{fd, events, 0};
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // The time left is worked out again on each pass, so a signal that interrupts poll does not
    // restart the wait: 100 ms interrupted after 30 continues with about 70. An error or hang-up
    // on the descriptor also counts as ready, so callers repeat their own call to learn what
    // happened.
    int n = ::poll(&p, 1, left_ms(deadline));
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

void set_flag(int fd, int level, int option) {
  int on = 1;
  ::setsockopt(fd, level, option, &on, sizeof on);
}

// Connects one address within the deadline. Returns a descriptor, or -1 with
// errno.
int connect_one(const addrinfo* ai, Clock::time_point deadline) {
  int fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
  if (fd < 0) return -1;
  int rc = ::connect(fd, ai->ai_addr, ai->ai_addrlen);
  // A non-blocking connect normally returns at once with EINPROGRESS. The socket turns writable
  // when the attempt ends, whether it succeeded or failed, so only SO_ERROR tells which; 0 there
  // means connected.
  if (rc < 0 && errno == EINPROGRESS) {
    int ready = wait_for(fd, POLLOUT, left_ms(deadline));
    int err = 0;
    socklen_t len = sizeof err;
    if (ready == 0) {
      err = ETIMEDOUT;
    } else if (ready < 0) {
      err = errno;
    } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) < 0) {
      err = errno;
    }
    rc = err == 0 ? 0 : -1;
    errno = err;
  }
  if (rc < 0) {
    // Closing may change errno, which is how the reason reaches connect.
    int saved = errno;
    ::close(fd);
    errno = saved;
    return -1;
  }
  // Commands are small and sent in batches, so nothing is gained by holding one
  // back to join the next.
  set_flag(fd, IPPROTO_TCP, TCP_NODELAY);
  set_flag(fd, IPPROTO_TCP, TCP_QUICKACK);
  return fd;
}

}  // namespace

TcpSocket::~TcpSocket() { close(); }

// The source gives up its descriptor, otherwise both destructors would close the same number.
TcpSocket::TcpSocket(TcpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

TcpSocket& TcpSocket::operator=(TcpSocket&& other) noexcept {
  // Without this test, assigning a socket to itself would close its connection.
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

int TcpSocket::connect(const std::string& host, int port, int timeout_ms, SocketError* error) {
  // Any earlier connection is dropped first, so after a failure the socket is not open. The test
  // of `fd_` after the loop relies on this too.
  close();
  auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* list = nullptr;
  std::string service = std::to_string(port);
  int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (rc != 0) {
    // For EAI_SYSTEM the real reason is in errno, not in the resolver's code.
    if (rc == EAI_SYSTEM) return fail_errno(error, errno);
    SocketFailure failure = rc == EAI_NONAME || rc == EAI_NODATA || rc == EAI_AGAIN ||
                                    rc == EAI_FAIL || rc == EAI_ADDRFAMILY
                                ? SocketFailure::kNameNotFound
                                : SocketFailure::kOther;
    return fail(error, failure, gai_strerror(rc));
  }
  // Holds the reason of the latest failed address, which is the one reported: if the first refuses
  // and the second is unreachable, the caller gets kUnreachable.
  int last = ECONNREFUSED;
  for (const addrinfo* ai = list; ai != nullptr; ai = ai->ai_next) {
    // All addresses share one deadline. With 5000 ms given and 2000 spent on the first address,
    // the second has about 3000; once nothing is left, the remaining ones are not tried.
    if (left_ms(deadline) == 0) {
      last = ETIMEDOUT;
      break;
    }
    int fd = connect_one(ai, deadline);
    if (fd >= 0) {
      fd_ = fd;
      break;
    }
    last = errno;
  }
  ::freeaddrinfo(list);
  if (fd_ < 0) return fail_errno(error, last);
  return 0;
}

long TcpSocket::read_some(void* buffer, std::size_t size, int timeout_ms, SocketError* error) {
  if (fd_ < 0) return fail(error, SocketFailure::kClosed, "not connected");
  for (;;) {
    // Reading comes before waiting, so data already there is returned without a poll. After a
    // successful wait the loop comes back here, and a wakeup with nothing to read just waits
    // again, with the full `timeout_ms`.
    ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail_errno(error, errno);
    int ready = wait_for(fd_, POLLIN, timeout_ms);
    if (ready == 0) return fail(error, SocketFailure::kTimeout, strerror(ETIMEDOUT));
    if (ready < 0) return fail_errno(error, errno);
  }
}

int TcpSocket::wait_readable(int timeout_ms) {
  if (fd_ < 0) return -1;
  int ready = wait_for(fd_, POLLIN, timeout_ms);
  return ready < 0 ? -1 : ready;
}

int TcpSocket::write_all(const void* data, std::size_t size, int timeout_ms, SocketError* error) {
  if (fd_ < 0) return fail(error, SocketFailure::kClosed, "not connected");
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed connection into EPIPE, reported as kClosed, instead
    // of a SIGPIPE that could end the process. A send may take only part: if 4 of 10 bytes go, the
    // next pass sends the other 6.
    ssize_t n = ::send(fd_, p, size, MSG_NOSIGNAL);
    if (n > 0) {
      p += n;
      size -= static_cast<std::size_t>(n);
      // Sending just after receiving puts Linux into delayed
      // acknowledgement, and a server that holds back the rest of an
      // answer until its first line is acknowledged then waits 40 ms.
      if (size == 0) set_flag(fd_, IPPROTO_TCP, TCP_QUICKACK);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail_errno(error, errno);
    // The timeout applies to each wait, not to the whole write, so a slow peer that keeps taking
    // data can make the call last longer. After a failure, part of the data may already have been
    // sent.
    int ready = wait_for(fd_, POLLOUT, timeout_ms);
    if (ready == 0) return fail(error, SocketFailure::kTimeout, strerror(ETIMEDOUT));
    if (ready < 0) return fail_errno(error, errno);
  }
  return 0;
}

void TcpSocket::shut_down_sending() {
  if (fd_ >= 0) ::shutdown(fd_, SHUT_WR);
}

void TcpSocket::close() {
  if (fd_ >= 0) {
    // Keeps errno as it was, so that closing does not hide the error of an earlier call.
    int saved = errno;
    ::close(fd_);
    errno = saved;
  }
  fd_ = -1;
}

TcpListener::~TcpListener() { close(); }

int TcpListener::listen_loopback(int port, SocketError* error) {
  close();
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail_errno(error, errno);
  set_flag(fd, SOL_SOCKET, SO_REUSEADDR);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof sa;
  // With port 0 the system picks the port at bind, and getsockname writes it back into `sa`, from
  // where `port_` is taken.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) < 0 || ::listen(fd, 16) < 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) < 0) {
    int saved = errno;
    ::close(fd);
    return fail_errno(error, saved);
  }
  fd_ = fd;
  port_ = ntohs(sa.sin_port);
  return 0;
}

int TcpListener::accept(TcpSocket* peer, int timeout_ms, SocketError* error) {
  if (fd_ < 0) return fail(error, SocketFailure::kOther, "not listening");
  for (;;) {
    // On Linux an accepted socket does not inherit the listener's non-blocking mode, so it is
    // asked for here; the timeouts of read_some and write_all depend on it.
    int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      set_flag(fd, IPPROTO_TCP, TCP_NODELAY);
      // The peer's old connection is closed only once a new one has arrived, so a timeout or error
      // leaves it untouched.
      peer->close();
      peer->fd_ = fd;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail_errno(error, errno);
    int ready = wait_for(fd_, POLLIN, timeout_ms);
    if (ready == 0) return fail(error, SocketFailure::kTimeout, strerror(ETIMEDOUT));
    if (ready < 0) return fail_errno(error, errno);
  }
}

void TcpListener::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  port_ = 0;
}

int free_loopback_port() {
  TcpListener listener;
  if (listener.listen_loopback(0, nullptr) < 0) return 0;
  // The port number is copied out before the listener's destructor closes the socket and so frees
  // the port for the caller.
  return listener.port();
}

}  // namespace platform

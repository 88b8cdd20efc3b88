/*
 * Carries a line-by-line exchange with a server over one TCP socket, in plain text or under TLS. A
 * caller opens the connection, may call start_tls at once or partway through the exchange, and
 * then reads lines and writes bytes until close. Whether a TLS session exists decides the path:
 * without one, reads and writes go straight to the socket; with one, they go through GnuTLS, which
 * reaches the same socket through the callbacks in Impl. Incoming bytes collect in one buffer,
 * from which read_line hands out views. Failures return -1 and fill the caller's NetError with
 * text that starts with the server's address.
 */
#include "net/connection.h"

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/socket.h"

namespace net {
namespace {

// Each read takes what the kernel has, up to this much at once.
constexpr std::size_t kReadBlock = 256 * 1024;
// No sane server sends a line longer than this.
constexpr std::size_t kLongestLine = 64 * 1024 * 1024;

constexpr const char* kTrustHint =
    "to trust it, set CA_FILE to the server's certificate or its CA in corvane.conf";

// A host given as an address gets no SNI (RFC 6066), and the certificate's IP addresses are checked
// against it.
bool is_ip_address(const std::string& host) {
  if (host.find(':') != std::string::npos) return true;
  for (char c : host) {
    if (!(c == '.' || (c >= '0' && c <= '9'))) return false;
  }
  return !host.empty();
}

// Whole seconds are shown as such: 10000 gives "10 s", while 1500 gives "1500 ms" rather than a
// rounded figure.
std::string seconds_text(int ms) {
  if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
  return std::to_string(ms) + " ms";
}

// Returns whether the server's certificate is its own issuer, that is, self-signed.
bool peer_is_self_signed(gnutls_session_t session) {
  unsigned int count = 0;
  const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
  // Only a certificate sent alone is looked at. With a longer chain, or none, the answer is false
  // and the caller reports an unknown issuer instead.
  if (chain == nullptr || count != 1) return false;
  gnutls_x509_crt_t crt;
  if (gnutls_x509_crt_init(&crt) < 0) return false;
  bool self = false;
  if (gnutls_x509_crt_import(crt, &chain[0], GNUTLS_X509_FMT_DER) >= 0) {
    self = gnutls_x509_crt_check_issuer(crt, crt) != 0;
  }
  gnutls_x509_crt_deinit(crt);
  return self;
}

// Says what was wrong with the certificate in a user's words, and what to do about it.
std::string certificate_problem(gnutls_session_t session, unsigned int status,
                                const std::string& host) {
  // Several status bits can be set at once, and the first match here is the one reported. A
  // certificate that is both expired and from an unknown issuer is reported as expired, so the
  // order of these tests decides what the user is told to mend first.
  if (status & GNUTLS_CERT_UNEXPECTED_OWNER) {
    return "the server's certificate does not name " + host +
           "; connect by a name (or address) that the certificate holds";
  }
  if (status & GNUTLS_CERT_EXPIRED) {
    return "the server's certificate has expired (check this machine's clock too)";
  }
  if (status & GNUTLS_CERT_NOT_ACTIVATED) {
    return "the server's certificate is not valid yet (check this machine's clock too)";
  }
  if (status & GNUTLS_CERT_REVOKED) return "the server's certificate has been revoked";
  if (status & GNUTLS_CERT_SIGNER_NOT_FOUND) {
    if (peer_is_self_signed(session)) {
      return std::string("the server's certificate is self-signed and not trusted; ") + kTrustHint;
    }
    return std::string("the server's certificate is not trusted (unknown issuer); ") + kTrustHint;
  }
  if (status & GNUTLS_CERT_INSECURE_ALGORITHM) {
    return "the server's certificate is signed with an insecure algorithm";
  }
  gnutls_datum_t text{};
  std::string said = "the server's certificate is not trusted";
  // GnuTLS allocates the text, so it is copied and then released with gnutls_free. If the call
  // fails, the message simply lacks the detail in brackets.
  if (gnutls_certificate_verification_status_print(status, GNUTLS_CRT_X509, &text, 0) >= 0) {
    said += " (" + std::string(reinterpret_cast<const char*>(text.data), text.size) + ")";
    gnutls_free(text.data);
  }
  return said + "; " + kTrustHint;
}

}  // namespace

struct Connection::Impl {
  // Kept after close(), because fail() still needs it to name the server in errors reported once
  // the connection is gone.
  ServerAddress address;
  int timeout_ms = 60000;
  platform::TcpSocket socket;
  // Holds the last failure of the socket under TLS, so that a TLS error caused by a timeout or a
  // reset is reported as one.
  platform::SocketError socket_error;

  gnutls_certificate_credentials_t credentials = nullptr;
  gnutls_session_t session = nullptr;

  // The unread bytes are those from `begin` up to `end`, with begin <= end <= buffer.size().
  // `scanned` counts from `begin`, not from the start of the buffer, so it stays right when the
  // bytes are moved down.
  std::vector<char> buffer;
  std::size_t begin = 0;    // the first byte not yet handed out
  std::size_t end = 0;      // the end of the bytes read
  std::size_t scanned = 0;  // bytes from `begin` known to hold no line feed

  // Frees the TLS state without sending a goodbye; only close() sends one.
  ~Impl() { drop_tls(); }

  // The session goes first because it refers to the credentials. Both pointers are set to null, so
  // a second call does nothing, and reads and writes no longer take the TLS path.
  void drop_tls() {
    if (session != nullptr) gnutls_deinit(session);
    session = nullptr;
    if (credentials != nullptr) gnutls_certificate_free_credentials(credentials);
    credentials = nullptr;
  }

  // Returns -1 in every case, so that callers can report and return in one statement. `error` may
  // be null, in which case the reason is dropped.
  int fail(NetError* error, NetErrorKind kind, std::string_view what) const {
    if (error != nullptr) {
      error->kind = kind;
      error->code = 0;
      error->text = address.shown() + ": " + std::string(what);
    }
    return -1;
  }

  // `connecting` changes the wording and, for failures without a case of their own, the kind: the
  // same failure is kUnreachable while connecting and kClosed later. A timeout with timeout_ms at
  // 10000 reads "no connection within 10 s" or "no answer within 10 s".
  int fail_socket(NetError* error, const platform::SocketError& e, bool connecting) const {
    switch (e.failure) {
      case platform::SocketFailure::kNameNotFound:
        return fail(error, NetErrorKind::kNameNotFound,
                    "the name " + address.host + " is not found (" + e.text + ")");
      case platform::SocketFailure::kRefused:
      case platform::SocketFailure::kUnreachable:
        return fail(error, NetErrorKind::kUnreachable, "cannot connect: " + e.text);
      case platform::SocketFailure::kTimeout:
        return fail(error, NetErrorKind::kTimeout,
                    (connecting ? "no connection within " : "no answer within ") +
                        seconds_text(timeout_ms));
      case platform::SocketFailure::kClosed:
        return fail(error, NetErrorKind::kClosed, "the server closed the connection");
      default:
        return fail(error, connecting ? NetErrorKind::kUnreachable : NetErrorKind::kClosed,
                    (connecting ? "cannot connect: " : "the connection failed: ") + e.text);
    }
  }

  // Reports a GnuTLS failure, or the socket's own failure when that caused it.
  int fail_tls(NetError* error, int rc, std::string_view during) const {
    // GnuTLS knows only that a callback failed. The callback left the real cause in socket_error,
    // which says more than the library's own text.
    if (rc == GNUTLS_E_PULL_ERROR || rc == GNUTLS_E_PUSH_ERROR) {
      if (socket_error.failure != platform::SocketFailure::kNone) {
        return fail_socket(error, socket_error, false);
      }
    }
    // An empty `during` means that the session was already in use, so the failure counts as a lost
    // connection. Text in `during` means the handshake was under way, and the failure counts as a
    // TLS one.
    if (rc == GNUTLS_E_PREMATURE_TERMINATION) {
      return fail(error, during.empty() ? NetErrorKind::kClosed : NetErrorKind::kTls,
                  during.empty() ? std::string("the server closed the connection")
                                 : std::string(during) + ": the server closed the connection");
    }
    std::string what = during.empty() ? "TLS failed" : std::string(during);
    return fail(error, during.empty() ? NetErrorKind::kClosed : NetErrorKind::kTls,
                what + ": " + gnutls_strerror(rc));
  }

  // GnuTLS calls this for incoming bytes. A return of 0 tells it that the stream has ended.
  static ssize_t pull(gnutls_transport_ptr_t ptr, void* data, size_t size) {
    Impl* self = static_cast<Impl*>(ptr);
    long n = self->socket.read_some(data, size, self->timeout_ms, &self->socket_error);
    if (n < 0) {
      // Without an explicit errno GnuTLS would look at whatever value was left over. An old EAGAIN
      // would then come back as GNUTLS_E_AGAIN, and the loops that retry on it would go round
      // again instead of reporting the failure.
      gnutls_transport_set_errno(self->session, EIO);
      return -1;
    }
    return n;
  }

  // Reports the full size on success, since write_all is taken to have sent everything.
  static ssize_t push(gnutls_transport_ptr_t ptr, const void* data, size_t size) {
    Impl* self = static_cast<Impl*>(ptr);
    if (self->socket.write_all(data, size, self->timeout_ms, &self->socket_error) < 0) {
      gnutls_transport_set_errno(self->session, EIO);
      return -1;
    }
    return static_cast<ssize_t>(size);
  }

  static int pull_timeout(gnutls_transport_ptr_t ptr, unsigned int ms) {
    Impl* self = static_cast<Impl*>(ptr);
    // The indefinite value is a special marker, not a length of time, so the connection's own
    // limit stands in for it. GnuTLS reads the result as positive for data waiting, 0 for a
    // timeout and negative for an error.
    int wait = ms == GNUTLS_INDEFINITE_TIMEOUT ? self->timeout_ms : static_cast<int>(ms);
    return self->socket.wait_readable(wait);
  }

  // Reads more bytes after `end`. Returns their number, 0 at the end of the server's stream, or -1
  // with *error.
  long fill(NetError* error) {
    // When all has been handed out, the buffer restarts at the front at no cost, with no bytes to
    // move.
    if (begin > 0 && begin == end) begin = end = scanned = 0;
    // Keeps at least 64 KiB free for the read. Unread bytes are first moved to the front; only if
    // that leaves too little room does the buffer grow, by 256 KiB. Both steps can invalidate
    // views that read_line returned earlier.
    if (buffer.size() - end < kReadBlock / 4) {
      if (begin > 0) {
        std::memmove(buffer.data(), buffer.data() + begin, end - begin);
        end -= begin;
        begin = 0;
      }
      if (buffer.size() - end < kReadBlock / 4) {
        if (buffer.size() >= kLongestLine) {
          return fail(error, NetErrorKind::kProtocol, "the server sent a line of over 64 MiB");
        }
        buffer.resize(buffer.size() + kReadBlock);
      }
    }
    char* into = buffer.data() + end;
    std::size_t room = buffer.size() - end;
    if (session == nullptr) {
      platform::SocketError e;
      long n = socket.read_some(into, room, timeout_ms, &e);
      if (n < 0) return fail_socket(error, e, false);
      end += static_cast<std::size_t>(n);
      return n;
    }
    for (;;) {
      socket_error = {};
      ssize_t n = gnutls_record_recv(session, into, room);
      if (n >= 0) {
        end += static_cast<std::size_t>(n);
        return static_cast<long>(n);
      }
      // These are not failures. A request to renegotiate is passed over, and reading goes on with
      // the session as it is.
      if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED || n == GNUTLS_E_REHANDSHAKE) continue;
      // A server that drops the connection without a TLS goodbye is treated like one that ends a
      // plain stream, so read_line reports both in the same way.
      if (n == GNUTLS_E_PREMATURE_TERMINATION) return 0;
      return fail_tls(error, static_cast<int>(n), "");
    }
  }
  // Says why a handshake failed: a certificate not trusted, a timeout, or
  // a server that may not speak TLS on this port. It returns -1.
  int handshake_failed(int rc, NetError* error) {
    if (rc == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR) {
      unsigned int status = gnutls_session_get_verify_cert_status(session);
      return fail(error, NetErrorKind::kTls,
                  "TLS failed: " + certificate_problem(session, status, address.host));
    }
    // The limit can run out in two places: GnuTLS's clock for the whole handshake, or a single
    // wait on the socket. Both give the same message here.
    if (rc == GNUTLS_E_TIMEDOUT || ((rc == GNUTLS_E_PULL_ERROR || rc == GNUTLS_E_PUSH_ERROR) &&
                                    socket_error.failure == platform::SocketFailure::kTimeout)) {
      return fail(error, NetErrorKind::kTimeout,
                  "no TLS handshake within " + seconds_text(timeout_ms));
    }
    return fail_tls(error, rc, "TLS failed (does the server speak TLS on this port?)");
  }
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {}
Connection::~Connection() = default;

int Connection::open(const ServerAddress& address, int timeout_ms, NetError* error) {
  close();
  impl_->address = address;
  // Zero or a negative limit means the default of 60 s.
  impl_->timeout_ms = timeout_ms > 0 ? timeout_ms : 60000;
  impl_->buffer.assign(kReadBlock, '\0');
  impl_->begin = impl_->end = impl_->scanned = 0;
  platform::SocketError e;
  if (impl_->socket.connect(address.host, address.port, impl_->timeout_ms, &e) < 0) {
    return impl_->fail_socket(error, e, true);
  }
  return 0;
}

int Connection::start_tls(const std::string& ca_file, NetError* error) {
  Impl& s = *impl_;
  if (!s.socket.is_open()) return s.fail(error, NetErrorKind::kClosed, "not connected");
  // Everything the server sent up to the go-ahead has been read; anything after it would be plain
  // text injected ahead of TLS.
  if (s.begin != s.end) {
    close();
    return s.fail(error, NetErrorKind::kTls, "TLS failed: the server sent text before TLS began");
  }
  s.drop_tls();
  int rc = gnutls_certificate_allocate_credentials(&s.credentials);
  if (rc < 0) return s.fail(error, NetErrorKind::kTls, gnutls_strerror(rc));
  // A machine without a system store can still trust CA_FILE.
  gnutls_certificate_set_x509_system_trust(s.credentials);
  if (!ca_file.empty()) {
    rc =
        gnutls_certificate_set_x509_trust_file(s.credentials, ca_file.c_str(), GNUTLS_X509_FMT_PEM);
    // The call returns how many certificates it loaded, so 0 is a failure too: the file was read
    // but held none. The certificates add to the system's store and do not replace it.
    if (rc <= 0) {
      std::string why = rc == 0 ? "it holds no certificate" : gnutls_strerror(rc);
      close();
      return s.fail(error, NetErrorKind::kTls, "CA_FILE " + ca_file + " cannot be used: " + why);
    }
  }
  rc = gnutls_init(&s.session, GNUTLS_CLIENT);
  // Each step runs only if the ones before it succeeded, so rc holds the first failure when it is
  // tested below.
  if (rc >= 0) rc = gnutls_set_default_priority(s.session);
  if (rc >= 0) rc = gnutls_credentials_set(s.session, GNUTLS_CRD_CERTIFICATE, s.credentials);
  if (rc >= 0 && !is_ip_address(s.address.host)) {
    rc = gnutls_server_name_set(s.session, GNUTLS_NAME_DNS, s.address.host.data(),
                                s.address.host.size());
  }
  if (rc < 0) {
    close();
    return s.fail(error, NetErrorKind::kTls, std::string("TLS failed: ") + gnutls_strerror(rc));
  }
  // GnuTLS checks the chain and the name in the handshake; an address is checked against the
  // certificate's IP addresses.
  gnutls_session_set_verify_cert(s.session, s.address.host.c_str(), 0);
  // The callbacks get this pointer back on each call. Impl is allocated on its own, so its address
  // holds for as long as the session does.
  gnutls_transport_set_ptr(s.session, &s);
  gnutls_transport_set_pull_function(s.session, &Impl::pull);
  gnutls_transport_set_push_function(s.session, &Impl::push);
  gnutls_transport_set_pull_timeout_function(s.session, &Impl::pull_timeout);
  gnutls_handshake_set_timeout(s.session, static_cast<unsigned>(s.timeout_ms));
  do {
    // Cleared before each try, so that an earlier socket failure is not blamed for a later TLS
    // error.
    s.socket_error = {};
    rc = gnutls_handshake(s.session);
  } while (rc < 0 && gnutls_error_is_fatal(rc) == 0);
  if (rc < 0) {
    // Must come before close(), which frees the session that holds the certificate's status.
    int result = s.handshake_failed(rc, error);
    close();
    return result;
  }
  return 0;
}

// The session exists from start_tls until close(). A failed handshake closes the connection, so
// after start_tls returns, true means that the handshake succeeded.
bool Connection::tls() const { return impl_->session != nullptr; }
bool Connection::is_open() const { return impl_->socket.is_open(); }
const ServerAddress& Connection::address() const { return impl_->address; }

// The view points into the buffer and holds only until the next read_line or open; copy it to keep
// it longer.
int Connection::read_line(std::string_view* line, NetError* error) {
  Impl& s = *impl_;
  if (!s.socket.is_open()) return s.fail(error, NetErrorKind::kClosed, "not connected");
  for (;;) {
    const char* start = s.buffer.data() + s.begin;
    std::size_t have = s.end - s.begin;
    // Bytes already searched are skipped. If 300 bytes came without a line feed, the next search
    // starts at byte 300, so a long line arriving in pieces is not searched from its start each
    // time.
    const void* lf =
        have > s.scanned ? std::memchr(start + s.scanned, '\n', have - s.scanned) : nullptr;
    if (lf != nullptr) {
      std::size_t length = static_cast<const char*>(lf) - start;
      s.begin += length + 1;
      s.scanned = 0;
      // For "200 ok\r\n" the line feed is at 7: `begin` moves on by 8, and the length drops from 7
      // to 6 to leave out the carriage return. A line ended by a bare line feed is accepted as
      // well.
      if (length > 0 && start[length - 1] == '\r') --length;
      *line = std::string_view(start, length);
      return 0;
    }
    s.scanned = have;
    long n = s.fill(error);
    if (n < 0) return -1;
    // Bytes of an unfinished last line are not handed out; the caller sees only that the
    // connection closed.
    if (n == 0) return s.fail(error, NetErrorKind::kClosed, "the server closed the connection");
  }
}

int Connection::write(std::string_view bytes, NetError* error) {
  Impl& s = *impl_;
  if (!s.socket.is_open()) return s.fail(error, NetErrorKind::kClosed, "not connected");
  if (s.session == nullptr) {
    platform::SocketError e;
    if (s.socket.write_all(bytes.data(), bytes.size(), s.timeout_ms, &e) < 0) {
      return s.fail_socket(error, e, false);
    }
    return 0;
  }
  // One send may take only part of the bytes, since a TLS record holds at most 16384. Thus 40000
  // bytes can go as 16384, 16384 and 7232. After an interruption the same bytes are offered again,
  // as GnuTLS requires.
  while (!bytes.empty()) {
    s.socket_error = {};
    ssize_t n = gnutls_record_send(s.session, bytes.data(), bytes.size());
    if (n == GNUTLS_E_AGAIN || n == GNUTLS_E_INTERRUPTED) continue;
    if (n < 0) return s.fail_tls(error, static_cast<int>(n), "");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

void Connection::close() {
  Impl& s = *impl_;
  if (s.session != nullptr && s.socket.is_open()) {
    // Send our goodbye without waiting for the server's.
    int saved = s.timeout_ms;
    // The goodbye goes out through push(), which waits for timeout_ms. Cutting that to 1 s keeps a
    // stalled server from holding up close() for the full limit.
    s.timeout_ms = 1000;
    gnutls_bye(s.session, GNUTLS_SHUT_WR);
    s.timeout_ms = saved;
  }
  s.drop_tls();
  s.socket.close();
  s.begin = s.end = s.scanned = 0;
}

// Gives the caller's own messages the same address prefix that fail() puts on errors.
std::string Connection::said(std::string_view what) const {
  return impl_->address.shown() + ": " + std::string(what);
}

}  // namespace net

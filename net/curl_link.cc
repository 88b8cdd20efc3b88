/*
 * Drives one libcurl handle in two phases. While open() runs, libcurl connects and logs on by
 * itself, and its debug callback passes the dialogue line by line to the transcript and the
 * protocol client. After that, send(), read_line() and read_bytes() move raw bytes over the same
 * connection, and wait() polls the socket whenever libcurl has to be tried again. Received bytes
 * gather in `in_`, where `next_` divides read from unread, so lines and counted bytes can be read
 * in turn. set_up() must come before each open(), since close() wipes the password. Errors are
 * worded through fail(), which scrubs them.
 */
#include "net/curl_link.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace net {

namespace {

// This is the system's store of trusted certificates; CA_FILE adds to it.
constexpr char kSystemStore[] = "/etc/ssl/certs";
constexpr std::size_t kReadChunk = 64 * 1024;
// Bytes read are moved to the front of the buffer once this many are used.
constexpr std::size_t kCompactAt = 1024 * 1024;

void init_curl_once() {
  static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
  (void)result;
}

// An IPv6 address has colons of its own, so it needs brackets before ":port" can follow: "::1"
// becomes "[::1]", while "mail.example.org" stays as it is.
std::string host_in_url(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

// Whole seconds are shown without a fraction: 60000 gives "60 s" and 1500 gives "1.5 s".
std::string seconds_text(int ms) {
  char text[32];
  if (ms % 1000 == 0) {
    std::snprintf(text, sizeof text, "%d s", ms / 1000);
  } else {
    std::snprintf(text, sizeof text, "%.1f s", ms / 1000.0);
  }
  return text;
}

// Returning the full size tells libcurl that the data was taken; a smaller number would end the
// transfer with a write error.
size_t discard(char*, size_t size, size_t count, void*) { return size * count; }

bool contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace

void wipe(std::string* secret) {
  std::fill(secret->begin(), secret->end(), '\0');
  secret->clear();
}

CurlLink::~CurlLink() { close(); }

void CurlLink::set_up(const CurlLinkSetup& setup) {
  // This must come before the copy below, because close() wipes setup_.password and would
  // otherwise erase the new one.
  close();
  setup_ = setup;
  if (setup_.timeout_ms <= 0) setup_.timeout_ms = CurlLinkSetup().timeout_ms;
  server_ = host_in_url(setup.address.host) + ":" + std::to_string(setup.address.port);
  last_line_.clear();
}

void CurlLink::close() {
  if (curl_ != nullptr) {
    // The cleanup below may still exchange a goodbye with the server; with verbose off, the debug
    // function is not called for it.
    curl_easy_setopt(curl_, CURLOPT_VERBOSE, 0L);
    curl_easy_setopt(curl_, CURLOPT_SERVER_RESPONSE_TIMEOUT, 1L);
    curl_easy_cleanup(curl_);
    curl_ = nullptr;
  }
  if (waiter_ != nullptr) {
    curl_multi_cleanup(waiter_);
    waiter_ = nullptr;
  }
  socket_ = CURL_SOCKET_BAD;
  sound_ = false;
  opening_ = false;
  in_.clear();
  next_ = 0;
  farewell_.clear();
  wipe(&setup_.password);
}

int CurlLink::open(NetError* error) {
  init_curl_once();
  curl_ = curl_easy_init();
  waiter_ = curl_multi_init();
  if (curl_ == nullptr || waiter_ == nullptr) {
    close();
    return fail(error, NetErrorKind::kProtocol, "libcurl could not start");
  }
  const CurlLinkSetup& s = setup_;
  std::string url = std::string(s.address.implicit_tls ? s.tls_scheme : s.scheme) + "://" +
                    server_ + "/" + s.path;
  std::string protocols = std::string(s.scheme) + "," + s.tls_scheme;
  char detail[CURL_ERROR_SIZE] = "";
  CURL* c = curl_;
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, protocols.c_str());
  if (s.log_on) {
    curl_easy_setopt(c, CURLOPT_USERNAME, s.user.c_str());
    curl_easy_setopt(c, CURLOPT_PASSWORD, s.password.c_str());
  }
  curl_easy_setopt(c, CURLOPT_USE_SSL,
                   static_cast<long>(s.tls_required ? CURLUSESSL_ALL : CURLUSESSL_TRY));
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  std::error_code ec;
  // The overload with an error code does not throw. Where the directory is absent, libcurl keeps
  // the certificate store it was built with.
  if (std::filesystem::is_directory(kSystemStore, ec)) {
    curl_easy_setopt(c, CURLOPT_CAPATH, kSystemStore);
  }
  if (!s.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, s.ca_file.c_str());
  // libcurl makes the connection and the logon only; the commands after it are the client's.
  curl_easy_setopt(c, CURLOPT_CONNECT_ONLY, 1L);
  // The connect timeout covers the greeting and the logon too; libcurl's wait for each answer (two
  // minutes by default) must not be shorter.
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(s.timeout_ms));
  // This option counts in whole seconds, so the division rounds up: 1500 ms gives 2 s. Rounding
  // down would make 1500 ms too short and turn 500 ms into 0.
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT,
                   static_cast<long>((s.timeout_ms + 999) / 1000));
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, discard);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, detail);
  // libcurl calls the debug function only in verbose mode, so the transcript of the logon, `heard`
  // and last_line_ all depend on this.
  curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
  curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, debug_function);
  curl_easy_setopt(c, CURLOPT_DEBUGDATA, this);
  // connect_line() takes lines only while this is set. Later commands are written to the
  // transcript by the client through sent() and received().
  opening_ = true;
  CURLcode result = curl_easy_perform(c);
  opening_ = false;
  // `detail` lives on this stack frame, but the handle outlives it, so libcurl must not keep the
  // pointer.
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
  if (result != CURLE_OK) {
    // The error is worded before close(), because open_failed() still asks the handle for the
    // system's error and needs the password to scrub it from the text.
    int failed = open_failed(result, detail, error);
    close();
    return failed;
  }
  curl_socket_t socket = CURL_SOCKET_BAD;
  if (curl_easy_getinfo(c, CURLINFO_ACTIVESOCKET, &socket) != CURLE_OK ||
      socket == CURL_SOCKET_BAD) {
    close();
    return fail(error, NetErrorKind::kClosed, "the server closed the connection");
  }
  socket_ = socket;
  sound_ = true;
  return 0;
}

// Splits one block from libcurl into lines, since a block may hold several: "a\r\nb\r\n" is
// handled as "a" and then "b". Data other than headers sent or received, such as libcurl's own
// remarks, is dropped.
void CurlLink::connect_line(curl_infotype type, std::string_view data) {
  if (!opening_) return;
  while (!data.empty()) {
    std::size_t end = data.find('\n');
    std::string_view line = data.substr(0, end);
    data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // `heard` relies on never getting an empty line: the IMAP client looks at line[0] without a
    // check.
    if (line.empty()) continue;
    if (type == CURLINFO_HEADER_OUT) {
      sent(setup_.shown_sent ? setup_.shown_sent(line) : std::string(line));
    } else if (type == CURLINFO_HEADER_IN) {
      received(line);
      last_line_ = scrubbed(line);
      if (setup_.heard) setup_.heard(line);
    }
  }
}

int CurlLink::debug_function(CURL*, curl_infotype type, char* data, size_t size, void* self) {
  static_cast<CurlLink*>(self)->connect_line(type, std::string_view(data, size));
  return 0;
}

int CurlLink::open_failed(CURLcode result, const char* detail, NetError* error) {
  std::string said = detail[0] != '\0' ? detail : curl_easy_strerror(result);
  // The protocol's own wording goes first; the cases below serve only the failures it declines.
  if (setup_.failed && setup_.failed(result, said, error)) return -1;
  const ServerAddress& a = setup_.address;
  long os_error = 0;
  curl_easy_getinfo(curl_, CURLINFO_OS_ERRNO, &os_error);
  switch (result) {
    case CURLE_COULDNT_RESOLVE_HOST:
      return fail(error, NetErrorKind::kNameNotFound, "the host name " + a.host + " is not known");
    case CURLE_COULDNT_CONNECT:
      if (os_error == static_cast<long>(std::errc::connection_refused)) {
        return fail(error, NetErrorKind::kUnreachable,
                    "the connection was refused (no server listens on port " +
                        std::to_string(a.port) + ")");
      }
      return fail(
          error, NetErrorKind::kUnreachable,
          "the server cannot be reached" +
              (os_error != 0
                   ? " (" + std::generic_category().message(static_cast<int>(os_error)) + ")"
                   : std::string()));
    case CURLE_OPERATION_TIMEDOUT:
      return fail(error, NetErrorKind::kTimeout,
                  "no answer within " + seconds_text(setup_.timeout_ms));
    case CURLE_PEER_FAILED_VERIFICATION:
      // One result code covers every failed certificate check, so the cause is told from libcurl's
      // wording. A wording that matches neither test is reported as an untrusted certificate.
      if (contains(said, "target host name")) {
        return fail(error, NetErrorKind::kTls,
                    "the server's certificate does not name " + a.host + "; give " +
                        setup_.setting + " the host name that the certificate holds");
      }
      if (contains(said, "expir") || contains(said, "activation")) {
        return fail(error, NetErrorKind::kTls,
                    "the server's certificate is out of date (" + said + ")");
      }
      return fail(error, NetErrorKind::kTls,
                  "the server's certificate is not trusted: it is self-signed or signed by an "
                  "authority this system does not know; to trust it, set CA_FILE to the "
                  "server's certificate, or to the file of the authority that signed it, in "
                  "corvane.conf");
    case CURLE_SSL_CACERT_BADFILE:
      return fail(error, NetErrorKind::kTls,
                  "the CA_FILE " + setup_.ca_file + " cannot be read as certificates");
    case CURLE_SSL_CONNECT_ERROR:
      return fail(error, NetErrorKind::kTls, "the TLS handshake failed (" + said + ")");
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
      return fail(error, NetErrorKind::kClosed, "the server closed the connection");
    default:
      return fail(error, NetErrorKind::kProtocol,
                  said + (last_line_.empty() ? "" : " (the server said: " + last_line_ + ")"));
  }
}

int CurlLink::wait(bool for_writing, NetError* error) {
  using Clock = std::chrono::steady_clock;
  // The deadline is fixed before the loop, so a wakeup without an event does not extend it. Each
  // call starts a new one: the timeout limits one silence, not a whole transfer.
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(setup_.timeout_ms);
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return timed_out(error);
    curl_waitfd fd{socket_, static_cast<short>(for_writing ? CURL_WAIT_POLLOUT : CURL_WAIT_POLLIN),
                   0};
    int ready = 0;
    if (curl_multi_wait(waiter_, &fd, 1, static_cast<int>(left.count()), &ready) != CURLM_OK) {
      return broken(error, NetErrorKind::kClosed, "the connection failed");
    }
    if (ready > 0 && fd.revents != 0) return 0;
  }
}

int CurlLink::send(std::string_view bytes, NetError* error) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    std::size_t n = 0;
    // libcurl may take only part of the bytes. If it takes 4000 of 10000, the next round sends
    // from offset 4000.
    CURLcode result = curl_easy_send(curl_, bytes.data() + done, bytes.size() - done, &n);
    if (result == CURLE_AGAIN) {
      if (wait(true, error) != 0) return -1;
      continue;
    }
    if (result != CURLE_OK) return closed(error);
    done += n;
  }
  return 0;
}

// Appends one block of at most kReadChunk bytes to `in_`. The count of unread bytes changes only
// by what arrives, even when the front is dropped, and read_line() counts on that.
int CurlLink::fill(NetError* error) {
  if (next_ == in_.size()) {
    in_.clear();
    next_ = 0;
  } else if (next_ >= kCompactAt) {
    in_.erase(0, next_);
    next_ = 0;
  }
  std::size_t old_size = in_.size();
  in_.resize(old_size + kReadChunk);
  for (;;) {
    std::size_t n = 0;
    CURLcode result = curl_easy_recv(curl_, in_.data() + old_size, kReadChunk, &n);
    if (result == CURLE_AGAIN) {
      if (wait(false, error) != 0) {
        // The buffer was enlarged for the read; without this, the unused room would later pass for
        // received bytes.
        in_.resize(old_size);
        return -1;
      }
      continue;
    }
    in_.resize(old_size + (result == CURLE_OK ? n : 0));
    // Success with zero bytes means that the server has ended the connection.
    if (result != CURLE_OK || n == 0) return closed(error);
    return 0;
  }
}

int CurlLink::read_line(std::string* line, NetError* error) {
  std::size_t looked = 0;  // bytes after `next_` known to hold no line end
  for (;;) {
    std::size_t end = in_.find('\n', next_ + looked);
    if (end != std::string::npos) {
      // With "ab\r\n" at next_ 0, end is 3 and stop is 2, so the line is "ab". The test end >
      // next_ keeps an LF at the very start from looking at a byte already read, such as a CR that
      // ended a literal, or before the buffer.
      std::size_t stop = end > next_ && in_[end - 1] == '\r' ? end - 1 : end;
      line->assign(in_, next_, stop - next_);
      next_ = end + 1;
      return 0;
    }
    // This is counted from next_, not from the buffer's start, so it stays right when fill() moves
    // the bytes. The next search then skips what was already searched, which keeps a long line
    // from being scanned again for each block.
    looked = in_.size() - next_;
    if (looked > setup_.longest_line) {
      return broken(error, NetErrorKind::kProtocol, "an answer line without end");
    }
    if (fill(error) != 0) return -1;
  }
}

int CurlLink::read_bytes(std::size_t count, std::string* out, NetError* error) {
  out->clear();
  out->reserve(count);
  while (out->size() < count) {
    // Buffered bytes are used up before more are read. For a count of 100 with 30 at hand, 30 are
    // taken, then fill() runs and up to 70 follow; anything beyond stays for the next read.
    if (next_ == in_.size() && fill(error) != 0) return -1;
    std::size_t take = std::min(count - out->size(), in_.size() - next_);
    out->append(in_, next_, take);
    next_ += take;
  }
  return 0;
}

void CurlLink::sent(std::string_view line) const {
  if (setup_.transcript != nullptr) setup_.transcript->line(true, line);
}

void CurlLink::received(std::string_view line) const {
  if (setup_.transcript == nullptr) return;
  // The password is taken out before the cut; the other way round, a password lying across the cut
  // would leave its first part in the transcript.
  std::string shown = scrubbed(line);
  if (shown.size() > setup_.shown_line) shown = shown.substr(0, setup_.shown_line) + " ...";
  setup_.transcript->line(false, shown);
}

void CurlLink::note(std::string_view text) const {
  if (setup_.transcript != nullptr) setup_.transcript->note(text);
}

std::string CurlLink::scrubbed(std::string_view text) const {
  std::string out(text);
  const std::string& secret = setup_.password;
  if (secret.empty()) return out;
  // The search goes on after the four asterisks, so the replacement is never searched itself. A
  // password of "*" would otherwise match forever.
  for (std::size_t at = out.find(secret); at != std::string::npos; at = out.find(secret, at + 4)) {
    out.replace(at, secret.size(), "****");
  }
  return out;
}

// Leaves sound_ alone, so a command that the server merely refused can be followed by another on
// the same connection.
int CurlLink::fail(NetError* error, NetErrorKind kind, const std::string& why) const {
  if (error != nullptr) {
    error->kind = kind;
    error->code = 0;
    error->text = server_ + ": " + scrubbed(why);
  }
  return -1;
}

// The socket stays open until close(), but with sound_ false the IMAP client sends no more
// commands, not even LOGOUT.
int CurlLink::broken(NetError* error, NetErrorKind kind, const std::string& why) {
  sound_ = false;
  return fail(error, kind, why);
}

int CurlLink::not_connected(NetError* error) const {
  return fail(error, NetErrorKind::kClosed, "not connected to the server");
}

int CurlLink::closed(NetError* error) {
  std::string why = "the server closed the connection";
  if (!farewell_.empty()) why += " (" + farewell_ + ")";
  return broken(error, NetErrorKind::kClosed, why);
}

int CurlLink::timed_out(NetError* error) {
  return broken(error, NetErrorKind::kTimeout,
                "no answer within " + seconds_text(setup_.timeout_ms));
}

}  // namespace net

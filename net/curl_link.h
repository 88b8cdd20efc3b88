// CurlLink is the connection that the IMAP and SMTP clients share. libcurl connects, starts TLS
// (from the start, or by STARTTLS), checks the server's certificate and logs on
// (CURLOPT_CONNECT_ONLY). After that the protocol's commands are the client's own: they go over
// libcurl's connection through curl_easy_send and curl_easy_recv, which this class sends and reads.
// Every error's text begins with the server ("mail.example.org:993: ") and says the cause; should
// the server echo the password, its text has the password replaced by "****".
#ifndef CORVANE_NET_CURL_LINK_H
#define CORVANE_NET_CURL_LINK_H

#include <curl/curl.h>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "net/net_error.h"
#include "net/server_address.h"
#include "net/transcript.h"

namespace net {

struct CurlLinkSetup {
  ServerAddress address;
  const char* scheme = "";      // the URL's scheme for a plain start ("imap")
  const char* tls_scheme = "";  // and for TLS from the start ("imaps")
  std::string path;             // the URL's path after its "/" (SMTP's is EHLO's name)
  // `setting` names the setting that names the server ("MAIL_SERVER"). When the certificate names
  // another host, the error text tells the user to change this setting.
  const char* setting = "";
  bool log_on = true;  // false: libcurl gets no user and no password
  std::string user;
  std::string password;
  // True: a plain start goes on only once STARTTLS has made it private;
  // false: STARTTLS is used when the server offers it.
  bool tls_required = true;
  std::string ca_file;     // a certificate or CA file trusted besides the system's
  int timeout_ms = 60000;  // the connection, the logon and every wait; 0 or less: 60 s
  Transcript* transcript = nullptr;
  // shown_line is how much of a received line the transcript keeps (a longer one is cut and ends in
  // " ..."); longest_line is the longest line that the protocol's server sends.
  std::size_t shown_line = std::string::npos;
  std::size_t longest_line = 64 * 1024;

  // While libcurl connects and logs on, each line it sends goes to the
  // transcript as `shown_sent` gives it (the logon's credentials masked),
  // and each line it receives to the transcript, then to `heard`.
  std::function<std::string(std::string_view line)> shown_sent;
  std::function<void(std::string_view line)> heard;
  // `failed` gives the protocol's own text for a failure of libcurl's (a logon refused, no STARTTLS
  // for a password). It returns true when it has put one in *error; otherwise the link reports the
  // failure itself. `said` holds libcurl's own words.
  std::function<bool(CURLcode result, const std::string& said, NetError* error)> failed;
};

class CurlLink {
 public:
  CurlLink() = default;
  ~CurlLink();
  CurlLink(const CurlLink&) = delete;
  CurlLink& operator=(const CurlLink&) = delete;

  // Closes the link and takes what it needs before it connects: the server
  // its texts name, the password they keep out, the transcript. The
  // setup's password is the caller's to wipe.
  void set_up(const CurlLinkSetup& setup);
  // Connects, starts TLS and logs on. Returns 0, or -1 with *error (kNameNotFound, kUnreachable,
  // kTimeout, kTls, kClosed, kProtocol, or the protocol's own); a failure closes the link.
  int open(NetError* error);
  // Returns true from open() until close(), or until a timeout or a drop has left the connection's
  // state unknown.
  bool sound() const { return sound_; }
  // Closes the connection and wipes the password. libcurl says the
  // protocol's goodbye itself (LOGOUT, QUIT) and waits for its answer for one second at most, since
  // the transcript already has the client's own goodbye. It is safe to call more than once.
  void close();

  // Sends every byte. Returns 0, or -1 with *error.
  int send(std::string_view bytes, NetError* error);
  // Reads the next line without its line end (CR LF, or a bare LF). Returns 0, or -1 with *error
  // (kClosed, kTimeout, kProtocol for a line longer than the setup's longest_line).
  int read_line(std::string* line, NetError* error);
  // Reads the next `count` bytes as they came. Returns 0, or -1 with *error.
  int read_bytes(std::size_t count, std::string* out, NetError* error);

  // These write to the transcript: a line sent (as given), a line received (with the password taken
  // out, cut as the setup says), and a note.
  void sent(std::string_view line) const;
  void received(std::string_view line) const;
  void note(std::string_view text) const;

  // Returns a text of the server's with the password taken out.
  std::string scrubbed(std::string_view text) const;
  // Returns "host:port", with which every error's text begins ("[::1]:993" for IPv6).
  const std::string& server() const { return server_; }
  // Returns the last line libcurl received while it connected, scrubbed.
  const std::string& last_line() const { return last_line_; }
  // Keeps what the server said as it went (IMAP's BYE); the text of a closed connection ends with
  // it.
  void set_farewell(std::string text) { farewell_ = std::move(text); }

  // These report errors: each returns -1 and, when `error` is given, sets it to this kind and the
  // text "host:port: " followed by `why` scrubbed. broken() also marks the connection as of no more
  // use; closed() and timed_out() say why in the link's words.
  int fail(NetError* error, NetErrorKind kind, const std::string& why) const;
  int broken(NetError* error, NetErrorKind kind, const std::string& why);
  int not_connected(NetError* error) const;
  int closed(NetError* error);
  int timed_out(NetError* error);

 private:
  int wait(bool for_writing, NetError* error);
  int fill(NetError* error);
  void connect_line(curl_infotype type, std::string_view data);
  static int debug_function(CURL*, curl_infotype type, char* data, size_t size, void* self);
  int open_failed(CURLcode result, const char* detail, NetError* error);

  CurlLinkSetup setup_;
  std::string server_;
  CURL* curl_ = nullptr;
  CURLM* waiter_ = nullptr;  // polls the connection's socket
  curl_socket_t socket_ = CURL_SOCKET_BAD;
  bool sound_ = false;
  bool opening_ = false;  // libcurl connects: its debug function feeds the transcript
  std::string last_line_;
  std::string farewell_;
  std::string in_;  // bytes received; those before `next_` are read
  std::size_t next_ = 0;
};

// Overwrites the text's bytes, then empties it, so that a password is held no longer.
void wipe(std::string* secret);

}  // namespace net

#endif

// The network clients' tests share these: a transcript that records its lines, a client's options
// for a test server on loopback, and base64, the form in which a logon's credentials would show in
// a transcript.
#ifndef CORVANE_NET_CLIENT_TEST_FIXTURE_H
#define CORVANE_NET_CLIENT_TEST_FIXTURE_H

#include <string>
#include <string_view>
#include <vector>

#include "net/server_address.h"
#include "net/transcript.h"
#include "testkit/script_server.h"

namespace net {

// RecordedTranscript keeps the transcript as lines: "> " for sent, "< " for received and "* " for
// notes.
class RecordedTranscript : public Transcript {
 public:
  void line(bool sent, std::string_view text) override {
    lines.push_back((sent ? "> " : "< ") + std::string(text));
  }
  void note(std::string_view text) override { lines.push_back("* " + std::string(text)); }

  // Returns whether a line is exactly this.
  bool has(std::string_view text) const {
    for (const std::string& l : lines) {
      if (l == text) return true;
    }
    return false;
  }
  // Returns whether a line holds this.
  bool mentions(std::string_view text) const {
    for (const std::string& l : lines) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }
  // Returns whether a line sent holds this.
  bool sent_a_line_with(std::string_view part) const {
    for (const std::string& l : lines) {
      if (l.rfind("> ", 0) == 0 && l.find(part) != std::string::npos) return true;
    }
    return false;
  }
  std::string all() const {
    std::string text;
    for (const std::string& l : lines) text += l + "\n";
    return text;
  }

  std::vector<std::string> lines;
};

// Returns a client's options (NntpOptions, ImapOptions, SmtpOptions) for a test server on
// 127.0.0.1, with `ca_file` trusted when given and every wait 10 s.
template <typename Options>
Options loopback_options(Protocol protocol, int port, bool implicit_tls,
                         const std::string& ca_file = "", Transcript* transcript = nullptr) {
  Options o;
  o.address.protocol = protocol;
  o.address.implicit_tls = implicit_tls;
  o.address.host = "127.0.0.1";
  o.address.port = port;
  o.ca_file = ca_file;
  o.timeout_ms = 10000;
  o.transcript = transcript;
  return o;
}

// Returns the same options with the logon that the test servers take.
template <typename Options>
Options logon_options(Protocol protocol, int port, bool implicit_tls,
                      const std::string& ca_file = "", Transcript* transcript = nullptr) {
  Options o = loopback_options<Options>(protocol, port, implicit_tls, ca_file, transcript);
  o.user = testkit::kServerUser;
  o.password = testkit::kServerPassword;
  return o;
}

inline std::string base64(const std::string& bytes) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= static_cast<unsigned char>(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

}  // namespace net

#endif

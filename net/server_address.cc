#include "net/server_address.h"

#include <cstddef>

namespace net {
namespace {

struct Scheme {
  Protocol protocol;
  std::string_view name;
  bool implicit_tls;
  int port;
};

// This table gives the two schemes of each protocol and their default ports.
constexpr Scheme kSchemes[] = {
    {Protocol::kNntp, "nntp", false, 119}, {Protocol::kNntp, "nntps", true, 563},
    {Protocol::kImap, "imap", false, 143}, {Protocol::kImap, "imaps", true, 993},
    {Protocol::kSmtp, "smtp", false, 587}, {Protocol::kSmtp, "smtps", true, 465},
};

std::string expected_form(Protocol protocol) {
  std::string plain, tls;
  for (const Scheme& s : kSchemes) {
    if (s.protocol != protocol) continue;
    (s.implicit_tls ? tls : plain) = std::string(s.name);
  }
  return "expected " + tls + "://[user@]host[:port] or " + plain + "://[user@]host[:port]";
}

bool lower_equal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char c = a[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != b[i]) return false;
  }
  return true;
}

bool is_host_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_';
}

bool is_ipv6_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' ||
         c == '.';
}

int refuse(std::string_view url, Protocol protocol, const std::string& why, std::string* error) {
  if (error != nullptr) {
    std::string text = "\"";
    text.append(url);
    text += "\": ";
    text += why;
    text += " (";
    text += expected_form(protocol);
    text += ")";
    *error = std::move(text);
  }
  return -1;
}

// Reads the host of an address (a name, or an IPv6 address in brackets)
// and the port text after it. It returns why the address is refused, or
// an empty text.
std::string read_host(std::string_view rest, std::string* host_out, std::string_view* port_text) {
  if (!rest.empty() && rest.front() == '[') {
    std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return "no closing ']'";
    std::string_view host = rest.substr(1, close - 1);
    if (host.empty() || host.find(':') == std::string_view::npos) {
      return "not an IPv6 address in brackets";
    }
    for (char c : host) {
      if (!is_ipv6_char(c)) return "not an IPv6 address in brackets";
    }
    *host_out = std::string(host);
    rest = rest.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return "text after the address";
      *port_text = rest.substr(1);
      if (port_text->empty()) return "an empty port";
    }
    return {};
  }
  std::size_t port_colon = rest.find(':');
  if (port_colon != std::string_view::npos && rest.rfind(':') != port_colon) {
    return "an IPv6 address goes in brackets";
  }
  std::string_view host = rest.substr(0, port_colon);
  if (port_colon != std::string_view::npos) {
    *port_text = rest.substr(port_colon + 1);
    if (port_text->empty()) return "an empty port";
  }
  if (host.empty()) return "no host";
  for (char c : host) {
    if (!is_host_char(c)) {
      std::string why = "\"";
      why.append(host);
      why += "\" is not a host name";
      return why;
    }
  }
  *host_out = std::string(host);
  return {};
}

// Reads a port number from 1 to 65535. It returns why it is refused, or an
// empty text.
std::string read_port(std::string_view text, int* port_out) {
  long port = 0;
  for (char c : text) {
    if (c < '0' || c > '9' || port > 65535) return "the port is not a number from 1 to 65535";
    port = port * 10 + (c - '0');
  }
  if (port < 1 || port > 65535) return "the port is not a number from 1 to 65535";
  *port_out = static_cast<int>(port);
  return {};
}

}  // namespace

std::string ServerAddress::shown() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return h + ":" + std::to_string(port);
}

int parse_server_address(std::string_view url, Protocol protocol, ServerAddress* address,
                         std::string* error) {
  std::size_t colon = url.find("://");
  if (colon == std::string_view::npos) return refuse(url, protocol, "no scheme", error);
  std::string_view scheme = url.substr(0, colon);
  const Scheme* found = nullptr;
  for (const Scheme& s : kSchemes) {
    if (s.protocol == protocol && lower_equal(scheme, s.name)) found = &s;
  }
  if (found == nullptr) {
    return refuse(url, protocol, "unknown scheme \"" + std::string(scheme) + "\"", error);
  }
  std::string_view rest = url.substr(colon + 3);
  // A URL often ends in a trailing slash, so one is dropped; a real path is refused, since the kit
  // has no use for one.
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  if (rest.find('/') != std::string_view::npos) {
    return refuse(url, protocol, "a path is not taken", error);
  }
  ServerAddress result;
  result.protocol = protocol;
  result.implicit_tls = found->implicit_tls;
  result.port = found->port;
  std::size_t at = rest.rfind('@');
  if (at != std::string_view::npos) {
    result.user = std::string(rest.substr(0, at));
    if (result.user.empty()) return refuse(url, protocol, "an empty user name", error);
    if (result.user.find(':') != std::string::npos) {
      return refuse(url, protocol, "a password does not belong in the URL (use ~/.netrc)", error);
    }
    rest = rest.substr(at + 1);
  }
  std::string_view port_text;
  if (std::string why = read_host(rest, &result.host, &port_text); !why.empty()) {
    return refuse(url, protocol, why, error);
  }
  if (!port_text.empty()) {
    if (std::string why = read_port(port_text, &result.port); !why.empty()) {
      return refuse(url, protocol, why, error);
    }
  }
  *address = std::move(result);
  return 0;
}

}  // namespace net

#include "net/send_hooks.h"

namespace net {

std::string dot_stuffed(std::string_view message, std::size_t* lines) {
  std::string text;
  text.reserve(message.size() + message.size() / 32 + 8);
  std::size_t count = 0;
  while (!message.empty()) {
    std::size_t lf = message.find('\n');
    std::string_view line = message.substr(0, lf);
    message.remove_prefix(lf == std::string_view::npos ? message.size() : lf + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '.') text += '.';
    text += line;
    text += "\r\n";
    ++count;
  }
  if (lines != nullptr) *lines = count;
  return text;
}

std::string with_lf_ends(std::string_view message) {
  std::string text;
  text.reserve(message.size());
  for (std::size_t i = 0; i < message.size(); ++i) {
    if (message[i] == '\r' && i + 1 < message.size() && message[i + 1] == '\n') continue;
    text += message[i];
  }
  return text;
}

}  // namespace net

/*
 * Builds test inputs in memory, with no file access and no state kept between calls, so equal
 * arguments give equal bytes. Messages are joined from text pieces, while a descriptor starts as
 * zero bytes and gets its numbers through put_le.
 */
#include "testkit/test_messages.h"

namespace testkit {

// Overwrites bytes in place, so `out` must already reach `at` + `bytes`. The value 0x0102 in 2
// bytes becomes 02 01.
void put_le(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

std::string message(const std::string& conference_topic, std::uint32_t number,
                    const std::string& body, const std::string& author, const std::string& date) {
  return kSeparator + conference_topic + " #" + std::to_string(number) + ", from " + author +
         ", 10 chars," + (date.empty() ? "" : " " + date) + "\r\n" + kRule + body;
}

std::string mail_message(const std::string& sender, std::uint32_t number, const std::string& body,
                         std::uint32_t reply_to) {
  std::string text = "From: " + sender + "@veq.example\r\nMessage-Id: <m." +
                     std::to_string(number) + "@veq.example>\r\n";
  if (reply_to != 0) text += "In-Reply-To: <m." + std::to_string(reply_to) + "@veq.example>\r\n";
  return text + "Subject: about " + std::to_string(number) + "\r\n\r\n" + body;
}

std::uint16_t line_count(const std::string& text) {
  std::uint16_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

std::string descriptor(const std::string& topic_path, const std::string& conference,
                       const std::string& topic, std::uint32_t number, std::int32_t start,
                       std::uint16_t lines) {
  std::string d(132, '\0');
  // Each replace takes out as many bytes as it puts in, so the length stays 132 and the later
  // offsets hold. That leaves 65 bytes for the path and 16 each for conference and topic.
  d.replace(0, topic_path.size(), topic_path);
  d.replace(65, conference.size(), conference);
  d.replace(81, topic.size(), topic);
  d.replace(97, 5, "alice");
  put_le(d, 114, number, 4);
  put_le(d, 126, static_cast<std::uint32_t>(start), 4);
  put_le(d, 130, lines, 2);
  return d;
}

std::string joined_line(const std::string& conference_topic, char mode, const std::string& path) {
  std::string field = conference_topic;
  // Pads or cuts to 31 characters, which keeps the mode letter at offset 32 and the path at 34.
  field.resize(31, ' ');
  return field + " " + mode + " " + path + "\r\n";
}

std::string garbage(std::size_t size, std::uint32_t seed) {
  std::string out(size, '\0');
  for (auto& c : out) {
    seed = seed * 1103515245u + 12345u;
    // Takes bits 16 to 23, because the low bits of such a generator repeat after short periods.
    c = static_cast<char>(seed >> 16);
  }
  if (!out.empty()) out[0] = '\x01';
  return out;
}

}  // namespace testkit

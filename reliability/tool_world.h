// What the reliability tests build their runs from: conference messages and
// mail in CR LF, message descriptors as the indexer writes them, and the
// built tools run in a scratch world.
#ifndef CORVANE_RELIABILITY_TOOL_WORLD_H
#define CORVANE_RELIABILITY_TOOL_WORLD_H

#include <cstdint>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace reliability {

inline const std::string kSeparator = "==========================\r\n";
inline const std::string kRule = "--------------------------\r\n";

// A long-layout message of `conference_topic` ("c/t"); `body` in CR LF.
inline std::string message(const std::string& conference_topic, std::uint32_t number,
                           const std::string& body = "body\r\n") {
  return kSeparator + conference_topic + " #" + std::to_string(number) +
         ", from alice, 10 chars,\r\n" + kRule + body;
}

// Lines of a message as the indexer counts them (no line holds more than
// 1023 characters here).
inline std::uint16_t line_count(const std::string& text) {
  std::uint16_t n = 0;
  for (char c : text) n += c == '\n';
  return n;
}

inline void put_le(std::string& out, std::size_t at, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    out[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
}

// One 132-byte message descriptor.
inline std::string descriptor(const std::string& topic_path, const std::string& conference,
                              const std::string& topic, std::uint32_t number, std::int32_t start,
                              std::uint16_t lines) {
  std::string d(132, '\0');
  d.replace(0, topic_path.size(), topic_path);
  d.replace(65, conference.size(), conference);
  d.replace(81, topic.size(), topic);
  d.replace(97, 5, "alice");
  put_le(d, 114, number, 4);
  put_le(d, 126, static_cast<std::uint32_t>(start), 4);
  put_le(d, 130, lines, 2);
  return d;
}

// A JOINED.TXT line as the updater writes it, with its CR LF.
inline std::string joined_line(const std::string& conference_topic, char mode,
                               const std::string& path) {
  std::string field = conference_topic;
  field.resize(31, ' ');
  return field + " " + mode + " " + path + "\r\n";
}

// Bytes of every value, NUL, CR, LF and Ctrl-Z among them, from a fixed
// seed; never a separator line at the start.
inline std::string garbage(std::size_t size, std::uint32_t seed = 12345) {
  std::string out(size, '\0');
  for (auto& c : out) {
    seed = seed * 1103515245u + 12345u;
    c = static_cast<char>(seed >> 16);
  }
  if (!out.empty()) out[0] = '\x01';
  return out;
}

// Runs a built tool with TRDIR (empty: none) and the world's drives.
inline dos::HostRun run_tool(const std::string& program, const std::vector<std::string>& args,
                             const std::string& home) {
  std::vector<std::string> env;
  if (!home.empty()) env.push_back("TRDIR=" + home);
  return testkit::run(testkit::bin(program), args, env);
}

}  // namespace reliability

#endif

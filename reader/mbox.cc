/*
 * Resolves the name typed for a save and renders one message as an mbox entry, keeping no state
 * between calls. header_asctime cuts out a date in the form that mbox_message takes as facts.when;
 * mbox_message then writes the envelope line and copies the text line by line, quoting where
 * needed.
 */
#include "reader/mbox.h"

#include <cctype>

namespace reader {
namespace {

bool is_dos_path(const std::string& typed) {
  return typed.find('\\') != std::string::npos ||
         (typed.size() >= 2 && typed[1] == ':' &&
          std::isalpha(static_cast<unsigned char>(typed[0])));
}

// Matches "From " after any number of ">": the lines that an mbox reader would take for a message's
// start, or that were such lines before quoting.
bool needs_quoting(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && line[at] == '>') ++at;
  return line.substr(at).starts_with("From ");
}

// Blanks separate the fields of the "From " line, so an author such as "Ann Lee" becomes
// "Ann_Lee", and an empty one becomes "-" to keep the field present.
std::string one_word(const std::string& text) {
  std::string out;
  for (char c : text) out += c == ' ' || c == '\t' ? '_' : c;
  return out.empty() ? "-" : out;
}

}  // namespace

SaveTarget save_target(const std::string& typed, const std::string& started_in,
                       const std::string& home) {
  // This test comes first, so a backslash anywhere makes a DOS path, even in a name that starts
  // with "/" or "~/".
  if (is_dos_path(typed)) return {true, typed};
  if (typed.starts_with('/')) return {false, typed};
  if (typed == "~" || typed.starts_with("~/")) return {false, home + typed.substr(1)};
  return {false, started_in + (started_in.ends_with('/') ? "" : "/") + typed};
}

std::string header_asctime(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
  // "Www Mmm dd hh:mm:ss yyyy" is 24 characters, and it follows ", ".
  constexpr std::size_t kLength = 24;
  // Without this check the subtractions below would wrap on a short line; 26 characters is the
  // least that passes.
  if (line.size() < kLength + 2) return {};
  std::string_view when = line.substr(line.size() - kLength);
  if (line.substr(line.size() - kLength - 2, 2) != ", " || when[3] != ' ' || when[7] != ' ' ||
      when[13] != ':' || when[16] != ':' || when[19] != ' ')
    return {};
  return std::string(when);
}

std::string mbox_message(std::string_view text, const MboxFacts& facts) {
  std::string out = "From " + one_word(facts.author) + " " +
                    (facts.when.empty() ? std::string("Thu Jan  1 00:00:00 1970") : facts.when) +
                    "\n";
  std::size_t at = 0;
  if (!facts.mail) {
    out += "From: " + facts.author + "\n";
    if (!facts.subject.empty()) out += "Subject: " + facts.subject + "\n";
    out += "X-Corvane-Topic: " + facts.topic + "\n\n";
    // Only the separator is skipped, so the conference header line becomes the first line of the
    // body.
    std::size_t end = text.find('\n');
    at = end == std::string_view::npos ? text.size() : end + 1;
  }
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
    std::string_view line =
        text.substr(at, (end == std::string_view::npos ? text.size() : end) - at);
    // The CR goes before the LF is added, so CRLF text comes out with LF ends.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (needs_quoting(line)) out += '>';
    out.append(line);
    out += '\n';
    at = next;
  }
  out += '\n';
  return out;
}

}  // namespace reader

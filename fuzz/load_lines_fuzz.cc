// load_lines and decode_escapes over any bytes: a pattern list file as a
// user may have edited it.
//
// The first byte picks the slot count and whether escapes are decoded; the
// rest is the file. Without decoding, the lines are compared with the line
// rules worked out here independently: LF ends a line, the first CR (or a
// NUL byte) ends its text, at most slots - 1 lines, a null entry after them.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "shared/text_utils.h"

namespace {

constexpr char kListFile[] = "C:\\CORVANE\\TRSUPP\\FUZZ.FIL";

// The texts of the lines that load_lines keeps, without decoding.
std::vector<std::string> expected_lines(std::string_view text, int slots) {
  std::vector<std::size_t> starts = {0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\n') continue;
    if (static_cast<int>(starts.size()) == slots - 1) break;
    if (i + 1 < text.size()) starts.push_back(i + 1);
  }
  std::vector<std::string> lines;
  for (std::size_t start : starts) {
    std::size_t end = text.find_first_of(std::string_view("\r\n\0", 3), start);
    if (end == std::string_view::npos) end = text.size();
    lines.emplace_back(text.substr(start, end - start));
  }
  return lines;
}

void check_decode(std::string_view input) {
  // A line as the loader would hand it over: no CR, LF or NUL inside.
  std::string line(input.substr(0, input.find_first_of(std::string_view("\r\n\0", 3))));
  std::string before = line;
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  char* decoded = text::decode_escapes(buffer.data());
  if (decoded != buffer.data()) fuzzkit::fail("decode_escapes returned another string");
  std::size_t length = std::strlen(decoded);
  if (length > before.size()) fuzzkit::fail("decoding made a line longer");
  for (std::size_t i = length; i < buffer.size(); ++i) {
    if (buffer[i] != '\0') fuzzkit::fail("decoding left bytes behind the decoded text");
  }
  if (before.find('\\') == std::string::npos && before != decoded) {
    fuzzkit::fail("a line without a backslash changed");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzzkit::enter_scratch_world();
  const int slots = data[0] & 0x40 ? 200 : 2 + (data[0] & 0x0F);
  const bool decode = (data[0] & 0x80) != 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzzkit::write_dos_file(kListFile, text);

  text::LineArray lines;
  int count = text::load_lines(kListFile, lines, slots, decode);
  if (count < 1 || count > slots - 1) fuzzkit::fail("line count out of range");
  if (lines == nullptr) fuzzkit::fail("no line array");
  if (lines[count] != nullptr) fuzzkit::fail("no null entry after the last line");

  const char* area = reinterpret_cast<const char*>(lines.get()) + slots * sizeof(char*);
  for (int i = 0; i < count; ++i) {
    const char* line = lines[i];
    if (line < area || line > area + text.size()) fuzzkit::fail("line pointer outside the text");
    if (line + std::strlen(line) > area + text.size()) fuzzkit::fail("line runs past the text");
  }
  if (!decode) {
    std::vector<std::string> want = expected_lines(text, slots);
    if (static_cast<int>(want.size()) != count) fuzzkit::fail("line count differs from the line rules");
    for (int i = 0; i < count; ++i) {
      if (want[i] != lines[i]) fuzzkit::fail("line text differs from the line rules");
    }
  }
  check_decode(text);
  return 0;
}

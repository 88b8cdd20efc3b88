// This target runs load_lines and decode_escapes over any bytes, as a pattern
// list file that a user may have edited.
//
// The first byte picks the slot count and whether escapes are decoded; the rest
// is the file. Without decoding, the lines are compared with the line rules
// worked out here independently: LF ends a line, the first CR (or a NUL byte)
// ends its text, at most slots - 1 lines are kept, and a null entry follows
// them.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/scratch.h"
#include "shared/text_utils.h"

namespace {

constexpr char kListFile[] = "C:\\CORVANE\\TRSUPP\\FUZZ.FIL";

// Returns the texts of the lines that load_lines keeps, without decoding.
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

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The escape table holds \" \\ \a \b \f \n \r \t and \x with one to three hex
// digits (the low 8 bits). A backslash that starts no escape stands for itself,
// and the byte after it is read as usual.
std::string decoded(const std::string& line) {
  static const std::string_view kLetters = "\"\\abfnrt";
  static const char kBytes[] = {'"', '\\', 0x07, 0x08, 0x0C, 0x0A, 0x0D, 0x09};
  std::string out;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] != '\\' || i + 1 >= line.size()) {
      out += line[i++];
      continue;
    }
    char next = line[i + 1];
    if (std::size_t k = kLetters.find(next); k != std::string_view::npos) {
      out += kBytes[k];
      i += 2;
    } else if (next == 'x' && i + 2 < line.size() && hex_digit(line[i + 2]) >= 0) {
      unsigned value = 0;
      std::size_t j = i + 2;
      for (int n = 0; n < 3 && j < line.size() && hex_digit(line[j]) >= 0; ++n, ++j) {
        value = value * 16 + static_cast<unsigned>(hex_digit(line[j]));
      }
      out += static_cast<char>(value & 0xFF);
      i = j;
    } else {
      out += line[i++];
    }
  }
  return out;
}

// decode_escapes works in place: it leaves the decoded bytes, then zeros up to
// the old end of the line.
void check_decode(std::string_view input) {
  // The line is made as the loader would hand it over, with no CR, LF or NUL
  // inside.
  std::string line(input.substr(0, input.find_first_of(std::string_view("\r\n\0", 3))));
  std::vector<char> buffer(line.begin(), line.end());
  buffer.push_back('\0');
  if (shared::decode_escapes(buffer.data()) != buffer.data())
    fuzz::fail("decode_escapes returned another string");
  std::string want = decoded(line);
  want.resize(buffer.size(), '\0');
  if (std::string_view(buffer.data(), buffer.size()) != want)
    fuzz::fail("decoded bytes differ from the escape table");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::enter_scratch_world();
  const int slots = data[0] & 0x40 ? 200 : 2 + (data[0] & 0x0F);
  const bool decode = (data[0] & 0x80) != 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  fuzz::write_dos_file(kListFile, text);

  shared::LineArray lines;
  int count = shared::load_lines(kListFile, lines, slots, decode);
  if (count < 1 || count > slots - 1) fuzz::fail("line count out of range");
  if (lines == nullptr) fuzz::fail("no line array");
  if (lines[count] != nullptr) fuzz::fail("no null entry after the last line");

  const char* area = reinterpret_cast<const char*>(lines.get()) + slots * sizeof(char*);
  for (int i = 0; i < count; ++i) {
    const char* line = lines[i];
    if (line < area || line > area + text.size()) fuzz::fail("line pointer outside the text");
    if (line + std::strlen(line) > area + text.size()) fuzz::fail("line runs past the text");
  }
  if (!decode) {
    std::vector<std::string> want = expected_lines(text, slots);
    if (static_cast<int>(want.size()) != count)
      fuzz::fail("line count differs from the line rules");
    for (int i = 0; i < count; ++i) {
      if (want[i] != lines[i]) fuzz::fail("line text differs from the line rules");
    }
  }
  check_decode(text);
  return 0;
}

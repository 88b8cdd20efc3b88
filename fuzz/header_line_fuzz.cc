// This target holds the header line and comment number readers against sscanf,
// which they stand in for. On any bytes they must make the same decision and
// give the same fields, byte for byte (names in zero-filled fields), and the
// same comment number for the prefix and format of each layout.
//
// The input is one line. It is read whole and, when short, also cut at every
// length: a reader that looked past its length would differ there from sscanf,
// which sees the cut line with its zero.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "format/message_file.h"
#include "fuzz/scratch.h"
#include "shared/message_header.h"

namespace {

constexpr std::size_t kMaxCut = 128;

void check_header(const char* line, std::size_t length) {
  std::string text(line, length);  // sscanf's line ends at its first zero byte too
  shared::HeaderFields expected = {};
  unsigned long number = 0;
  unsigned count = 0;
  bool scanned = std::sscanf(text.c_str(), shared::kHeaderFormat, expected.conference,
                             expected.topic, &number, expected.author, &count) == 5;
  shared::HeaderFields got;
  std::memset(&got, 0xA5, sizeof got);
  bool read = shared::read_header_line(line, length, &got);
  if (read != scanned) fuzz::fail("header line: accepted by one of the reader and sscanf only");
  if (scanned && !shared::may_be_header_line(line, length)) {
    fuzz::fail("quick reject refused a header line");
  }
  if (!scanned) return;
  if (std::memcmp(got.conference, expected.conference, shared::kNameField) != 0 ||
      std::memcmp(got.topic, expected.topic, shared::kNameField) != 0 ||
      std::memcmp(got.author, expected.author, shared::kNameField) != 0) {
    fuzz::fail("header line: a name differs from sscanf's in its field's bytes");
  }
  if (got.number != static_cast<std::uint32_t>(number) || got.char_count != count) {
    fuzz::fail("header line: number or character count differs from sscanf's");
  }
}

void check_comment(const char* line, std::size_t length) {
  std::string text(line, length);
  for (const format::Layout& layout : format::kLayouts) {
    // The comment line's format is its prefix, then the number.
    const std::string format = std::string(layout.comment_prefix) + "%u";
    unsigned expected = 0;
    std::sscanf(text.c_str(), format.c_str(), &expected);
    if (shared::read_comment_number(line, length, layout.comment_prefix) != expected) {
      fuzz::fail("comment number differs from sscanf's");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const char* line = reinterpret_cast<const char*>(data);
  check_header(line, size);
  check_comment(line, size);
  for (std::size_t cut = 0; cut < size && cut <= kMaxCut; ++cut) {
    check_header(line, cut);
    check_comment(line, cut);
  }
  return 0;
}

// This target runs wildcard_match over any text and pattern (two parts of the
// input) and holds it against a table-driven match of the same rules: '?' and
// '%' take one byte, a '*' at the pattern's end takes everything, and any other
// '*' lets the rest of the pattern start at any later position where a text
// byte remains.
//
// The match steps back only to its latest '*', so any number of them costs no
// more than the text's length times the pattern's.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "shared/text_utils.h"

namespace {

constexpr std::size_t kMaxText = 300;

int table_match(const std::string& text, const std::string& pattern) {
  const std::size_t n = text.size();
  const std::size_t m = pattern.size();
  // at[i][j] is true when the text from i matches the pattern from j.
  std::vector<std::vector<char>> at(n + 1, std::vector<char>(m + 1, 0));
  for (std::size_t j = m + 1; j-- > 0;) {
    for (std::size_t i = n + 1; i-- > 0;) {
      char result;
      if (j == m) {
        result = i == n;
      } else if (pattern[j] == '*') {
        if (j + 1 == m) {
          result = 1;
        } else {
          result = 0;
          for (std::size_t k = i; k < n && !result; ++k) result = at[k][j + 1];
        }
      } else if (i == n) {
        result = 0;
      } else {
        bool one = pattern[j] == '?' || pattern[j] == '%' || pattern[j] == text[i];
        result = one && at[i + 1][j + 1];
      }
      at[i][j] = result;
    }
  }
  return at[0][0];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string_view> parts = fuzz::split_input(data, size, 2);
  if (parts.size() < 2) return 0;
  // Strings end at their first NUL, as the filter's lines do.
  std::string text(parts[0].substr(0, parts[0].find('\0')));
  std::string pattern(parts[1].substr(0, parts[1].find('\0')));
  if (text.size() > kMaxText) return 0;
  int got = shared::wildcard_match(text.c_str(), pattern.c_str());
  if (got != 0 && got != 1) fuzz::fail("result is neither 0 nor 1");
  if (got != table_match(text, pattern)) fuzz::fail("result differs from the table match");
  return 0;
}

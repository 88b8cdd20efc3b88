// These tests search without regard to case beyond ASCII: the folding over a table of cases, and
// the search of a topic that holds such text.
#include "reader/case_fold.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/library.h"
#include "testkit/testkit.h"

namespace reader {
namespace {

TEST(CaseFold, LettersOfEveryScriptFoldAsUnicodeFoldsThem) {
  struct Case {
    const char* name;
    std::string text;
    std::string folded;
  };
  // Some literals are split after a hex escape because a hex escape runs on over every hex digit
  // that follows: "\x9f" directly before an e would be read as one longer number.
  const Case cases[] = {
      {"ASCII", "Hello, World 42", "hello, world 42"},
      {"umlaut", "K\xc3\x96LN K\xc3\xb6ln", "k\xc3\xb6ln k\xc3\xb6ln"},
      {"sharp s folds to ss",
       "Stra\xc3\x9f"
       "e",
       "strasse"},
      {"capital sharp s too",
       "STRA\xe1\xba\x9e"
       "E",
       "strasse"},
      {"title-case digraph", "\xc7\x85 \xc7\x84 \xc7\x86", "\xc7\x86 \xc7\x86 \xc7\x86"},
      {"Greek final sigma", "\xce\xa3\xce\x9f\xce\xa6\xce\x9f\xcf\x82",
       "\xcf\x83\xce\xbf\xcf\x86\xce\xbf\xcf\x83"},
      {"Cyrillic", "\xd0\x9c\xd0\x9e\xd0\xa1\xd0\x9a\xd0\x92\xd0\x90",
       "\xd0\xbc\xd0\xbe\xd1\x81\xd0\xba\xd0\xb2\xd0\xb0"},
      {"a letter past the BMP (Deseret)", "\xf0\x90\x90\x80", "\xf0\x90\x90\xa8"},
      {"a Latin-1 byte stays as it is", "caf\xc9 CAF\xe9", "caf\xc9 caf\xe9"},
      {"an overlong form is no character", "\xc0\xc1\xe0\x80\x80", "\xc0\xc1\xe0\x80\x80"},
      {"line ends stay", "A\r\nB\nC", "a\r\nb\nc"},
  };
  for (const Case& c : cases) EXPECT_EQ(fold_case(c.text), c.folded) << c.name;
}

TEST(CaseFold, ASearchFindsTheWordInAnyCaseAndNamesItsLine) {
  testkit::ScratchWorld world;
  // Builds one message of the topic file with its number in the header. The lines are given CR LF
  // ends, which is why the expected hits below end in "\r".
  auto message = [](int number, const std::string& body) {
    return testkit::crlf("==========================\nc/t #" + std::to_string(number) +
                         ", from a, 1 chars,\n--------------------------\n" + body + "\n");
  };
  // The list of joined topics names c/t with its file's path on drive C, and the next call writes
  // that file. Both must be there before the library is opened.
  testkit::ScratchWorld::write(world.host('C', "H/JOINED.TXT"),
                               "c/t                             e C:\\H\\C\\T.TXT\r\n");
  testkit::ScratchWorld::write(world.host('C', "H/C/T.TXT"),
                               message(1, "Nothing here.") +
                                   message(2, "First line.\nWe met in K\xc3\xb6ln today.") +
                                   message(3,
                                           "\xc3\x84rger in der Stra\xc3\x9f"
                                           "e.\nZweite Zeile."));
  Library library;
  std::string error;
  ASSERT_EQ(library.open("C:\\H", &error), 0) << error;
  struct Search {
    std::string wanted;
    std::vector<std::pair<std::uint32_t, std::string>> hits;
  };
  // Each hit pairs a message number with the line as it stands in the file, so the search folds
  // only for comparing and returns the text unfolded. "STRASSE" must find the line with the sharp
  // s, as both fold to "strasse". "koeln" must find nothing, because folding keeps the umlaut and
  // does not spell it as oe.
  const Search searches[] = {
      {"K\xc3\x96LN", {{2, "We met in K\xc3\xb6ln today.\r"}}},
      {"STRASSE",
       {{3,
         "\xc3\x84rger in der Stra\xc3\x9f"
         "e.\r"}}},
      {"\xc3\xa4rger",
       {{3,
         "\xc3\x84rger in der Stra\xc3\x9f"
         "e.\r"}}},
      {"zweite", {{3, "Zweite Zeile.\r"}}},
      {"koeln", {}},
  };
  for (const Search& s : searches) {
    // Hits are gathered as pairs so that one comparison checks their number, order and content.
    std::vector<std::pair<std::uint32_t, std::string>> got;
    for (const SearchHit& hit : library.search(s.wanted, -1))
      got.emplace_back(hit.number, hit.line);
    EXPECT_EQ(got, s.hits) << s.wanted;
  }
}

}  // namespace
}  // namespace reader

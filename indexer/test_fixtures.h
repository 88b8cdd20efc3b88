// These are what only the indexer's tests add to the one test home: messages in the indexer's own
// short form, the entries of an index file, and a home that this process's frame has located.
#ifndef CORVANE_INDEXER_TEST_FIXTURES_H
#define CORVANE_INDEXER_TEST_FIXTURES_H

#include <cstdint>
#include <string>
#include <vector>

#include "format/index_record.h"
#include "shared/tool_frame.h"
#include "testkit/test_home.h"
#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace indexer::fixtures {

// The separator and rule lines end in LF here, for texts that crlf() turns
// into CR LF and for files that have no CR at all.
inline const std::string kSeparatorLf = testkit::kSeparatorLine + "\n";
inline const std::string kRuleLf = testkit::kRuleLine + "\n";

// Returns a whole long-layout message of conference c, topic t, dated
// 1-Jan-90; `body` is in LF and comes out in CR LF.
inline std::string message(std::uint32_t number, const std::string& body = "body\n",
                           const std::string& author = "jsmith",
                           const std::string& conference = "c", const std::string& topic = "t") {
  return testkit::message(conference + "/" + topic, number, testkit::crlf(body), author,
                          "1-Jan-90");
}

// Decodes the entries of an index file's bytes.
inline std::vector<format::IndexEntry> entries_of(const std::string& bytes) {
  std::vector<format::IndexEntry> entries;
  for (std::size_t at = 0; at + format::kEntrySize <= bytes.size(); at += format::kEntrySize) {
    format::IndexEntry e;
    format::decode_entry(reinterpret_cast<const unsigned char*>(bytes.data() + at), &e);
    entries.push_back(e);
  }
  return entries;
}

// Returns the message numbers of an index file's entries, in file order.
inline std::vector<std::uint32_t> numbers_of(const std::string& bytes) {
  std::vector<std::uint32_t> numbers;
  for (const auto& e : entries_of(bytes)) numbers.push_back(e.number);
  return numbers;
}

// This is the one test home without folders or tools (drive C alone): TRDIR
// names C:\CORVANE in this process, and the frame has located that home.
// TRDIR and the frame's home are put back afterwards.
class LocatedHome : public testkit::TestHome {
 public:
  LocatedHome() : TestHome(Tools::kNone) {
    shared::reset_home_for_test();
    shared::locate_home();
  }
  ~LocatedHome() { shared::reset_home_for_test(); }

 private:
  testkit::ProcessHome trdir_;
};

}  // namespace indexer::fixtures

#endif

// Message files for the indexer's tests: long-layout messages in CR LF, and
// a scratch home with TRDIR located in this process.
#ifndef CORVANE_INDEXER_TEST_FIXTURES_H
#define CORVANE_INDEXER_TEST_FIXTURES_H

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format/index_record.h"
#include "platform/process.h"
#include "shared/tool_frame.h"
#include "testkit/testkit.h"

namespace indexer::fixtures {

inline const std::string kSeparator = "==========================\n";
inline const std::string kRule = "--------------------------\n";

// A whole long-layout message of conference c, topic t, in CR LF.
inline std::string message(std::uint32_t number, const std::string& body = "body\n",
                           const std::string& author = "jsmith",
                           const std::string& conference = "c", const std::string& topic = "t") {
  return testkit::crlf(kSeparator + conference + "/" + topic + " #" + std::to_string(number) +
                       ", from " + author + ", 10 chars, 1-Jan-90\n" + kRule + body);
}

// The entries of an index file's bytes.
inline std::vector<index_file::IndexEntry> entries_of(const std::string& bytes) {
  std::vector<index_file::IndexEntry> entries;
  for (std::size_t at = 0; at + index_file::kEntrySize <= bytes.size();
       at += index_file::kEntrySize) {
    index_file::IndexEntry e;
    index_file::decode_entry(reinterpret_cast<const unsigned char*>(bytes.data() + at), &e);
    entries.push_back(e);
  }
  return entries;
}

inline std::vector<std::uint32_t> numbers_of(const std::string& bytes) {
  std::vector<std::uint32_t> numbers;
  for (const auto& e : entries_of(bytes)) numbers.push_back(e.number);
  return numbers;
}

// A scratch drive C with the home C:\CORVANE located by this process's
// frame; TRDIR and the frame's home are put back afterwards.
class ScratchHome {
 public:
  explicit ScratchHome(const char* home = "C:\\CORVANE") {
    if (const char* old = std::getenv("TRDIR")) {
      had_home_ = true;
      saved_home_ = old;
    }
    dos::set_env("TRDIR", home);
    frame::reset_home_for_test();
    frame::locate_home();
  }
  ~ScratchHome() {
    dos::set_env("TRDIR", had_home_ ? saved_home_.c_str() : nullptr);
    frame::reset_home_for_test();
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

  // Host path below drive C ("CORVANE/C/T.TXT").
  std::string host(const std::string& relative) const { return world_.host('C', relative); }
  void write(const std::string& relative, const std::string& bytes) const {
    testkit::ScratchWorld::write(host(relative), bytes);
  }
  std::string read(const std::string& relative) const {
    return testkit::ScratchWorld::read(host(relative));
  }
  bool exists(const std::string& relative) const {
    return testkit::ScratchWorld::exists(host(relative));
  }
  const testkit::ScratchWorld& world() const { return world_; }

 private:
  testkit::ScratchWorld world_;
  std::string saved_home_;
  bool had_home_ = false;
};

}  // namespace indexer::fixtures

#endif

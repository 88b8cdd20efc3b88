// These tests follow a capture through the kit: TRINDEX in direct mode indexes
// it, TRUPDATE files its messages, and TRINDEX in list mode indexes the topic
// files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "format/index_record.h"
#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace {

using testkit::kSeparator;
using testkit::same_bytes;
using testkit::ScratchWorld;

// Returns the header of a long-layout message by joe, up to its rule line.
std::string header(const std::string& topic, unsigned number) {
  return testkit::message(topic, number, "", "joe", "Mon Dec 21 2026");
}

struct Message {
  std::string topic;
  unsigned number;
  std::string body;   // as captured
  std::string filed;  // as TRUPDATE files it
};

TEST(ProcessingCycleTest, CaptureIsIndexedFiledAndTheTopicFilesIndexed) {
  ScratchWorld world("C");
  ScratchWorld::make_dirs(world.host('C', "CORVANE/TRNEW"));
  const std::string long_line(2000, 'L');
  const std::vector<Message> messages = {
      {"ibm.pc/tools", 12, "\r\n\r\nfirst\tline\r\n\r\n\r\nend\r\n",
       "first" + std::string(3, ' ') + "line\r\n\r\nend\r\n"},
      {"ibm.pc/tools", 13, "x\r\n" + long_line + "\r\ny\r\n",
       "x\r\n" + long_line.substr(0, 78) + "\r\n" + long_line.substr(78) + "\r\ny\r\n"},
      {"chat/lobby", 7, std::string(70, 'a') + " " + std::string(30, 'b') + "\r\n",
       std::string(70, 'a') + "\r\n" + std::string(30, 'b') + "\r\n"},
      // A separator line in a body that no header line follows is text.
      {"ibm.pc/tools", 14, kSeparator + "not a header\r\n", kSeparator + "not a header\r\n"},
  };
  std::string capture;
  for (const Message& m : messages) capture += header(m.topic, m.number) + m.body;
  ScratchWorld::write(world.host('C', "CORVANE/TRNEW/NEWMESS.QVF"), capture);
  const std::vector<std::string> env = {"TRDIR=C:\\CORVANE"};

  platform::HostRun indexed =
      testkit::run(testkit::bin("trindex"), {"TRINDEX", "-C:\\CORVANE\\TRNEW\\NEWMESS.QVF"}, env);
  ASSERT_EQ(indexed.exit_code, 0) << indexed.out << indexed.err;
  ASSERT_EQ(ScratchWorld::read(world.host('C', "CORVANE/TRNEW/NEWMESS.QVX")).size(),
            messages.size() * format::kDescriptorSize)
      << indexed.out;

  platform::HostRun filed =
      testkit::run(testkit::bin("trupdate"), {"TRUPDATE", "C:\\CORVANE\\TRNEW\\NEWMESS.QVF"}, env);
  ASSERT_EQ(filed.exit_code, 0);
  EXPECT_EQ(filed.out,
            "Update: C:\\CORVANE\\IBM_PC\\TOOLS.TXT\nUpdate: C:\\CORVANE\\CHAT\\LOBBY.TXT\n");

  struct Topic {
    const char* file;  // below the home directory
    const char* index;
    std::vector<unsigned> numbers;
  };
  const Topic topics[] = {
      {"CORVANE/IBM_PC/TOOLS.TXT", "CORVANE/IBM_PC/TOOLS.QVX", {12, 13, 14}},
      {"CORVANE/CHAT/LOBBY.TXT", "CORVANE/CHAT/LOBBY.QVX", {7}},
  };
  for (const Topic& t : topics) {
    std::string expected;
    for (const Message& m : messages) {
      for (unsigned n : t.numbers) {
        if (m.number == n) expected += header(m.topic, m.number) + m.filed;
      }
    }
    EXPECT_TRUE(same_bytes(expected, ScratchWorld::read(world.host('C', t.file)))) << t.file;
  }

  platform::HostRun listed = testkit::run(testkit::bin("trindex"), {"TRINDEX"}, env);
  ASSERT_EQ(listed.exit_code, 0) << listed.out << listed.err;
  for (const Topic& t : topics) {
    const std::string file = ScratchWorld::read(world.host('C', t.file));
    const std::string index = ScratchWorld::read(world.host('C', t.index));
    ASSERT_EQ(index.size(), t.numbers.size() * format::kEntrySize) << t.index << "\n" << listed.out;
    std::int32_t next_start = 0;
    for (std::size_t i = 0; i < t.numbers.size(); ++i) {
      format::IndexEntry entry;
      format::decode_entry(
          reinterpret_cast<const unsigned char*>(index.data()) + i * format::kEntrySize, &entry);
      EXPECT_EQ(entry.number, t.numbers[i]) << t.index;
      // The messages lie end to end: each starts where the one before ends.
      EXPECT_EQ(entry.start, next_start) << t.index << " entry " << i;
      EXPECT_EQ(file.compare(static_cast<std::size_t>(entry.start), kSeparator.size(), kSeparator),
                0);
      next_start = entry.start + entry.length;
    }
    EXPECT_EQ(static_cast<std::size_t>(next_start), file.size()) << t.index;
  }
}

}  // namespace

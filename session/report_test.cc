#include "session/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

std::string log_line(const char* topic, unsigned long number) {
  char line[64];
  std::snprintf(line, sizeof line, "%-31s %06lu N\r\n", topic, number);
  return line;
}

TEST(ReportTest, CountsOnlyTheLogLinesAfterTheOffsetAcrossBlocks) {
  testkit::ScratchWorld world("C");
  std::string earlier = log_line("old/topic", 1) + log_line("a/b", 2);
  // More than one 1 MB read block of new lines, so that lines cross blocks.
  std::string added;
  unsigned long n = 0;
  while (added.size() < (3u << 19)) {
    added += log_line(n % 3 == 0 ? "conference/topic" : "a/b", n);
    ++n;
  }
  added += "\r\n" + log_line("last/one", n);
  testkit::ScratchWorld::write(world.host('C', "NEW_MESS.LOG"), earlier + added);

  std::map<std::string, unsigned> filed =
      session::count_filed_since("C:\\NEW_MESS.LOG", static_cast<std::int64_t>(earlier.size()));
  ASSERT_EQ(filed.size(), 3u);
  EXPECT_EQ(filed["conference/topic"], (n + 2) / 3);
  EXPECT_EQ(filed["a/b"], n - (n + 2) / 3);
  EXPECT_EQ(filed["last/one"], 1u);

  // An offset beyond a log cut shorter counts the whole log.
  EXPECT_EQ(session::count_filed_since("C:\\NEW_MESS.LOG", 1LL << 40)["old/topic"], 1u);
  EXPECT_TRUE(session::count_filed_since("C:\\NONE.LOG", 0).empty());
}

TEST(ReportTest, TopicNamesAreTakenWholeFromJoinedLines) {
  const std::string manual = "manual pages/tar.1              e C:\\CORVANE\\MANUAGES\\TAR_1.TXT";
  const std::string boats = "boats/charts                    e C:\\CORVANE\\BOATS\\CHARTS.TXT";
  EXPECT_EQ(session::new_topics({boats}, {manual, boats, "", "no record here"}),
            std::vector<std::string>{"manual pages/tar.1"});
  session::TopicsByPath topics({boats, manual});
  EXPECT_EQ(topics.topic_of("c:\\corvane\\manuages\\tar_1.txt"), "manual pages/tar.1");
  EXPECT_EQ(topics.topic_of("C:\\ELSEWHERE.TXT"), "C:\\ELSEWHERE.TXT");
}

TEST(ReportTest, ReadsTheCheckLinesAndNothingLikeThem) {
  const std::string output =
      "Index: C:\\CORVANE\\A\\B.TXT\r\n"
      "Join a/b\r\n"
      "Missing 7\r\n"
      "Missing 12\n"
      "Missing 8x\r\n"  // not a number to the end
      "Missing \r\n"    // no number
      "Missing  9\r\n"  // the check writes one blank
      "Duplicate[2]: 5\r\n"
      "Duplicate[x]: 6\r\n"   // no count
      "Duplicate[3] 6\r\n"    // no colon
      "Duplicate[3]: 6 \r\n"  // something after the number
      "Join c/d\r\n"
      "Missing 99999999999\r\n";
  session::ConsistencyFindings findings = session::read_consistency_report(output);
  ASSERT_EQ(findings.missing.size(), 2u);
  EXPECT_EQ(findings.missing[0].first, "a/b");
  EXPECT_EQ(findings.missing[0].second, (std::vector<unsigned long>{7, 12}));
  EXPECT_EQ(findings.missing[1].first, "c/d");
  EXPECT_EQ(findings.missing[1].second, (std::vector<unsigned long>{99999999999ul}));
  ASSERT_EQ(findings.duplicates.size(), 1u);
  EXPECT_EQ(findings.duplicates[0].first, "C:\\CORVANE\\A\\B.TXT");
  EXPECT_EQ(findings.duplicates[0].second, std::vector<unsigned long>{5});
}

}  // namespace

/*
 * Checks the report's readers and its finished text on small made-up inputs. The first test runs
 * the log counter on a scratch drive, writing files through host paths and reading them back
 * through DOS paths. The next two feed text straight to the functions that parse joined lines and
 * consistency output. The last one builds a log, a joined list and a check output that agree with
 * each other, then compares a report cut for the screen with the full one.
 */
#include "session/report.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

// Below a million, a number gives a line of 42 bytes: 31 for the padded topic, a blank, six
// digits, " N" and CR LF. A topic over 31 characters would push the number out of its column.
std::string log_line(const char* topic, unsigned long number) {
  char line[64];
  std::snprintf(line, sizeof line, "%-31s %06lu N\r\n", topic, number);
  return line;
}

TEST(ReportTest, CountsOnlyTheLogLinesAfterTheOffsetAcrossBlocks) {
  testkit::ScratchWorld world("C");
  std::string earlier = log_line("old/topic", 1) + log_line("a/b", 2);
  // Writes more than one 1 MB read block of new lines, so that lines cross blocks.
  std::string added;
  unsigned long n = 0;
  // The loop ends at 37450 lines of 42 bytes. A block of 1048576 bytes is no multiple of 42, so
  // the first one from the offset ends 4 bytes into a line.
  while (added.size() < (3u << 19)) {
    added += log_line(n % 3 == 0 ? "conference/topic" : "a/b", n);
    ++n;
  }
  // The empty line must not become a topic of its own, which the size of 3 below would show.
  added += "\r\n" + log_line("last/one", n);
  testkit::ScratchWorld::write(world.host('C', "NEW_MESS.LOG"), earlier + added);

  std::map<std::string, session::TopicFiled> filed =
      session::count_filed_since("C:\\NEW_MESS.LOG", static_cast<std::int64_t>(earlier.size()));
  ASSERT_EQ(filed.size(), 3u);
  // Numbers 0, 3, 6 and so on go to this topic, so the count is n / 3 rounded up: 12484 of 37450.
  EXPECT_EQ(filed["conference/topic"].count, (n + 2) / 3);
  EXPECT_EQ(filed["a/b"].count, n - (n + 2) / 3);
  EXPECT_EQ(filed["last/one"].count, 1u);
  // The count uses the lowest number filed in the run, not the first line's; the line before the
  // offset (a/b 2) does not count.
  EXPECT_EQ(filed["conference/topic"].first, 0u);
  EXPECT_EQ(filed["a/b"].first, 1u);
  EXPECT_EQ(filed["last/one"].first, n);

  // An offset beyond a log that was cut shorter counts the whole log.
  EXPECT_EQ(session::count_filed_since("C:\\NEW_MESS.LOG", 1LL << 40)["old/topic"].count, 1u);
  EXPECT_TRUE(session::count_filed_since("C:\\NONE.LOG", 0).empty());
}

TEST(ReportTest, TopicNamesAreTakenWholeFromJoinedLines) {
  // The topic itself holds a blank, so a reader that stopped at the first blank would return
  // "manual" instead of the 31-character field without its padding.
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
  // An ASSERT stops the test here, since the lines below index the vector and would read past its
  // end if an entry were lacking.
  ASSERT_EQ(findings.missing.size(), 2u);
  EXPECT_EQ(findings.missing[0].first, "a/b");
  EXPECT_EQ(findings.missing[0].second, (std::vector<unsigned long>{7, 12}));
  EXPECT_EQ(findings.missing[1].first, "c/d");
  // The number exceeds 32 bits, so it shows that parsing keeps the full width of a 64-bit unsigned
  // long.
  EXPECT_EQ(findings.missing[1].second, (std::vector<unsigned long>{99999999999ul}));
  ASSERT_EQ(findings.duplicates.size(), 1u);
  // The Join line between Index and Duplicate does not change the key: duplicates stay with the
  // topic file.
  EXPECT_EQ(findings.duplicates[0].first, "C:\\CORVANE\\A\\B.TXT");
  EXPECT_EQ(findings.duplicates[0].second, std::vector<unsigned long>{5});
}

TEST(ReportTest, LongListsAreCutOnTheScreenWithTheTotalsLastAndWholeInTheLog) {
  testkit::ScratchWorld world("C");
  std::string log;
  std::string joined;
  std::string check;
  // The run files into 35 topics, all new, each with a missing message.
  for (int t = 0; t < 35; ++t) {
    char topic[32];
    std::snprintf(topic, sizeof topic, "conf/topic%02d", t);
    // The higher number comes first, so the report must look for the lowest: topic29 has 119 and
    // 129 and shows #119.
    log += log_line(topic, 100 + t) + log_line(topic, 90 + t);
    std::string field = topic;
    field.resize(31, ' ');
    char path[64];
    std::snprintf(path, sizeof path, "C:\\CONF\\TOPIC%02d.TXT", t);
    joined += field + " e " + path + "\r\n";
    check += std::string("Index: ") + path + "\r\nJoin " + topic + "\r\nMissing 1\r\n";
  }
  testkit::ScratchWorld::write(world.host('C', "NEW_MESS.LOG"), log);
  testkit::ScratchWorld::write(world.host('C', "JOINED.TXT"), joined);

  const std::string notes = "  End-of-file marks (Ctrl-Z) written as ^Z: 1 in C:\\TRNEW\\X\n";
  // The empty snapshot has log size 0 and no joined lines, so the whole log counts as this run's
  // and every topic as new.
  std::string shown =
      session::cycle_report("C:\\", {}, check, notes, {}, session::kReportListLimit);
  std::string whole = session::cycle_report("C:\\", {}, check, notes);

  EXPECT_NE(shown.find("2  from #119     " + world.host('C', "CONF/TOPIC29.TXT") +
                       "\n    and 5 more (see the log)\n"),
            std::string::npos)
      << shown;
  // Topics 00 to 29 fill the limit of 30, so topic30 is the first one cut, and it may appear in
  // none of the lists.
  EXPECT_EQ(shown.find("conf/topic30"), std::string::npos);
  // Three lists are cut (filed, new, missing), each once.
  std::size_t cuts = 0;
  for (std::size_t at = 0;
       (at = shown.find("    and 5 more (see the log)\n", at)) != std::string::npos; ++at)
    ++cuts;
  EXPECT_EQ(cuts, 3u);
  EXPECT_NE(shown.find("  The log of this cycle, with every list in full: C:\\CYCLE.LOG\n"),
            std::string::npos);
  EXPECT_TRUE(shown.ends_with(notes +
                              "  Messages filed in this run: 70\n"
                              "  Topics new to JOINED.TXT: 35\n"
                              "  Messages reported missing: 35 (listed in C:\\MISSING.TXT)\n"
                              "  Duplicates dropped: 0\n"))
      << shown;

  EXPECT_NE(whole.find("    conf/topic34: 1\n"), std::string::npos);
  EXPECT_EQ(whole.find("more (see the log)"), std::string::npos);
  EXPECT_EQ(whole.find("CYCLE.LOG"), std::string::npos);
}

}  // namespace

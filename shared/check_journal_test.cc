#include "shared/check_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

using shared::TailChange;
using testkit::ScratchWorld;

constexpr char kHome[] = "C:\\CORVANE";

// Changes two topic files in place: one whose new tail is longer than its old
// one, and one whose new tail is shorter (its old bytes linger past the new end
// until the file is cut).
class CheckJournalTest : public ::testing::Test, protected testkit::HomeFolderWorld {
 protected:
  void SetUp() override {
    write("A/ONE.TXT", kOneBefore);
    write("B/TWO.TXT", kTwoBefore);
    write("A/ONE.QVX", "index one");
    write("B/TWO.QVX", "index two");
    changes_ = {change("A\\ONE", 6, kOneBefore.size()), change("B\\TWO", 5, kTwoBefore.size())};
    write("A/ONE.QVO", kOneBefore.substr(6));
    write("B/TWO.QVO", kTwoBefore.substr(5));
  }

  static TailChange change(const std::string& name, std::size_t offset, std::size_t length) {
    TailChange c;
    c.path = std::string(kHome) + "\\" + name + ".TXT";
    c.backup = std::string(kHome) + "\\" + name + ".QVO";
    c.offset = static_cast<std::int64_t>(offset);
    c.length = static_cast<std::int64_t>(length);
    return c;
  }
  // These are the files as the run leaves them right before it commits.
  void write_new_tails() {
    write("A/ONE.TXT", kOneAfter);
    write("B/TWO.TXT", kTwoAfter + kTwoBefore.substr(kTwoAfter.size()));
    changes_[0].new_length = static_cast<std::int64_t>(kOneAfter.size());
    changes_[1].new_length = static_cast<std::int64_t>(kTwoAfter.size());
  }
  std::string recover() {
    testing::internal::CaptureStdout();
    recovery_ = shared::recover_check(kHome);
    return testing::internal::GetCapturedStdout();
  }

  const std::string kOneBefore = "kept\r\nold tail\r\n";
  const std::string kOneAfter = "kept\r\na new tail, longer\r\n";
  const std::string kTwoBefore = "kep\r\na long old tail\r\n";
  const std::string kTwoAfter = "kep\r\nshort\r\n";
  std::vector<TailChange> changes_;
  shared::Recovery recovery_ = shared::Recovery::kNone;
};

TEST_F(CheckJournalTest, WithoutTheCommitEachTopicGetsItsOldTailBack) {
  shared::CheckJournal journal;
  ASSERT_EQ(journal.begin(kHome, changes_), 0);
  EXPECT_EQ(read("TRINDEX.QVJ"),
            "T\t6\t16\tC:\\CORVANE\\A\\ONE.QVO\tC:\\CORVANE\\A\\ONE.TXT\n"
            "T\t5\t22\tC:\\CORVANE\\B\\TWO.QVO\tC:\\CORVANE\\B\\TWO.TXT\n");
  write_new_tails();
  // A run is killed before its commit, with one of its lines cut short.
  ScratchWorld::write(host("TRINDEX.QVJ"), read("TRINDEX.QVJ") + "L\t99\tC:\\CORVANE\\A\\ONE");
  EXPECT_EQ(recover(), shared::kCheckRolledBackText);
  EXPECT_EQ(recovery_, shared::Recovery::kRolledBack);
  EXPECT_TRUE(testkit::same_bytes(kOneBefore, read("A/ONE.TXT")));
  EXPECT_TRUE(testkit::same_bytes(kTwoBefore, read("B/TWO.TXT")));
  // The indexes were not touched before the commit, so they stay.
  EXPECT_EQ(read("A/ONE.QVX"), "index one");
  for (const char* gone : {"A/ONE.QVO", "B/TWO.QVO", "TRINDEX.QVJ"}) EXPECT_FALSE(exists(gone));

  EXPECT_EQ(recover(), "");
  EXPECT_EQ(recovery_, shared::Recovery::kNone);
}

TEST_F(CheckJournalTest, AfterTheCommitEachTopicIsCutToItsNewLengthAndIndexedAfresh) {
  shared::CheckJournal journal;
  ASSERT_EQ(journal.begin(kHome, changes_), 0);
  write_new_tails();
  ASSERT_EQ(journal.commit(changes_), 0);
  EXPECT_EQ(recover(), shared::kCheckCompletedText);
  EXPECT_EQ(recovery_, shared::Recovery::kCompleted);
  EXPECT_TRUE(testkit::same_bytes(kOneAfter, read("A/ONE.TXT")));
  EXPECT_TRUE(testkit::same_bytes(kTwoAfter, read("B/TWO.TXT")));
  for (const char* gone : {"A/ONE.QVX", "B/TWO.QVX", "A/ONE.QVO", "B/TWO.QVO", "TRINDEX.QVJ"}) {
    EXPECT_FALSE(exists(gone)) << gone;
  }
}

TEST_F(CheckJournalTest, ARecoveryKilledPartWayIsDoneAgainByTheNext) {
  shared::CheckJournal journal;
  ASSERT_EQ(journal.begin(kHome, changes_), 0);
  write_new_tails();
  const std::string lines = read("TRINDEX.QVJ");
  // The first topic was put back and its backup removed; then the kill came.
  ASSERT_EQ(shared::restore_tail(changes_[0]), 0);
  std::filesystem::remove(host("A/ONE.QVO"));
  ScratchWorld::write(host("TRINDEX.QVJ"), lines);
  EXPECT_EQ(recover(), shared::kCheckRolledBackText);
  EXPECT_TRUE(testkit::same_bytes(kOneBefore, read("A/ONE.TXT")));
  EXPECT_TRUE(testkit::same_bytes(kTwoBefore, read("B/TWO.TXT")));
}

TEST_F(CheckJournalTest, ABackupThatDoesNotHoldTheWholeTailIsNotWrittenBack) {
  write("A/ONE.QVO", "old");
  EXPECT_EQ(shared::restore_tail(changes_[0]), -1);
  EXPECT_EQ(read("A/ONE.TXT"), kOneBefore);
  shared::CheckJournal journal;
  ASSERT_EQ(journal.begin(kHome, changes_), 0);
  EXPECT_EQ(recover(), "ERROR: Writing to: C:\\CORVANE\\A\\ONE.TXT.\n" +
                           std::string(shared::kCheckRolledBackText));
  // What the topic file would have lost is kept.
  EXPECT_TRUE(exists("A/ONE.QVO"));
  EXPECT_FALSE(exists("TRINDEX.QVJ"));
}

}  // namespace

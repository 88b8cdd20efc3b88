/*
 * Runs the journal against real files in a scratch home and compares their contents afterwards.
 * Two tests drive a RunJournal through its calls, one ending in abandon and one in commit. The
 * third writes journal text by hand and lets recover_run act on it, which stands in for a run that
 * was killed. The journal gets DOS paths, while the read and write helpers name the same files
 * relative to the home.
 */
#include "shared/run_journal.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/testkit.h"

namespace {

using testkit::ScratchWorld;

// The home directory has to exist before begin can create a journal in it.
class RunJournalTest : public ::testing::Test, protected testkit::HomeFolderWorld {
 protected:
  void SetUp() override { ScratchWorld::make_dirs(world_.host('C', "CORVANE")); }
};

// Covers an existing file that grows, a file the run creates, and a work file that never takes its
// target's place.
TEST_F(RunJournalTest, AbandonPutsEveryNotedFileBack) {
  write("AB/CD.TXT", "old\r\n");
  write("EF/GH.TXT", "kept\r\n");
  shared::RunJournal run;
  ASSERT_EQ(run.begin("C:\\CORVANE"), 0);
  EXPECT_TRUE(run.active());
  // Collected notes reach the journal only at their end, all at once.
  run.begin_notes();
  ASSERT_EQ(run.note_append("C:\\CORVANE\\AB\\CD.TXT"), 0);
  ASSERT_EQ(run.note_append("C:\\CORVANE\\NEW.TXT"), 0);
  // Nothing has been written yet, although both notes have returned 0.
  EXPECT_EQ(read("TRUPDATE.QVJ"), "");
  ASSERT_EQ(run.end_notes(), 0);
  // "old" with its CR and LF is 5 bytes; the file that does not exist yet is noted as -1.
  EXPECT_EQ(read("TRUPDATE.QVJ"), "A\t5\tC:\\CORVANE\\AB\\CD.TXT\nA\t-1\tC:\\CORVANE\\NEW.TXT\n");
  ASSERT_EQ(run.note_replace("C:\\CORVANE\\EF\\GH.QVW", "C:\\CORVANE\\EF\\GH.TXT"), 0);
  ASSERT_EQ(run.note_append("C:\\CORVANE\\AB\\CD.TXT"), 0);  // noted once only

  // The changes come after their notes, as the journal requires: the first file is cut from 12
  // bytes back to 5, and the other two are removed.
  write("AB/CD.TXT", "old\r\nfiled\r\n");
  write("NEW.TXT", "created\r\n");
  write("EF/GH.QVW", "new text\r\n");
  run.abandon();
  EXPECT_FALSE(run.active());
  EXPECT_EQ(read("AB/CD.TXT"), "old\r\n");
  EXPECT_FALSE(exists("NEW.TXT"));
  EXPECT_FALSE(exists("EF/GH.QVW"));
  EXPECT_EQ(read("EF/GH.TXT"), "kept\r\n");
  EXPECT_FALSE(exists("TRUPDATE.QVJ"));
}

// The appended file must keep its new line here: its noted length of 5 matters only to a rollback.
TEST_F(RunJournalTest, CommitPutsTheWorkFilesInPlace) {
  write("EF/GH.TXT", "old\r\n");
  write("LOG.TXT", "old\r\n");
  shared::RunJournal run;
  ASSERT_EQ(run.begin("C:\\CORVANE"), 0);
  ASSERT_EQ(run.note_append("C:\\CORVANE\\LOG.TXT"), 0);
  ASSERT_EQ(run.note_replace("C:\\CORVANE\\EF\\GH.QVW", "C:\\CORVANE\\EF\\GH.TXT"), 0);
  write("LOG.TXT", "old\r\nnew\r\n");
  write("EF/GH.QVW", "new\r\n");
  std::string failed;
  ASSERT_EQ(run.commit(&failed), 0) << failed;
  EXPECT_FALSE(run.active());
  EXPECT_EQ(read("EF/GH.TXT"), "new\r\n");
  EXPECT_EQ(read("LOG.TXT"), "old\r\nnew\r\n");
  EXPECT_FALSE(exists("EF/GH.QVW"));
  EXPECT_FALSE(exists("TRUPDATE.QVJ"));
}

TEST_F(RunJournalTest, RecoveryFollowsTheWholeLinesOfTheJournalLeftBehind) {
  const std::string appended = "A\t5\tC:\\CORVANE\\AB\\CD.TXT\n";
  const std::string replaced = "R\tC:\\CORVANE\\EF\\GH.QVW\tC:\\CORVANE\\EF\\GH.TXT\n";
  // The missing line feed is deliberate: a row can use the line as cut short, or add the line feed
  // to make it whole.
  const std::string created = "A\t-1\tC:\\CORVANE\\LOG.TXT";  // without its line feed
  struct Case {
    const char* what;
    std::string journal;
    shared::Recovery recovery;
    const char* said;
    const char* topic;     // AB/CD.TXT afterwards
    const char* replaced;  // EF/GH.TXT afterwards
    bool work_kept;        // EF/GH.QVW still there
    bool log_kept;         // LOG.TXT still there
  };
  // In the last row only the whole "A -1" line counts: the X tag is unknown, "5x" is no number and
  // "A5" has no tab. So LOG.TXT is removed, while the topic keeps its 10 bytes and the work file
  // stays. In the first row that same line is cut short, and LOG.TXT survives.
  const Case cases[] = {
      {"not committed, a last line cut short", appended + replaced + created,
       shared::Recovery::kRolledBack, shared::kRunRolledBackText, "old\r\n", "old\r\n", false,
       true},
      {"committed", appended + replaced + created + "\nC\n", shared::Recovery::kCompleted,
       shared::kRunCompletedText, "old\r\nnew\r\n", "new\r\n", false, true},
      {"the commit cut short", appended + replaced + "C", shared::Recovery::kRolledBack,
       shared::kRunRolledBackText, "old\r\n", "old\r\n", false, true},
      {"lines that are no entries beside a whole one",
       "X\tC:\\CORVANE\\AB\\CD.TXT\t1\nA\t5x\tC:\\CORVANE\\AB\\CD.TXT\nA5\n" + created + "\n",
       shared::Recovery::kRolledBack, shared::kRunRolledBackText, "old\r\nnew\r\n", "old\r\n", true,
       false},
  };
  for (const Case& c : cases) {
    // Recovery changes these files, so they are written anew for each row, in the state of a run
    // stopped after its changes but before its replacements.
    write("AB/CD.TXT", "old\r\nnew\r\n");
    write("EF/GH.TXT", "old\r\n");
    write("EF/GH.QVW", "new\r\n");
    write("LOG.TXT", "made by the run\r\n");
    write("TRUPDATE.QVJ", c.journal);
    testing::internal::CaptureStdout();
    shared::Recovery recovery = shared::recover_run("C:\\CORVANE");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.said) << c.what;
    EXPECT_EQ(recovery, c.recovery) << c.what;
    EXPECT_EQ(read("AB/CD.TXT"), c.topic) << c.what;
    EXPECT_EQ(read("EF/GH.TXT"), c.replaced) << c.what;
    EXPECT_EQ(exists("EF/GH.QVW"), c.work_kept) << c.what;
    EXPECT_EQ(exists("LOG.TXT"), c.log_kept) << c.what;
    EXPECT_FALSE(exists("TRUPDATE.QVJ")) << c.what;
  }
  // Without a journal there is nothing to do, and nothing is said.
  testing::internal::CaptureStdout();
  // The last row's recovery removed the journal, so this call finds none.
  EXPECT_EQ(shared::recover_run("C:\\CORVANE"), shared::Recovery::kNone);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace

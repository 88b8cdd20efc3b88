// The journal of a processing cycle records what the cycle has done so far, on disk in
// home\CYCLE.QVJ. A cycle stopped anywhere (a kill, a full disk, a tool's status line, a break key)
// is then finished by the next `tarvo` from where it stopped, and no capture is ever filed twice.
//
// The journal is a text file of lines with fields separated by tabs. Each line is written and
// synced before the change it announces:
//
//   S log missing         the cycle starts: NEW_MESS.LOG's and MISSING.TXT's
//   J line                  sizes, and JOINED.TXT's lines, for the report
//   I kind work final source
//                         a capture comes in: `work` (a fresh file in TRNEW)
//                         receives it and then takes the name `final`
//   W kind size hash path a capture that waits in TRNEW is one of the cycle's
//   G                     the start is complete (written with the lines
//                         before it in one write: a start cut short is no
//                         start, and what it names is removed)
//   H kind size hash marks  what the capture's work file holds
//   K                     with T: home\GROUPS.QVN, the session's marks once
//                         these captures are in, takes GROUPS.TXT's place,
//                         and TRNEW\MSGIDS.QVI is added to MSGIDS.TXT
//   T                     every work file is complete: the renames follow
//   U step log            a TRUPDATE step starts with NEW_MESS.LOG this long
//   M missing             the missing-message report is appended to
//                         MISSING.TXT, which was this long
//   O line                a line of the consistency check's output
//   F count path          TRUPDATE did not file `count` messages again: the
//                         topic file `path` held them already
//   D step                the step is done
//
// A line without its line feed was cut short by a kill and is ignored.
// Steps that give the same result however often they run (TRFILTER,
// TRINDEX, TRMAIL, the check, TRCLEAN) are simply run again; the two
// TRUPDATE runs and the report's append happen once.
#ifndef CORVANE_SESSION_CYCLE_JOURNAL_H
#define CORVANE_SESSION_CYCLE_JOURNAL_H

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "platform/stream.h"
#include "session/capture_kind.h"
#include "shared/home_files.h"

namespace session {

// Names the steps of the journal (the word is written in D and U lines).
inline constexpr char kStepUpdate[] = "update";          // TRUPDATE, conference messages
inline constexpr char kStepMailUpdate[] = "mailupdate";  // TRUPDATE, mail
inline constexpr char kStepCheck[] = "check";            // TRINDEX's consistency check
inline constexpr char kStepMerge[] = "merge";            // its report into MISSING.TXT
inline constexpr char kStepClean[] = "clean";            // TRCLEAN
inline constexpr char kStepMarks[] = "marks";            // GROUPS.QVN put in place
inline constexpr char kStepIds[] = "ids";                // TRNEW\MSGIDS.QVI into MSGIDS.TXT

// Describes a capture that the cycle brought in.
struct IntakeNote {
  CaptureKind kind = CaptureKind::kSessionLog;
  std::int64_t size = 0;   // bytes as brought in
  std::uint64_t hash = 0;  // of those bytes
  long end_marks = 0;      // Ctrl-Z bytes turned into ^Z
  std::string work;        // DOS path of the work file in TRNEW
  std::string final_path;  // DOS path of the capture in TRNEW
  std::string source;      // where it came from (a host path)
};

// Holds what a journal says.
struct CycleRecord {
  bool started = false;  // S ... G complete
  std::int64_t log_size = 0;
  std::int64_t missing_size = 0;
  std::vector<std::string> joined_before;
  std::vector<IntakeNote> intake;
  std::vector<IntakeNote> waiting;  // W: size, hash and final_path filled
  bool taken = false;               // T
  bool marks_pending = false;       // K
  std::set<std::string> done;
  // Holds the sizes noted when a step began (U, M), by step.
  std::vector<std::pair<std::string, std::int64_t>> begun;
  std::string check_output;  // the O lines, each with its line feed
  // Holds the F lines as (topic file, count).
  std::vector<std::pair<std::string, unsigned long>> already_filed;

  bool is_done(const std::string& step) const { return done.contains(step); }
  // Returns the size noted when the step began, or -1.
  std::int64_t begun_with(const std::string& step) const;
};

// Returns the journal's DOS path in a home directory.
std::string cycle_journal_path(const std::string& home);

// Reads the journal. Returns 1 when there is one (*record is filled), 0 when there is none, or -1
// with errno when it cannot be read.
int read_cycle_journal(const std::string& path, CycleRecord* record);

// Appends to a journal, syncing each line (or group of lines) before the caller goes on.
class CycleJournal {
 public:
  explicit CycleJournal(std::string path) : path_(std::move(path)) {}

  // Creates the journal afresh with the start block, which names the captures to come in and those
  // that wait in TRNEW. Returns 0, or -1 with errno.
  int start(std::int64_t log_size, std::int64_t missing_size,
            const std::vector<std::string>& joined_lines, const std::vector<IntakeNote>& intake,
            const std::vector<IntakeNote>& waiting = {});
  // Opens an existing journal to go on with it. Returns 0, or -1 with errno.
  int resume();

  // Writes the H lines and T once the work files are complete and on the disk; with `marks` it
  // writes K too (GROUPS.QVN is complete and on the disk).
  int note_taken(const std::vector<IntakeNote>& notes, bool marks = false);
  int note_begun(const char* step, std::int64_t size);  // U (or M for the merge)
  int note_check_output(const std::string& output);     // O lines and D check
  // Writes the F lines and D for the step in one write.
  int note_filed(const char* step,
                 const std::vector<std::pair<std::string, unsigned long>>& already_filed);
  int note_done(const char* step);

  // Removes the journal once the cycle is over. Returns 0, or -1 with errno.
  int finish();

 private:
  int write(const std::string& lines);

  std::string path_;
  platform::Stream file_;
};

}  // namespace session

#endif

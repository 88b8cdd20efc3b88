// Runs the processing cycle over the captures in TRNEW. Each tool of TRTOOLS runs as a process of
// its own, in the order in which each needs the files of the one before, and the first tool that
// fails stops the cycle. Every message of every capture is accounted for, and every step is noted
// in the cycle's journal.
#ifndef CORVANE_SESSION_CYCLE_H
#define CORVANE_SESSION_CYCLE_H

#include <string>
#include <vector>

#include "session/cycle_journal.h"
#include "shared/home_files.h"

namespace session {

// Lists the tools of a cycle by their file names in TRTOOLS.
inline constexpr const char* kCycleTools[] = {"TRFILTER.EXE", "TRINDEX.EXE", "TRUPDATE.EXE",
                                              "TRMAIL.EXE", "TRCLEAN.EXE"};

// Holds the directories of one home directory (DOS paths).
struct HomePaths {
  std::string home;     // TRDIR
  std::string tools;    // home\TRTOOLS
  std::string new_dir;  // home\TRNEW
};
HomePaths home_paths(const std::string& home);

// Returns the tools of kCycleTools that TRTOOLS lacks, as DOS paths, or an empty list when all are
// there.
std::vector<std::string> missing_tools(const HomePaths& paths);

// Says how a cycle ended.
struct CycleResult {
  bool completed = false;           // every step ran or was skipped
  bool interrupted = false;         // a break key stopped it between two tools
  std::string trindex_list_output;  // the consistency check's output, if it ran
  // Lists what TRUPDATE did not file again, as (topic file, count).
  std::vector<std::pair<std::string, unsigned long>> already_filed;
};

// Runs the cycle over what TRNEW holds, or goes on with the cycle that
// `record` (read from `journal`, which is open) says was stopped, each tool
// started by its DOS path (argument 0) with `env`, echoing each tool's
// output on standard output: TRFILTER; TRINDEX and TRUPDATE for
// NEWMESS.QVF; TRMAIL and TRUPDATE (in subject mode) for NEWMAIL.QVF;
// TRINDEX in list mode over NEWMESS.QVU with the cycle's missing-message
// report, then added to MISSING.TXT; TRCLEAN. Before a TRUPDATE runs,
// every message of its capture must be in the index it files from: one
// that is not (a pattern list that dropped its header, a topic path too
// long, a message too long for its record) stops the cycle, named with its
// reason. A step with nothing to do is skipped and said so. A status line,
// a tool that cannot be started, exit code 55 or a signal stops the cycle
// with an explanation, every file left in place for a rerun, which goes on
// from there: steps that cannot run twice (the filing, the report's
// append) are never run again once done. A break key (Ctrl-C, Ctrl-\)
// pressed since the break count stood at `break_baseline` (this process
// must count the keys) stops the cycle before the next tool, and a check
// during which one was pressed is run again by the rerun.
CycleResult run_cycle(const HomePaths& paths, const std::vector<std::string>& env,
                      CycleJournal& journal, const CycleRecord& record,
                      unsigned short break_baseline);

}  // namespace session

#endif

// The files and folders of the home directory, each name spelled here once,
// and the one join of a folder and a name in it. Every program that opens a
// file of the home builds its path with dos_join from these names, so that
// a home at a drive's root ("C:\") gives "C:\JOINED.TXT" and never
// "C:\\JOINED.TXT".
#ifndef CORVANE_SHARED_HOME_FILES_H
#define CORVANE_SHARED_HOME_FILES_H

#include <string>
#include <string_view>

namespace shared {

// These are the kit's folders in the home.
inline constexpr char kNewDir[] = "TRNEW";        // captures waiting to be filed
inline constexpr char kOldDir[] = "TROLD";        // captures archived by TRCLEAN
inline constexpr char kSupportDir[] = "TRSUPP";   // settings, scripts and guides
inline constexpr char kToolsDir[] = "TRTOOLS";    // the programs and the filter map
inline constexpr char kRepliesDir[] = "REPLIES";  // replies queued for the next session

// These files lie in the home itself. A Work name is the file's next
// version, written whole before it takes the file's place, and a Lock name
// is the lock that guards the file.
inline constexpr char kJoinedName[] = "JOINED.TXT";    // the joined topics
inline constexpr char kJoinedWork[] = "JOINED.$$$";    // JOINED.TXT's next version
inline constexpr char kNewMessLog[] = "NEW_MESS.LOG";  // a line for each message filed
inline constexpr char kMissingName[] = "MISSING.TXT";  // the check's reports
inline constexpr char kLockName[] = "TRLOCK.LCK";      // the run lock
// TARVO's processing cycle keeps its journal in the home from its start to
// its end: while the journal is there, the cycle is unfinished.
inline constexpr char kCycleJournalName[] = "CYCLE.QVJ";
inline constexpr char kCycleLogName[] = "CYCLE.LOG";  // the cycles' reports
inline constexpr char kCycleLogWork[] = "CYCLE.$$$";
inline constexpr char kUpdateJournalName[] = "TRUPDATE.QVJ";
inline constexpr char kCheckJournalName[] = "TRINDEX.QVJ";  // the check's rewrites
inline constexpr char kCheckStateName[] = "TRINDEX.QVS";    // the check's state
inline constexpr char kCheckStateWork[] = "TRINDEX.QVN";
inline constexpr char kFiledRecordName[] = "FILED.LOG";  // the captures filed
inline constexpr char kFiledRecordWork[] = "FILED.QVN";
inline constexpr char kGroupsName[] = "GROUPS.TXT";  // the groups joined and their marks
inline constexpr char kGroupsWork[] = "GROUPS.QVN";
inline constexpr char kMessageIdsName[] = "MSGIDS.TXT";  // the message ids fetched
inline constexpr char kMarksName[] = "TRMARKS.TXT";      // the reader's read marks
inline constexpr char kMarksWork[] = "TRMARKS.QVN";
inline constexpr char kMarksLock[] = "TRMARKS.LCK";
inline constexpr char kFlagsName[] = "TRFLAGS.TXT";  // the reader's flags
inline constexpr char kFlagsWork[] = "TRFLAGS.QVN";
inline constexpr char kFlagsLock[] = "TRFLAGS.LCK";
inline constexpr char kScoreName[] = "SCORE.TXT";  // the reader's score rules

// These files lie in the kit's folders; each is named without its folder.
// The cycle's check writes its missing-message report in TRNEW, and the
// cycle adds it to MISSING.TXT.
inline constexpr char kCheckReportName[] = "MISSING.QVM";
// TRINDEX keeps in TRNEW what the check drops, before each rewrite takes its
// place, so that a check cut short and run again knows what the first run
// dropped.
inline constexpr char kCheckRepeatsName[] = "REPEATS.QVR";
inline constexpr char kRecoverName[] = "RECOVER.TXT";      // in TROLD
inline constexpr char kFilterMapName[] = "TRFILTER.TRD";   // in TRTOOLS
inline constexpr char kSettingsName[] = "SETUPTR.CFG";     // in TRSUPP
inline constexpr char kLogonScriptName[] = "LOGON.TSC";    // in TRSUPP
inline constexpr char kSendJournalName[] = "SENDING.QVJ";  // in REPLIES
inline constexpr char kQueueLockName[] = "QUEUE.LCK";      // in REPLIES
inline constexpr char kSentName[] = "SENT.TXT";            // in the mail folder

// dos_join gives the path of `name` in the folder `dir` with one separator
// between them. A folder that ends in a separator already (a drive's root)
// takes the name right after it.
std::string dos_join(std::string_view dir, std::string_view name);

}  // namespace shared

#endif

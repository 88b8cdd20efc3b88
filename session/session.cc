#include "session/session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "format/joined_line.h"
#include "platform/console.h"
#include "platform/dos.h"
#include "session/connected_session.h"
#include "session/cycle.h"
#include "session/cycle_files.h"
#include "session/cycle_journal.h"
#include "session/cycle_lock.h"
#include "session/filed_record.h"
#include "session/groups_file.h"
#include "session/intake.h"
#include "session/reply_carriers.h"
#include "session/report.h"
#include "session/send_replies.h"
#include "shared/check_journal.h"
#include "shared/home_check.h"
#include "shared/home_files.h"
#include "shared/home_lock.h"
#include "shared/program_help.h"
#include "shared/run_journal.h"
#include "shared/tool_frame.h"

namespace session {

namespace {

// Writes the last line of the banner: a session without servers or captures ends at once.
constexpr char kNothingToDo[] =
    "No news or mail server is set (NEWS_SERVER, MAIL_SERVER), and no capture waits: "
    "nothing to do.\n";
constexpr char kProcessing[] = "Processing the captures that you already have.\n";

void complain(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
}

// Counts Ctrl-C and Ctrl-\ while a session runs, and puts their earlier handling back at its end.
struct BreakKeysCounted {
  BreakKeysCounted() {
    platform::catch_interrupt_key();
    platform::catch_break_key();
    baseline = platform::break_events();
  }
  ~BreakKeysCounted() {
    platform::release_interrupt_key();
    platform::release_break_key();
  }
  BreakKeysCounted(const BreakKeysCounted&) = delete;
  BreakKeysCounted& operator=(const BreakKeysCounted&) = delete;
  unsigned short baseline = 0;
};

// A capture waits when TRNEW holds a file that TRCLEAN would archive.
bool captures_wait(const std::string& new_dir) {
  platform::DirectorySearch search;
  platform::FoundFile found;
  return search.find_first(dos_join(new_dir, "*.TXT").c_str(), platform::kAttrArchive, &found) ||
         search.find_first(dos_join(new_dir, "*.??$").c_str(), platform::kAttrArchive, &found);
}

// Puts right what a stopped cycle's intake left: copies not yet noted whole are removed (nothing
// came in), and copies noted whole take their names. Returns true when the stopped cycle goes on,
// and false when there is none to go on with (its journal is gone).
bool recover_intake(CycleJournal& journal, const CycleRecord& record) {
  // After a start cut short, or with copies not yet whole, nothing came in.
  if (!record.started || (!record.intake.empty() && !record.taken)) {
    for (const IntakeNote& note : record.intake) {
      if (platform::path_exists(note.work.c_str())) platform::remove_file(note.work.c_str());
    }
    if (!record.intake.empty())
      std::printf("A stopped intake was undone: nothing of it came in.\n");
    journal.finish();
    return false;
  }
  for (const IntakeNote& note : record.intake) {
    if (platform::path_exists(note.work.c_str()) &&
        platform::replace_file(note.work.c_str(), note.final_path.c_str()) != 0) {
      std::printf(shared::kWritingToText, note.final_path.c_str());
    }
  }
  return true;
}

// A connected session's marks and message-ids take their place once its captures are in, on the
// first run or on the next after a stop between. The ids are added once, because an append cut
// short is cut back and made again.
bool put_marks_in_place(CycleJournal& journal, const CycleRecord& record, const HomePaths& paths) {
  if (!record.taken || !record.marks_pending) return true;
  if (!record.is_done(kStepMarks) &&
      (put_groups_in_place(paths.home) != 0 || journal.note_done(kStepMarks) != 0)) {
    complain("The session's marks " + dos_join(paths.home, shared::kGroupsName) +
             " cannot be written: " + std::strerror(errno) +
             ". Mend the cause and run tarvo again.");
    return false;
  }
  const std::string pending = dos_join(paths.new_dir, kIdsWork);
  if (record.is_done(kStepIds) || !platform::path_exists(pending.c_str())) return true;
  std::int64_t keep = record.begun_with(kStepIds);
  if (keep < 0) {
    keep = message_ids_size(paths.home);
    if (journal.note_begun(kStepIds, keep) != 0) keep = -1;
  }
  if (keep < 0 || append_message_ids(paths.home, pending, keep) != 0 ||
      journal.note_done(kStepIds) != 0) {
    complain("The message-ids of the session cannot be added to " +
             dos_join(paths.home, shared::kMessageIdsName) + ": " + std::strerror(errno) +
             ". Mend the cause and run tarvo again.");
    return false;
  }
  return true;
}

// Names in words the end-of-file marks that the cycle's intake wrote as ^Z.
std::string end_marks_said(const std::vector<IntakeNote>& intake) {
  std::string text;
  for (const IntakeNote& note : intake) {
    if (note.end_marks == 0) continue;
    text += "  End-of-file marks (Ctrl-Z) written as ^Z: " + std::to_string(note.end_marks) +
            " in " + note.final_path + "\n";
  }
  return text;
}

// Keeps the cycle's whole report in the home directory's cycle log, in the place of the last
// cycle's, in one step, so a cycle run again after a stop writes the same log as one never stopped.
// A log that cannot be written is reported, and the cycle is done all the same.
void keep_report(const std::string& home, const std::string& report) {
  const std::string log_path = dos_join(home, shared::kCycleLogName);
  const std::string work = dos_join(home, shared::kCycleLogWork);
  platform::Stream log;
  bool written = log.open(work.c_str(), "wx") == 0;
  if (written) {
    written = log.write(report.data(), report.size()) == report.size();
    written = log.close() == 0 && written;
    written = written && platform::replace_file(work.c_str(), log_path.c_str()) == 0;
    if (!written) platform::remove_file(work.c_str());
  }
  if (!written) {
    complain("The cycle log " + log_path + " cannot be written: " + std::strerror(errno) + ".");
  }
}

// Returns the captures of a finished cycle, for the record of what was filed.
std::vector<FiledCapture> captures_of(const CycleRecord& record) {
  std::vector<FiledCapture> captures;
  const std::string day = today();
  for (const auto* notes : {&record.intake, &record.waiting}) {
    for (const IntakeNote& note : *notes) {
      captures.push_back(FiledCapture{note.kind, note.size, note.hash, day, note.source});
    }
  }
  return captures;
}

// Runs the cycle and its report once the captures are in TRNEW.
int process_captures(const HomePaths& paths, CycleJournal& journal, const CycleRecord& record,
                     FiledRecord& filed, unsigned short break_baseline) {
  CycleResult result =
      run_cycle(paths, locked_cycle_environment(paths.home), journal, record, break_baseline);
  if (!result.completed) return result.interrupted ? kSessionInterrupted : kSessionCycleStopped;
  // These are filed once: given again, or found in TRNEW again, they are refused.
  if (filed.add(captures_of(record)) != 0) {
    complain("The record of filed captures " + dos_join(paths.home, shared::kFiledRecordName) +
             " cannot be written: " + std::strerror(errno) +
             ". The cycle is not finished; run tarvo again once it can be.");
    return kSessionCycleStopped;
  }
  HomeSnapshot before;
  before.log_size = record.log_size;
  before.joined_lines = record.joined_before;
  const std::string marks = end_marks_said(record.intake);
  // The log keeps every list in full; the screen shows the first entries
  // of a long one, with the totals last where they stay in sight.
  keep_report(paths.home, cycle_report(paths.home, before, result.trindex_list_output, marks,
                                       result.already_filed));
  std::string report = cycle_report(paths.home, before, result.trindex_list_output, marks,
                                    result.already_filed, kReportListLimit);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  if (journal.finish() != 0) {
    complain("The cycle's journal " + cycle_journal_path(paths.home) +
             " cannot be removed: " + std::strerror(errno) + ".");
  }
  return kSessionDone;
}

// Notes the cycle's start in its journal, with JOINED.TXT as it stands for the report. Returns an
// empty text, or the file that failed and why.
std::string start_cycle_journal(const HomePaths& paths, CycleRecord& record,
                                CycleJournal& journal) {
  const std::string joined_path = dos_join(paths.home, shared::kJoinedName);
  if (format::read_joined_file(joined_path.c_str(), &record.joined_before) < 0)
    return joined_path + " cannot be read: " + std::strerror(errno);
  if (journal.start(record.log_size, record.missing_size, record.joined_before, record.intake,
                    record.waiting) != 0) {
    return "its journal " + cycle_journal_path(paths.home) +
           " cannot be written: " + std::strerror(errno);
  }
  return {};
}

std::int64_t size_of(const std::string& path) {
  platform::FileStatus status;
  return platform::file_status(path.c_str(), &status) == 0 ? status.size : 0;
}

// Takes the start of a cycle, which the report compares with.
void note_start(const HomePaths& paths, CycleRecord& record) {
  record.started = true;
  record.log_size = size_of(dos_join(paths.home, shared::kNewMessLog));
  record.missing_size = size_of(dos_join(paths.home, shared::kMissingName));
}

// Runs a cycle over the captures given on the command line and those that wait in TRNEW.
int start_and_process(const HomePaths& paths, CycleJournal& journal, CycleRecord& record,
                      FiledRecord& filed, const SessionRequest& request,
                      unsigned short break_baseline) {
  std::string error;
  note_start(paths, record);
  record.intake = plan_intake(paths.new_dir, request.captures);
  if (std::string why = start_cycle_journal(paths, record, journal); !why.empty()) {
    complain("The cycle cannot start: " + why + ".\nNothing was brought in.");
    journal.finish();
    return kSessionRefused;
  }
  int brought = bring_in_captures(&record.intake, journal, &error);
  if (brought == -1) {
    complain(error + "\nNothing was brought in.");
    return kSessionRefused;
  }
  if (brought != 0) {
    complain(error + "\nThe cycle stopped; run tarvo again without FILE to go on with it.");
    return kSessionCycleStopped;
  }
  record.taken = !record.intake.empty();
  return process_captures(paths, journal, record, filed, break_baseline);
}

// Runs the connected session: the evening is fetched into work files and brought in whole under the
// cycle's journal with the marks it advances, and then the cycle runs. A server that failed shows
// in the exit code once what came is filed.
int connect_and_process(const HomePaths& paths, const SessionSettings& settings,
                        CycleJournal& journal, FiledRecord& filed, unsigned short break_baseline) {
  std::string error;
  GroupsState groups;
  if (read_groups_file(paths.home, &groups, &error) != 0) {
    complain(error);
    return kSessionRefused;
  }
  // The replies written offline go first, so that a follow-up comes back with this session's fetch.
  SendAccount sent;
  ReplyCarriers carriers = make_reply_carriers(settings);
  if (send_replies(paths.home, settings.from, carriers, &sent, &error) != 0) {
    complain(error + "\nNothing was fetched; the queue of replies is as its journal says.");
    return kSessionRefused;
  }
  carriers = ReplyCarriers{};
  Evening evening;
  if (fetch_evening(paths.home, paths.new_dir, settings, groups, &evening, &error) != 0) {
    complain(error + "\nNothing was brought in; the marks are as they were.");
    return kSessionRefused;
  }
  CycleRecord record;
  note_start(paths, record);
  record.intake = evening.captures;
  if (std::string why = start_cycle_journal(paths, record, journal); !why.empty()) {
    complain("The cycle cannot start: " + why + ".\nNothing was brought in.");
    journal.finish();
    for (const IntakeNote& note : evening.captures) platform::remove_file(note.work.c_str());
    return kSessionRefused;
  }
  if (journal.note_taken(record.intake, true) != 0) {
    complain("Cannot write the cycle's journal: " + std::string(std::strerror(errno)) +
             ".\nNothing was brought in; the marks are as they were.");
    for (const IntakeNote& note : evening.captures) platform::remove_file(note.work.c_str());
    journal.finish();
    return kSessionRefused;
  }
  record.taken = true;
  record.marks_pending = true;
  for (const IntakeNote& note : record.intake) {
    if (platform::replace_file(note.work.c_str(), note.final_path.c_str()) != 0) {
      complain("Cannot put " + note.work + " in the place of " + note.final_path + ": " +
               std::strerror(errno) + ".\nThe cycle stopped; run tarvo again to go on with it.");
      return kSessionCycleStopped;
    }
  }
  if (!put_marks_in_place(journal, record, paths)) return kSessionCycleStopped;
  record.done.insert(kStepMarks);
  record.done.insert(kStepIds);
  mark_mail_read(settings, evening);
  int done = process_captures(paths, journal, record, filed, break_baseline);
  if (done == kSessionDone && (evening.server_failed || sent.server_failed))
    return kSessionServerFailed;
  return done;
}

// Finds the home directory that TRDIR names, in its one form. It returns
// false, after saying why, when TRDIR is not set or is too long.
bool find_session_home(std::string* home) {
  const shared::HomeSetting setting = shared::read_home_setting();
  const char* value = setting.value.c_str();
  if (*value == '\0') {
    complain(shared::missing_home_hint() + "Then run tarvo again.");
    return false;
  }
  *home = setting.home;
  if (setting.too_long()) {
    complain(std::string("TRDIR (") + value + ") is longer than the " +
             std::to_string(shared::kHomeMax) + " characters that the tools hold.");
    return false;
  }
  return true;
}

// Checks that the home can take a cycle: it is usable, the tools are all
// installed, and no directory stands where the cycle makes a file. It
// returns false after saying what is wrong.
bool home_is_ready(const HomePaths& paths) {
  if (std::string trouble = shared::home_trouble(paths.home, shared::HomeUse::kCycle);
      !trouble.empty()) {
    complain(trouble);
    return false;
  }
  std::vector<std::string> missing = missing_tools(paths);
  if (!missing.empty()) {
    std::string text = "The tools of the cycle are not all installed; missing:";
    for (const std::string& tool : missing) text += "\n  " + tool;
    complain(text);
    return false;
  }
  // A directory where the cycle makes a file would stop it halfway.
  if (std::string in_the_way = directory_in_place_of_a_file(paths); !in_the_way.empty()) {
    complain(in_the_way +
             " is a directory, where the cycle reads or makes a file: move it away,\n"
             "then run tarvo again. Nothing was brought in.");
    return false;
  }
  return true;
}

// Reads the journal of a cycle that stopped, which is finished before any
// other begins, and puts right what its intake left. It returns false,
// after saying why, when the journal cannot be read; `stopped` says whether
// a stopped cycle goes on.
bool read_stopped_cycle(const HomePaths& paths, CycleJournal& journal, CycleRecord* record,
                        bool* stopped) {
  const std::string journal_path = cycle_journal_path(paths.home);
  int found = read_cycle_journal(journal_path, record);
  if (found < 0) {
    complain("The cycle's journal " + journal_path + " cannot be read: " + std::strerror(errno) +
             ".");
    return false;
  }
  *stopped = found == 1 && recover_intake(journal, *record);
  if (!*stopped) *record = CycleRecord{};
  return true;
}

// Loads the record of filed captures and refuses the captures given that
// it names. It returns false after saying why.
bool check_given_captures(const HomePaths& paths, FiledRecord& filed, SessionRequest& request,
                          CycleRecord& record, bool stopped_cycle) {
  std::string error;
  if (filed.load(paths.home) != 0) {
    complain("The record of filed captures " + dos_join(paths.home, shared::kFiledRecordName) +
             " cannot be read: " + std::strerror(errno) + ".");
    return false;
  }
  if (check_captures(paths.new_dir, filed, &request.captures,
                     stopped_cycle ? &record.intake : nullptr, &error) != 0) {
    complain(error + "\nNothing was brought in.");
    return false;
  }
  return true;
}

// Goes on with a stopped cycle from where it stopped. One run makes one
// cycle: a connected session fetches what is new on the next run.
int finish_stopped_cycle(const HomePaths& paths, CycleJournal& journal, const CycleRecord& record,
                         FiledRecord& filed, bool connected, unsigned short break_baseline) {
  if (journal.resume() != 0) {
    complain("The cycle's journal " + cycle_journal_path(paths.home) +
             " cannot be written: " + std::strerror(errno) + ".");
    return kSessionRefused;
  }
  if (!put_marks_in_place(journal, record, paths)) return kSessionCycleStopped;
  std::printf("A cycle stopped before it was finished: it goes on from where it stopped.\n");
  std::fflush(stdout);
  int done = process_captures(paths, journal, record, filed, break_baseline);
  if (done == kSessionDone && connected)
    std::printf("The stopped cycle is finished. Run tarvo again to fetch what is new.\n");
  return done;
}

// Files the captures given and those that wait in TRNEW, then connects to
// the servers when the configuration names any; with neither it says
// there is nothing to do.
int process_then_connect(const HomePaths& paths, const SessionSettings& settings,
                         CycleJournal& journal, CycleRecord& record, FiledRecord& filed,
                         const SessionRequest& request, bool connected,
                         unsigned short break_baseline) {
  std::string error;
  if (check_waiting_captures(paths.new_dir, filed, request.captures, &record.waiting, &error) !=
      0) {
    complain(error + "\nNothing was brought in.");
    return kSessionRefused;
  }
  bool processed = false;
  if (!request.captures.empty() || captures_wait(paths.new_dir)) {
    std::printf("%s", kProcessing);
    std::fflush(stdout);
    int done = start_and_process(paths, journal, record, filed, request, break_baseline);
    if (done != kSessionDone || !connected) return done;
    record = CycleRecord{};
    processed = true;
  }
  if (!connected) {
    if (processed) return kSessionDone;
    if (request.offline) {
      complain("No capture waits in " + paths.new_dir + ": nothing to process offline.");
      return kSessionDone;
    }
    complain("No capture waits in " + paths.new_dir + ". To bring captures in: tarvo FILE ...");
    std::printf("%s", kNothingToDo);
    return kSessionDone;
  }
  return connect_and_process(paths, settings, journal, filed, break_baseline);
}

}  // namespace

int run_session(const std::vector<std::string>& args) {
  SessionRequest request;
  std::string error;
  if (parse_session_args(args, &request, &error) != 0) {
    std::fputs(shared::usage_refusal("tarvo", error, kSessionUsage).c_str(), stderr);
    return kSessionRefused;
  }
  shared::tell_drive_table_notes();

  std::printf("Tarvo - the communications program of Corvane.\n");
  std::string home;
  if (!find_session_home(&home)) return kSessionNoHome;
  std::printf("Home directory: %s\n", home.c_str());
  std::fflush(stdout);
  HomePaths paths = home_paths(home);
  if (!home_is_ready(paths)) return kSessionRefused;

  // From the checks to the end of the cycle, no other cycle may touch the
  // home directory; the tools started share the lock, so that it lasts as
  // long as any of them runs, even if this program is gone.
  shared::HomeLock lock;
  if (lock.take(paths.home.c_str(), kWaitingText) == shared::LockTaken::kNoLock ||
      (lock.held() && lock.share_with_children() != 0)) {
    complain("Cannot take the lock " + dos_join(paths.home, kCycleLockFile) + ": " +
             std::strerror(errno) + ".");
    return kSessionRefused;
  }
  // From here on (not while waiting for the lock, which a key may still
  // end) a break key is counted, and stops the cycle between two tools
  // instead of the program in the middle of a step.
  BreakKeysCounted keys;
  // A TRUPDATE or a check cut short leaves its journal, so the home is put back first and the cycle
  // and its report start from a whole state.
  shared::recover_check(paths.home.c_str());
  shared::recover_run(paths.home.c_str());

  CycleJournal journal(cycle_journal_path(paths.home));
  CycleRecord record;
  bool stopped_cycle = false;
  if (!read_stopped_cycle(paths, journal, &record, &stopped_cycle)) return kSessionRefused;
  FiledRecord filed;
  if (!check_given_captures(paths, filed, request, record, stopped_cycle)) return kSessionRefused;
  // A session without FILE connects to the servers the configuration
  // names, once what waits is filed.
  SessionSettings settings;
  const bool may_connect = request.captures.empty() && !request.offline;
  if (may_connect && read_session_settings(&settings, &error) != 0) {
    complain(error + ". Mend it in " + platform::user_config_path() + " (or the environment).");
    return kSessionRefused;
  }
  const bool connected = may_connect && settings.connected();
  if (stopped_cycle) {
    return finish_stopped_cycle(paths, journal, record, filed, connected, keys.baseline);
  }
  return process_then_connect(paths, settings, journal, record, filed, request, connected,
                              keys.baseline);
}

}  // namespace session

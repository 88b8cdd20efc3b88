#include "session/cycle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <functional>
#include <map>
#include <string_view>

#include "platform/console.h"
#include "platform/dos.h"
#include "session/accounting.h"
#include "session/intake.h"
#include "session/report.h"
#include "session/tool_status.h"
#include "shared/home_files.h"
#include "shared/tool_frame.h"

namespace session {

namespace {

// An exit code above this stands for a death by signal, as shells report it: 137 means signal 9.
constexpr int kSignalBase = 128;

// Flushed at once, so that the heading of a step is out before its tool begins to run.
void say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

// Cuts at the first dot, so "TRINDEX.EXE" gives "TRINDEX"; a name without a dot is kept whole,
// since find then returns npos.
std::string base_name(const char* tool_file) {
  std::string name = tool_file;
  return name.substr(0, name.find('.'));
}

// Returns true when a file that a step needs is present with at least one byte.
bool has_content(const std::string& path) {
  platform::FileStatus status;
  return platform::file_status(path.c_str(), &status) == 0 &&
         (status.attributes & platform::kAttrDirectory) == 0 && status.size > 0;
}

// Says what a stop leaves, after its reason.
constexpr char kStoppedBeforeArchiving[] =
    "\nThe cycle stopped before anything was archived; every capture is left in TRNEW.\n"
    "Mend the cause, then run tarvo again without FILE: the cycle goes on from where it\n"
    "stopped, and what it filed stays filed, once.\n";
constexpr char kStoppedWhileArchiving[] =
    "\nThe cycle stopped before its report: what it filed stays filed, once, and each\n"
    "capture that TRCLEAN could not archive is left in TRNEW. Mend the cause, then run\n"
    "tarvo again without FILE: the cycle goes on with TRCLEAN and ends with its report.\n";

void explain_stop(const std::string& why, const char* left = kStoppedBeforeArchiving) {
  say(why + left);
}

// Returns what a stopped tool's output tells beyond its status line, to add to the explanation
// (empty when it tells nothing).
using StopDetail = std::function<std::string(const std::string& output)>;

// Runs one tool. Returns true when it ended normally without a status line.
bool run_tool(const HomePaths& paths, const std::vector<std::string>& env, const char* tool_file,
              const std::vector<std::string>& tool_args, const char* purpose,
              std::string* output_copy = nullptr, const StopDetail& detail = nullptr,
              const char* left = kStoppedBeforeArchiving) {
  std::string tool = base_name(tool_file);
  std::string program = dos_join(paths.tools, tool_file);
  std::vector<std::string> args;
  args.push_back(program);
  args.insert(args.end(), tool_args.begin(), tool_args.end());

  std::string shown = tool;
  for (std::size_t i = 1; i < args.size(); ++i) shown += " " + args[i];
  say("\n[" + tool + "] " + purpose + "\n  " + shown + "\n");

  int exit_code = 0;
  std::string output;
  if (platform::spawn_and_wait(program.c_str(), args, env, &exit_code, &output) != 0) {
    explain_stop(tool + " cannot be started (" + program + "): " + std::strerror(errno) + ".",
                 left);
    return false;
  }
  say(output);
  if (!output.empty() && output.back() != '\n') say("\n");
  if (output_copy != nullptr) *output_copy = output;

  ToolStatus status;
  if (find_status_line(output, &status)) {
    std::string why = tool + " stopped with status " + std::to_string(status.code) + ": " +
                      status_meaning(tool, status.code, status.second) + " (second value " +
                      std::to_string(status.second);
    const char* words = errno_words(status.second);
    if (status.second > 0 && *words != '\0') why += std::string(": ") + words;
    why += ").";
    if (detail) why += detail(output);
    explain_stop(why, left);
    return false;
  }
  if (exit_code == shared::kMissingHomeExit) {
    explain_stop(tool +
                     " ended with exit code 55: it could not find the home directory "
                     "(TRDIR missing or too long).",
                 left);
    return false;
  }
  if (exit_code > kSignalBase) {
    explain_stop(tool + " was ended by signal " + std::to_string(exit_code - kSignalBase) + ".",
                 left);
    return false;
  }
  if (exit_code != 0) {
    explain_stop(
        tool + " ended with exit code " + std::to_string(exit_code) + " (the tools end with 0).",
        left);
    return false;
  }
  return true;
}

// Describes what filtering left of a capture.
enum class Filtered { kNone, kEmpty, kReady, kLost };

// A capture without its filtered copy would be archived unfiled, so the cycle stops.
Filtered filtered_capture(const HomePaths& paths, const char* capture, const std::string& copy) {
  std::string captured = dos_join(paths.new_dir, capture);
  if (!platform::path_exists(captured.c_str())) return Filtered::kNone;
  if (!platform::path_exists(copy.c_str())) {
    explain_stop("TRFILTER left no filtered copy " + copy + " of " + captured +
                 ": the filter map " + dos_join(paths.tools, shared::kFilterMapName) +
                 " does not name the capture.");
    return Filtered::kLost;
  }
  return has_content(copy) ? Filtered::kReady : Filtered::kEmpty;
}

// Reads a whole small file (a DOS path) as its bytes. Returns 0, or -1 with errno.
int read_text_file(const std::string& path, std::string* text) {
  text->clear();
  platform::Stream file;
  if (file.open(path.c_str(), "rb") != 0) return -1;
  char block[4096];
  for (std::size_t got; (got = file.read(block, sizeof block)) > 0;) text->append(block, got);
  return file.error() ? -1 : 0;
}

void skip(const char* tool, const std::string& why) {
  say(std::string("\n[") + tool + "] skipped: " + why + "\n");
}

std::int64_t file_size(const std::string& path) {
  platform::FileStatus status;
  return platform::file_status(path.c_str(), &status) == 0 ? status.size : 0;
}

// Takes the cause from errno, so it belongs directly after the journal call that failed.
void explain_journal_failure(const std::string& journal_path) {
  explain_stop("The cycle's journal " + journal_path +
               " cannot be written: " + std::strerror(errno) + ".");
}

// Accounts for one capture before it is filed: every message it holds must be in the index that
// TRUPDATE files from (none when `index` is empty, since nothing is left to file). Returns false,
// after naming each message not indexed and why, when one is lacking.
bool account_for(const std::string& capture, const std::string& filtered, const std::string& index,
                 bool mail, const std::string& indexing_output) {
  MessageTally tally;
  auto index_unreadable = [&index] {
    explain_stop("The index " + index + " cannot be read: " + std::strerror(errno) + ".");
    return false;
  };
  // With no index named, nothing is loaded, and so each message the capture holds ends up lacking.
  // That is how file_capture tells a filter that removed real messages from a capture that was
  // empty to begin with.
  if (!index.empty() && tally.read_index(index) != 0) return index_unreadable();
  int counted =
      mail ? tally_captured_mail(capture, &tally) : tally_captured_messages(capture, &tally);
  if (counted != 0) {
    explain_stop("The capture " + capture + " cannot be read: " + std::strerror(errno) + ".");
    return false;
  }
  std::vector<MessageName> lacking = tally.not_indexed();
  // Asked after the comparison and before its answer is used: a list drawn from an index that
  // could not be read would blame the wrong messages.
  if (tally.index_failed()) return index_unreadable();
  if (lacking.empty()) {
    say("  " + capture + ": " + std::to_string(tally.captured()) +
        " messages, every one indexed for filing.\n");
    return true;
  }
  // Has to come before the listing below, which prints the why of each message.
  explain_not_indexed(&lacking, indexing_output, filtered);
  std::string text = "The capture " + capture + " holds " + std::to_string(tally.captured()) +
                     " messages; " + std::to_string(lacking.size()) +
                     " of them would not be filed:\n";
  for (const MessageName& m : lacking)
    text += "  " + m.topic + " #" + std::to_string(m.number) + ": " + m.why + "\n";
  text += "None of this capture was filed. Mend the cause, or take those messages out of " +
          capture + ",\nthen run tarvo again.";
  explain_stop(text);
  return false;
}

// After a TRUPDATE run, the log holds a line for every descriptor except those whose messages were
// filed already.
bool filed_every_descriptor(const HomePaths& paths, const std::string& index,
                            std::int64_t log_before, unsigned long already) {
  const std::int64_t descriptors = count_descriptors(index);
  if (descriptors < 0) return true;  // nothing to compare with
  std::map<std::string, TopicFiled> filed =
      count_filed_since(dos_join(paths.home, shared::kNewMessLog), log_before);
  std::int64_t lines = 0;
  for (const auto& entry : filed) lines += entry.second.count;
  if (lines + static_cast<std::int64_t>(already) == descriptors) return true;
  explain_stop("TRUPDATE filed " + std::to_string(lines) + " messages of the " +
               std::to_string(descriptors) + " that " + index + " lists" +
               (already != 0 ? " (" + std::to_string(already) + " of them filed already)" : "") +
               ".");
  return false;
}

// Appends the check's missing-message report to MISSING.TXT once. The journal notes MISSING.TXT's
// length first, so that a stop during the append is cut back and done again.
bool merge_missing_report(const HomePaths& paths, CycleJournal& journal,
                          const std::string& report) {
  const std::string missing = dos_join(paths.home, shared::kMissingName);
  if (journal.note_begun(kStepMerge, file_size(missing)) != 0) {
    explain_journal_failure(cycle_journal_path(paths.home));
    return false;
  }
  platform::Stream in;
  platform::Stream out;
  bool ok = in.open(report.c_str(), "rb") == 0 && out.open(missing.c_str(), "ab") == 0;
  std::vector<char> block(1 << 16);
  for (std::size_t got; ok && (got = in.read(block.data(), block.size())) > 0;) {
    ok = out.write(block.data(), got) == got;
  }
  ok = ok && !in.error() && out.sync() == 0;
  int error = errno;
  if (out.is_open() && out.close() != 0) ok = false;
  if (!ok) {
    errno = error;
    explain_stop("The missing-message report cannot be added to " + missing + ": " +
                 std::strerror(errno) + ".");
    return false;
  }
  if (journal.note_done(kStepMerge) != 0) {
    explain_journal_failure(cycle_journal_path(paths.home));
    return false;
  }
  return true;
}

// A TRUPDATE step of a stopped cycle was done when NEW_MESS.LOG grew after
// it began (an unfinished run was rolled back before this).
bool update_was_done(const CycleRecord& record, const char* step, const std::string& log) {
  // For a step begun with the log at 4000 bytes, a log of 4350 now means that it filed, and one
  // still at 4000 that it did not. A negative value means that the step has no begin mark, so
  // growth proves nothing.
  if (record.is_done(step)) return true;
  std::int64_t before = record.begun_with(step);
  return before >= 0 && file_size(log) > before;
}

// Takes one capture to its topic files: it is indexed by its tool, accounted for, and filed by
// TRUPDATE once.
struct Filing {
  const char* name;  // NEWMESS or NEWMAIL
  bool mail;
  const char* step;        // the journal's name of its TRUPDATE run
  const char* indexer;     // TRINDEX.EXE or TRMAIL.EXE
  const char* indexing;    // in words
  const char* update_arg;  // after the filtered copy, or null
  const char* filing;      // in words
  const char* kind;        // "conference messages", "mail"
  const char* one;         // "conference message", "mail"
};

constexpr Filing kMessageFiling = {"NEWMESS",
                                   false,
                                   kStepUpdate,
                                   "TRINDEX.EXE",
                                   "indexing the conference messages",
                                   nullptr,
                                   "filing the conference messages",
                                   "conference messages",
                                   "conference message"};
constexpr Filing kMailFiling = {"NEWMAIL",
                                true,
                                kStepMailUpdate,
                                "TRMAIL.EXE",
                                "indexing the mail",
                                "S",
                                "filing the mail (subject mode)",
                                "mail",
                                "mail"};

enum class FilingResult { kFiled, kNothing, kStopped };

// These are the files in TRNEW of one capture's filing.
struct CaptureFiles {
  std::string capture;  // NEWMESS.TXT or NEWMAIL.TXT
  std::string copy;     // its filtered copy (.QVF)
  std::string index;    // the index TRUPDATE files from (.QVX)
};

CaptureFiles capture_files(const HomePaths& paths, const Filing& f) {
  const std::string base = f.name;
  return CaptureFiles{dos_join(paths.new_dir, base + ".TXT"),
                      dos_join(paths.new_dir, base + ".QVF"),
                      dos_join(paths.new_dir, base + ".QVX")};
}

// A capture that filtering left nothing of is skipped, and so is its
// filing. One whose filtered copy is empty is accounted for first: its
// messages are lost unless the capture held nothing either.
FilingResult skip_filing(const Filing& f, const CaptureFiles& files, Filtered filtered) {
  const std::string base = f.name;
  const char* tool = f.mail ? "TRMAIL" : "TRINDEX";
  if (filtered == Filtered::kNone) {
    skip(tool, std::string("no ") + f.kind + " captured (no " + base + ".TXT)");
    skip("TRUPDATE", std::string("no ") + f.kind + " captured (no " + base + ".TXT)");
    return FilingResult::kNothing;
  }
  if (!account_for(files.capture, files.copy, "", f.mail, "")) return FilingResult::kStopped;
  skip(tool, std::string("no ") + f.one + " left after filtering (" + base + ".QVF is empty)");
  skip("TRUPDATE", std::string("no ") + f.one + " to file");
  return FilingResult::kNothing;
}

// TRUPDATE's run is undone when it stops. The explanation says so, and names the messages that the
// topic file it could not open was to receive.
StopDetail undone_filing(const std::string& index) {
  return [index](const std::string& output) {
    std::string text = "\nIts run was undone: nothing of the capture was filed.";
    for (const std::string& line : split_lines(output)) {
      static constexpr std::string_view kCouldNotOpen = "ERROR: Could not open: ";
      if (line.rfind(kCouldNotOpen, 0) != 0 || line.back() != '.') continue;
      std::string path = line.substr(kCouldNotOpen.size(), line.size() - kCouldNotOpen.size() - 1);
      text += "\nThe messages for " + path + ":";
      for (const MessageName& m : messages_for(index, path)) {
        text += "\n  " + m.topic + " #" + std::to_string(m.number);
      }
    }
    return text;
  };
}

// Files an indexed and accounted capture with TRUPDATE once. The journal notes NEW_MESS.LOG's
// length before the run, and notes the run as done after the log was found to hold every
// descriptor.
FilingResult run_filing(const HomePaths& paths, const std::vector<std::string>& env,
                        CycleJournal& journal, const Filing& f, const CaptureFiles& files,
                        AlreadyFiled* already_filed) {
  const std::string log = dos_join(paths.home, shared::kNewMessLog);
  std::int64_t log_before = file_size(log);
  if (journal.note_begun(f.step, log_before) != 0) {
    explain_journal_failure(cycle_journal_path(paths.home));
    return FilingResult::kStopped;
  }
  std::vector<std::string> args = {files.copy};
  if (f.update_arg != nullptr) args.push_back(f.update_arg);
  std::string filing_output;
  if (!run_tool(paths, env, "TRUPDATE.EXE", args, f.filing, &filing_output,
                undone_filing(files.index)))
    return FilingResult::kStopped;
  AlreadyFiled already = read_already_filed(filing_output);
  unsigned long already_count = 0;
  for (const auto& entry : already) already_count += entry.second;
  if (!filed_every_descriptor(paths, files.index, log_before, already_count))
    return FilingResult::kStopped;
  already_filed->insert(already_filed->end(), already.begin(), already.end());
  if (journal.note_filed(f.step, already) != 0) {
    explain_journal_failure(cycle_journal_path(paths.home));
    return FilingResult::kStopped;
  }
  return FilingResult::kFiled;
}

FilingResult file_capture(const HomePaths& paths, const std::vector<std::string>& env,
                          CycleJournal& journal, const Filing& f, Filtered filtered,
                          AlreadyFiled* already_filed) {
  const CaptureFiles files = capture_files(paths, f);
  if (filtered != Filtered::kReady) return skip_filing(f, files, filtered);
  std::string output;
  if (!run_tool(paths, env, f.indexer, {"-" + files.copy}, f.indexing, &output))
    return FilingResult::kStopped;
  say(std::string("\n[account] every ") + f.one + " of the capture in the index\n");
  if (!account_for(files.capture, files.copy, files.index, f.mail, output))
    return FilingResult::kStopped;
  return run_filing(paths, env, journal, f, files, already_filed);
}

// This holds one run of the cycle: what it was given, what the journal of a
// stopped cycle says, and what its steps have done so far.
struct CycleRun {
  CycleRun(const HomePaths& home, const std::vector<std::string>& tool_env,
           CycleJournal& cycle_journal, const CycleRecord& stopped, unsigned short baseline)
      : paths(home),
        env(tool_env),
        journal(cycle_journal),
        record(stopped),
        break_baseline(baseline),
        journal_path(cycle_journal_path(home.home)),
        log(dos_join(home.home, shared::kNewMessLog)),
        updated_topics(dos_join(home.new_dir, "NEWMESS.QVU")),
        check_report(dos_join(home.new_dir, shared::kCheckReportName)),
        check_repeats(dos_join(home.new_dir, shared::kCheckRepeatsName)),
        missing_file(dos_join(home.home, shared::kMissingName)) {
    result.already_filed = stopped.already_filed;
  }

  const HomePaths& paths;
  const std::vector<std::string>& env;
  CycleJournal& journal;
  const CycleRecord& record;
  unsigned short break_baseline;
  CycleResult result;
  std::string journal_path;
  std::string log;             // home\NEW_MESS.LOG
  std::string updated_topics;  // TRNEW\NEWMESS.QVU
  std::string check_report;    // TRNEW\MISSING.QVM
  std::string check_repeats;   // TRNEW\REPEATS.QVR
  std::string missing_file;    // home\MISSING.TXT
  bool messages_done = false;  // the conference messages are filed
  bool mail_done = false;      // the mail is filed
  Filtered filtered_messages = Filtered::kNone;
  Filtered filtered_mail = Filtered::kNone;
};

// A break key stops the cycle between two tools, and what is done stays done.
bool stopped_by_key(CycleRun& run) {
  if (platform::break_events() == run.break_baseline) return false;
  say("\nCtrl-C: the cycle stopped between two tools; every file is left in place.\n"
      "Run tarvo again without FILE: the cycle goes on from where it stopped.\n");
  run.result.interrupted = true;
  return true;
}

// Puts right what a stopped cycle left half done before any step runs. A report cut short while it
// was added is cut back, to be added again, and a TRUPDATE run that filed is noted as done, never
// to run again.
bool settle_stopped_steps(CycleRun& run) {
  const CycleRecord& record = run.record;
  run.messages_done = update_was_done(record, kStepUpdate, run.log);
  run.mail_done = update_was_done(record, kStepMailUpdate, run.log);
  if (!record.is_done(kStepMerge) && record.begun_with(kStepMerge) >= 0 &&
      file_size(run.missing_file) > record.begun_with(kStepMerge)) {
    platform::Stream cut;
    if (cut.open(run.missing_file.c_str(), "r+b") != 0 ||
        cut.truncate(record.begun_with(kStepMerge)) != 0) {
      explain_stop("The missing-message report cannot be taken back out of " + run.missing_file +
                   ": " + std::strerror(errno) + ".");
      return false;
    }
  }
  for (const auto& [step, done] :
       {std::pair{kStepUpdate, run.messages_done}, std::pair{kStepMailUpdate, run.mail_done}}) {
    if (done && !record.is_done(step)) {
      say("\nA stopped cycle filed with TRUPDATE already (" + std::string(step) +
          "): not again.\n");
      if (run.journal.note_done(step) != 0) {
        explain_journal_failure(run.journal_path);
        return false;
      }
    }
  }
  return true;
}

// These tell whether a step was done, as the journal and the steps before
// it say. An archived cycle (TRCLEAN done) has done every step.
bool cleaned(const CycleRun& run) { return run.record.is_done(kStepClean); }
bool filtering_done(const CycleRun& run) {
  // Filtering feeds both filings, so it runs until both are done.
  return cleaned(run) || (run.messages_done && run.mail_done);
}
bool messages_filed(const CycleRun& run) { return cleaned(run) || run.messages_done; }
bool mail_filed(const CycleRun& run) { return cleaned(run) || run.mail_done; }
bool report_merged(const CycleRun& run) { return cleaned(run) || run.record.is_done(kStepMerge); }
bool check_done(const CycleRun& run) {
  return report_merged(run) || run.record.is_done(kStepCheck);
}

// A check done before gives the report its output from the journal.
void take_check_output(CycleRun& run) { run.result.trindex_list_output = run.record.check_output; }

// These run the steps, and each returns false when the cycle stops.
bool run_filter(CycleRun& run) {
  if (stopped_by_key(run)) return false;
  if (!run_tool(run.paths, run.env, "TRFILTER.EXE", {}, "filtering the captures")) return false;
  run.filtered_messages =
      filtered_capture(run.paths, "NEWMESS.TXT", dos_join(run.paths.new_dir, "NEWMESS.QVF"));
  run.filtered_mail =
      filtered_capture(run.paths, "NEWMAIL.TXT", dos_join(run.paths.new_dir, "NEWMAIL.QVF"));
  return run.filtered_messages != Filtered::kLost && run.filtered_mail != Filtered::kLost;
}

bool run_one_filing(CycleRun& run, const Filing& f, Filtered filtered, bool* done) {
  if (stopped_by_key(run)) return false;
  FilingResult filed =
      file_capture(run.paths, run.env, run.journal, f, filtered, &run.result.already_filed);
  if (filed == FilingResult::kStopped) return false;
  *done = filed == FilingResult::kFiled;
  return true;
}
bool file_messages(CycleRun& run) {
  return run_one_filing(run, kMessageFiling, run.filtered_messages, &run.messages_done);
}
bool file_mail(CycleRun& run) {
  return run_one_filing(run, kMailFiling, run.filtered_mail, &run.mail_done);
}

// The check runs over the topics this cycle filed conference messages
// into, with a report of its own that goes into MISSING.TXT once. The
// report is made anew by every run of the check; what the check dropped is
// kept from its first run on.
bool run_check(CycleRun& run) {
  if (!run.messages_done || !has_content(run.updated_topics)) {
    skip("TRINDEX", "no topic was filed into in this run (no NEWMESS.QVU), nothing to check");
    return true;
  }
  if (stopped_by_key(run)) return false;
  auto make_fresh = [](const std::string& path) {
    platform::Stream fresh;
    if (fresh.open(path.c_str(), "wbx") == 0 && fresh.close() == 0) return true;
    explain_stop("The check's report " + path + " cannot be made: " + std::strerror(errno) + ".");
    return false;
  };
  const bool check_begun = run.record.begun_with(kStepCheck) >= 0;
  if (!make_fresh(run.check_report) ||
      (!(check_begun && platform::path_exists(run.check_repeats.c_str())) &&
       !make_fresh(run.check_repeats))) {
    return false;
  }
  if (!check_begun && run.journal.note_begun(kStepCheck, 0) != 0) {
    explain_journal_failure(run.journal_path);
    return false;
  }
  std::string& output = run.result.trindex_list_output;
  if (!run_tool(run.paths, run.env, "TRINDEX.EXE",
                {run.updated_topics, run.check_report, run.check_repeats},
                "checking the topics filed into for missing and repeated messages", &output)) {
    return false;
  }
  // A check that a key cut short left topics unchecked, so it runs again.
  if (stopped_by_key(run)) return false;
  std::string dropped;
  if (read_text_file(run.check_repeats, &dropped) != 0) {
    explain_stop("What the check dropped (" + run.check_repeats +
                 ") cannot be read: " + std::strerror(errno) + ".");
    return false;
  }
  if (!output.empty() && output.back() != '\n') output += '\n';
  output += dropped;
  if (run.journal.note_check_output(output) != 0) {
    explain_journal_failure(run.journal_path);
    return false;
  }
  return true;
}

bool run_merge(CycleRun& run) {
  return !platform::path_exists(run.check_report.c_str()) ||
         merge_missing_report(run.paths, run.journal, run.check_report);
}

bool run_clean(CycleRun& run) {
  if (stopped_by_key(run)) return false;
  if (!run_tool(run.paths, run.env, "TRCLEAN.EXE", {}, "archiving the captures in TROLD", nullptr,
                nullptr, kStoppedWhileArchiving)) {
    return false;
  }
  if (run.journal.note_done(kStepClean) != 0) {
    explain_journal_failure(run.journal_path);
    return false;
  }
  return true;
}

// A step of the cycle says how it knows it was done (from the journal of a
// stopped cycle, or from the steps before it in this run), what a step done
// before gives this run, and how it runs.
struct CycleStep {
  bool (*done)(const CycleRun& run);
  void (*when_done)(CycleRun& run);  // null: nothing
  bool (*run)(CycleRun& run);        // false: the cycle stops
};

// The cycle runs these steps in the order in which each needs the files of
// the ones before; a stopped cycle goes on with the first that is not done.
constexpr CycleStep kCycleSteps[] = {
    {filtering_done, nullptr, run_filter},       // TRFILTER
    {messages_filed, nullptr, file_messages},    // TRINDEX, TRUPDATE: "update"
    {mail_filed, nullptr, file_mail},            // TRMAIL, TRUPDATE: "mailupdate"
    {check_done, take_check_output, run_check},  // TRINDEX in list mode: "check"
    {report_merged, nullptr, run_merge},         // into MISSING.TXT: "merge"
    {cleaned, nullptr, run_clean},               // TRCLEAN: "clean"
};

}  // namespace

HomePaths home_paths(const std::string& home) {
  return HomePaths{home, dos_join(home, shared::kToolsDir), dos_join(home, shared::kNewDir)};
}

std::vector<std::string> missing_tools(const HomePaths& paths) {
  std::vector<std::string> missing;
  for (const char* tool : kCycleTools) {
    std::string path = dos_join(paths.tools, tool);
    if (!platform::path_exists(path.c_str())) missing.push_back(path);
  }
  return missing;
}

CycleResult run_cycle(const HomePaths& paths, const std::vector<std::string>& env,
                      CycleJournal& journal, const CycleRecord& record,
                      unsigned short break_baseline) {
  CycleRun run(paths, env, journal, record, break_baseline);
  if (!settle_stopped_steps(run)) return run.result;
  for (const CycleStep& step : kCycleSteps) {
    if (step.done(run)) {
      if (step.when_done != nullptr) step.when_done(run);
    } else if (!step.run(run)) {
      return run.result;
    }
  }
  run.result.completed = true;
  return run.result;
}

}  // namespace session

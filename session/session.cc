#include "session/session.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dos.h"
#include "session/cycle.h"
#include "session/cycle_lock.h"
#include "session/intake.h"
#include "session/report.h"
#include "shared/run_journal.h"
#include "shared/tool_frame.h"

namespace session {

namespace {

// The last line of the banner: a session without captures ends at once.
constexpr char kNothingToDo[] = "This version does not dial VEQ yet; it ends here.\n";
constexpr char kProcessing[] =
    "This version does not dial VEQ yet; it processes the captures that you already have.\n";

void complain(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text.c_str());
}

// A capture waits when TRNEW holds a file that TRCLEAN would archive.
bool captures_wait(const std::string& new_dir) {
  dos::DirectorySearch search;
  dos::FoundFile found;
  return search.find_first(dos_join(new_dir, "*.TXT").c_str(), dos::kAttrArchive, &found) ||
         search.find_first(dos_join(new_dir, "*.??$").c_str(), dos::kAttrArchive, &found);
}

bool is_directory(const std::string& path) {
  dos::FileStatus status;
  return dos::file_status(path.c_str(), &status) == 0 &&
         (status.attributes & dos::kAttrDirectory) != 0;
}

// The cycle and its report, once the captures are in TRNEW.
int process_captures(const HomePaths& paths) {
  HomeSnapshot before = take_snapshot(paths.home);
  CycleResult result = run_cycle(paths, locked_cycle_environment(paths.home));
  if (!result.completed) return kSessionCycleStopped;
  std::string report = cycle_report(paths.home, before, result.trindex_list_output);
  std::fwrite(report.data(), 1, report.size(), stdout);
  std::fflush(stdout);
  return kSessionDone;
}

}  // namespace

int run_session(const std::vector<std::string>& args) {
  SessionRequest request;
  std::string error;
  if (parse_session_args(args, &request, &error) != 0) {
    complain(error + "\n\n" + kSessionUsage);
    return kSessionRefused;
  }
  if (request.help) {
    std::fputs(kSessionUsage, stdout);
    return kSessionDone;
  }

  std::printf("Tarvo - the communications program of Corvane.\n");
  const char* home = std::getenv("TRDIR");
  if (home == nullptr || *home == '\0') {
    complain("TRDIR is not set: it names the home directory of Corvane (such as C:\\CORVANE),\n"
             "as INSTTR sets it. Set it and run tarvo again.");
    return kSessionNoHome;
  }
  if (std::strlen(home) > static_cast<std::size_t>(frame::kHomeMax)) {
    complain(std::string("TRDIR (") + home + ") is longer than the " + std::to_string(frame::kHomeMax) +
             " characters that the tools hold.");
    return kSessionNoHome;
  }
  std::printf("Home directory: %s\n", home);
  std::fflush(stdout);

  HomePaths paths = home_paths(home);
  if (!is_directory(paths.new_dir)) {
    complain(paths.new_dir + " is not there: install Corvane with INSTTR first.");
    return kSessionRefused;
  }
  std::vector<std::string> missing = missing_tools(paths);
  if (!missing.empty()) {
    std::string text = "The tools of the cycle are not all installed; missing:";
    for (const std::string& tool : missing) text += "\n  " + tool;
    complain(text);
    return kSessionRefused;
  }

  // From the checks to the end of the cycle, no other cycle may touch TRNEW.
  dos::FileLock lock;
  if (take_cycle_lock(paths.home, &lock) != 0) {
    complain("Cannot take the lock " + dos_join(paths.home, kCycleLockFile) + ": " +
             std::strerror(errno) + ".");
    return kSessionRefused;
  }
  // A TRUPDATE cut short leaves its journal: put the home directory back
  // first, so that the cycle and its report start from a whole state.
  journal::recover(paths.home.c_str());
  if (check_captures(paths.new_dir, &request.captures, &error) != 0) {
    complain(error + "\nNothing was brought in.");
    return kSessionRefused;
  }
  if (request.captures.empty() && !captures_wait(paths.new_dir)) {
    complain("No capture waits in " + paths.new_dir + ". To bring captures in: tarvo FILE ...");
    std::printf("%s", kNothingToDo);
    return kSessionDone;
  }
  std::printf("%s", kProcessing);
  if (bring_in_captures(paths.new_dir, request.captures, &error) != 0) {
    complain(error + "\nNothing was brought in.");
    return kSessionRefused;
  }
  return process_captures(paths);
}

}  // namespace session

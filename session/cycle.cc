#include "session/cycle.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "session/intake.h"
#include "session/tool_status.h"
#include "shared/tool_frame.h"

namespace session {

namespace {

constexpr int kSignalBase = 128;

void say(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fflush(stdout);
}

std::string base_name(const char* tool_file) {
  std::string name = tool_file;
  return name.substr(0, name.find('.'));
}

// A file that a step needs: present with at least one byte.
bool has_content(const std::string& path) {
  dos::FileStatus status;
  return dos::file_status(path.c_str(), &status) == 0 &&
         (status.attributes & dos::kAttrDirectory) == 0 && status.size > 0;
}

void explain_stop(const std::string& why) {
  say(why + "\nThe cycle stopped. Every file is left in place: mend the cause, then run tarvo\n"
            "without FILE to run the cycle again over what TRNEW holds.\n");
}

// Runs one tool; true when it ended normally without a status line.
bool run_tool(const HomePaths& paths, const std::vector<std::string>& env, const char* tool_file,
              const std::vector<std::string>& tool_args, const char* purpose,
              std::string* output_copy = nullptr) {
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
  if (dos::spawn_and_wait(program.c_str(), args, env, &exit_code, &output) != 0) {
    explain_stop(tool + " cannot be started (" + program + "): " + std::strerror(errno) + ".");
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
    explain_stop(why + ").");
    return false;
  }
  if (exit_code == frame::kMissingHomeExit) {
    explain_stop(tool + " ended with exit code 55: it could not find the home directory "
                        "(TRDIR missing or too long).");
    return false;
  }
  if (exit_code > kSignalBase) {
    explain_stop(tool + " was ended by signal " + std::to_string(exit_code - kSignalBase) + ".");
    return false;
  }
  if (exit_code != 0) {
    explain_stop(tool + " ended with exit code " + std::to_string(exit_code) +
                 " (the tools end with 0).");
    return false;
  }
  return true;
}

// What filtering left of a capture.
enum class Filtered { none, empty, ready, lost };

// A capture without its filtered copy would be archived unfiled: stop.
Filtered filtered_capture(const HomePaths& paths, const char* capture, const std::string& copy) {
  std::string captured = dos_join(paths.new_dir, capture);
  if (!dos::path_exists(captured.c_str())) return Filtered::none;
  if (!dos::path_exists(copy.c_str())) {
    explain_stop("TRFILTER left no filtered copy " + copy + " of " + captured +
                 ": the filter map " + dos_join(paths.tools, "TRFILTER.TRD") +
                 " does not name the capture.");
    return Filtered::lost;
  }
  return has_content(copy) ? Filtered::ready : Filtered::empty;
}

void skip(const char* tool, const std::string& why) {
  say(std::string("\n[") + tool + "] skipped: " + why + "\n");
}

}  // namespace

HomePaths home_paths(const std::string& home) {
  return HomePaths{home, dos_join(home, "TRTOOLS"), dos_join(home, "TRNEW")};
}

std::vector<std::string> missing_tools(const HomePaths& paths) {
  std::vector<std::string> missing;
  for (const char* tool : kCycleTools) {
    std::string path = dos_join(paths.tools, tool);
    if (!dos::path_exists(path.c_str())) missing.push_back(path);
  }
  return missing;
}

CycleResult run_cycle(const HomePaths& paths, const std::vector<std::string>& env) {
  CycleResult result;
  const std::string messages = dos_join(paths.new_dir, "NEWMESS.QVF");
  const std::string mail = dos_join(paths.new_dir, "NEWMAIL.QVF");
  const std::string updated_topics = dos_join(paths.new_dir, "NEWMESS.QVU");
  const std::string missing_file = dos_join(paths.home, "MISSING.TXT");

  if (!run_tool(paths, env, "TRFILTER.EXE", {}, "filtering the captures")) return result;
  Filtered filtered_messages = filtered_capture(paths, "NEWMESS.TXT", messages);
  Filtered filtered_mail = filtered_capture(paths, "NEWMAIL.TXT", mail);
  if (filtered_messages == Filtered::lost || filtered_mail == Filtered::lost) return result;

  bool messages_filed = false;
  if (filtered_messages == Filtered::ready) {
    if (!run_tool(paths, env, "TRINDEX.EXE", {"-" + messages}, "indexing the conference messages") ||
        !run_tool(paths, env, "TRUPDATE.EXE", {messages}, "filing the conference messages")) {
      return result;
    }
    messages_filed = true;
  } else {
    const char* why = filtered_messages == Filtered::none
                          ? "no conference messages captured (no NEWMESS.TXT)"
                          : "no conference message left after filtering (NEWMESS.QVF is empty)";
    skip("TRINDEX", why);
    skip("TRUPDATE", why);
  }

  if (filtered_mail == Filtered::ready) {
    if (!run_tool(paths, env, "TRMAIL.EXE", {"-" + mail}, "indexing the mail") ||
        !run_tool(paths, env, "TRUPDATE.EXE", {mail, "S"}, "filing the mail (subject mode)")) {
      return result;
    }
  } else {
    const char* why = filtered_mail == Filtered::none
                          ? "no mail captured (no NEWMAIL.TXT)"
                          : "no mail left after filtering (NEWMAIL.QVF is empty)";
    skip("TRMAIL", why);
    skip("TRUPDATE", why);
  }

  if (messages_filed && has_content(updated_topics)) {
    if (!run_tool(paths, env, "TRINDEX.EXE", {updated_topics, missing_file},
                  "checking the topics filed into for missing and repeated messages",
                  &result.trindex_list_output)) {
      return result;
    }
  } else {
    skip("TRINDEX", "no topic was filed into in this run (no NEWMESS.QVU), nothing to check");
  }

  if (!run_tool(paths, env, "TRCLEAN.EXE", {}, "archiving the captures in TROLD")) return result;
  result.completed = true;
  return result;
}

}  // namespace session

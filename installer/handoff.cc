/*
 * Writes the two map files, starts the setup program and finally gives the process over to the
 * communications program. Constant tables describe the maps; map_lines turns a table into text for
 * one installation, and write_map_file_or_exit compares that text with an older file before it
 * writes. Both programs are started with the environment that child_environment builds from the
 * settings. become_comm_program has to come last, because no installer code runs after it
 * succeeds.
 */
#include "installer/handoff.h"

#include <cerrno>
#include <cstdio>

#include "installer/dialogue.h"
#include "installer/layout.h"
#include "installer/logon.h"
#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/text_utils.h"

namespace installer {
namespace {

// With drive D, an empty install_dir and a backslash, the first line reads "Introduction,", five
// tabs and D:\corvane\trsupp\qvintro.txt.
const MapLine kHelpLines[] = {
    {"Introduction,\t\t\t\t\t", {"trsupp", "qvintro.txt"}, nullptr, {}},
    {"Quick Start,\t\t\t\t\t", {"trsupp", "qvquik.txt"}, nullptr, {}},
    {"Key Chart,\t\t\t\t\t", {"trsupp", "qvkeys.txt"}, nullptr, {}},
    {"Customer Support,\t\t\t\t", {"trsupp", "qvsupp.txt"}, nullptr, {}},
    {"Tarvo Script Command Summary,\t", {"trsupp", "qvtrvocs.txt"}, nullptr, {}},
    {"What are Tarvo Scripts,\t\t\t", {"trsupp", "qvscrpt.txt"}, nullptr, {}},
};

const MapLine kFilterLines[] = {
    {"", {"trnew", "session.txt"}, " p ", {"trsupp", "keeplist.fil"}},
    {"", {"trnew", "newmess.txt"}, " d ", {"trsupp", "veq.del"}},
    {"", {"trnew", "newmail.txt"}, " d ", {"trsupp", "veq.del"}},
};

const char* const kSetupScreen[] = {
    "INSTTR will now call SETUP to allow you to customize Corvane's",
    "parameters.  SETUP shows the parameters of Corvane on a form of",
    "eight pages, where you can look at each parameter and change it",
    "to suit your system.",
    "",
    "Each page in the form has one parameter that may need to be set for",
    "your system: your VEQ name, the telephone number to dial, the",
    "line, your news server, your mail server, the server for sending",
    "mail, the user name you log on to them with, and your name and",
    "address for the replies you send.  Some parameters are strings that",
    "you type in, such as your VEQ name.  Others are chosen from a list",
    "of choices, such as the line (Tymnet or a direct line).",
    "",
    "Use the <Up> and <Down> arrow keys to move from parameter to",
    "parameter and from page to page; moving down from the last page",
    "brings you back to the first one.  Use the <Left> and <Right> arrow",
    "keys to move between the choices of a list, and press <Enter> to",
    "end a string that you type in.  When you are done, press <Escape>",
    "to leave SETUP.  When SETUP asks whether your changes should be",
    "saved, answer Y.",
};

constexpr char kClosingText[] =
    "\nINSTTR is finished installing Corvane and will now call\n"
    "Corvane (Tarvo).  We hope that Corvane serves you well, and wish you\n"
    "many good hours of reading on VEQ.\n"
    "\n"
    "Thank you for your support!\n"
    "\n";

const char* map_name(const InstallSettings& settings, const MapName& name, char* out) {
  return home_name(settings, out, name.sub, name.file, kMapHomeDir);
}

}  // namespace

// The line counts are written by hand and must match the arrays: map_lines relies on them, so a
// larger count reads past the end and a smaller one drops lines.
const MapTable kHelpMap = {"HELP.TRD", kHelpLines, 6};
const MapTable kFilterMap = {shared::kFilterMapName, kFilterLines, 3};

std::vector<std::string> map_lines(const InstallSettings& settings, const MapTable& map) {
  std::vector<std::string> lines;
  for (int i = 0; i < map.line_count; ++i) {
    const MapLine& line = map.lines[i];
    char first[kNameBuffer];
    char second[kNameBuffer];
    std::string text = std::string(line.lead) + map_name(settings, line.first, first);
    // A help line's second name holds null pointers, so it is composed only when there is a middle
    // text.
    if (line.middle != nullptr) {
      text += std::string(line.middle) + map_name(settings, line.second, second);
    }
    lines.push_back(text + "\n");
  }
  return lines;
}

StepResult write_map_file_or_exit(Dialogue& dialogue, const InstallSettings& settings,
                                  const MapTable& map, bool ask) {
  char name[kNameBuffer];
  home_name(settings, name, shared::kToolsDir, map.file_name);
  shared::upper_case(name);
  const std::vector<std::string> lines = map_lines(settings, map);
  // Without ask, or when the name is missing or a directory, control goes straight to the open. An
  // older file with the same text raises no question either, but is still written anew.
  if (ask && file_kind(name) == FileKind::kFile) {
    // A text stream writes the file with CR LF line ends.
    std::string written;
    // Each line from map_lines ends in a newline, so it is never empty and cutting its last
    // character is valid.
    for (const std::string& line : lines) {
      written += line.substr(0, line.size() - 1) + "\r\n";
    }
    if (!file_holds(name, written)) {
      std::printf("%s differs from the map that INSTTR writes.\nReplace it?\nY)es or N)o\n", name);
      if (ask_yes_no_or_exit(dialogue) == 'n') {
        std::printf("Keeping %s.\n", name);
        return 0;
      }
    }
  }
  std::printf("Creating: %s\n", name);
  platform::Stream out;
  // A failed open ends the installer here, so the loop below has an open file.
  if (out.open(name, "w") != 0) report_step_or_exit(1, "write data files");
  for (const std::string& line : lines) {
    out.puts(line.c_str());
    if (out.error()) {
      out.close();
      return 1;
    }
  }
  // Buffered text may reach the disk only at the close, so a failure there counts too. As 65535 is
  // above 255, an option run that includes it exits with 255.
  return out.close() == 0 ? 0 : kMapCloseFailed;
}

std::vector<std::string> child_environment(const InstallSettings& settings) {
  char tools[kNameBuffer];
  char home[kNameBuffer];
  // For the home D:\CORVANE this gives PATH=D:\CORVANE\TRTOOLS and TRDIR=D:\CORVANE.
  return {std::string("PATH=") + home_name(settings, tools, shared::kToolsDir),
          std::string("TRDIR=") + home_name(settings, home)};
}

void print_setup_screen() {
  print_lines(kSetupScreen, sizeof kSetupScreen / sizeof kSetupScreen[0]);
  std::printf("\n\n");
}

void print_closing_text() { std::printf("%s", kClosingText); }

StepResult run_setup(const InstallSettings& settings, const LogonAnswers& answers) {
  char program[kNameBuffer];
  home_name(settings, program, shared::kToolsDir, "SETUPTR");
  // sizeof counts the closing null, so there is room for the 9 characters of the prefix, an answer
  // of kAnswerMax characters and the null.
  char veq_name[sizeof "VEQ_NAME:" + kAnswerMax];
  std::snprintf(veq_name, sizeof veq_name, "VEQ_NAME:%s", answers.text[kUserIdRow]);
  std::fflush(stdout);
  std::string found;
  int exit_code = 0;
  // SETUPTR has no extension here, so find_program supplies the name to start; when it fails, the
  // spawn is skipped. The child gets the composed name as its first argument.
  if (platform::find_program(program, &found) != 0 ||
      platform::spawn_and_wait(found.c_str(), {program, veq_name}, child_environment(settings),
                               &exit_code) != 0) {
    std::printf("Could not spawn %s:%u\n", program, static_cast<unsigned>(errno));
    return 1;
  }
  if (exit_code != 0) {
    std::printf("%s failed:%u.\n", program, static_cast<unsigned>(exit_code));
    return 1;
  }
  return 0;
}

StepResult become_comm_program(const InstallSettings& settings) {
  char program[kNameBuffer];
  destination_name(settings, kDistribution[0], program);
  // Text left in the buffers would be lost with the replaced process, so they are emptied first.
  std::fflush(stdout);
  platform::flush_all_streams();
  platform::replace_process(program, {program}, child_environment(settings));
  std::printf("Could not spawn %s\n", program);
  return 1;
}

}  // namespace installer

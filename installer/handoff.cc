#include "installer/handoff.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "installer/dialogue.h"
#include "installer/layout.h"
#include "installer/logon.h"
#include "platform/dos.h"
#include "shared/text_utils.h"

namespace insttr {
namespace {

const char* const kHelpLines[] = {
    "Introduction,\t\t\t\t\t%c:%s%ccorvane%ctrsupp%cqvintro.txt\n",
    "Quick Start,\t\t\t\t\t%c:%s%ccorvane%ctrsupp%cqvquik.txt\n",
    "Key Chart,\t\t\t\t\t%c:%s%ccorvane%ctrsupp%cqvkeys.txt\n",
    "Customer Support,\t\t\t\t%c:%s%ccorvane%ctrsupp%cqvsupp.txt\n",
    "Tarvo Script Command Summary,\t%c:%s%ccorvane%ctrsupp%cqvtrvocs.txt\n",
    "What are Tarvo Scripts,\t\t\t%c:%s%ccorvane%ctrsupp%cqvscrpt.txt\n",
};

const char* const kFilterLines[] = {
    "%c:%s%ccorvane%ctrnew%csession.txt p %c:%s%ccorvane%ctrsupp%ckeeplist.fil\n",
    "%c:%s%ccorvane%ctrnew%cnewmess.txt d %c:%s%ccorvane%ctrsupp%cveq.del\n",
    "%c:%s%ccorvane%ctrnew%cnewmail.txt d %c:%s%ccorvane%ctrsupp%cveq.del\n",
};

const char* const kSetupScreen[] = {
    "INSTTR will now call SETUP to allow you to customize Corvane's",
    "parameters.  SETUP shows the parameters of Corvane on a form of",
    "three pages, where you can look at each parameter and change it",
    "to suit your system.",
    "",
    "Each page in the form has several parameters that may need to be set",
    "for your system.  Some parameters are strings that you type in, such",
    "as your VEQ name.  Others are chosen from a list of choices, such as",
    "the baud rate.",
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

}  // namespace

const MapTable kHelpMap = {"HELP.TRD", kHelpLines, 6};
const MapTable kFilterMap = {"TRFILTER.TRD", kFilterLines, 3};

StepResult write_map_file(const MapTable& map) {
  char name[kNameBuffer];
  tools_file_name(map.file_name, name);
  text::upper_case(name);
  std::printf("Creating: %s\n", name);
  dos::Stream out;
  if (out.open(name, "w") != 0) report_step(1, "write data files");
  for (int i = 0; i < map.line_count; ++i) {
    out.printf(map.lines[i], install_drive, install_dir, path_sep, path_sep, path_sep,
               install_drive, install_dir, path_sep, path_sep, path_sep);
    if (out.error()) {
      out.close();
      return 1;
    }
  }
  return out.close() == 0 ? 0 : kMapCloseFailed;
}

std::vector<std::string> child_environment() {
  char tools[kNameBuffer];
  char home[kNameBuffer];
  std::snprintf(tools, sizeof tools, "PATH=%c:%s%cCORVANE%cTRTOOLS", install_drive, install_dir,
                path_sep, path_sep);
  std::snprintf(home, sizeof home, "TRDIR=%c:%s%cCORVANE", install_drive, install_dir, path_sep);
  return {tools, home};
}

void print_setup_screen() {
  print_lines(kSetupScreen, sizeof kSetupScreen / sizeof kSetupScreen[0]);
  std::printf("\n\n");
}

void print_closing_text() { std::printf("%s", kClosingText); }

StepResult run_setup() {
  char program[kNameBuffer];
  tools_file_name("SETUPTR", program);
  char veq_name[sizeof "VEQ_NAME:" + kAnswerMax];
  std::snprintf(veq_name, sizeof veq_name, "VEQ_NAME:%s", logon_fields[kUserIdRow].answer);
  std::fflush(stdout);
  std::string found;
  int exit_code = 0;
  if (dos::find_program(program, &found) != 0 ||
      dos::spawn_and_wait(found.c_str(), {program, veq_name}, child_environment(), &exit_code) !=
          0) {
    std::printf("Could not spawn %s:%u\n", program, static_cast<unsigned>(errno));
    return 1;
  }
  if (exit_code != 0) {
    std::printf("%s failed:%u.\n", program, static_cast<unsigned>(exit_code));
    return 1;
  }
  return 0;
}

StepResult run_comm_program() {
  char program[kNameBuffer];
  destination_name(kDistribution[0], program);
  std::fflush(stdout);
  dos::flush_all_streams();
  dos::replace_process(program, {program}, child_environment());
  std::printf("Could not spawn %s\n", program);
  return 1;
}

}  // namespace insttr

/*
 * Drives an installation from the command line to the hand-off. Help and usage are answered before
 * any question; then the opening dialogue fills the settings with the install drive, the directory
 * and the source drive. After it, a run with arguments goes through the options in the order given
 * and adds up their results, while a run without arguments performs the full sequence and stops at
 * the first step that reports an error. The Installer object carries the settings, dialogue state,
 * transfer buffer and answers from step to step. Functions ending in _or_exit may end the process
 * instead of returning.
 */
#include "installer/driver.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "installer/autoexec.h"
#include "installer/dialogue.h"
#include "installer/handoff.h"
#include "installer/host_setup.h"
#include "installer/layout.h"
#include "installer/logon.h"
#include "installer/settings.h"
#include "platform/dos.h"
#include "shared/program_help.h"
#include "shared/text_utils.h"

namespace installer {
namespace {

constexpr char kUsage[] =
    "Usage: insttr [-c] [-d] [-m] [-a] [-l]\n\nc)opy files\ninstall d)irectories\ncreate filter "
    "and help m)ap files\nedit a)utoexe.bat\ncreate l)ogon.tsc\n\nFor example: insttr -c -l will "
    "copy new files and create a new LogOn.Tsc file\n\n";

// The text of -h lists every option letter INSTTR runs and says where to read
// more.
constexpr char kHelpText[] =
    "Usage: insttr [-c] [-d] [-m] [-a] [-l]\n"
    "       insttr -h | --help | --version\n"
    "\n"
    "Without options INSTTR installs Corvane: it asks for the drive, the\n"
    "directory and the drive of the distribution, makes CORVANE with TRNEW,\n"
    "TROLD, TRSUPP and TRTOOLS, copies the files, may edit AUTOEXEC.BAT, writes\n"
    "the logon script and the maps, runs SETUPTR and hands over to TARVO.\n"
    "With options it asks the same three questions, then runs only the steps\n"
    "named, in order:\n"
    "\n"
    "c)opy files\n"
    "install d)irectories\n"
    "create filter and help m)ap files\n"
    "edit a)utoexe.bat\n"
    "create l)ogon.tsc\n"
    "h)elp: this text, before any question\n"
    "\n"
    "An option is any argument holding '-' or '/'; its second character is the\n"
    "letter (lower case). Other letters are ignored.\n"
    "For example: insttr -c -l will copy new files and create a new LogOn.Tsc file\n"
    "\n"
    "Every reply ends with Enter. See insttr(1) and corvane(7).\n";

const char* const kOpeningScreen[] = {
    "INSTTR - Corvane Installation Program.  Version 1.03",
    "",
    "INSTTR will install the Corvane system on your hard disk.  It",
    "will take the following steps:",
    "",
    "     Create five directories (Corvane, TROld, TRNew, TRSupp, TRTools)",
    "     Copy the Corvane files to the proper directories",
    "     Modify your AUTOEXEC.BAT file (with your permission)",
    "     Execute SETUPTR (which is used to configure Corvane)",
    "     Execute Tarvo",
    "",
    "INSTTR does not modify your disk or files in any manner without",
    "first telling you what it is about to do, and it asks for your",
    "permission before it changes any of your own files.  Nothing is",
    "changed behind your back.  You can abort the installation at any",
    "question by pressing <^C>.",
    "",
};

const char* const kItemsScreen[] = {
    "You will need to have the following items ready before you can",
    "complete the installation:",
    "",
    "     The telephone number of your local Tymnet node, or of VEQ's own",
    "          node if you dial VEQ directly.",
    "     Your Tymnet log-on ID, if you log on via Tymnet (the ID that you",
    "          type at the 'please log in:' prompt).",
    "     Your VEQ user name.",
    "     Your VEQ password.",
    "",
};

constexpr char kInstallDriveText[] =
    "\nCorvane needs to be installed on a hard disk.  Press the letter of\nthe hard disk that you "
    "wish to install the Corvane System on or\npress <^C> to abort installation.\n\n";

constexpr char kSourceDriveText[] =
    "\nINSTTR needs to know which disk is going to be used to copy the files\nfrom.  Enter a drive "
    "letter for the drive that contains the\nCorvane System.\n\n";

// Longest directory line read; anything longer is refused as too long.
constexpr std::size_t kTypedDirMax = 128;

void print_directory_question(char install_drive) {
  std::printf(
      "\nINSTTR needs to know which directory to install Corvane in.  If\n"
      "you name a directory, INSTTR makes the Corvane directory in it;\n"
      "the directory that you name must already exist.  For example:\n"
      "\n"
      "     to install in %c:\\CORVANE, type a lone backslash: \\\n"
      "     to install in %c:\\USR\\CORVANE, type \\USR\n"
      "\n"
      "The name may be at most %u characters long, and it must begin\n"
      "with a backslash (\\) or a slash (/).\n",
      install_drive, install_drive, static_cast<unsigned>(kInstallDirMax));
  std::printf(
      "Please enter full directory name starting from the root\ndirectory or enter no name to "
      "abort.\n\nDirectory: ");
}

// The letter is the option's second character; an unknown one, or the terminating zero of a lone
// "-", gives 0 and so counts as success. The false arguments mark work asked for by name, where
// the full run passes true.
StepResult run_option_or_exit(Installer& installer, char letter) {
  InstallSettings& settings = installer.settings;
  Dialogue& dialogue = installer.dialogue;
  switch (letter) {
    case 'a':
      return edit_autoexec_or_exit(dialogue, settings);
    case 'c':
      choose_comm_dir_or_exit(dialogue, settings);
      return copy_distribution_or_exit(dialogue, settings, installer.transfer_buffer, false);
    case 'd':
      return make_directories(settings);
    case 'l':
      // A script asked for by name is new, whatever is there.
      return make_logon_script_or_exit(dialogue, settings, installer.answers, false);
    case 'm': {
      // A map asked for by name is written without a question, as c copies.
      StepResult help = write_map_file_or_exit(dialogue, settings, kHelpMap, false);
      // The filter map is written even when the help map reported an error; the two results are
      // added, so 1 and 1 give 2.
      StepResult filter = write_map_file_or_exit(dialogue, settings, kFilterMap, false);
      return static_cast<StepResult>(help + filter);
    }
    default:
      return 0;
  }
}

// The mark may stand anywhere in the argument. A match has at least one character, so a caller may
// read index 1, which is at worst the terminating zero.
bool is_option(const char* arg) { return std::strpbrk(arg, "-/") != nullptr; }

// The installer's own file. Only the distribution holds it in a root directory
// (an installation keeps it in TRTOOLS).
constexpr char kInstaller[] = "INSTTR.EXE";

// True when the drive's root holds the distribution.
bool holds_distribution(char drive) {
  char name[kNameBuffer];
  std::snprintf(name, sizeof name, "%c:\\%s", drive, kInstaller);
  return file_kind(name) == FileKind::kFile;
}

constexpr shared::ProgramHelp kProgramHelp = {"insttr", kHelpText};

// True when an option of the command line selects h.
bool asks_help(int argc, const char* const* argv) {
  for (int i = 1; i < argc; ++i) {
    // "-h" and "/h" match here, while "--help" has '-' as its second character and does not.
    if (is_option(argv[i]) && argv[i][1] == 'h') return true;
  }
  return false;
}

// Shows the screens and asks for the install drive, the directory and the
// source drive. Returns false when the install drive has too little room.
bool opening_dialogue_or_exit(Installer& installer) {
  InstallSettings& settings = installer.settings;
  Dialogue& dialogue = installer.dialogue;
  dialogue.echo_piped_replies = piped_replies_echo_wanted();
  screen_break();
  print_lines(kOpeningScreen, sizeof kOpeningScreen / sizeof kOpeningScreen[0]);
  wait_for_c_or_exit(dialogue);
  screen_break();
  print_lines(kItemsScreen, sizeof kItemsScreen / sizeof kItemsScreen[0]);
  wait_for_c_or_exit(dialogue);

  // From here until the function returns, a critical disk error makes the drive checks fail
  // instead of prompting, which lets ask_drive_or_exit show its own message and ask again.
  CriticalErrorsFail failing;
  screen_break();
  DriveReply drive;
  for (;;) {
    drive = ask_drive_or_exit(dialogue, kInstallDriveText, DriveCheck::kFreeSpace);
    if (!holds_distribution(drive.letter)) break;
    // Installing there would put the home into the distribution's folder.
    std::printf(
        "Drive %c: holds the Corvane distribution (%c:\\%s): it is the drive to\ncopy the "
        "files from.  Please choose the hard disk to install Corvane on.\n",
        drive.letter, drive.letter, kInstaller);
  }
  settings.install_drive = drive.letter;
  if (!accept_free_space_or_exit(dialogue, settings.install_drive, free_bytes(drive))) {
    return false;
  }

  screen_break();
  // An answer of n asks for the directory anew; the settings stored in the refused round are
  // overwritten by the next.
  while (ask_install_dir_or_exit(dialogue, settings) != 'y') {
  }
  settings.current_drive = static_cast<char>(platform::current_drive());

  screen_break();
  // The source drive only has to be in the drive table: nothing is installed on it, so its free
  // space is not queried.
  settings.source_drive = ask_drive_or_exit(dialogue, kSourceDriveText, DriveCheck::kListed).letter;
  return true;
}

}  // namespace

int option_exit_code(unsigned long sum) {
  // Compared as unsigned long before the narrowing to int, so a large sum cannot turn into a small
  // or negative code: it comes out as kOptionSumCap, and a sum of 0 stays 0.
  return sum > static_cast<unsigned long>(kOptionSumCap) ? kOptionSumCap : static_cast<int>(sum);
}

bool accept_free_space_or_exit(Dialogue& dialogue, char drive, std::uint32_t free) {
  if (enough_free_space(free)) return true;
  std::printf(
      "Your %c: drive only has %lu bytes free.\nThe Corvane System requires at least %lu "
      "bytes.\n%s\n",
      drive, static_cast<unsigned long>(free), static_cast<unsigned long>(kRequiredFreeBytes),
      kPressSpaceBar);
  wait_after_space_bar_or_exit(dialogue);
  // The refusal is final: false makes run_installer_or_exit return kExitStepFailed before any step
  // has run.
  return false;
}

// A refused name goes back to the question, so the function returns only with a checked directory
// stored in the settings. The result is the user's y or n to the last question, and the caller
// repeats the call on n.
char ask_install_dir_or_exit(Dialogue& dialogue, InstallSettings& settings) {
  for (;;) {
    print_directory_question(settings.install_drive);
    char typed[kTypedDirMax + 1];
    std::size_t length = read_line_or_exit(dialogue, typed, sizeof typed);
    if (length == 0) abort_exit(dialogue);
    if (typed[0] != '/' && typed[0] != '\\') {
      std::printf("The directory must start from the root directory.\nInvalid directory:%s\n",
                  typed);
      continue;
    }
    char sep = typed[0];
    // The length is measured as the name is kept: without one trailing
    // separator.
    std::size_t kept = length;
    if (length <= kTypedDirMax && typed[length - 1] == sep) --kept;
    if (kept > kInstallDirMax) {
      std::printf("The directory name may be at most %u characters long.\nInvalid directory:%s\n",
                  static_cast<unsigned>(kInstallDirMax), typed);
      continue;
    }
    // The directory is named so that CORVANE is made in it, so it must be there
    // already, or every directory of the installation would fail.
    char named[kNameBuffer];
    std::snprintf(named, sizeof named, "%c:%.*s", settings.install_drive,
                  static_cast<int>(kept == 0 ? 1 : kept), typed);
    FileKind kind = file_kind(named);
    if (kind != FileKind::kDirectory) {
      std::printf("%s %s.\nInvalid directory:%s\n", named,
                  kind == FileKind::kMissing ? "does not exist" : "is not a directory", typed);
      if (kind == FileKind::kMissing) host_hint("Looking for " + host_reason(named, ENOENT));
      continue;
    }
    // The settings change only once the name has passed the checks, yet before the question,
    // because home_name builds the path shown from them. The root is stored as an empty
    // install_dir.
    settings.path_sep = sep;
    std::memcpy(settings.install_dir, typed, kept);
    settings.install_dir[kept] = '\0';
    char home[kNameBuffer];
    std::printf("\n\nInstall Corvane in: %s\nY)es, N)o or <^C>.", home_name(settings, home));
    char answer = read_yes_no_or_exit(dialogue);
    std::printf("\n\n");
    return answer;
  }
}

// Runs the options in command-line order and goes on after a step with an error, since the results
// are only summed. Each option argument gives one letter: "-c -l" runs two steps, "-cl" only c.
// Arguments without a mark are skipped.
int run_options_or_exit(Installer& installer, int argc, const char* const* argv) {
  unsigned long sum = 0;
  for (int i = 1; i < argc; ++i) {
    if (is_option(argv[i])) sum += run_option_or_exit(installer, argv[i][1]);
  }
  return option_exit_code(sum);
}

// Stops through report_step_or_exit at the first step whose result is not 0, so a later step can
// count on the earlier ones. Nothing here undoes what the earlier steps did.
int full_run_or_exit(Installer& installer) {
  InstallSettings& settings = installer.settings;
  Dialogue& dialogue = installer.dialogue;
  char name[kNameBuffer];
  screen_break();
  std::printf("\nINSTTR will install the following directories:\n\n");
  for (const char* sub : kDirectories) std::printf("     %s\n", home_name(settings, name, sub));
  std::printf("\n");
  // The directories have only been listed so far: Esc or the end of input ends the run here,
  // before make_directories is called.
  wait_for_c_or_exit(dialogue);
  report_step_or_exit(make_directories(settings), "installing directories");

  choose_comm_dir_or_exit(dialogue, settings);

  report_step_or_exit(write_map_file_or_exit(dialogue, settings, kHelpMap, true), "write files");
  report_step_or_exit(write_map_file_or_exit(dialogue, settings, kFilterMap, true), "write files");

  report_step_or_exit(
      copy_distribution_or_exit(dialogue, settings, installer.transfer_buffer, true), "copy files");

  screen_break();
  print_autoexec_question(settings);
  // Esc is not an abort here, just another reply.
  char answer = 0;
  // The answer starts as 0 so that at least one reply is read. The end of input still aborts,
  // inside read_reply_or_exit.
  while (answer != 'Y' && answer != 'N')
    answer = platform::upper_ascii(read_reply_or_exit(dialogue));
  std::printf("\n\n");
  if (answer == 'Y') {
    report_step_or_exit(edit_autoexec_or_exit(dialogue, settings), "edit autoexec.bat");
  } else {
    std::printf("Skipping edit of AUTOEXEC.BAT\n");
  }

  screen_break();
  report_step_or_exit(make_logon_script_or_exit(dialogue, settings, installer.answers, true),
                      "create LOGON.TSC");

  // This makes the next shell need nothing of this one.
  screen_break();
  write_host_setup_or_exit(dialogue, settings);

  screen_break();
  print_setup_screen();
  wait_for_c_or_exit(dialogue);
  report_step_or_exit(run_setup(settings, installer.answers), "setup Corvane");

  screen_break();
  print_closing_text();
  wait_for_c_or_exit(dialogue);
  // Only a hand-off that failed comes back here.
  report_step(become_comm_program(settings), "execute Corvane");
  // Returned whatever result become_comm_program gave, as report_step only prints it.
  return kExitStepFailed;
}

int run_installer_or_exit(Installer& installer, int argc, const char* const* argv) {
  shared::handle_help_or_exit(kProgramHelp, argc, argv);
  // Only the first argument has to begin with a mark: "c -l" prints the usage, as does an empty
  // first argument, while "-c x" goes on and x is skipped later. The usage ends with exit code 0.
  if (argc > 1 && argv[1][0] != '-' && argv[1][0] != '/') {
    std::printf("%s", kUsage);
    return kExitDone;
  }
  // The h option answers before the opening dialogue, as -h does.
  if (asks_help(argc, argv)) {
    std::printf("%s", kHelpText);
    return kExitDone;
  }
  if (!opening_dialogue_or_exit(installer)) return kExitStepFailed;
  if (argc > 1) return run_options_or_exit(installer, argc, argv);
  return full_run_or_exit(installer);
}

}  // namespace installer

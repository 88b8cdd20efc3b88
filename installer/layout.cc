/*
 * Creates the installer's directories, settles which directory receives TARVO.EXE, and copies or
 * moves the distribution files into place. choose_comm_dir_or_exit puts the chosen directory in
 * the settings, and destination_name looks at it for the table row placed in kCommDir, so the
 * choice has to come before copy_distribution_or_exit runs. The target directories must exist by
 * then too, because the copy loop itself makes none. Functions ending in _or_exit can end the
 * process instead of returning; the rest report failure through a result code, a bool or a count.
 */
#include "installer/layout.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "installer/dialogue.h"
#include "platform/dos.h"
#include "shared/home_files.h"
#include "shared/paths.h"

namespace installer {

// Rows are copied in this order. Those sharing a diskette label sit next to each other, so a user
// working from diskettes changes them once, from Install to Support.
const DistributionFile kDistribution[kDistributionCount] = {
    {"TARVO.EXE", Place::kCommDir, "Install"},    {"INSTTR.EXE", Place::kTools, "Install"},
    {"SETUPTR.EXE", Place::kTools, "Install"},    {"TARVO.TRV", Place::kSupport, "Support"},
    {"COMM.TRV", Place::kSupport, "Support"},     {"TARVO.TSC", Place::kSupport, "Support"},
    {"LOGOFF.TSC", Place::kSupport, "Support"},   {"NETDIAL.TSC", Place::kSupport, "Support"},
    {"LINEDIAL.TSC", Place::kSupport, "Support"}, {"OPTIONS.TSC", Place::kSupport, "Support"},
    {"VEQ.DEL", Place::kSupport, "Support"},      {"KEEPLIST.FIL", Place::kSupport, "Support"},
    {"PANELTIP.HLP", Place::kSupport, "Support"}, {"OPENER.MSG", Place::kSupport, "Support"},
    {"LETTERS.MSG", Place::kSupport, "Support"},  {"QVTRVOCS.TXT", Place::kSupport, "Support"},
    {"QVINTRO.TXT", Place::kSupport, "Support"},  {"QVQUIK.TXT", Place::kSupport, "Support"},
    {"QVSUPP.TXT", Place::kSupport, "Support"},   {"QVKEYS.TXT", Place::kSupport, "Support"},
    {"QVSCRPT.TXT", Place::kSupport, "Support"},  {"TRCLEAN.EXE", Place::kTools, "Support"},
    {"TRFILTER.EXE", Place::kTools, "Support"},   {"TRINDEX.EXE", Place::kTools, "Support"},
    {"TRMAIL.EXE", Place::kTools, "Support"},     {"TRUPDATE.EXE", Place::kTools, "Support"},
};

namespace {

// Must match the name in the kCommDir row of kDistribution, since the length check on a chosen
// directory is made with this name.
constexpr char kCommProgram[] = "TARVO.EXE";

// These are the sizes copy_file asks for when it has no transfer buffer.
constexpr std::size_t kLargestAllocation = 65520;
constexpr std::size_t kAllocationStep = 1024;

// copy_message indexes this table with copy_file's result, so the order here has to follow the
// numeric values of the kCopy constants.
const char* const kCopyMessages[] = {
    "No errors",
    "Could not open source file",
    "Could not open destination file",
    "Not enough free memory",
    "Error writing file",
    "Error closing source file",
    "Error closing destination file",
    "Error could not fully qualify source file",
    "Can not copy a file to itself",
    "Error reading source file",
};

bool ends_with_separator(const char* dir) {
  std::size_t n = std::strlen(dir);
  // Testing n first keeps an empty string from reading dir[-1].
  return n > 0 && (dir[n - 1] == '\\' || dir[n - 1] == '/');
}

// Formats "%s%c%s" of a PATH directory and a file; a directory that already
// ends with a separator gets no second one.
void join_comm_name(char sep, const char* dir, const char* file, char* out, std::size_t size) {
  // With a backslash as sep, "C:\" gives "C:\TARVO.EXE" and "C:\DOS" gives "C:\DOS\TARVO.EXE".
  if (ends_with_separator(dir)) {
    std::snprintf(out, size, "%s%s", dir, file);
  } else {
    std::snprintf(out, size, "%s%c%s", dir, sep, file);
  }
}

// The copy buffer comes from malloc, so unique_ptr has to release it with free rather than its
// default delete.
struct FreeDeleter {
  void operator()(char* p) const { std::free(p); }
};

}  // namespace

StepResult make_directory(const InstallSettings& settings, const char* sub) {
  char name[kNameBuffer];
  home_name(settings, name, sub);
  std::printf("Install %s: ", name);
  if (file_kind(name) == FileKind::kMissing) {
    if (platform::make_dir(name) != 0) {
      // Saved at once, because printf may change errno before host_reason uses it.
      int error = errno;
      std::printf("Could not install.\n");
      host_hint("Could not make " + host_reason(name, error));
      return kDirectoryFailed;
    }
    std::printf("Installed.\n");
    return 0;
  }
  std::printf("Already Exists.\n");
  return 0;
}

// A failed directory does not stop the loop: the remaining ones are still tried, and the results
// are added into one value for the caller.
StepResult make_directories(const InstallSettings& settings) {
  unsigned sum = 0;
  for (const char* sub : kDirectories) sum += make_directory(settings, sub);
  return static_cast<StepResult>(sum);
}

// A name containing ? or * counts as missing without asking the platform, and so does one whose
// status cannot be read. Callers therefore cannot tell an absent file from an unreadable one.
FileKind file_kind(const char* name) {
  if (std::strpbrk(name, "?*") != nullptr) return FileKind::kMissing;
  platform::FileStatus status;
  if (platform::file_status(name, &status) != 0) return FileKind::kMissing;
  if (status.attributes & platform::kAttrDirectory) return FileKind::kDirectory;
  return FileKind::kFile;
}

// Builds the full target name in out, which must hold kNameBuffer characters. An empty comm_dir
// means no PATH directory was chosen, so the kCommDir row falls back to the tools directory.
const char* destination_name(const InstallSettings& settings, const DistributionFile& row,
                             char* out) {
  switch (row.place) {
    case Place::kCommDir:
      if (settings.comm_dir[0] != '\0') {
        join_comm_name(settings.path_sep, settings.comm_dir, row.name, out, kNameBuffer);
        return out;
      }
      return home_name(settings, out, shared::kToolsDir, row.name);
    case Place::kTools:
      return home_name(settings, out, shared::kToolsDir, row.name);
    case Place::kSupport:
      return home_name(settings, out, shared::kSupportDir, row.name);
  }
  return out;
}

// Splits a semicolon-separated value into path.dirs and returns how many pieces were stored. Empty
// pieces are skipped: "C:\DOS;;D:\BIN" yields two entries, from offsets 0 to 6 and 8 to 14.
// Scanning stops at kPathDirsMax entries or after kPathValueMax characters.
std::size_t split_path_value(const char* value, PathDirs& path) {
  path.count = 0;
  std::size_t length = std::strlen(value);
  std::size_t limit = length < kPathValueMax ? length : kPathValueMax;
  std::size_t start = 0;
  while (start < limit && path.count < kPathDirsMax) {
    std::size_t end = start;
    while (end < length && value[end] != ';') ++end;
    // The inner loop searches to the real end of the value, so a piece cut by the limit is noticed
    // here and dropped whole instead of being stored as a shortened, different directory.
    if (end > limit) break;  // this piece runs past the handled part
    if (end > start) {
      std::memcpy(path.dirs[path.count], value + start, end - start);
      path.dirs[path.count][end - start] = '\0';
      ++path.count;
    }
    start = end + 1;
  }
  return path.count;
}

// A semicolon anywhere, or a leading drive letter and colon, marks the DOS form: "C:\DOS"
// qualifies, "/usr/bin:/bin" does not. For an empty value the letter test fails first, so value[1]
// is not read.
bool is_dos_path_value(const char* value) {
  if (std::strchr(value, ';') != nullptr) return true;
  return ((value[0] >= 'A' && value[0] <= 'Z') || (value[0] >= 'a' && value[0] <= 'z')) &&
         value[1] == ':';
}

// Splits a colon-separated host value and stores the DOS form of each usable directory. Skipped
// pieces take no slot, so the numbers shown to the user count the stored entries and not positions
// in PATH.
std::size_t split_host_path_value(const char* value, PathDirs& path) {
  path.count = 0;
  std::string_view rest(value);
  while (!rest.empty() && path.count < kPathDirsMax) {
    std::size_t colon = rest.find(':');
    std::string_view piece = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
    // A relative folder depends on where the shell stands, so it is no place
    // for a program.
    if (piece.empty() || piece[0] != '/') continue;
    std::string dos_path;
    if (!platform::dos_path_of_host(std::string(piece), &dos_path)) continue;
    // A translated path that is too long is left out, not truncated; the memcpy below also copies
    // the terminating zero.
    if (dos_path.size() > kPathValueMax) continue;
    std::memcpy(path.dirs[path.count], dos_path.c_str(), dos_path.size() + 1);
    ++path.count;
  }
  return path.count;
}

// Text after the digits is ignored, so "12abc" gives 12. Input without a leading number gives 0,
// which the directory prompt treats as no choice.
long leading_number(const char* line) { return std::strtol(line, nullptr, 10); }

// Lists the PATH directories and returns the zero-based index of the chosen one. Otherwise the
// result is kNoPathDirOnADrive when a host-form PATH yields no entries, or -1 or -2, both of which
// the caller treats as an abort.
int pick_path_dir_or_exit(Dialogue& dialogue, const char* value, PathDirs& path) {
  if (value == nullptr) return -1;
  std::printf("Your current path is:\n\nPATH=%s\n\n", value);
  const bool dos_form = is_dos_path_value(value);
  std::size_t n = dos_form ? split_path_value(value, path) : split_host_path_value(value, path);
  if (!dos_form && n == 0) {
    std::printf(
        "None of these directories is on a drive of the drive table (TRDRIVES),\nso Tarvo.Exe "
        "stays in the TRTools directory.\n");
    return kNoPathDirOnADrive;
  }
  constexpr std::size_t kPage = 20;
  constexpr std::size_t kReplyMax = 80;
  char reply[kReplyMax + 1];
  for (std::size_t i = 1; i <= n; ++i) {
    std::printf("%4u: %s\n", static_cast<unsigned>(i), path.dirs[i - 1]);
    if (i % kPage != 0) continue;
    std::printf("\nSelect a numbered directory or press <Enter>: ");
    // After every twentieth entry, Enter goes on with the listing instead of aborting.
    if (read_line_or_exit(dialogue, reply, sizeof reply) == 0) continue;
    long k = leading_number(reply);
    // The number may name an entry not listed yet, as k is checked against n and not i. With 45
    // entries, 30 typed at the first pause returns 29, 0 returns -1, and 50 is ignored so the
    // listing continues.
    if (k <= static_cast<long>(n)) return k > 0 ? static_cast<int>(k - 1) : -1;
  }
  std::printf("\nSelect a numbered directory or press <Enter> to abort: ");
  if (read_line_or_exit(dialogue, reply, sizeof reply) == 0) return -2;
  long k = leading_number(reply);
  // This is the last prompt, so a number above n has nothing left to continue with and returns -2.
  if (k <= static_cast<long>(n)) return k > 0 ? static_cast<int>(k - 1) : -1;
  return -2;
}

void choose_comm_dir_or_exit(Dialogue& dialogue, InstallSettings& settings) {
  screen_break();
  std::printf(
      "INSTTR will now copy the files from the distribution diskettes.\nThere is one .EXE file "
      "that will need to be copied to a directory\nwhich is listed on your PATH.\n\n");
  std::printf(
      "Would you like INSTTR to copy Tarvo.Exe to a directory listed on your\nPATH? Y)es or "
      "N)o.\n");
  if (ask_yes_no_or_exit(dialogue) == 'y') {
    PathDirs path;
    int choice = -1;
    // Repeats until a directory is confirmed or none is on a known drive. Declining the
    // confirmation or picking a directory with too long a name shows the list again.
    for (;;) {
      choice = pick_path_dir_or_exit(dialogue, std::getenv("PATH"), path);
      // Tested before the general negative check, because this case falls back to the TRTools
      // directory instead of aborting.
      if (choice == kNoPathDirOnADrive) break;
      if (choice < 0) abort_exit(dialogue);
      const char* dir = path.dirs[choice];
      // Room for the longest directory, a separator and the program name, whose sizeof already
      // counts the terminating zero. The name is thus never cut off, and the length test below
      // sees its true length.
      char name[kPathValueMax + sizeof kCommProgram + 1];
      join_comm_name(settings.path_sep, dir, kCommProgram, name, sizeof name);
      if (std::strlen(name) > kDestinationMax) {
        std::printf(
            "\n\nThe name %s\nis longer than %u characters: Tarvo.Exe cannot be copied to that "
            "directory.\nPlease choose another directory.\n\n",
            name, static_cast<unsigned>(kDestinationMax));
        continue;
      }
      std::printf("\n\nCopy Tarvo.Exe to: %s\nY)es or N)o\n?", dir);
      if (ask_yes_no_or_exit(dialogue) == 'y') break;
    }
    if (choice != kNoPathDirOnADrive) {
      set_comm_dir(settings, path.dirs[choice]);
      return;
    }
  }
  std::printf(
      "\nCorvane will be copied to the TRTools directory   To use Tarvo you\nwill have to either "
      "add the TRTools directory to your PATH or invoke\nTarvo with a full pathname "
      "(C:\\CORVANE\\TRTOOLS\\TARVO).\n\n");
  set_comm_dir(settings, nullptr);
  // The example is DOS's; a Linux shell wants the host's command.
  char tarvo[kNameBuffer];
  char tools[kNameBuffer];
  platform::Resolved program;
  platform::Resolved folder;
  // The host command is shown only if both names resolve, since the hint quotes both host paths.
  if (platform::resolve_path(home_name(settings, tarvo, shared::kToolsDir, kCommProgram),
                             &program) == 0 &&
      platform::resolve_path(home_name(settings, tools, shared::kToolsDir), &folder) == 0) {
    host_hint("On this host the command is " + program.host_path + "\n(or add " + folder.host_path +
              " to your PATH).");
  }
  wait_for_c_or_exit(dialogue);
}

const char* copy_message(int result) {
  constexpr int count = static_cast<int>(sizeof kCopyMessages / sizeof kCopyMessages[0]);
  return result >= 0 && result < count ? kCopyMessages[result] : "Unknown error";
}

// Copies source over destination and returns a kCopy code. A non-empty buffer is used for the
// transfer; with an empty span the function allocates its own.
int copy_file(const char* source, const char* destination, std::span<char> buffer) {
  char source_full[shared::kQualifiedMax];
  char destination_full[shared::kQualifiedMax];
  if (shared::qualify_path(source, source_full) == nullptr) return kCopyQualify;
  // This has to precede opening the destination: "wb" truncates, so copying a file onto itself
  // would destroy it before the first read.
  if (platform::path_exists(destination) &&
      shared::qualify_path(destination, destination_full) != nullptr &&
      std::strcmp(source_full, destination_full) == 0) {
    return kCopyToItself;
  }

  platform::Stream in;
  if (in.open(source, "rb") != 0) return kCopyOpenSource;
  platform::Stream out;
  if (out.open(destination, "wb") != 0) {
    // Closing the source may change errno, and the caller prints the reason for the failed open
    // from it. The error exits in the copy loop save it for the same reason.
    int saved = errno;
    in.close();
    errno = saved;
    return kCopyOpenDestination;
  }

  char* data = buffer.data();
  std::size_t size = buffer.size();
  std::unique_ptr<char, FreeDeleter> allocated;
  if (size == 0) {
    // Tries 65520 bytes, then 1024 fewer each time, down to 2032; the next size, 1008, fails the
    // loop condition. The break skips the decrement, so size stays equal to the block obtained.
    for (size = kLargestAllocation; size > kAllocationStep && !allocated; size -= kAllocationStep) {
      allocated.reset(static_cast<char*>(std::malloc(size)));
      if (allocated) break;
    }
    if (!allocated) return kCopyNoMemory;
    data = allocated.get();
  }

  for (;;) {
    std::size_t got = in.read(data, size);
    // Bytes that arrived are written before the read error is examined, and a short write counts
    // as failure.
    if (got > 0 && out.write(data, got) < got) {
      int saved = errno;
      in.close();
      out.close();
      errno = saved;
      return kCopyWrite;
    }
    if (in.error()) {
      int saved = errno;
      in.close();
      out.close();
      errno = saved;
      return kCopyRead;
    }
    // Reached after the error test, so a zero count here means end of file.
    if (got == 0) break;
  }

  int result = kCopyOk;
  if (in.close() != 0) result = kCopyCloseSource;
  // Both streams are closed even if the first close fails; when both fail, the destination's code
  // is the one returned.
  if (out.close() != 0) result = kCopyCloseDestination;
  return result;
}

namespace {

// Bytes compared at a time.
constexpr std::size_t kCompareBlock = 4096;

}  // namespace

// True when the file's content equals bytes exactly. A file that cannot be opened or read counts
// as not matching.
bool file_holds(const char* name, std::string_view bytes) {
  platform::Stream in;
  if (in.open(name, "rb") != 0) return false;
  char block[kCompareBlock];
  for (;;) {
    std::size_t got = in.read(block, sizeof block);
    if (in.error()) return false;
    // At end of file, leftover bytes mean the file was too short.
    if (got == 0) return bytes.empty();
    // A file that is too long fails here: with "abc" expected and "abcd" read, substr yields three
    // characters against four. Passing this test also proves that at least got bytes remain for
    // remove_prefix.
    if (bytes.substr(0, got) != std::string_view(block, got)) return false;
    bytes.remove_prefix(got);
  }
}

// Any open or read failure returns false, so when in doubt the caller asks before overwriting.
bool same_file_bytes(const char* first, const char* second) {
  platform::Stream a;
  platform::Stream b;
  if (a.open(first, "rb") != 0 || b.open(second, "rb") != 0) return false;
  char block_a[kCompareBlock];
  char block_b[kCompareBlock];
  for (;;) {
    std::size_t got_a = a.read(block_a, sizeof block_a);
    std::size_t got_b = b.read(block_b, sizeof block_b);
    if (a.error() || b.error() || got_a != got_b) return false;
    if (got_a == 0) return true;
    if (std::memcmp(block_a, block_b, got_a) != 0) return false;
  }
}

// Returns once source exists as a plain file; a directory of that name does not count. Any reply
// that comes back other than kEsc just leads to another look at the drive.
void wait_for_source_or_exit(Dialogue& dialogue, char source_drive, const char* source,
                             const char* label) {
  while (file_kind(source) != FileKind::kFile) {
    std::printf(
        "\nInsert the diskette labeled \"%s\" in %c: drive and\nthen press <C> to continue or "
        "<^C> to abort installation.\n",
        label, source_drive);
    host_hint("Looking for " + host_reason(source, ENOENT));
    enter_hint("Type C and press Enter once the files are there.");
    if (read_reply_or_exit(dialogue) == kEsc) abort_exit(dialogue);
  }
}

// Handles the table row by row. With ask set, a destination that is a directory ends the program,
// and an existing file that differs from the source, or whose source is not present yet, needs the
// user's consent.
StepResult copy_distribution_or_exit(Dialogue& dialogue, const InstallSettings& settings,
                                     std::span<char> buffer, bool ask) {
  for (const DistributionFile& row : kDistribution) {
    char destination[kNameBuffer];
    char source[kNameBuffer];
    destination_name(settings, row, destination);
    std::snprintf(source, sizeof source, "%c:%s", settings.source_drive, row.name);
    std::printf("From: %-15s  To: %s\n", source, destination);
    if (ask) {
      FileKind kind = file_kind(destination);
      if (kind == FileKind::kDirectory) {
        std::printf("%s is a directory.\nAborting install.\n", destination);
        std::exit(kExitDestinationIsDirectory);
      }
      // A file that is already the one the distribution holds is not a change
      // the user made, so it is copied without a question.
      if (kind == FileKind::kFile &&
          !(file_kind(source) == FileKind::kFile && same_file_bytes(source, destination))) {
        std::printf("Copy over %s?\nY)es or N)o\n", destination);
        // Declining skips this row alone, and does so before its diskette is requested.
        if (ask_yes_no_or_exit(dialogue) == 'n') continue;
      }
    }
    wait_for_source_or_exit(dialogue, settings.source_drive, source, row.label);
    // When source and destination are on one drive, the files are moved rather
    // than copied.
    if (settings.install_drive == settings.current_drive &&
        platform::rename_file(source, destination) == 0) {
      continue;
    }
    // Also reached when a rename was tried and failed. A copy error ends the program, leaving the
    // files of earlier rows in place.
    int result = copy_file(source, destination, buffer);
    if (result != kCopyOk) {
      std::printf("Copy Error: %s: %s\n", copy_message(result), std::strerror(errno));
      std::exit(kExitCopyFailed);
    }
  }
  return 0;
}

}  // namespace installer

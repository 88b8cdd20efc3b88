#include "installer/autoexec.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/drives.h"
#include "shared/paths.h"
#include "shared/text_utils.h"

namespace installer {
namespace {

// The names of AUTOEXEC.BAT and AUTOEXEC.BAK in the root of a drive. They
// always use a backslash, whatever the settings' separator is.
void batch_name(char drive, const char* ext, char* out) {
  shared::PathParts parts;
  parts.drive = drive;
  std::strcpy(parts.dir, "\\");
  std::strcpy(parts.name, "AUTOEXEC");
  std::snprintf(parts.ext, sizeof parts.ext, "%s", ext);
  shared::join_path(&parts, out);
}

// A part without a line end is either a piece of a long line or the last line of a file that lacks
// one. An empty part counts as unended too.
bool ends_line(const char* part) {
  std::size_t n = std::strlen(part);
  return n > 0 && part[n - 1] == '\n';
}

// The start-up file for a host that has none holds the marker line and the
// TRDIR line alone.
StepResult create_autoexec(const char* batch, const char* trdir) {
  platform::Stream out;
  if (out.open(batch, "w") != 0) {
    host_hint(host_reason(batch, errno));
    std::printf("Could not open: %s\nEdit aborted.\n", batch);
    return 1;
  }
  out.puts(kMarkerLine);
  out.puts(trdir);
  if (out.error() || out.close() != 0) {
    host_hint(host_reason(batch, errno));
    std::printf("Could not write: %s\nEdit aborted.\n", batch);
    platform::remove_file(batch);
    return 1;
  }
  std::printf("There was no %s: INSTTR made it.\n", batch);
  std::printf("Edit of AUTOEXEC.BAT completed.\n");
  return 0;
}

}  // namespace

bool contains_nocase(const char* text, const char* word) {
  std::size_t text_length = std::strlen(text);
  std::size_t word_length = std::strlen(word);
  if (word_length > text_length) return false;
  for (std::size_t at = 0; at + word_length <= text_length; ++at) {
    std::size_t i = 0;
    while (i < word_length &&
           platform::upper_ascii(text[at + i]) == platform::upper_ascii(word[i])) {
      ++i;
    }
    if (i == word_length) return true;
  }
  return false;
}

const char* trdir_line(const InstallSettings& settings, char* out, std::size_t size) {
  char home[kNameBuffer];
  std::snprintf(out, size, "SET TRDIR=%s\n", home_name(settings, home));
  return out;
}

int copy_with_trdir_line(platform::Stream& in, platform::Stream& out, const char* trdir) {
  char part[kAutoexecPart + 1];

  long lines = 0;
  long insertion = -1;
  bool has_set = false;
  bool sets_trdir = false;
  bool qv_seen = false;
  while (in.gets(part, sizeof part) != nullptr) {
    if (contains_nocase(part, "SET")) {
      has_set = true;
      if (contains_nocase(part, "TRDIR=")) sets_trdir = true;
      if (insertion < 0) insertion = lines;
      if (!qv_seen && contains_nocase(part, "QV")) {
        insertion = lines;
        qv_seen = true;
      }
    }
    ++lines;
  }
  long fallback = lines > 1 ? 2 : 1;
  long target = -1;
  if (!has_set) {
    target = fallback;
  } else if (!sets_trdir) {
    target = insertion;
  }

  in.rewind();
  bool inserted = false;
  bool pending = false;
  bool line_start = true;
  long number = 0;
  auto insert = [&] {
    out.puts(kMarkerLine);
    out.puts(trdir);
    inserted = true;
  };
  while (in.gets(part, sizeof part) != nullptr) {
    if (!inserted && number == target) pending = true;
    // The rest of a long line is no place for a line of its own.
    if (pending && line_start) {
      insert();
      pending = false;
    }
    out.puts(part);
    line_start = ends_line(part);
    ++number;
  }
  if (target >= 0 && !inserted) {
    if (!line_start) out.puts("\n");
    insert();
  }
  return out.error() ? -1 : 0;
}

void print_autoexec_question(const InstallSettings& settings) {
  std::printf(
      "\nINSTTR will now edit your AUTOEXEC.BAT file.  INSTTR will create a\nbackup copy of your "
      "AUTOEXEC.BAT file named AUTOEXEC.BAK. INSTTR will\nalso include REMarks in your "
      "AUTOEXEC.BAT file so you can easily\nlocate the changes.\n\n");
  char home[kNameBuffer];
  std::printf(
      "INSTALL will add the following line to your AUTOEXEC.BAT\nfile:\n\nSET "
      "TRDIR=%s\n\nShould INSTALL edit AUTOEXEC?\n Y)es or N)o: ",
      home_name(settings, home));
}

StepResult edit_autoexec_or_exit(Dialogue& dialogue, const InstallSettings& settings) {
  DriveReply drive = ask_drive_or_exit(
      dialogue,
      "\nINSTTR needs to know which disk your AUTOEXEC.BAT file is on.  Enter\nthe drive letter "
      "where your AUTOEXEC.BAT file is located or press\n<^C> to abort installation\n\n",
      DriveCheck::kNone);
  char batch[shared::kJoinedMax];
  char backup[shared::kJoinedMax];
  batch_name(drive.letter, "BAT", batch);
  batch_name(drive.letter, "BAK", backup);

  char trdir[kNameBuffer + 16];
  trdir_line(settings, trdir, sizeof trdir);
  // A host without a start-up file gets one. A backup that is found alone is
  // the only copy of something, so it stays.
  if (!platform::path_exists(batch)) return create_autoexec(batch, trdir);
  platform::remove_file(backup);
  if (platform::rename_file(batch, backup) != 0) {
    host_hint(host_reason(batch, errno));
    std::printf("Could not make backup file: %s.\nEdit aborted.\n", backup);
    return 1;
  }
  platform::Stream in;
  if (in.open(backup, "r") != 0) {
    std::printf("Could not open: %s\nEdit aborted.\n", backup);
    platform::rename_file(backup, batch);
    return 1;
  }
  platform::Stream out;
  if (out.open(batch, "w") != 0) {
    host_hint(host_reason(batch, errno));
    std::printf("Could not open: %s\nEdit aborted.\n", batch);
    in.close();
    platform::rename_file(backup, batch);
    return 1;
  }
  int written = copy_with_trdir_line(in, out, trdir);
  in.close();
  // A batch file cut short by a full disk would break the start-up, so the old
  // one is put back in its place.
  if (out.close() != 0 || written != 0) {
    std::printf("Could not write: %s\nEdit aborted.\n", batch);
    platform::remove_file(batch);
    platform::rename_file(backup, batch);
    return 1;
  }
  std::printf("Edit of AUTOEXEC.BAT completed.\n");
  return 0;
}

}  // namespace installer

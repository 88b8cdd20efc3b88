// Test support: these helpers make scratch DOS worlds on real host folders, run
// the built programs, and compare bytes exactly, so that a lost CR shows.
#ifndef CORVANE_TESTKIT_TESTKIT_H
#define CORVANE_TESTKIT_TESTKIT_H

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/host_process.h"
#include "platform/process.h"

namespace testkit {

// Lists the kit's five tools as TRTOOLS holds them, each with its built program.
inline const std::vector<std::pair<std::string, std::string>> kCycleTools = {
    {"TRFILTER.EXE", "trfilter"}, {"TRINDEX.EXE", "trindex"}, {"TRUPDATE.EXE", "trupdate"},
    {"TRMAIL.EXE", "trmail"},     {"TRCLEAN.EXE", "trclean"},
};

// This is the filter map of a home C:\CORVANE whose TRSUPP holds the
// distribution's pattern lists.
inline const std::string kFilterMap =
    "C:\\CORVANE\\TRNEW\\SESSION.TXT p C:\\CORVANE\\TRSUPP\\KEEPLIST.FIL\r\n"
    "C:\\CORVANE\\TRNEW\\NEWMESS.TXT d C:\\CORVANE\\TRSUPP\\VEQ.DEL\r\n"
    "C:\\CORVANE\\TRNEW\\NEWMAIL.TXT d C:\\CORVANE\\TRSUPP\\VEQ.DEL\r\n";

// A ScratchWorld is a temporary host folder with one subfolder per drive letter
// (root/c, root/a, ...). The constructor sets TRDRIVES in this process and
// reloads the drive table, and points XDG_CONFIG_HOME at root/config (empty at
// start), so that no configuration file but the world's is read; the destructor
// removes the tree and restores both variables and the drive table as they
// were.
class ScratchWorld {
 public:
  explicit ScratchWorld(const std::string& letters = "C");
  ~ScratchWorld();
  ScratchWorld(const ScratchWorld&) = delete;
  ScratchWorld& operator=(const ScratchWorld&) = delete;

  // Returns the host path of a drive's folder, or of a path below it ("a/b.txt").
  std::string host(char drive, const std::string& relative = "") const;
  const std::string& root() const { return root_; }
  // Returns the TRDRIVES value of this world.
  const std::string& drives() const { return drives_; }
  // These return the world's XDG_CONFIG_HOME and the user's configuration file
  // below it.
  std::string config_home() const { return root_ + "/config"; }
  std::string config_file() const { return config_home() + "/corvane/corvane.conf"; }

  // These helpers take host paths and create missing parent folders.
  static void write(const std::string& host_path, const std::string& bytes);
  static std::string read(const std::string& host_path);
  static bool exists(const std::string& host_path);
  static void make_dirs(const std::string& host_path);

 private:
  std::string root_;
  std::string drives_;
  std::string saved_drives_;
  bool had_drives_ = false;
  std::string saved_config_;
  bool had_config_ = false;
};

// Gives test fixtures a scratch world of drive C and names the files of the
// home folder C:\CORVANE in it relative to that folder ("TRNEW/A.TXT").
class HomeFolderWorld {
 protected:
  std::string host(const std::string& relative) const {
    return world_.host('C', "CORVANE/" + relative);
  }
  std::string read(const std::string& relative) const { return ScratchWorld::read(host(relative)); }
  bool exists(const std::string& relative) const { return ScratchWorld::exists(host(relative)); }
  void write(const std::string& relative, const std::string& bytes) const {
    ScratchWorld::write(host(relative), bytes);
  }

  ScratchWorld world_{"C"};
};

// Returns true when the system's configuration file is there; a test of what
// a program does without TRDIR or TRDRIVES then skips.
bool system_config_present();

// Mounts a tiny tmpfs on a host folder (usually a drive's folder of a
// ScratchWorld) for runs that fill the disk. Mounting needs root: when it
// fails, mounted() is false and the test skips. Declare it after the world
// so that it is unmounted before the world's folders are removed.
class SmallDisk {
 public:
  // `size` is written as mount takes it ("128k").
  SmallDisk(const std::string& host_dir, const std::string& size);
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Returns how many bytes the disk can still take.
  std::uintmax_t free_bytes() const;
  // Grows the filler file FILLER.BIN on the disk until about `bytes` stay
  // free (tmpfs counts whole pages of 4 KiB).
  void leave_free(std::uintmax_t bytes);

 private:
  std::string dir_;
  bool mounted_ = false;
};

// Runs the built programs as a user whom file permissions bind, so that a
// folder without read or write permission is met as a user meets it. That
// user is this process's user, unless it is root (whom permissions do not
// stop); then it is the user nobody, through setpriv, who is given the
// world's files. Make it once the world's files are in place; when neither
// way works, ready() is false and the test skips.
class PlainUser {
 public:
  explicit PlainUser(const ScratchWorld& world);
  bool ready() const { return ready_; }
  // Runs like testkit::run, but as that user (through setpriv, the program's
  // argument 0 is its path).
  platform::HostRun run(const std::string& host_program, const std::vector<std::string>& args,
                        const std::vector<std::string>& env, const std::string& input = "") const;

 private:
  bool as_nobody_ = false;
  bool ready_ = false;
};

// Maps every file below a host folder, by its path relative to that folder,
// to its bytes.
using FileTree = std::map<std::string, std::string>;
FileTree snapshot_files(const std::string& host_root);

// Returns success when every file of `before` is still below `host_root` with
// the same bytes, except those named in `changed` (relative paths), which may
// differ or be gone; otherwise it names the first files that lost or changed
// bytes.
::testing::AssertionResult kept_every_byte(const FileTree& before, const std::string& host_root,
                                           const std::vector<std::string>& changed = {});

// Returns the path of a built program in build/bin.
std::string bin(const std::string& program);

// Runs a host program with arguments, environment entries and standard
// input; TRDRIVES and XDG_CONFIG_HOME of this process are added when `env`
// does not set them, so that a program never reads the developer's own
// configuration file.
platform::HostRun run(const std::string& host_program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& input = "");

// Runs a built tool with TRDIR (none when `home` is empty) and the world's drives.
platform::HostRun run_tool(const std::string& program, const std::vector<std::string>& args,
                           const std::string& home);

// Returns the text with every "\n" turned into "\r\n".
std::string crlf(const std::string& text);

// Returns success when the two byte strings are equal; otherwise it shows a
// hex dump of both around the first difference.
::testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual);

}  // namespace testkit

#endif

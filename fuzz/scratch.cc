/*
 * Builds a temporary host tree once per process, maps two of its folders to DOS drives, and
 * returns both drives to their roots before each input. Files that an input creates stay for later
 * inputs, because only the current drive and directories are reset. The root is kept in a
 * function-local static whose destructor deletes the tree; fail() aborts, which skips that
 * destructor and leaves the tree on disk.
 */
#include "fuzz/scratch.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/dos.h"
#include "shared/tool_frame.h"

namespace fuzz {
namespace {

constexpr std::string_view kPartMarker = "\n@@@@\n";

// The host folder, which is removed at the normal end of the process.
struct ScratchFolder {
  std::string root;
  ~ScratchFolder() {
    if (root.empty()) return;
    // The error_code overload reports failure without a filesystem exception, which would end the
    // process if it left a destructor.
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
  }
};

ScratchFolder& folder() {
  static ScratchFolder f;
  return f;
}

void make_host_tree(const std::string& root) {
  namespace fs = std::filesystem;
  for (const char* dir : {"c/CORVANE/TRNEW", "c/CORVANE/TROLD", "c/CORVANE/TRSUPP",
                          "c/CORVANE/TRTOOLS", "c/CORVANE/IBM_PC", "c/DOCS", "d/WORK/SUB"}) {
    fs::create_directories(root + "/" + dir);
  }
}

void set_up() {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path base = fs::temp_directory_path(error);
  if (error) base = "/tmp";
  // Several fuzzing processes (jobs, workers) run side by side.
  std::random_device random;
  char name[64];
  std::snprintf(name, sizeof name, "corvane-fuzz-%08x%08x", random(), random());
  std::string root = (base / name).string();
  fs::remove_all(root, error);
  make_host_tree(root);
  folder().root = root;

  // With root /tmp/x this gives "C=/tmp/x/c;D=/tmp/x/d". The table must be loaded before the DOS
  // paths below are written.
  std::string drives = "C=" + root + "/c;D=" + root + "/d";
  if (platform::set_env("TRDRIVES", drives.c_str()) != 0 ||
      platform::load_drive_table(drives.c_str()) != 0) {
    fail("cannot set up the scratch drives");
  }
  if (platform::set_env("TRDIR", kHome) != 0) fail("cannot set TRDIR");
  shared::reset_home_for_test();
  shared::locate_home();

  write_dos_file("C:\\CORVANE\\IBM_PC\\TOOLS.TXT", "");
  write_dos_file("C:\\DOCS\\A.TXT", "a\r\n");
  write_dos_file("D:\\WORK\\SUB\\FILE.DAT", "d\r\n");
}

}  // namespace

void enter_scratch_world() {
  static bool ready = false;
  if (!ready) {
    set_up();
    ready = true;
  }
  platform::change_dir("D:\\");
  platform::set_current_drive('C');
  platform::change_dir("C:\\");
}

const std::string& scratch_root() { return folder().root; }

void write_dos_file(const char* dos_path, std::string_view bytes) {
  platform::Stream out;
  if (out.open(dos_path, "wb") != 0) fail("cannot create a scratch file");
  if (out.write(bytes.data(), bytes.size()) != bytes.size() || out.close() != 0) {
    fail("cannot write a scratch file");
  }
}

// The views point into `data`, so they must not outlive it. Empty input still gives one empty
// part.
std::vector<std::string_view> split_input(const std::uint8_t* data, std::size_t size,
                                          std::size_t max_parts) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  // Stopping one short leaves room for the remainder: with max_parts 2, "a\n@@@@\nb\n@@@@\nc"
  // gives "a" and "b\n@@@@\nc".
  while (parts.size() + 1 < max_parts) {
    std::size_t at = rest.find(kPartMarker);
    if (at == std::string_view::npos) break;
    parts.push_back(rest.substr(0, at));
    rest.remove_prefix(at + kPartMarker.size());
  }
  parts.push_back(rest);
  return parts;
}

// A view has no terminator of its own; NULs inside the part are copied too.
std::string terminated(std::string_view part) { return std::string(part); }

void fail(const char* what) {
  std::fprintf(stderr, "fuzz property broken: %s\n", what);
  std::abort();
}

}  // namespace fuzz

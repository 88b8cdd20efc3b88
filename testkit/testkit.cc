/*
 * Gives tests a temporary folder tree that stands for DOS drives, runs host programs over it and
 * compares the bytes they leave. A ScratchWorld announces itself through environment variables of
 * this process, and run() hands these on to the child, so both see the same drives. As that state
 * is shared by the whole process, nested worlds must end in the reverse order of their making.
 * SmallDisk and PlainUser do their work through run() as well and keep its outcome in a flag that
 * the test asks for.
 */
#include "testkit/testkit.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "platform/drives.h"
#include "platform/host_config.h"

namespace fs = std::filesystem;

namespace testkit {

// Builds the drive list while making the folders: the letters "CA" give "C=<root>/c;A=<root>/a",
// with upper case in the list and lower case on the host.
ScratchWorld::ScratchWorld(const std::string& letters) {
  std::random_device rd;
  std::ostringstream name;
  // The random name keeps tests that run at the same time out of each other's folders.
  name << "corvane-test-" << std::hex << rd() << rd();
  root_ = (fs::temp_directory_path() / name.str()).string();
  fs::create_directories(root_);
  for (char c : letters) {
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::string dir = root_ + "/" + lower;
    fs::create_directories(dir);
    if (!drives_.empty()) drives_ += ";";
    drives_ +=
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(c)))) + "=" + dir;
  }
  // The old value is copied before set_env, since the pointer from getenv may not outlive a
  // change. The flag tells a variable that was unset from one that was empty.
  if (const char* old = std::getenv("TRDRIVES")) {
    had_drives_ = true;
    saved_drives_ = old;
  }
  platform::set_env("TRDRIVES", drives_.c_str());
  if (const char* old = std::getenv("XDG_CONFIG_HOME")) {
    had_config_ = true;
    saved_config_ = old;
  }
  platform::set_env("XDG_CONFIG_HOME", config_home().c_str());
  platform::load_drive_table(drives_.c_str());
}

ScratchWorld::~ScratchWorld() {
  // Errors go into `ec` because an exception leaving a destructor would end the test program.
  std::error_code ec;
  // Read-only files and folders must not stop the clean-up.
  for (auto it = fs::recursive_directory_iterator(root_, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Rights are added before the iterator moves on, as that step opens the folder it stands on.
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(root_, ec);
  platform::set_env("TRDRIVES", had_drives_ ? saved_drives_.c_str() : nullptr);
  platform::set_env("XDG_CONFIG_HOME", had_config_ ? saved_config_.c_str() : nullptr);
  platform::load_drive_table(had_drives_ ? saved_drives_.c_str() : "");
}

std::string ScratchWorld::host(char drive, const std::string& relative) const {
  std::string dir =
      root_ + "/" + static_cast<char>(std::tolower(static_cast<unsigned char>(drive)));
  return relative.empty() ? dir : dir + "/" + relative;
}

void ScratchWorld::write(const std::string& host_path, const std::string& bytes) {
  fs::path p(host_path);
  if (p.has_parent_path()) fs::create_directories(p.parent_path());
  // Binary mode keeps CR LF as given, and an existing file is replaced whole.
  std::ofstream out(host_path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as an empty string, so a caller that must tell missing from
// empty asks exists() first.
std::string ScratchWorld::read(const std::string& host_path) {
  std::ifstream in(host_path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool ScratchWorld::exists(const std::string& host_path) {
  std::error_code ec;
  return fs::exists(host_path, ec);
}

void ScratchWorld::make_dirs(const std::string& host_path) { fs::create_directories(host_path); }

// The first argument is the program's own name. If mount cannot start, run() reports -1, which
// leaves mounted_ false just as a refused mount does.
SmallDisk::SmallDisk(const std::string& host_dir, const std::string& size) : dir_(host_dir) {
  fs::create_directories(dir_);
  platform::HostRun mount =
      run("/bin/mount", {"mount", "-t", "tmpfs", "-o", "size=" + size, "tmpfs", dir_}, {});
  mounted_ = mount.exit_code == 0;
}

SmallDisk::~SmallDisk() {
  if (mounted_) run("/bin/umount", {"umount", dir_}, {});
}

std::uintmax_t SmallDisk::free_bytes() const {
  std::error_code ec;
  fs::space_info space = fs::space(dir_, ec);
  // An error counts as a full disk, which also makes leave_free() return at once.
  return ec ? 0 : space.available;
}

void SmallDisk::leave_free(std::uintmax_t bytes) {
  std::uintmax_t available = free_bytes();
  // Without the mount, dir_ is a plain folder, and the filler would eat the host's own disk.
  if (!mounted_ || available <= bytes) return;
  std::ofstream filler(dir_ + "/FILLER.BIN", std::ios::binary | std::ios::app);
  const std::string block(4096, 'F');
  // Writes whole blocks and then the rest: 10000 bytes available with 1000 to stay free means
  // 4096, 4096 and 808. A failed write ends the loop.
  for (std::uintmax_t left = available - bytes; left > 0 && filler;) {
    std::size_t n = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    filler.write(block.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

FileTree snapshot_files(const std::string& host_root) {
  FileTree tree;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(host_root, ec);
       !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
    // Folders are not recorded, so an empty one leaves no trace in the tree.
    if (it->is_regular_file()) {
      tree[fs::relative(it->path(), host_root).generic_string()] =
          ScratchWorld::read(it->path().string());
    }
  }
  return tree;
}

::testing::AssertionResult kept_every_byte(const FileTree& before, const std::string& host_root,
                                           const std::vector<std::string>& changed) {
  std::ostringstream faults;
  for (const auto& [path, bytes] : before) {
    bool may_change = false;
    // Names are compared as exact strings and must be spelled as snapshot_files() spells them,
    // with forward slashes.
    for (const auto& c : changed) may_change |= c == path;
    if (may_change) continue;
    std::string host_path = host_root + "/" + path;
    if (!ScratchWorld::exists(host_path)) {
      faults << path << " is gone (it held " << bytes.size() << " bytes)\n";
      continue;
    }
    ::testing::AssertionResult same = same_bytes(bytes, ScratchWorld::read(host_path));
    if (!same) faults << path << ": " << same.message() << "\n";
  }
  if (faults.str().empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << faults.str();
}

bool system_config_present() { return ScratchWorld::exists(platform::system_config_path()); }

std::string bin(const std::string& program) {
  return std::string(CORVANE_BIN_DIR_TEXT) + "/" + program;
}

platform::HostRun run(const std::string& host_program, const std::vector<std::string>& args,
                      const std::vector<std::string>& env, const std::string& input) {
  std::vector<std::string> full_env = env;
  for (const char* name : {"TRDRIVES", "XDG_CONFIG_HOME"}) {
    // The "=" belongs to the prefix so that a longer variable name does not match. An entry with
    // an empty value still counts as given.
    std::string prefix = std::string(name) + "=";
    bool given = false;
    for (const auto& e : env) given |= e.rfind(prefix, 0) == 0;
    if (given) continue;
    if (const char* value = std::getenv(name)) full_env.push_back(prefix + value);
  }
  platform::HostRun result;
  if (platform::run_host_program(host_program, args, full_env, input, &result) != 0) {
    // A failed start takes the shape of a finished run, so callers need to check only exit_code.
    result.exit_code = -1;
    result.err = "could not start " + host_program;
  }
  return result;
}

platform::HostRun run_tool(const std::string& program, const std::vector<std::string>& args,
                           const std::string& home) {
  std::vector<std::string> env;
  if (!home.empty()) env.push_back("TRDIR=" + home);
  return run(bin(program), args, env);
}

namespace {
// Debian gives the user and group nobody this number.
constexpr char kNobody[] = "65534";
constexpr char kSetpriv[] = "/usr/bin/setpriv";
}  // namespace

// Each early return before the last step leaves ready_ false, except where the process is not root
// and needs no other user.
PlainUser::PlainUser(const ScratchWorld& world) {
  platform::HostRun id = testkit::run("/usr/bin/id", {"id", "-u"}, {});
  if (id.exit_code != 0) return;
  // Must be set before the reach check below, which calls the member run() and so is itself
  // carried out as nobody.
  as_nobody_ = id.out == "0\n";
  if (!as_nobody_) {
    ready_ = true;
    return;
  }
  std::string owner = std::string(kNobody) + ":" + kNobody;
  if (testkit::run("/bin/chown", {"chown", "-R", owner, world.root()}, {}).exit_code != 0) return;
  // The built programs and the world must be in that user's reach.
  platform::HostRun reach = run(
      "/bin/sh", {"sh", "-c", "test -x \"$0\" && test -w \"$1\"", bin("tarvo"), world.root()}, {});
  ready_ = reach.exit_code == 0;
}

platform::HostRun PlainUser::run(const std::string& host_program,
                                 const std::vector<std::string>& args,
                                 const std::vector<std::string>& env,
                                 const std::string& input) const {
  if (!as_nobody_) return testkit::run(host_program, args, env, input);
  // Root's supplementary groups are cleared too, since they could still open files that nobody may
  // not.
  std::vector<std::string> argv = {"setpriv",
                                   std::string("--reuid=") + kNobody,
                                   std::string("--regid=") + kNobody,
                                   "--clear-groups",
                                   "--",
                                   host_program};
  // Drops the caller's argument 0, because setpriv takes the program's path in its place; an empty
  // list has nothing to drop.
  argv.insert(argv.end(), args.begin() + (args.empty() ? 0 : 1), args.end());
  return testkit::run(kSetpriv, argv, env, input);
}

// Expects bare line feeds: a text already in CR LF would come out with two CRs for each line.
std::string crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

namespace {
std::string hex_around(const std::string& s, std::size_t at) {
  // Starts one row before the row that holds `at`, for context. Offset 40 gives 24, rounded down
  // to 16, so the dump covers 16 to 79 and the difference is in its second row; below 16 it starts
  // at 0.
  std::size_t from = at >= 16 ? (at - 16) & ~std::size_t{15} : 0;
  std::ostringstream o;
  for (std::size_t row = from; row < s.size() && row < from + 64; row += 16) {
    char head[16];
    std::snprintf(head, sizeof head, "%08zx ", row);
    o << head;
    for (std::size_t i = row; i < row + 16; ++i) {
      if (i < s.size()) {
        // Two digits, a space and the closing NUL fill this buffer exactly; the cast keeps bytes
        // above 7F from being sign-extended to more digits.
        char b[4];
        std::snprintf(b, sizeof b, "%02x ", static_cast<unsigned char>(s[i]));
        o << b;
      } else {
        // Blanks in place of absent bytes keep the text column aligned on a short last row.
        o << "   ";
      }
    }
    o << " |";
    for (std::size_t i = row; i < row + 16 && i < s.size(); ++i) {
      unsigned char c = static_cast<unsigned char>(s[i]);
      o << (c >= 32 && c < 127 ? static_cast<char>(c) : '.');
    }
    o << "|\n";
  }
  return o.str();
}
}  // namespace

::testing::AssertionResult same_bytes(const std::string& expected, const std::string& actual) {
  if (expected == actual) return ::testing::AssertionSuccess();
  // When one string is the start of the other, this stops at the shorter length: "abc" against
  // "abcd" differs at offset 3.
  std::size_t at = 0;
  while (at < expected.size() && at < actual.size() && expected[at] == actual[at]) ++at;
  return ::testing::AssertionFailure()
         << "bytes differ at offset " << at << " (expected " << expected.size() << " bytes, got "
         << actual.size() << ")\nexpected:\n"
         << hex_around(expected, at) << "actual:\n"
         << hex_around(actual, at);
}

}  // namespace testkit

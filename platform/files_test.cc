/*
 * Checks the platform layer's DOS file calls against real files on the host. Each test builds a
 * ScratchWorld with the named drives, puts files in place under host paths, calls the platform
 * functions with DOS paths, and then looks at the result from the host side as well as through the
 * return value and errno. DOS paths are often spelled in another case than the host names, so
 * lookup without regard to case is exercised throughout. DOS attributes come from two host
 * sources, the write bits of the mode and the user.DOSATTRIB xattr, and tests that depend wholly
 * on the xattr skip themselves where it cannot be set.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/host_file.h"
#include "platform/permissions.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace {

using testkit::ScratchWorld;

// Owns a host file descriptor and closes it on every way out of a test.
class Fd {
 public:
  // Accepts -1 too, so the result of an open that is expected to fail can be wrapped directly.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Writes the Samba attribute text; returns false when the file system has no
// user xattrs (the test is then skipped).
bool set_dosattrib(const std::string& host, const char* value, std::size_t size) {
  // The size is passed separately because some values carry a trailing NUL and others have none.
  // Flag 0 creates the attribute or replaces one that is there.
  return setxattr(host.c_str(), "user.DOSATTRIB", value, size, 0) == 0;
}

std::string get_dosattrib(const std::string& host) {
  char buf[64];
  ssize_t n = getxattr(host.c_str(), "user.DOSATTRIB", buf, sizeof buf);
  return n < 0 ? "<none>" : std::string(buf, static_cast<std::size_t>(n));
}

// Takes away the write bits of owner, group and others, and leaves the remaining mode bits alone.
void make_read_only(const std::string& host) {
  fs::permissions(host, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

// Runs a whole search and keeps the names in the order they were found. Callers compare complete
// vectors, so the order is tested too: names come in byte order, with upper case before lower
// case, as in NEWMESS.TXT, ro.txt, session.txt.
std::vector<std::string> search(const char* pattern, std::uint8_t mask) {
  std::vector<std::string> names;
  platform::DirectorySearch s;
  platform::FoundFile f;
  for (bool more = s.find_first(pattern, mask, &f); more; more = s.find_next(&f))
    names.push_back(f.name);
  return names;
}

TEST(FileStatus, ReadsAttributesFromModeAndXattr) {
  ScratchWorld world("C");
  ScratchWorld::write(world.host('C', "plain.txt"), "12345");
  ScratchWorld::write(world.host('C', "locked.txt"), "");
  make_read_only(world.host('C', "locked.txt"));
  ScratchWorld::make_dirs(world.host('C', "sub"));
  // The value is a hexadecimal number with or without "0x", and a trailing NUL is tolerated.
  // "0x22" is 0x20 + 0x02, archive and hidden; "3" is 2 + 1, hidden and read-only. "0x4" lacks the
  // archive bit, yet archive is expected, because a plain file reports it whatever the xattr says.
  const struct {
    const char* name;
    const char* xattr;  // null: none
    std::size_t xattr_size;
    std::uint8_t attributes;
  } cases[] = {
      {"hidden.txt", "0x22", 4, platform::kAttrHidden | platform::kAttrArchive},
      {"system.txt", "0x4\0", 4, platform::kAttrSystem | platform::kAttrArchive},
      {"bare.txt", "3", 1,
       platform::kAttrReadOnly | platform::kAttrHidden | platform::kAttrArchive},
      {"xro.txt", "0x21", 4, platform::kAttrReadOnly | platform::kAttrArchive},
      {"blob.txt", "\x03\x00\x04\x00", 4, platform::kAttrArchive},  // not the text form: ignored
  };
  for (const auto& c : cases) {
    ScratchWorld::write(world.host('C', c.name), "");
    // The skip leaves the test at once, so the checks on plain.txt, locked.txt and sub below are
    // not run either.
    if (!set_dosattrib(world.host('C', c.name), c.xattr, c.xattr_size))
      GTEST_SKIP() << "no user xattrs here";
  }

  platform::FileStatus st;
  ASSERT_EQ(0, platform::file_status("C:\\PLAIN.TXT", &st));
  EXPECT_EQ(platform::kAttrArchive, st.attributes);
  EXPECT_EQ(5, st.size);
  ASSERT_EQ(0, platform::file_status("C:\\LOCKED.TXT", &st));
  EXPECT_EQ(platform::kAttrArchive | platform::kAttrReadOnly, st.attributes);
  ASSERT_EQ(0, platform::file_status("C:\\Sub", &st));
  EXPECT_EQ(platform::kAttrDirectory, st.attributes);
  // A directory reports size 0, not the size the host gives for it.
  EXPECT_EQ(0, st.size);
  for (const auto& c : cases) {
    // The names here have no drive or directory, so they also go through the current drive and
    // directory.
    ASSERT_EQ(0, platform::file_status(c.name, &st)) << c.name;
    EXPECT_EQ(c.attributes, st.attributes) << c.name;
  }
  // Clearing errno first keeps a value left by an earlier call from passing for the expected one.
  errno = 0;
  EXPECT_EQ(-1, platform::file_status("C:\\MISSING.TXT", &st));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_TRUE(platform::path_exists("c:\\plain.TXT"));
  // A plain file used as a directory makes the path not exist.
  EXPECT_FALSE(platform::path_exists("c:\\plain.TXT\\x"));
}

// Follows one file through a series of attribute changes, so each step starts from the state the
// one before it left.
TEST(SetAttributes, KeepsReadOnlyInModeAndHiddenSystemInXattr) {
  ScratchWorld world("C");
  std::string host = world.host('C', "f.txt");
  ScratchWorld::write(host, "x");
  // The first call doubles as the probe for xattr support, since hidden and system cannot be
  // stored without it.
  if (platform::set_attributes("C:\\F.TXT", platform::kAttrHidden | platform::kAttrSystem) != 0) {
    GTEST_SKIP() << "no user xattrs here: " << std::strerror(errno);
  }
  // Hidden 2 plus system 4 gives "0x6". The archive bit is not stored because it was not asked
  // for, but file_status still reports it below.
  EXPECT_EQ("0x6", get_dosattrib(host));
  platform::FileStatus st;
  ASSERT_EQ(0, platform::file_status("C:\\F.TXT", &st));
  EXPECT_EQ(platform::kAttrHidden | platform::kAttrSystem | platform::kAttrArchive, st.attributes);

  // The call replaces the whole set of attributes: hidden and system go, nothing is left for the
  // xattr, and it is removed instead of being written as zero. Read-only shows up as a missing
  // owner write bit.
  ASSERT_EQ(0, platform::set_attributes("C:\\F.TXT", platform::kAttrReadOnly));
  EXPECT_EQ("<none>", get_dosattrib(host));
  EXPECT_EQ(fs::perms::none, fs::status(host).permissions() & fs::perms::owner_write);
  ASSERT_EQ(0, platform::file_status("C:\\F.TXT", &st));
  EXPECT_EQ(platform::kAttrReadOnly | platform::kAttrArchive, st.attributes);

  // A read-only bit that another writer put in the xattr is cleared there too,
  // and the other bits of that value are kept.
  ASSERT_TRUE(set_dosattrib(host, "0x23", 4));
  // 0x23 is 0x20 + 2 + 1. Dropping the read-only 1 and keeping the rest gives 0x22. The write bit
  // removed by the previous step must also come back, or file_status would still report read-only.
  ASSERT_EQ(0, platform::set_attributes("C:\\F.TXT", platform::kAttrHidden));
  EXPECT_EQ("0x22", get_dosattrib(host));
  ASSERT_EQ(0, platform::file_status("C:\\F.TXT", &st));
  EXPECT_EQ(platform::kAttrHidden | platform::kAttrArchive, st.attributes);
  EXPECT_EQ(-1, platform::set_attributes("C:\\NONE.TXT", 0));
}

TEST(DirectorySearch, FiltersByWildcardAndAttributeMask) {
  ScratchWorld world("C");
  for (const char* name :
       {"session.txt", "NEWMESS.TXT", "a.bc$", "A.B$", "x.qvx", ".qv", "b.qvf", "readme"}) {
    ScratchWorld::write(world.host('C', std::string("trnew/") + name), "x");
  }
  // A read-only file is found although no mask below asks for read-only; the directory and the
  // hidden file appear only when their bit is in the mask.
  ScratchWorld::write(world.host('C', "trnew/ro.txt"), "x");
  make_read_only(world.host('C', "trnew/ro.txt"));
  ScratchWorld::make_dirs(world.host('C', "trnew/dir.txt"));
  ScratchWorld::write(world.host('C', "trnew/hidden.txt"), "x");
  if (platform::set_attributes("C:\\TRNEW\\HIDDEN.TXT", platform::kAttrHidden) != 0)
    GTEST_SKIP() << "no user xattrs here";

  const struct {
    const char* pattern;
    std::uint8_t mask;
    std::vector<std::string> found;
  } cases[] = {
      {"C:\\TRNEW\\*.TXT", platform::kAttrArchive, {"NEWMESS.TXT", "ro.txt", "session.txt"}},
      {"C:\\TRNEW\\*.TXT",
       platform::kAttrArchive | platform::kAttrHidden,
       {"NEWMESS.TXT", "hidden.txt", "ro.txt", "session.txt"}},
      {"C:\\TRNEW\\*.TXT",
       platform::kAttrDirectory,
       {"NEWMESS.TXT", "dir.txt", "ro.txt", "session.txt"}},
      {"c:/trnew/*.??$", platform::kAttrArchive, {"a.bc$"}},
      {"\\TRNEW\\*.QV*", platform::kAttrArchive, {".qv", "b.qvf", "x.qvx"}},
      {"C:\\TRNEW\\*", platform::kAttrArchive, {"readme"}},
      {"C:\\TRNEW\\Session.Txt", platform::kAttrArchive, {"session.txt"}},
      {"C:\\TRNEW\\*.ZZZ", platform::kAttrArchive, {}},
      {"C:\\MISSING\\*.*", platform::kAttrArchive, {}},
      {"C:\\TRNEW\\", platform::kAttrArchive, {}},
      {"C:\\*.*", platform::kAttrArchive, {}},
      {"C:\\*.*", platform::kAttrDirectory, {"trnew"}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.found, search(c.pattern, c.mask)) << c.pattern;

  // The directory part goes on from the current directory like any path.
  ASSERT_EQ(0, platform::change_dir("\\TRNEW"));
  EXPECT_EQ((std::vector<std::string>{"b.qvf"}), search("*.QVF", platform::kAttrArchive));
  // "C:" without a backslash means the current directory of drive C, so this finds the same file
  // as the bare pattern.
  EXPECT_EQ((std::vector<std::string>{"b.qvf"}), search("C:*.QVF", platform::kAttrArchive));

  platform::DirectorySearch s;
  platform::FoundFile f;
  ASSERT_TRUE(s.find_first("*.QVF", platform::kAttrArchive, &f));
  EXPECT_EQ(1, f.size);
  EXPECT_EQ(platform::kAttrArchive, f.attributes);
  errno = 0;
  // The end of a search is reported as false with ENOENT. Only b.qvf matches, so the second step
  // already ends it.
  EXPECT_FALSE(s.find_next(&f));
  EXPECT_EQ(ENOENT, errno);
}

// Root passes the host's own mode checks, so the refusal has to come from the platform layer
// looking at the DOS attribute. The flags of open_dos_file are read, write, create and truncate,
// in that order.
TEST(ReadOnlyFile, IsRefusedForWritingAndDeleteEvenAsRoot) {
  ScratchWorld world("C");
  std::string host = world.host('C', "locked.txt");
  ScratchWorld::write(host, "keep");
  make_read_only(host);
  // Truncating without write access is refused as well, because it would change the contents.
  for (auto [write, truncate] : {std::pair{true, false}, {false, true}, {true, true}}) {
    errno = 0;
    Fd fd(platform::internal::open_dos_file("C:\\LOCKED.TXT", true, write, false, truncate));
    EXPECT_EQ(-1, fd.get());
    EXPECT_EQ(EACCES, errno);
  }
  errno = 0;
  EXPECT_EQ(-1, platform::remove_file("C:\\LOCKED.TXT"));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ("keep", ScratchWorld::read(host));
  {
    Fd fd(platform::internal::open_dos_file("C:\\LOCKED.TXT", true, false, false, false));
    EXPECT_GE(fd.get(), 0);
  }

  // The file is read-only through the xattr alone, with the write bit still
  // set.
  std::string xhost = world.host('C', "xlocked.txt");
  ScratchWorld::write(xhost, "keep");
  // Without xattrs just this last part is left out, so the mode checks above still count.
  if (set_dosattrib(xhost, "0x21", 4)) {
    Fd fd(platform::internal::open_dos_file("C:\\XLOCKED.TXT", false, true, true, true));
    EXPECT_EQ(-1, fd.get());
    EXPECT_EQ(-1, platform::remove_file("C:\\XLOCKED.TXT"));
    EXPECT_EQ("keep", ScratchWorld::read(xhost));
  }
}

TEST(RemoveFile, RefusesDirectoryAndReportsMissing) {
  ScratchWorld world("C");
  ScratchWorld::make_dirs(world.host('C', "dir"));
  ScratchWorld::write(world.host('C', "Gone.txt"), "");
  errno = 0;
  EXPECT_EQ(-1, platform::remove_file("C:\\DIR"));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ(-1, platform::remove_file("C:\\MISSING.TXT"));
  EXPECT_EQ(ENOENT, errno);
  // This world has no drive D. The call must not fall through to the file of the same name on C,
  // which the last step still finds and removes.
  EXPECT_EQ(-1, platform::remove_file("D:\\GONE.TXT"));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(0, platform::remove_file("C:\\GONE.TXT"));
  EXPECT_FALSE(ScratchWorld::exists(world.host('C', "Gone.txt")));
}

TEST(RenameFile, FollowsDosRules) {
  // Two drives are needed for the EXDEV case below.
  ScratchWorld world("CA");
  ScratchWorld::write(world.host('C', "trnew/newmess.txt"), "new");
  ScratchWorld::write(world.host('C', "trnew/other.txt"), "other");
  ScratchWorld::write(world.host('C', "trold/old.txt"), "old");
  ScratchWorld::write(world.host('C', "trnew/ro.txt"), "ro");
  make_read_only(world.host('C', "trnew/ro.txt"));

  errno = 0;
  // Renaming onto an existing name is refused and the target keeps its text, where the host's
  // rename would overwrite it. replace_file is the call that may overwrite.
  EXPECT_EQ(-1, platform::rename_file("C:\\TRNEW\\NEWMESS.TXT", "C:\\TRNEW\\OTHER.TXT"));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ("other", ScratchWorld::read(world.host('C', "trnew/other.txt")));
  // This is another drive, though both folders lie on one host file system.
  EXPECT_EQ(-1, platform::rename_file("C:\\TRNEW\\NEWMESS.TXT", "A:\\NEWMESS.TXT"));
  EXPECT_EQ(EXDEV, errno);
  EXPECT_EQ(-1, platform::rename_file("C:\\TRNEW\\NONE.TXT", "C:\\TRNEW\\X.TXT"));
  EXPECT_EQ(ENOENT, errno);

  // This is a move between directories of one drive, with the new name in upper
  // case.
  ASSERT_EQ(0, platform::rename_file("C:\\TRNEW\\NEWMESS.TXT", "c:\\trold\\newmess.txt"));
  // The directory keeps its host spelling, trold, while the new last part is stored in upper case
  // although the caller gave it in lower case.
  EXPECT_EQ("new", ScratchWorld::read(world.host('C', "trold/NEWMESS.TXT")));
  EXPECT_FALSE(ScratchWorld::exists(world.host('C', "trnew/newmess.txt")));
  // A read-only file may be renamed, as on DOS.
  EXPECT_EQ(0, platform::rename_file("C:\\TRNEW\\RO.TXT", "C:\\TRNEW\\RO2.TXT"));
  EXPECT_TRUE(ScratchWorld::exists(world.host('C', "trnew/RO2.TXT")));
}

TEST(ReplaceFile, ReplacesWithinOneDrive) {
  ScratchWorld world("CA");
  ScratchWorld::write(world.host('C', "topic.qvt"), "rewritten");
  ScratchWorld::write(world.host('C', "topic.txt"), "old");
  ScratchWorld::write(world.host('C', "ro.txt"), "ro");
  make_read_only(world.host('C', "ro.txt"));
  ScratchWorld::write(world.host('C', "second.qvt"), "2");

  ASSERT_EQ(0, platform::replace_file("C:\\TOPIC.QVT", "C:\\TOPIC.TXT"));
  // The replaced file keeps the host spelling of the old target, topic.txt. A target that did not
  // exist is made in upper case, as FRESH.TXT below shows.
  EXPECT_EQ("rewritten", ScratchWorld::read(world.host('C', "topic.txt")));
  EXPECT_FALSE(ScratchWorld::exists(world.host('C', "topic.qvt")));
  // A missing target is simply made.
  ASSERT_EQ(0, platform::replace_file("C:\\TOPIC.TXT", "C:\\FRESH.TXT"));
  EXPECT_EQ("rewritten", ScratchWorld::read(world.host('C', "FRESH.TXT")));

  errno = 0;
  EXPECT_EQ(-1, platform::replace_file("C:\\SECOND.QVT", "A:\\SECOND.TXT"));
  EXPECT_EQ(EXDEV, errno);
  // Replacing deletes the old file, which a read-only file refuses.
  EXPECT_EQ(-1, platform::replace_file("C:\\SECOND.QVT", "C:\\RO.TXT"));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ("ro", ScratchWorld::read(world.host('C', "ro.txt")));
}

TEST(OpenDosFile, CreatesInUpperCaseAndMakesProgramsExecutable) {
  ScratchWorld world("C");
  ScratchWorld::make_dirs(world.host('C', "trtools"));
  {
    // The inner block closes the descriptor before the contents are read back from the host.
    Fd fd(platform::internal::open_dos_file("C:\\TrTools\\tarvo.exe", false, true, true, true));
    ASSERT_GE(fd.get(), 0);
    // The descriptor must be close-on-exec, so that a program started later does not inherit it.
    EXPECT_NE(0, fcntl(fd.get(), F_GETFD) & FD_CLOEXEC);
    EXPECT_EQ(2, write(fd.get(), "MZ", 2));
  }
  {
    // This is the counterexample: a name ending in neither .exe nor .com must not get the execute
    // bit.
    Fd fd(platform::internal::open_dos_file("C:\\trtools\\Help.trd", false, true, true, true));
    ASSERT_GE(fd.get(), 0);
  }
  {
    Fd fd(platform::internal::open_dos_file("C:\\trtools\\setup.Com", false, true, true, false));
    ASSERT_GE(fd.get(), 0);
  }
  EXPECT_EQ("MZ", ScratchWorld::read(world.host('C', "trtools/TARVO.EXE")));
  // The lower-case name must be absent, which shows that the name was changed and not created
  // twice. This relies on a host file system that tells case apart.
  EXPECT_FALSE(ScratchWorld::exists(world.host('C', "trtools/tarvo.exe")));
  auto exec = fs::perms::owner_exec;
  EXPECT_EQ(exec, fs::status(world.host('C', "trtools/TARVO.EXE")).permissions() & exec);
  EXPECT_EQ(exec, fs::status(world.host('C', "trtools/SETUP.COM")).permissions() & exec);
  EXPECT_EQ(fs::perms::none, fs::status(world.host('C', "trtools/HELP.TRD")).permissions() & exec);
}

TEST(OpenDosFile, OpensExistingFilesByDosRules) {
  ScratchWorld world("C");
  ScratchWorld::write(world.host('C', "joined.txt"), "old text");
  ScratchWorld::make_dirs(world.host('C', "dir"));
  {
    // With neither create nor truncate the old text survives, and the descriptor can be read as
    // well as written.
    Fd fd(platform::internal::open_dos_file("C:\\JOINED.TXT", true, true, false, false));
    ASSERT_GE(fd.get(), 0);
    char buf[3] = {};
    EXPECT_EQ(3, read(fd.get(), buf, 3));
    EXPECT_EQ("old", std::string(buf, 3));
  }
  {
    // Create and truncate on an existing file empty it under its host name, joined.txt. A second
    // file JOINED.TXT beside it would split one DOS name over two host files.
    Fd fd(platform::internal::open_dos_file("JOINED.TXT", false, true, true, true));
    ASSERT_GE(fd.get(), 0);
  }
  EXPECT_EQ("", ScratchWorld::read(world.host('C', "joined.txt")));
  EXPECT_FALSE(ScratchWorld::exists(world.host('C', "JOINED.TXT")));

  // A directory is refused with EACCES even for reading, which the host's open would allow. A file
  // used as a directory gives ENOENT, where the host says ENOTDIR. An unknown drive gives ENOENT,
  // and so does a wildcard in the name, even with create set.
  const struct {
    const char* path;
    bool write, create;
    int error;
  } refused[] = {
      {"C:\\DIR", false, false, EACCES},
      {"C:\\DIR", true, true, EACCES},
      {"C:\\MISSING.TXT", true, false, ENOENT},
      {"C:\\NODIR\\NEW.TXT", true, true, ENOENT},
      {"C:\\JOINED.TXT\\NEW.TXT", true, true, ENOENT},
      {"Q:\\NEW.TXT", true, true, ENOENT},
      {"C:\\*.TXT", true, true, ENOENT},
  };
  for (const auto& c : refused) {
    errno = 0;
    Fd fd(platform::internal::open_dos_file(c.path, true, c.write, c.create, false));
    EXPECT_EQ(-1, fd.get()) << c.path;
    EXPECT_EQ(c.error, errno) << c.path;
  }
}

TEST(MakeDir, CreatesOneLevelInUpperCase) {
  ScratchWorld world("C");
  ScratchWorld::make_dirs(world.host('C', "corvane"));
  ScratchWorld::write(world.host('C', "corvane/trold"), "a plain file");
  // The existing parent is found whatever its case and keeps its spelling; only the new last part
  // is put in upper case.
  ASSERT_EQ(0, platform::make_dir("C:\\Corvane\\trnew"));
  EXPECT_TRUE(fs::is_directory(world.host('C', "corvane/TRNEW")));
  // A name already taken, by a directory, a file or the root itself, gives EACCES, where the
  // host's mkdir gives EEXIST. A parent that is missing or is a plain file gives ENOENT.
  const struct {
    const char* path;
    int error;
  } refused[] = {
      {"C:\\CORVANE", EACCES},
      {"C:\\corvane\\TRNEW", EACCES},
      {"C:\\CORVANE\\TROLD", EACCES},  // a file of that name
      {"C:\\", EACCES},
      {"C:\\MISSING\\SUB", ENOENT},
      {"C:\\CORVANE\\TROLD\\SUB", ENOENT},
  };
  for (const auto& c : refused) {
    errno = 0;
    EXPECT_EQ(-1, platform::make_dir(c.path)) << c.path;
    EXPECT_EQ(c.error, errno) << c.path;
  }
}

TEST(RemoveDir, RemovesOnlyEmptyDirectoriesThatAreNotCurrent) {
  ScratchWorld world("C");
  ScratchWorld::write(world.host('C', "full/file.txt"), "");
  ScratchWorld::make_dirs(world.host('C', "here"));
  ScratchWorld::make_dirs(world.host('C', "empty"));
  // HERE is empty, so being the current directory is the one reason left for refusing to remove it
  // below. It is also the start of the relative path "..\EMPTY".
  ASSERT_EQ(0, platform::change_dir("\\HERE"));
  errno = 0;
  // A directory with files in it gives EACCES, not the host's ENOTEMPTY.
  EXPECT_EQ(-1, platform::remove_dir("\\FULL"));
  EXPECT_EQ(EACCES, errno);
  EXPECT_EQ(-1, platform::remove_dir("C:\\HERE"));
  EXPECT_EQ(EACCES, errno);
  // A plain file counts as no directory of that name, hence ENOENT.
  EXPECT_EQ(-1, platform::remove_dir("C:\\FULL\\FILE.TXT"));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(-1, platform::remove_dir("C:\\NONE"));
  EXPECT_EQ(ENOENT, errno);
  EXPECT_EQ(0, platform::remove_dir("..\\EMPTY"));
  EXPECT_FALSE(ScratchWorld::exists(world.host('C', "empty")));
}

TEST(SyncFilesTest, PutsFilesOnTheDiskOrSaysWhichIsMissing) {
  testkit::ScratchWorld world("C");
  testkit::ScratchWorld::write(world.host('C', "A.TXT"), "a");
  testkit::ScratchWorld::write(world.host('C', "DIR/B.TXT"), "b");
  EXPECT_EQ(platform::sync_files({"C:\\A.TXT", "C:\\dir\\b.txt"}), 0);
  // An empty list is a success with nothing to do.
  EXPECT_EQ(platform::sync_files({}), 0);
  errno = 0;
  // One missing file fails the whole call, even when the files before it exist.
  EXPECT_EQ(platform::sync_files({"C:\\A.TXT", "C:\\NONE.TXT"}), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(platform::sync_files({"Q:\\A.TXT"}), -1);
}

}  // namespace

TEST(OwnerOnlyFiles, ANewSecretFileIsNeverReadableByOthers) {
  testkit::ScratchWorld world("C");
  std::filesystem::perms owner_rw =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;
  ASSERT_EQ(platform::create_owner_only("C:\\SECRET.TXT"), 0);
  // The comparison is for equality, so a single group, other or execute bit would fail it.
  EXPECT_EQ(std::filesystem::status(world.host('C', "SECRET.TXT")).permissions(), owner_rw);
  // An existing name is refused, because an older file may be readable by
  // others.
  EXPECT_EQ(platform::create_owner_only("C:\\secret.txt"), -1);
  EXPECT_EQ(errno, 13);
  // An existing file is narrowed in place by restrict_to_owner, the way to protect a name that
  // create_owner_only refuses.
  testkit::ScratchWorld::write(world.host('C', "OLD.TXT"), "x");
  ASSERT_EQ(platform::restrict_to_owner("C:\\OLD.TXT"), 0);
  EXPECT_EQ(std::filesystem::status(world.host('C', "OLD.TXT")).permissions(), owner_rw);
}

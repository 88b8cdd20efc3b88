/*
 * Checks how configuration text is parsed, looked up, rewritten and put on disk. Parsing and
 * rewriting are tried on plain strings, while lookup and writing use files under a ScratchWorld.
 * Rewritten text goes back through parse_config_text, so that the writer is held to the grammar
 * the reader follows. Environment variables belong to the whole process, so a test that changes
 * them does so through an EnvGuard in a block of its own, and the block's end puts the old value
 * back before the next step.
 */
#include "platform/host_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "testkit/testkit.h"

namespace {

using testkit::ScratchWorld;

// Sets a variable for one test and puts it back.
class EnvGuard {
 public:
  // The old value is copied before set_env runs, because a pointer from getenv may not survive a
  // change to the environment. A null `value` stands for a variable that is not set.
  EnvGuard(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      had_ = true;
      saved_ = old;
    }
    platform::set_env(name, value);
  }
  // An old value that was empty comes back as an empty string, and a variable that was absent is
  // passed as null; `had_` tells the two apart.
  ~EnvGuard() { platform::set_env(name_, had_ ? saved_.c_str() : nullptr); }

 private:
  // Just the pointer is kept, so the name must outlive the guard, as a string literal does.
  const char* name_;
  bool had_ = false;
  std::string saved_;
};

TEST(HostConfigTest, ParsesSettingsCommentsAndTellsEachBadLine) {
  const std::string text =
      "# Corvane\n"
      "\n"
      "  TRDRIVES = C=/srv/my dos;A=/srv/a  \r\n"
      "\tTRDIR=\"C:\\CORVANE\"\n"
      "PATH=/bin\n"
      "trdir=C:\\LOWER\n"
      "just some words \xc3\xa9\x01\n"
      "TRDIR=\n"
      "TRDIR=''\n"
      "   # an indented comment\n"
      "TRDRIVES='C=/later'";  // no line end at the end of the file
  platform::ConfigFile file = platform::parse_config_text(text, "conf");
  EXPECT_TRUE(file.found);
  ASSERT_TRUE(file.has_drives);
  EXPECT_EQ(file.drives, "C=/later");
  ASSERT_TRUE(file.has_home);
  EXPECT_EQ(file.home, "C:\\CORVANE");
  const std::vector<std::string> expected = {
      "conf:5: line ignored (not a setting of Corvane): PATH=/bin",
      "conf:6: line ignored (not a setting of Corvane): trdir=C:\\LOWER",
      "conf:7: line ignored (not NAME=VALUE): just some words \xc3\xa9\x01",
      "conf:8: line ignored (no value): TRDIR=",
      "conf:9: line ignored (no value): TRDIR=''",
  };
  EXPECT_EQ(file.complaints, expected);

  // The first equals sign splits the line, so the value keeps its own equals sign and the blank
  // inside it.
  platform::ConfigFile spaced = platform::parse_config_text("TRDRIVES=C=/srv/my dos\n", "conf");
  EXPECT_EQ(spaced.drives, "C=/srv/my dos");
  EXPECT_FALSE(spaced.has_home);
}

TEST(HostConfigTest, TheUserFileComesBeforeTheSystemFileKeyByKey) {
  ScratchWorld world;
  const std::string user = world.root() + "/user.conf";
  const std::string system = world.root() + "/system.conf";
  const std::string absent = world.root() + "/absent.conf";
  // Both names stand in the system file with values of their own, so each result shows which file
  // it came from.
  ScratchWorld::write(system, "TRDRIVES=C=/sys\nTRDIR=C:\\SYS\n");
  ScratchWorld::write(user, "TRDIR=C:\\MINE\nbroken\n");

  std::string value;
  std::vector<std::string> complaints;
  EXPECT_EQ(platform::config_setting("TRDIR", user, system, &value, &complaints),
            platform::SettingSource::kUserFile);
  EXPECT_EQ(value, "C:\\MINE");
  // The whole user file is parsed before the name is looked up, so its second line is reported
  // although the first already answers. The name is found there, so the system file is not read.
  EXPECT_EQ(complaints,
            std::vector<std::string>{user + ":2: line ignored (not NAME=VALUE): broken"});
  // The user's file lacks the drive table, so the system's gives it.
  EXPECT_EQ(platform::config_setting("TRDRIVES", user, system, &value),
            platform::SettingSource::kSystemFile);
  EXPECT_EQ(value, "C=/sys");
  // There is no user file at all (no HOME), or one that is not there.
  EXPECT_EQ(platform::config_setting("TRDIR", "", system, &value),
            platform::SettingSource::kSystemFile);
  // A missing file gives no complaint: read_config_file passes over ENOENT and ENOTDIR silently.
  EXPECT_EQ(platform::config_setting("TRDIR", absent, system, &value),
            platform::SettingSource::kSystemFile);
  EXPECT_EQ(value, "C:\\SYS");
  EXPECT_EQ(platform::config_setting("TRDIR", absent, absent, &value),
            platform::SettingSource::kNone);

  // A file that is there but cannot be read is reported, and passed over.
  ScratchWorld::make_dirs(world.root() + "/folder.conf");
  // config_setting appends to the list, so the complaint from the earlier call must go before the
  // count below means anything.
  complaints.clear();
  EXPECT_EQ(
      platform::config_setting("TRDIR", world.root() + "/folder.conf", system, &value, &complaints),
      platform::SettingSource::kSystemFile);
  // A folder can be opened read-only; it is the read that fails, and that gives the one complaint.
  // The system file is well formed and adds none.
  ASSERT_EQ(complaints.size(), 1u);
  EXPECT_NE(complaints[0].find("folder.conf: cannot be read: "), std::string::npos);
}

TEST(HostConfigTest, TheUserFileFollowsXdgThenHomeAndTheEnvironmentWins) {
  ScratchWorld world;
  {
    EnvGuard xdg("XDG_CONFIG_HOME", "/x/config");
    EnvGuard home("HOME", "/home/me");
    EXPECT_EQ(platform::user_config_path(), "/x/config/corvane/corvane.conf");
  }
  {
    EnvGuard xdg("XDG_CONFIG_HOME", nullptr);
    EnvGuard home("HOME", "/home/me");
    EXPECT_EQ(platform::user_config_path(), "/home/me/.config/corvane/corvane.conf");
  }
  {
    // A relative XDG_CONFIG_HOME is not a folder by the XDG rules.
    EnvGuard xdg("XDG_CONFIG_HOME", "relative");
    EnvGuard home("HOME", "/home/me");
    EXPECT_EQ(platform::user_config_path(), "/home/me/.config/corvane/corvane.conf");
  }
  {
    EnvGuard xdg("XDG_CONFIG_HOME", nullptr);
    EnvGuard home("HOME", nullptr);
    // An empty path means there is no user file; read_config_file returns at once for it, without
    // a complaint.
    EXPECT_EQ(platform::user_config_path(), "");
  }

  // The guards above must have ended by now, because setting() works out the user file's path from
  // the environment at each call.
  ScratchWorld::write(world.config_file(), "TRDIR=C:\\FROMFILE\n");
  std::string value;
  {
    EnvGuard trdir("TRDIR", nullptr);
    if (!testkit::system_config_present()) {
      EXPECT_EQ(platform::setting("TRDIR", &value), platform::SettingSource::kUserFile);
      EXPECT_EQ(value, "C:\\FROMFILE");
    }
  }
  {
    EnvGuard trdir("TRDIR", "C:\\FROMENV");
    // The environment is asked before a file is opened, so the value written to the file above
    // does not show.
    EXPECT_EQ(platform::setting("TRDIR", &value), platform::SettingSource::kEnvironment);
    EXPECT_EQ(value, "C:\\FROMENV");
  }
}

TEST(HostConfigTest, SettingsAreRewrittenInPlaceAndEveryOtherLineStays) {
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // Settings that the text lacks are added in the order of the change list, drives first, whatever
  // the order of the other lines.
  const std::string set = "TRDRIVES=C=/new\nTRDIR=C:\\NEW\n";
  // A replaced line is written anew as NAME=VALUE, so its indent, blanks and quotes go, but its
  // line end stays. With CR LF, the raw line still ends in CR, which is put back after the value;
  // an added line gets a bare line feed. When a name stands twice, both lines change, because the
  // later one wins on reading and an old value there would undo the change.
  const Case cases[] = {
      {"an empty file gets both", "", set},
      {"comments, other lines and their order stay",
       "# mine\nTRDIR=D:\\OLD\n\nPATH=/bin\n  TRDRIVES = 'C=/old'\n# end\n",
       "# mine\nTRDIR=C:\\NEW\n\nPATH=/bin\nTRDRIVES=C=/new\n# end\n"},
      {"a missing name is added at the end", "# only a comment\nTRDIR=D:\\OLD\n",
       "# only a comment\nTRDIR=C:\\NEW\nTRDRIVES=C=/new\n"},
      {"a last line without its line end gets one first", "# x\nTRDRIVES=C=/old",
       "# x\nTRDRIVES=C=/new\nTRDIR=C:\\NEW\n"},
      {"a line without a value is the setting's line", "TRDIR=\nTRDRIVES=C=/old\n",
       "TRDIR=C:\\NEW\nTRDRIVES=C=/new\n"},
      {"every line of a name given twice takes the value", "TRDIR=A:\\\nTRDIR=B:\\\n",
       "TRDIR=C:\\NEW\nTRDIR=C:\\NEW\nTRDRIVES=C=/new\n"},
      {"a CR LF line keeps its CR", "TRDIR=D:\\OLD\r\n# dos\r\n",
       "TRDIR=C:\\NEW\r\n# dos\r\nTRDRIVES=C=/new\n"},
      {"commented settings, other cases and bad lines stay",
       "# TRDIR=D:\\OLD\ntrdir=x\nno equals\n", "# TRDIR=D:\\OLD\ntrdir=x\nno equals\n" + set},
  };
  for (const Case& c : cases) {
    std::string after = platform::config_text_with(c.before, "C=/new", "C:\\NEW");
    EXPECT_TRUE(testkit::same_bytes(c.after, after)) << c.what;
    // Afterwards the file means the new setting, whatever it held before.
    platform::ConfigFile read = platform::parse_config_text(after, "conf");
    EXPECT_EQ(read.drives, "C=/new") << c.what;
    EXPECT_EQ(read.home, "C:\\NEW") << c.what;
  }
}

// Writes the session's servers beside INSTTR's lines: an empty value takes a
// setting out, and every other line stays.
TEST(HostConfigTest, EmptyValuesTakeSettingsOutAndOthersAreSetOrAdded) {
  struct Case {
    const char* what;
    std::string before;
    std::vector<platform::ConfigChange> changes;
    std::string after;
  };
  const std::string kept = "# mine\nTRDRIVES=C=/d\nTRDIR=C:\\CORVANE\n";
  // A line such as MAIL_SERVER= is bad for want of a value, yet classify_line still fills in its
  // name, so it matches a change and is taken out. NEWS_SERVER without an equals sign yields no
  // name, so it stays.
  const Case cases[] = {
      {"a setting is added after the other lines",
       kept,
       {{"NEWS_SERVER", "nntps://tester@news.example.org"}, {"MAIL_SERVER", ""}},
       kept + "NEWS_SERVER=nntps://tester@news.example.org\n"},
      {"an empty value takes every line of its name out, one without a value too",
       "MAIL_SERVER=imaps://a\n" + kept + "MAIL_SERVER=\nMAIL_SERVER = 'imaps://b'\r\n",
       {{"MAIL_SERVER", ""}},
       kept},
      {"set in place and taken out in one go",
       "NEWS_SERVER=nntp://old\r\n# c\nMAIL_SERVER=imaps://m\n",
       {{"NEWS_SERVER", "nntps://new"}, {"MAIL_SERVER", ""}},
       "NEWS_SERVER=nntps://new\r\n# c\n"},
      {"the last line taken out leaves the line before it whole",
       "# x\nNEWS_SERVER=nntps://a",
       {{"NEWS_SERVER", ""}, {"MAIL_SERVER", "imaps://m"}},
       "# x\nMAIL_SERVER=imaps://m\n"},
      {"a commented setting, another case and a bad line stay",
       "# NEWS_SERVER=nntps://a\nnews_server=x\nNEWS_SERVER\n",
       {{"NEWS_SERVER", ""}},
       "# NEWS_SERVER=nntps://a\nnews_server=x\nNEWS_SERVER\n"},
      {"nothing to take out of an empty file", "", {{"NEWS_SERVER", ""}}, ""},
  };
  for (const Case& c : cases) {
    std::string after = platform::config_text_with(c.before, c.changes);
    EXPECT_TRUE(testkit::same_bytes(c.after, after)) << c.what;
    platform::ConfigFile read = platform::parse_config_text(after, "conf");
    for (const auto& [name, value] : c.changes) {
      const std::string* found = read.value(name);
      // A name taken out is looked up as null, which is read here as the empty value that asked
      // for its removal.
      EXPECT_EQ(found == nullptr ? "" : *found, value) << c.what << ": " << name;
    }
  }
}

TEST(HostConfigTest, WritesTheFileWholeInPlaceOfTheOldOne) {
  ScratchWorld world;
  const std::string file = world.config_file();
  // The folders are made, and the XDG one is private.
  ASSERT_EQ(platform::write_config_file(file, "TRDIR=C:\\ONE\n"), 0);
  EXPECT_EQ(ScratchWorld::read(file), "TRDIR=C:\\ONE\n");
  struct stat st;
  ASSERT_EQ(stat((world.config_home() + "/corvane").c_str(), &st), 0);
  // The umask can clear bits but not add them, so 0700 at mkdir leaves nothing for group or
  // others.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // A new file left by a write cut short, or a link planted there, is not
  // written through.
  const std::string target = world.root() + "/target";
  ScratchWorld::write(target, "keep");
  // The link sits at the very name the writer uses for its new file. The writer must unlink it and
  // create the file exclusively; opening it plainly would overwrite "keep" in the target.
  ASSERT_EQ(symlink(target.c_str(), (file + ".new").c_str()), 0);
  ASSERT_EQ(platform::write_config_file(file, "TRDIR=C:\\TWO\n"), 0);
  EXPECT_EQ(ScratchWorld::read(file), "TRDIR=C:\\TWO\n");
  EXPECT_EQ(ScratchWorld::read(target), "keep");
  // The rename has moved the new file onto the old name, so nothing remains under the .new name.
  EXPECT_FALSE(ScratchWorld::exists(file + ".new"));

  // The permissions stay, and a linked file is replaced where it lives.
  ASSERT_EQ(chmod(file.c_str(), 0600), 0);
  // The file is replaced by a new one, so its mode must be copied over. With a umask of 022, a
  // plain create would give 0644 instead of 0600.
  ASSERT_EQ(platform::write_config_file(file, "TRDIR=C:\\THREE\n"), 0);
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string kept = world.root() + "/dotfiles/corvane.conf";
  ScratchWorld::write(kept, "TRDIR=C:\\OLD\n");
  ASSERT_EQ(unlink(file.c_str()), 0);
  ASSERT_EQ(symlink(kept.c_str(), file.c_str()), 0);
  ASSERT_EQ(platform::write_config_file(file, "TRDIR=C:\\FOUR\n"), 0);
  struct stat link;
  // lstat looks at the link itself; stat would follow it and could not tell whether it had been
  // replaced by a file.
  ASSERT_EQ(lstat(file.c_str(), &link), 0);
  EXPECT_TRUE(S_ISLNK(link.st_mode));
  EXPECT_EQ(ScratchWorld::read(kept), "TRDIR=C:\\FOUR\n");

  // A folder that cannot be made gives the error, and nothing is written.
  ScratchWorld::write(world.root() + "/plain", "x");
  // make_folders passes over "plain" because mkdir gives EEXIST for a file too; making "corvane"
  // beneath it then fails with ENOTDIR.
  EXPECT_EQ(platform::write_config_file(world.root() + "/plain/corvane/corvane.conf", "TRDIR=X\n"),
            -1);
  EXPECT_EQ(errno, ENOTDIR);
}

}  // namespace

#include "format/topic_map.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "format/joined_line.h"
#include "platform/process.h"
#include "shared/tool_frame.h"
#include "testkit/testkit.h"

namespace {

// The fixture sets up a home C:\CORVANE, located through TRDIR, in a scratch
// world.
class TopicMapTest : public ::testing::Test {
 protected:
  TopicMapTest() {
    if (const char* old = std::getenv("TRDIR")) saved_ = old;
    had_ = std::getenv("TRDIR") != nullptr;
    testkit::ScratchWorld::make_dirs(world_.host('C', "CORVANE"));
    platform::set_env("TRDIR", "C:\\CORVANE");
    shared::reset_home_for_test();
    shared::locate_home();
  }
  ~TopicMapTest() override {
    platform::set_env("TRDIR", had_ ? saved_.c_str() : nullptr);
    shared::reset_home_for_test();
  }

  testkit::ScratchWorld world_;
  std::string saved_;
  bool had_ = false;
};

TEST_F(TopicMapTest, EveryTopicGetsAFileOfItsOwn) {
  const std::vector<std::string> joined_lines = {
      format::format_line("python", "python3-dev", 'e', "C:\\CORVANE\\PYTHON\\PYTH-DEV.TXT"),
      // A path that JOINED.TXT names otherwise is kept as it is.
      format::format_line("boats", "charts", 'e', "C:\\CORVANE\\SEA\\CHARTS.TXT"),
      "garbage line",
  };
  format::TopicMap map(joined_lines);
  struct Case {
    const char* conference;
    const char* topic;
    const char* path;
  };
  const Case cases[] = {
      {"python", "python3-dev", "C:\\CORVANE\\PYTHON\\PYTH-DEV.TXT"},
      {"python", "python3.11-dev", "C:\\CORVANE\\PYTHON\\PYTH-DE1.TXT"},
      {"python", "python3.1x-dev", "C:\\CORVANE\\PYTHON\\PYTH-DE2.TXT"},
      {"boats", "charts", "C:\\CORVANE\\SEA\\CHARTS.TXT"},
      {"games", "games", "C:\\CORVANE\\GAMES\\GAMES.TXT"},
      {"games", "a/games", "C:\\CORVANE\\GAMES\\GAMES1.TXT"},
      {"Games", "games", "C:\\CORVANE\\GAMES\\GAMES2.TXT"},
      // The kit's folders and the mail folder are not for conferences.
      {"trnew", "newmess", "C:\\CORVANE\\TRNEW1\\NEWMESS.TXT"},
      {"TRTOOLS", "x", "C:\\CORVANE\\TRTOOLS1\\X.TXT"},
      {"your.mail", "mail", "C:\\CORVANE\\YOURMAI1\\MAIL.TXT"},
      {"yourmail", "mail", "C:\\CORVANE\\YOURMAIL\\MAIL.TXT"},
      // Another name is never a device name (COM1 and COM2 are).
      {"dev", "com", "C:\\CORVANE\\DEV\\COM.TXT"},
      {"dev", "Com", "C:\\CORVANE\\DEV\\COM3.TXT"},
      {"manual pages", "tar.1", "C:\\CORVANE\\MANUAGES\\TAR_1.TXT"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(map.path_for(c.conference, c.topic), c.path) << c.conference << "/" << c.topic;
  }
  // A topic keeps its path for the rest of the run.
  EXPECT_EQ(map.path_for("python", "python3.11-dev"), "C:\\CORVANE\\PYTHON\\PYTH-DE1.TXT");
  EXPECT_TRUE(map.knows("games", "a/games"));
  EXPECT_FALSE(map.knows("games", "other"));

  // A map built again from the same lines gives the same paths in the same
  // order; TRUPDATE relies on this to check TRINDEX's descriptors.
  format::TopicMap again(joined_lines);
  for (const Case& c : cases) EXPECT_EQ(again.path_for(c.conference, c.topic), c.path);

  format::Refusal why = format::Refusal::kNone;
  EXPECT_EQ(map.path_for("", "x", &why), "");
  EXPECT_EQ(why, format::Refusal::kNoPath);
}

TEST_F(TopicMapTest, OnlyTheMailFolderBelowTheHomeIsMail) {
  EXPECT_EQ(format::mail_folder(), "YOURMAIL");
  struct Case {
    const char* path;
    const char* home;
    bool mail;
  };
  const Case cases[] = {
      {"C:\\CORVANE\\YOURMAIL\\MAIL.TXT", "C:\\CORVANE", true},
      {"c:/corvane/yourmail/other.txt", "C:\\CORVANE", true},
      {"C:\\CORVANE\\YOURS\\YOURS_TRU.TXT", "C:\\CORVANE", false},
      {"C:\\YOURS\\CORVANE\\BOATS\\CHARTS.TXT", "C:\\YOURS\\CORVANE", false},
      {"C:\\YOURS\\CORVANE\\YOURMAIL\\MAIL.TXT", "C:\\YOURS\\CORVANE", true},
      {"C:\\CORVANE\\X\\YOURMAIL\\MAIL.TXT", "C:\\CORVANE", false},
      {"C:\\YOURMAIL\\MAIL.TXT", "C:\\", true},
      {"C:\\CORVANE\\YOURMAIL1\\MAIL.TXT", "C:\\CORVANE", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(format::is_mail_topic_file(c.path, c.home), c.mail) << c.path;
}

}  // namespace

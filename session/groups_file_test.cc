// These tests cover the session's state between sessions, the names it gives groups, and where its
// passwords come from.
#include "session/groups_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos.h"
#include "session/credentials.h"
#include "testkit/testkit.h"

namespace {

using session::JoinedGroup;
using session::NumberRanges;

TEST(NumberRangesTest, JoinsNeighboursAndReadsBackWhatItWrites) {
  NumberRanges r;
  for (std::uint64_t n : {20, 12, 14, 13, 30, 31, 29, 12}) r.add(n);
  EXPECT_EQ(r.text(), "12-14,20,29-31");
  EXPECT_TRUE(r.contains(13));
  EXPECT_FALSE(r.contains(15));
  NumberRanges back;
  ASSERT_TRUE(NumberRanges::parse(r.text(), &back));
  EXPECT_EQ(back.text(), r.text());
  EXPECT_EQ(NumberRanges().text(), "-");
  for (const char* bad : {"", "x", "5-3", "3,2", "1,,2", "1-"}) {
    EXPECT_FALSE(NumberRanges::parse(bad, &back)) << bad;
  }
}

TEST(GroupsFileTest, WrittenWholeAndReadBackAsItWas) {
  testkit::ScratchWorld world;
  testkit::ScratchWorld::make_dirs(world.host('C', "CORVANE"));
  session::GroupsState state;
  state.news_server = "news.example.org:563";
  JoinedGroup a{"comp.lang.c", "comp.lang", "c", JoinedGroup::Start::kAfterLast, 4711, {}};
  a.gone.add(4700);
  state.groups.push_back(a);
  state.groups.push_back({"alt.test", "alt", "test", JoinedGroup::Start::kAll, 0, {}});
  state.folders.push_back({"imap.example.org:993", "INBOX", 17, 1234});
  state.missing_offset = 88;
  ASSERT_EQ(session::write_groups_file("C:\\CORVANE", state), 0);
  EXPECT_FALSE(testkit::ScratchWorld::exists(world.host('C', "CORVANE/GROUPS.QVN")));
  const std::string text = testkit::ScratchWorld::read(world.host('C', "CORVANE/GROUPS.TXT"));
  EXPECT_NE(text.find("G\tcomp.lang.c\tcomp.lang/c\t4711\t4700\r\n"), std::string::npos) << text;

  session::GroupsState back;
  std::string error;
  ASSERT_EQ(session::read_groups_file("C:\\CORVANE", &back, &error), 0) << error;
  EXPECT_EQ(session::groups_file_text(back), text);
  ASSERT_NE(back.find("alt.test"), nullptr);
  EXPECT_EQ(back.find("alt.test")->start, JoinedGroup::Start::kAll);
  EXPECT_EQ(back.folder("imap.example.org:993", "INBOX")->last_uid, 1234u);

  // A line that does not read is named with its number, and nothing is taken.
  testkit::ScratchWorld::write(world.host('C', "CORVANE/GROUPS.TXT"),
                               text + "G\tbad.group\tno slash\t1\t-\r\n");
  EXPECT_EQ(session::read_groups_file("C:\\CORVANE", &back, &error), -1);
  EXPECT_NE(error.find("GROUPS.TXT:8: this line does not read"), std::string::npos) << error;
}

TEST(TopicForGroupTest, TheLastPartIsTheTopicAndTheNameFits) {
  struct Case {
    const char* group;
    const char* conference;
    const char* topic;
  };
  const Case cases[] = {
      {"comp.lang.c", "comp.lang", "c"},
      {"junk", "junk", "junk"},
      {"alt.binaries.pictures.misc", "a.b.pictures", "misc"},
      {"de.comp.os.unix.linux.hardware", "d.c.o.u.linux", "hardware"},
      {"x.averyveryverylongtopicname", "x", "averyveryverylo"},
      {"organisation.departmental.x", "o.departmental", "x"},
  };
  for (const Case& c : cases) {
    auto [conference, topic] = session::topic_for_group(c.group, {});
    EXPECT_EQ(conference, c.conference) << c.group;
    EXPECT_EQ(topic, c.topic) << c.group;
    std::string why;
    EXPECT_TRUE(session::valid_topic_name(conference, topic, &why)) << c.group << ": " << why;
  }
  // A name taken gets a number in place of its last characters.
  auto [conference, topic] = session::topic_for_group(
      "x.averyveryverylongtopicname", {{"x", "averyveryverylo"}, {"x", "averyveryveryl2"}});
  EXPECT_EQ(topic, "averyveryveryl3");
}

TEST(NetrcTest, FindsTheMachineAndLoginAsTheFileSays) {
  const std::string netrc =
      "machine news.example.org login alice password \"s3cret pass\"\n"
      "machine NEWS.example.org\n  login bob\n  password bobs\n"
      "macdef init\nmachine evil.example password x\n\n"
      "default login anon password guest\n";
  struct Case {
    const char* host;
    const char* user;
    bool found;
    const char* login;
    const char* password;
  };
  const Case cases[] = {
      {"news.example.org", "", true, "alice", "s3cret pass"},
      {"news.example.org", "bob", true, "bob", "bobs"},
      {"News.Example.Org", "alice", true, "alice", "s3cret pass"},
      {"evil.example", "", true, "anon", "guest"},  // inside a macro: not an entry
      {"other.example", "carol", false, "", ""},    // default is for any login, not carol's
      {"other.example", "", true, "anon", "guest"},
  };
  for (const Case& c : cases) {
    session::Login login;
    EXPECT_EQ(session::find_netrc_login(netrc, c.host, c.user, &login), c.found)
        << c.host << " " << c.user;
    if (c.found) {
      EXPECT_EQ(login.user, c.login) << c.host;
      EXPECT_EQ(login.password, c.password) << c.host;
    }
  }
}

TEST(NetrcTest, AFileOthersMayReadIsRefusedWithItsMend) {
  testkit::ScratchWorld world;
  const std::string home = world.host('C', "home");
  testkit::ScratchWorld::write(home + "/.netrc", "machine news.example.org password secret\n");
  const char* saved = std::getenv("HOME");
  std::string saved_home = saved != nullptr ? saved : "";
  platform::set_env("HOME", home.c_str());
  std::filesystem::permissions(home + "/.netrc", std::filesystem::perms(0644));
  session::Login login;
  std::string error;
  EXPECT_EQ(session::find_login("news.example.org", "", &login, &error),
            session::PasswordSource::kRefused);
  EXPECT_NE(error.find("may be read by others (mode 0644)"), std::string::npos) << error;
  EXPECT_NE(error.find("chmod 600 " + home + "/.netrc"), std::string::npos) << error;
  EXPECT_EQ(error.find("secret"), std::string::npos);
  std::filesystem::permissions(home + "/.netrc", std::filesystem::perms(0600));
  EXPECT_EQ(session::find_login("news.example.org", "", &login, &error),
            session::PasswordSource::kNetrc);
  EXPECT_EQ(login.password, "secret");
  // With no entry and no terminal, there is no password and nothing is asked.
  EXPECT_EQ(session::find_login("other.example", "carol", &login, &error),
            session::PasswordSource::kNone);
  platform::set_env("HOME", saved != nullptr ? saved_home.c_str() : nullptr);
}

}  // namespace

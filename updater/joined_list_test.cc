/*
 * Tests the joined-topics list against files on a scratch drive. A typical test writes JOINED.TXT
 * through its host path, loads it through its DOS path, looks up or adds topics, and compares the
 * resulting files byte for byte. The new list goes to JOINED.$$$, so the tests check that file for
 * what was written and JOINED.TXT for having stayed as it was. Lookups and additions return a
 * pointer to one record inside the list, so a test checks a result before it makes the next call.
 */
#include "updater/joined_list.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/dos.h"
#include "testkit/testkit.h"

namespace {

using testkit::ScratchWorld;

// The fixture makes a home directory C:\CORVANE and writes its JOINED.TXT as
// each test gives it.
class JoinedListTest : public ::testing::Test {
 protected:
  // Only the home directory is made here. Topic directories must not be added, because some tests
  // prove that the list itself creates them.
  void SetUp() override { ScratchWorld::make_dirs(world_.host('C', "CORVANE")); }

  // Returns the number of lines, 0 for a missing file, or format::kCannotRead. The DOS path must
  // name the same file as joined_host.
  int load() { return list_.load("C:\\CORVANE\\JOINED.TXT"); }
  std::string joined_host() const { return world_.host('C', "CORVANE/JOINED.TXT"); }
  void write_joined(const std::string& text) { ScratchWorld::write(joined_host(), text); }
  std::string read_joined() const { return ScratchWorld::read(joined_host()); }
  // write leaves the new list here, beside JOINED.TXT, for the commit.
  std::string written_host() const { return world_.host('C', "CORVANE/JOINED.$$$"); }
  // The name follows from temporary_path, which cuts JOINED.TXT at its last dot and adds the
  // extension $$$. A change of that extension must be made in written_host too.
  std::string read_written() const { return ScratchWorld::read(written_host()); }

  // The texts are copied unchecked, so each must fit its array in the record with its ending NUL.
  // Fields not set here stay zero; add reads only these three.
  static format::MessageRecord descriptor(const char* conference, const char* topic,
                                          const char* path) {
    format::MessageRecord d = {};
    std::strcpy(d.conference, conference);
    std::strcpy(d.topic, topic);
    std::strcpy(d.topic_path, path);
    return d;
  }

  ScratchWorld world_{"C"};
  updater::JoinedList list_;
};

// Must give the same spacing as format::format_line, because tests compare lines that add made
// with this text. Text beyond 199 characters would be cut; the longest path used here, 80
// characters, gives a line of 114.
std::string line_for(const std::string& topic, char letter, const std::string& path) {
  char line[200];
  std::snprintf(line, sizeof line, "%-31s %c %s", topic.c_str(), letter, path.c_str());
  return line;
}

TEST_F(JoinedListTest, LoadKeepsEveryLineHoweverManyAndLong) {
  // The list holds more lines than the table's limit, one line far longer than
  // a DOS line, an empty line and a last line without a line end.
  std::string text;
  for (int i = 0; i < 1100; ++i) {
    char topic[32];
    std::snprintf(topic, sizeof topic, "c%04d/t", i);
    text += line_for(topic, 'e', "C:\\CORVANE\\C\\T.TXT") + "\r\n";
  }
  // The 300 blanks after the path must not count as part of it. If they did, the path would exceed
  // 64 characters, the line would be passed over and the lookup below would return null.
  text +=
      line_for("zz/long", 'e', "C:\\CORVANE\\ZZ\\LONG.TXT") + std::string(300, ' ') + "\r\n\r\n";
  // Sorting would move this line to the front, so an unwanted rewrite could not go unnoticed.
  text += line_for("aa/last", 'o', "C:\\CORVANE\\AA\\LAST.TXT");
  write_joined(text);

  // 1100 numbered lines, the long one, the empty one and the last one without a line end make
  // 1103.
  ASSERT_EQ(load(), 1103);
  const updater::JoinedRecord* last = list_.find("C:\\CORVANE\\AA\\LAST.TXT");
  ASSERT_NE(last, nullptr);
  EXPECT_STREQ(last->fopen_mode, "wb");
  EXPECT_NE(list_.find("C:\\CORVANE\\ZZ\\LONG.TXT"), nullptr);
  EXPECT_EQ(list_.write(), updater::Written::kNothing);
  EXPECT_FALSE(ScratchWorld::exists(written_host()));
  EXPECT_TRUE(testkit::same_bytes(text, read_joined()));
}

TEST_F(JoinedListTest, SavedListKeepsEveryByteOfLinesWithNulBytes) {
  // The length is given because the text holds a NUL, at which a plain C string would end: 3
  // bytes, 13 of text and the line end make 18.
  const std::string garbled("b\0\x01 not a record\r\n", 18);
  write_joined(garbled);
  ASSERT_EQ(load(), 1);
  ASSERT_NE(list_.add(descriptor("a", "t", "C:\\CORVANE\\A\\T.TXT")), nullptr);
  EXPECT_EQ(list_.write(), updater::Written::kWritten);
  // The sort compares with strncmp, which sees only "b" of the garbled line, so "a/t" goes before
  // it. The line is still written by its full size, with the bytes after the NUL.
  EXPECT_TRUE(testkit::same_bytes(line_for("a/t", 'e', "C:\\CORVANE\\A\\T.TXT") + "\r\n" + garbled,
                                  read_written()));
}

TEST_F(JoinedListTest, SavedListIsSortedByTheTopicFieldWithEmptyLinesFirst) {
  std::string long_line = "zz/long e " + std::string(300, 'x');
  // The four lines are out of order on purpose: mm/b, an empty line, zz/long and mm/a. With ab/cd
  // added, the sort must give empty, ab/cd, mm/a, mm/b, zz/long.
  write_joined(line_for("mm/b", 'o', "C:\\CORVANE\\MM\\B.TXT") + "\r\n\r\n" + long_line + "\r\n" +
               line_for("mm/a", 'e', "C:\\CORVANE\\MM\\A.TXT") + "\r\n");
  ASSERT_EQ(load(), 4);
  ASSERT_NE(list_.add(descriptor("ab", "cd", "C:\\CORVANE\\AB\\CD.TXT")), nullptr);
  const std::string before = read_joined();
  EXPECT_EQ(list_.write(), updater::Written::kWritten);
  EXPECT_TRUE(testkit::same_bytes("\r\n" + line_for("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") +
                                      "\r\n" + line_for("mm/a", 'e', "C:\\CORVANE\\MM\\A.TXT") +
                                      "\r\n" + line_for("mm/b", 'o', "C:\\CORVANE\\MM\\B.TXT") +
                                      "\r\n" + long_line + "\r\n",
                                  read_written()));
  // Only the commit replaces JOINED.TXT itself.
  EXPECT_TRUE(testkit::same_bytes(before, read_joined()));
}

TEST_F(JoinedListTest, ListThatCannotBeWrittenLeavesJoinedTxtWhole) {
  const std::string text = line_for("mm/a", 'e', "C:\\CORVANE\\MM\\A.TXT") + "\r\n";
  write_joined(text);
  // A directory of that name makes the exclusive open in write fail.
  ScratchWorld::make_dirs(written_host());  // the new list's name is taken
  ASSERT_EQ(load(), 1);
  ASSERT_NE(list_.add(descriptor("ab", "cd", "C:\\CORVANE\\AB\\CD.TXT")), nullptr);
  errno = 0;
  EXPECT_EQ(list_.write(), updater::Written::kCreateFailed);
  // The clean-up after the failed open must restore errno, since the caller reports it.
  EXPECT_NE(errno, 0);
  EXPECT_TRUE(testkit::same_bytes(text, read_joined()));
}

TEST_F(JoinedListTest, ListWithoutAdditionsIsNotRewritten) {
  // The list is unsorted, oddly spaced and has no line end at the end, so a
  // rewrite would show.
  const std::string text = "zz/b   O   C:\\CORVANE\\ZZ\\B.TXT\r\naa/a e C:\\CORVANE\\AA\\A.TXT";
  write_joined(text);
  ASSERT_EQ(load(), 2);
  // A lookup may create a directory but does not count as a change, so write returns before it
  // sorts anything.
  ASSERT_NE(list_.find("C:\\CORVANE\\ZZ\\B.TXT"), nullptr);
  EXPECT_EQ(list_.write(), updater::Written::kNothing);
  EXPECT_FALSE(ScratchWorld::exists(written_host()));
  EXPECT_TRUE(testkit::same_bytes(text, read_joined()));
}

TEST_F(JoinedListTest, MissingListLoadsEmpty) {
  EXPECT_EQ(load(), 0);
  EXPECT_EQ(list_.find("C:\\CORVANE\\A\\B.TXT"), nullptr);
}

TEST_F(JoinedListTest, ListThatIsThereButCannotBeReadIsAnErrorNotAnEmptyList) {
  ScratchWorld::make_dirs(joined_host());  // there, but no file to read
  errno = 0;
  // A result of 0 here would let the run replace the user's list with its own additions alone.
  EXPECT_EQ(load(), format::kCannotRead);
  EXPECT_EQ(errno, 13);
}

TEST_F(JoinedListTest, FindTakesTheFirstLineThatContainsThePath) {
  struct Case {
    const char* what;
    std::string text;
    const char* path;
    bool found;
    const char* conference;
    const char* topic;
    const char* mode;
    const char* record_path;
  };
  // The path has 20 + 60 = 80 characters, over the limit of 64, yet contains the wanted path. The
  // search therefore meets this line first and has to skip it.
  const std::string long_path = "C:\\CORVANE\\AB\\CD.TXT" + std::string(60, 'Q');
  // A mode letter other than o or O, such as x, gives "ab". Where no record is expected, the
  // remaining fields are left empty and are not compared.
  const Case cases[] = {
      {"mode e appends", line_for("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT"),
       "C:\\CORVANE\\AB\\CD.TXT", true, "ab", "cd", "ab", "C:\\CORVANE\\AB\\CD.TXT"},
      {"mode o rewrites", line_for("ab/cd", 'o', "C:\\CORVANE\\AB\\CD.TXT"),
       "C:\\CORVANE\\AB\\CD.TXT", true, "ab", "cd", "wb", "C:\\CORVANE\\AB\\CD.TXT"},
      {"mode O rewrites", line_for("ab/cd", 'O', "C:\\CORVANE\\AB\\CD.TXT"),
       "C:\\CORVANE\\AB\\CD.TXT", true, "ab", "cd", "wb", "C:\\CORVANE\\AB\\CD.TXT"},
      {"a conference name with a blank",
       line_for("my conf/cd", 'x', "C:\\CORVANE\\MY_CONF\\CD.TXT"), "C:\\CORVANE\\MY_CONF\\CD.TXT",
       true, "my conf", "cd", "ab", "C:\\CORVANE\\MY_CONF\\CD.TXT"},
      {"a longer path holding the wanted one",
       line_for("ab/cdx", 'e', "C:\\CORVANE\\AB\\CD.TXTX") + "\r\n" +
           line_for("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT"),
       "C:\\CORVANE\\AB\\CD.TXT", true, "ab", "cdx", "ab", "C:\\CORVANE\\AB\\CD.TXTX"},
      {"case counts", line_for("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT"), "c:\\corvane\\ab\\cd.txt",
       false, "", "", "", ""},
      {"the first match gives no record: no further line is tried",
       "junk C:\\CORVANE\\AB\\CD.TXT\r\n" + line_for("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT"),
       "C:\\CORVANE\\AB\\CD.TXT", false, "", "", "", ""},
      {"a path field too long for a record is passed over",
       line_for("ab/long", 'o', long_path) + "\r\n" +
           line_for("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT"),
       "C:\\CORVANE\\AB\\CD.TXT", true, "ab", "cd", "ab", "C:\\CORVANE\\AB\\CD.TXT"},
  };
  for (const Case& c : cases) {
    write_joined(c.text + "\r\n");
    // One list serves all cases because load clears the remembered lookups; otherwise a case would
    // get the answer found for the same path in the case before.
    ASSERT_GE(load(), 1) << c.what;
    const updater::JoinedRecord* r = list_.find(c.path);
    ASSERT_EQ(r != nullptr, c.found) << c.what;
    if (r == nullptr) continue;
    EXPECT_STREQ(r->conference, c.conference) << c.what;
    EXPECT_STREQ(r->topic, c.topic) << c.what;
    EXPECT_STREQ(r->fopen_mode, c.mode) << c.what;
    EXPECT_STREQ(r->path, c.record_path) << c.what;
  }
}

TEST_F(JoinedListTest, FoundAndAddedTopicsGetTheirDirectory) {
  write_joined(line_for("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\r\n");
  ASSERT_EQ(load(), 1);
  // The directory comes from find; peek would return the same record without making it.
  ASSERT_NE(list_.find("C:\\CORVANE\\AB\\CD.TXT"), nullptr);
  EXPECT_TRUE(platform::path_exists("C:\\CORVANE\\AB"));

  const updater::JoinedRecord* added =
      list_.add(descriptor("ibm.pc", "tools", "C:\\CORVANE\\IBM_PC\\TOOLS.TXT"));
  ASSERT_NE(added, nullptr);
  EXPECT_STREQ(added->conference, "ibm.pc");
  EXPECT_STREQ(added->topic, "tools");
  EXPECT_STREQ(added->fopen_mode, "ab");
  EXPECT_STREQ(added->path, "C:\\CORVANE\\IBM_PC\\TOOLS.TXT");
  // The directory is taken from the path, not from the conference name, which is ibm.pc here.
  EXPECT_TRUE(platform::path_exists("C:\\CORVANE\\IBM_PC"));
  EXPECT_EQ(list_.changes(), 1);
}

TEST_F(JoinedListTest, LookupSeesLinesAddedAfterAFailedLookup) {
  ASSERT_EQ(load(), 0);
  const char* path = "C:\\CORVANE\\AB\\CD.TXT";
  EXPECT_EQ(list_.find(path), nullptr);
  // A line added for another topic whose path holds this one is found, as
  // a search through the whole table would find it.
  ASSERT_NE(list_.add(descriptor("ab", "cdx", "C:\\CORVANE\\AB\\CD.TXTX")), nullptr);
  const updater::JoinedRecord* r = list_.find(path);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->path, "C:\\CORVANE\\AB\\CD.TXTX");
  // A line added later for the path itself does not replace the first match.
  ASSERT_NE(list_.add(descriptor("ab", "cd", path)), nullptr);
  EXPECT_STREQ(list_.find(path)->topic, "cdx");
}

TEST_F(JoinedListTest, TopicBehindAnUnreadableLineIsAddedOnce) {
  const char* path = "C:\\CORVANE\\AB\\CD.TXT";
  write_joined(std::string("junk ") + path + "\r\n");
  ASSERT_EQ(load(), 1);
  EXPECT_EQ(list_.find(path), nullptr);
  ASSERT_NE(list_.add(descriptor("ab", "cd", path)), nullptr);
  // The topic's next message finds the added line.
  const updater::JoinedRecord* again = list_.find(path);
  ASSERT_NE(again, nullptr);
  EXPECT_STREQ(again->topic, "cd");
  EXPECT_STREQ(again->fopen_mode, "ab");
  EXPECT_EQ(list_.changes(), 1);
  EXPECT_EQ(list_.write(), updater::Written::kWritten);
  EXPECT_TRUE(testkit::same_bytes(line_for("ab/cd", 'e', path) + "\r\njunk " + path + "\r\n",
                                  read_written()));
}

TEST_F(JoinedListTest, TakesAsManyTopicsAsTheUserJoins) {
  std::string text;
  for (int i = 0; i < 999; ++i) {
    char topic[32];
    std::snprintf(topic, sizeof topic, "c/t%04d", i);
    text += line_for(topic, 'e', "C:\\CORVANE\\C\\T" + std::to_string(i) + ".TXT") + "\r\n";
  }
  write_joined(text);
  ASSERT_EQ(load(), 999);
  for (const char* topic : {"b", "c", "d"}) {
    const std::string path = std::string("C:\\CORVANE\\A\\") + topic + ".TXT";
    EXPECT_NE(list_.add(descriptor("a", topic, path.c_str())), nullptr) << topic;
  }
  EXPECT_EQ(list_.lines().size(), 1002u);
  EXPECT_EQ(list_.changes(), 3);
  ASSERT_NE(list_.find("C:\\CORVANE\\A\\d.TXT"), nullptr);
  EXPECT_STREQ(list_.find("C:\\CORVANE\\A\\d.TXT")->topic, "d");
  EXPECT_EQ(list_.write(), updater::Written::kWritten);
  // Reading the written file back must give 999 + 3 = 1002 lines. This comes last because load
  // replaces the table and its path, so a later write would no longer belong to JOINED.TXT.
  EXPECT_EQ(list_.load("C:\\CORVANE\\JOINED.$$$"), 1002);
}

TEST_F(JoinedListTest, MakeTopicDirectoryMakesOneLevel) {
  updater::make_topic_directory("C:\\CORVANE\\NEWCONF\\TOPIC.TXT");
  EXPECT_TRUE(platform::path_exists("C:\\CORVANE\\NEWCONF"));
  // Two levels are missing here. The call tries to make only the deeper one, fails without a
  // report and leaves NOPARENT uncreated.
  updater::make_topic_directory("C:\\CORVANE\\NOPARENT\\DEEPER\\TOPIC.TXT");
  EXPECT_FALSE(platform::path_exists("C:\\CORVANE\\NOPARENT"));
  updater::make_topic_directory("TOPIC.TXT");  // no directory to make
  EXPECT_FALSE(platform::path_exists("TOPIC.TXT"));
}

}  // namespace

/*
 * Checks the topic updater at two levels. The tab expansion and the indexer's line count are
 * called directly with tables of cases, while the other tests start the trupdate program on a
 * scratch home folder and compare its output and the files it leaves, byte for byte. A test first
 * writes the files the home is to hold, then collects messages in a Capture; the fixture's run
 * writes that as NEWMESS.QVF and NEWMESS.QVX and starts the program on it. What one run leaves in
 * the home is still there for the next run of the same test, and several tests build on that or
 * clear it away between cases.
 */
#include "updater/topic_updater.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "format/index_record.h"
#include "testkit/testkit.h"

namespace {

using testkit::crlf;
using testkit::same_bytes;
using testkit::ScratchWorld;

// Opens a message built by Capture::add. The descriptor's start points at it and the line count
// includes it, so it takes part in the header that is copied verbatim.
const std::string kSeparator = "==========================\r\n";
// Ends the default header: the updater looks for a line that begins with ten dashes, and this
// longer one does.
const std::string kRule = "--------------------------\r\n";
// The DOS spelling of the file that the fixture's run writes as TRNEW/NEWMESS.QVF; the two have to
// name the same file.
const std::string kCapture = "C:\\CORVANE\\TRNEW\\NEWMESS.QVF";

std::string upper(std::string s) {
  // The cast to unsigned char is needed because std::toupper is undefined for negative values,
  // which a plain char can hold for bytes above 127.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Gives the path that a descriptor must carry for a topic, so ab/cd lies in C:\CORVANE\AB\CD.TXT.
// Tests that want another path overwrite it in the descriptor after Capture::add.
std::string topic_file_path(const std::string& conference, const std::string& topic) {
  return "C:\\CORVANE\\" + upper(conference) + "\\" + upper(topic) + ".TXT";
}

// Counts lines as the indexer counts them: it reads CR LF as one character, in
// parts of at most 1023 characters.
unsigned indexer_lines(const std::string& text) {
  // Repeats the counting rule here instead of calling updater::indexer_line_count, so that a
  // mistake in that function does not also slip into the descriptors that are meant to expose it.
  unsigned lines = 0;
  std::size_t from = 0;
  while (from < text.size()) {
    std::size_t end = text.find('\n', from);
    // Text after the last line feed still counts as a line, and it runs to the end of the text.
    std::size_t next = end == std::string::npos ? text.size() : end + 1;
    std::size_t characters = next - from;
    // Only a CR directly before the LF merges with it. The test end > from keeps an LF that starts
    // its line from looking at the byte before, which belongs to the previous line or, at offset
    // 0, does not exist.
    if (end != std::string::npos && end > from && text[end - 1] == '\r') --characters;
    // Divides rounding up: 2000 characters and CR LF make 2001 characters and thus 2 lines, while
    // a bare CR LF is 1 character and 1 line.
    lines += static_cast<unsigned>((characters + 1022) / 1023);
    from = next;
  }
  return lines;
}

// Builds a capture and its descriptors the way the indexer makes them.
struct Capture {
  // Grows by one message per call of add. The descriptors hold offsets into it, so nothing may be
  // put in front of a message once it has been added.
  std::string text;
  // Stands in the order of the add calls, which is the order in which the updater meets the
  // messages. A test may change the last one after adding it, since index() encodes them only when
  // the run is started.
  std::vector<format::MessageRecord> descriptors;

  // Appends a message: `header` runs from the header line to the line that
  // ends the header; `line_count` 0 counts the message's lines.
  void add(const std::string& conference, const std::string& topic, std::uint32_t number,
           const std::string& body, const std::string& header = "", unsigned line_count = 0) {
    // The separator goes in front of a custom header too, so a caller's `header` must not contain
    // it.
    std::string message = kSeparator;
    message += header.empty() ? conference + "/" + topic + " #" + std::to_string(number) +
                                    ", from joe, 10 chars, Mon Dec 21 10:00:00 2026\r\n" + kRule
                              : header;
    message += body;
    // Starts from zeros so that the fields not set below do not put chance bytes into the index.
    format::MessageRecord d = {};
    std::snprintf(d.topic_path, sizeof d.topic_path, "%s",
                  topic_file_path(conference, topic).c_str());
    std::snprintf(d.conference, sizeof d.conference, "%s", conference.c_str());
    std::snprintf(d.topic, sizeof d.topic, "%s", topic.c_str());
    std::snprintf(d.author, sizeof d.author, "joe");
    d.number = number;
    // Has to be taken before the message is appended: at this point the size of the text is the
    // offset of the new message's separator line.
    d.start = static_cast<std::int32_t>(text.size());
    // The count covers the whole message and not just its body: a default header with the body
    // "one" gives 4 lines, namely separator, header line, rule and body. A count given by the
    // caller is stored unchecked, which lets a test claim more lines than the capture holds.
    d.line_count =
        static_cast<std::uint16_t>(line_count != 0 ? line_count : indexer_lines(message));
    descriptors.push_back(d);
    text += message;
  }

  // Joins the encoded descriptors with nothing before or between them, so a Capture without
  // messages gives a zero-byte index.
  std::string index() const {
    std::string bytes;
    for (const auto& d : descriptors) {
      unsigned char record[format::kDescriptorSize];
      format::encode_descriptor(d, record);
      bytes.append(reinterpret_cast<const char*>(record), sizeof record);
    }
    return bytes;
  }
};

// Builds one line of JOINED.TXT without its line end: the topic padded to 31 characters, the mode
// letter, then the path, which starts at index 34 for names of up to 31 characters. Callers add
// "\n" and pass the text through crlf, or add CR LF themselves.
std::string joined_line(const std::string& topic, char letter, const std::string& path) {
  char line[200];
  std::snprintf(line, sizeof line, "%-31s %c %s", topic.c_str(), letter, path.c_str());
  return line;
}

// Returns a NEW_MESS.LOG line as it lies on disk.
std::string log_line(const std::string& topic, const std::string& number) {
  // The number comes as text so that the expected padding is spelt out in the test: 4711 has to be
  // logged as 004711, and 1234567, being longer than six digits, as it is.
  char line[80];
  std::snprintf(line, sizeof line, "%-31s %s N\r\n", topic.c_str(), number.c_str());
  return line;
}

// Has to stay equal to the default header in Capture::add. The updater copies headers verbatim, so
// the same bytes are expected at the front of the message in the topic file.
std::string filed_header(const std::string& conference, const std::string& topic,
                         std::uint32_t number) {
  return kSeparator + conference + "/" + topic + " #" + std::to_string(number) +
         ", from joe, 10 chars, Mon Dec 21 10:00:00 2026\r\n" + kRule;
}

// Gives each test a home folder C:\CORVANE of its own. Its helpers write, read, exists and host
// take paths relative to that folder, while the program is given DOS paths.
class UpdaterRunTest : public ::testing::Test, protected testkit::HomeFolderWorld {
 protected:
  // The folder is made up front because the captures, their indexes and the .QVU lists lie there.
  void SetUp() override { ScratchWorld::make_dirs(world_.host('C', "CORVANE/TRNEW")); }

  // Writes the capture and its index over those of an earlier run and leaves the rest of the home
  // alone. The first of the `extra` arguments becomes the program's second argument and therefore
  // selects subject mode.
  platform::HostRun run(const Capture& capture, const std::vector<std::string>& extra = {}) {
    write("TRNEW/NEWMESS.QVF", capture.text);
    write("TRNEW/NEWMESS.QVX", capture.index());
    std::vector<std::string> args = {"TRUPDATE", kCapture};
    args.insert(args.end(), extra.begin(), extra.end());
    return testkit::run(testkit::bin("trupdate"), args, {"TRDIR=C:\\CORVANE"});
  }
};

// A tab writes blanks until (column + 1) is a multiple of 9. From column 0 that takes 8 blanks,
// and a second tab then finds column 8, already a stop, and writes nothing. In "a\tb\tc" the first
// tab fills columns 1 to 7, b takes column 8, and the second tab at column 9 fills up to 17 with 8
// blanks.
TEST(ExpandTabsTest, StopsEveryNineColumnsAfterTheFirstEight) {
  struct Case {
    const char* line;
    std::string expanded;
  };
  const Case cases[] = {
      {"\tX\r\n", std::string(8, ' ') + "X\r\n"},
      {"\t\tX\r\n", std::string(8, ' ') + "X\r\n"},  // the second tab stands at a stop
      {"a\tb\r\n", std::string("a") + std::string(7, ' ') + "b\r\n"},
      {"a\tb\tc\r\n", std::string("a") + std::string(7, ' ') + "b" + std::string(8, ' ') + "c\r\n"},
      {"no tab at all\r\n", "no tab at all\r\n"},
      {"end\t", "end" + std::string(5, ' ')},
  };
  // Starts with old content, and is then shared by the cases, so that an expansion that appends to
  // what it finds would fail.
  std::string scratch = "left from an earlier line";
  for (const Case& c : cases) {
    EXPECT_EQ(updater::expand_tabs(c.line, scratch, updater::kTabWidth), c.expanded) << c.line;
  }
  // A line without a tab is the line itself, not a copy.
  const std::string plain = "plain\r\n";
  // Compares the pointers, because equal text would not show whether the line was copied into
  // scratch.
  EXPECT_EQ(updater::expand_tabs(plain, scratch, updater::kTabWidth).data(), plain.data());
}

// Fifty pairs of "a" and a tab grow to 8 + 49 * 9 = 449 characters. The first tab writes 7 blanks
// and the later ones 8, since every later "a" stands at a stop, 8 or 17 for instance, and its tab
// has to reach the next one.
TEST(ExpandTabsTest, ExpandsALongLineWhole) {
  std::string scratch;
  std::string tabs(100, '\t');
  for (std::size_t i = 0; i < tabs.size(); i += 2) tabs[i] = 'a';
  std::string expected = std::string("a") + std::string(7, ' ');
  for (int i = 1; i < 50; ++i) expected += std::string("a") + std::string(8, ' ');
  EXPECT_EQ(updater::expand_tabs(tabs, scratch, updater::kTabWidth), expected);
}

// CR LF counts as one character, so 1022 characters and CR LF fill one part of 1023 exactly, and
// 1023 with CR LF spill into a second. In the same way 2045 and CR LF are 2 * 1023 characters and
// 2 lines, while 2046 make 3. Without a line end 1023 characters still fit in one part.
TEST(IndexerLineCountTest, CountsTheIndexersPartsOfALongLine) {
  struct Case {
    std::size_t characters;
    const char* line_end;
    long lines;
  };
  const Case cases[] = {
      {0, "\r\n", 1},    {255, "\r\n", 1},  {1022, "\r\n", 1}, {1023, "\r\n", 2},
      {2000, "\r\n", 2}, {2045, "\r\n", 2}, {2046, "\r\n", 3}, {1023, "", 1},
      {1024, "", 2},     {1022, "\n", 1},   {1023, "\n", 2},
  };
  for (const Case& c : cases) {
    std::string line = std::string(c.characters, 'x') + c.line_end;
    EXPECT_EQ(updater::indexer_line_count(line.data(), line.size()), c.lines)
        << c.characters << " characters and " << std::strlen(c.line_end) << " line end bytes";
  }
}

// Sends each body through a full run with the default header, so that only the treatment of the
// body differs from case to case.
TEST_F(UpdaterRunTest, BodyRules) {
  const std::string a78(78, 'a');
  // Its 40 pairs expand to 8 + 39 * 9 = 359 characters before the line end, far beyond the split
  // length although the line in the capture has just 82 bytes. The split must therefore look at
  // the expanded line.
  auto mixed_tabs = [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += "a\t";
    return s + "\r\n";
  };
  // The first output line holds 8 characters, then seven groups of 9, which makes 71, then "a" and
  // 7 blanks, which makes 79. The eighth blank of that last group stands at index 79 and is the
  // one that gives way to the line end.
  std::string tabbed_expected = std::string("a") + std::string(7, ' ');
  for (int i = 1; i < 8; ++i) tabbed_expected += std::string("a") + std::string(8, ' ');
  tabbed_expected += std::string("a") + std::string(7, ' ') + "\r\n";
  // The remaining 31 groups, 279 characters, stay on one line, because the rest of a split line is
  // not split again.
  for (int i = 9; i < 40; ++i) tabbed_expected += std::string("a") + std::string(8, ' ');
  tabbed_expected += "\r\n";
  // The blank at index 79 is the last place where a split at a blank is expected; it is replaced
  // by the line end and does not appear in the output.
  const std::string long_split = std::string(79, 'p') + " " + std::string(20, 'q') + "\r\n";
  const std::string long_split_out = std::string(79, 'p') + "\r\n" + std::string(20, 'q') + "\r\n";

  struct Case {
    const char* what;
    std::string body;
    std::string filed;
  };
  // Of several blanks the last one up to index 79 is taken, not counting index 0: with blanks at
  // 70 and 91 the line splits at 70, and with one at 85 alone it is cut after 78 characters,
  // leaving 7 of the 85 for the second line. An empty line after a long one stays, since the long
  // line ends the run of empty ones. In the case with a short line, "a\n" has two bytes, as many
  // as a bare CR LF, and is dropped along with the leading empty lines.
  const Case cases[] = {
      {"80 bytes stay whole", a78 + "\r\n", a78 + "\r\n"},
      {"81 bytes are cut after 78", a78 + "b\r\n", a78 + "\r\nb\r\n"},
      {"split at the blank at index 79", long_split, long_split_out},
      {"a blank only at index 85 cuts after 78",
       std::string(85, 'a') + " " + std::string(14, 'b') + "\r\n",
       a78 + "\r\n" + std::string(7, 'a') + " " + std::string(14, 'b') + "\r\n"},
      {"a blank as first character cuts after 78", std::string(" ") + std::string(99, 'a') + "\r\n",
       std::string(" ") + std::string(77, 'a') + "\r\n" + std::string(22, 'a') + "\r\n"},
      {"the rest is never split again",
       std::string(70, 'a') + " " + std::string(20, 'b') + " " + std::string(100, 'c') + "\r\n",
       std::string(70, 'a') + "\r\n" + std::string(20, 'b') + " " + std::string(100, 'c') + "\r\n"},
      {"three empty lines become one", "x\r\n\r\n\r\n\r\ny\r\n", "x\r\n\r\ny\r\n"},
      {"empty, long, empty all stay", "x\r\n\r\n" + long_split + "\r\ny\r\n",
       "x\r\n\r\n" + long_split_out + "\r\ny\r\n"},
      {"leading empty lines are dropped", "\r\n\r\nfirst\r\n\r\n", "first\r\n\r\n"},
      {"a body of empty lines keeps one", "\r\n\r\n\r\n", "\r\n"},
      {"a short line after a leading empty one is dropped too", "\r\na\n\r\nfirst\r\n",
       "first\r\n"},
      {"tabs are expanded", "\tX\r\n\t\tX\r\na\tb\tc\r\n",
       std::string(8, ' ') + "X\r\n" + std::string(8, ' ') + "X\r\na" + std::string(7, ' ') + "b" +
           std::string(8, ' ') + "c\r\n"},
      {"expanded tabs past 255 characters, split once", mixed_tabs(), tabbed_expected},
      {"a line of 300 is cut once and kept whole", std::string(300, 'z') + "\r\nend\r\n",
       std::string(78, 'z') + "\r\n" + std::string(222, 'z') + "\r\nend\r\n"},
      {"a last line without a line end", "x\r\nlast", "x\r\nlast"},
  };
  for (const Case& c : cases) {
    Capture capture;
    capture.add("ab", "cd", 1, c.body);
    // Without this the message would be appended to the file of the previous case, because the
    // first run entered ab/cd in JOINED.TXT in append mode.
    std::filesystem::remove(host("AB/CD.TXT"));
    platform::HostRun r = run(capture);
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out, "Update: C:\\CORVANE\\AB\\CD.TXT\n") << c.what;
    EXPECT_TRUE(same_bytes(filed_header("ab", "cd", 1) + c.filed, read("AB/CD.TXT"))) << c.what;
  }
}

TEST_F(UpdaterRunTest, HeaderIsCopiedVerbatimUpToTheRuleLine) {
  // The header holds what would be changed in a body: a tab, a line over 80 bytes and a run of
  // empty lines. Its last line has exactly ten dashes, the shortest rule that ends a header.
  const std::string header = "ab/cd #7, from joe, 10 chars,\r\nNote:\tkept " +
                             std::string(100, 'h') + "\r\n\r\n\r\n" + "----------\r\n";
  Capture capture;
  // The body rules apply from the line after the rule: the leading empty line goes, and the tab
  // after "body", at column 4, becomes 4 blanks.
  capture.add("ab", "cd", 7, "\r\nbody\tx\r\n", header);
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(
      same_bytes(kSeparator + header + "body" + std::string(4, ' ') + "x\r\n", read("AB/CD.TXT")));
}

// The dashes inside the header would end it in the normal mode. Here they have to be passed over,
// and the body starts after the subject line. Of the two empty lines that follow, one stays,
// whereas the normal mode drops the leading ones.
TEST_F(UpdaterRunTest, SubjectModeEndsTheHeaderAtTheSubjectAndKeepsOneLeadingEmptyLine) {
  const std::string header =
      "yourmail/mail #3, from ann\r\nFrom: ann\r\n----------\r\nSubject: hello\r\n";
  Capture capture;
  capture.add("yourmail", "mail", 3, "\r\n\r\nfirst\r\n", header);
  platform::HostRun r = run(capture, {"mail"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(same_bytes(kSeparator + header + "\r\nfirst\r\n", read("YOURMAIL/MAIL.TXT")));
}

TEST_F(UpdaterRunTest, LongLinesKeepTheNextMessageInPlace) {
  // A line of 2000 characters is two lines to the indexer; if it were counted
  // as one, the copy would eat the next message's separator line.
  Capture capture;
  // The descriptor counts 7 lines for 6 line ends: separator, header, rule, "x", two for the long
  // line and "y". In the topic file the long line is cut once, into 78 and 1922 characters.
  capture.add("ab", "cd", 1, "x\r\n" + std::string(2000, 'L') + "\r\ny\r\n");
  capture.add("ab", "cd", 2, "next\r\n");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_TRUE(same_bytes(filed_header("ab", "cd", 1) + "x\r\n" + std::string(78, 'L') + "\r\n" +
                             std::string(1922, 'L') + "\r\ny\r\n" + filed_header("ab", "cd", 2) +
                             "next\r\n",
                         read("AB/CD.TXT")));
}

// Follows two topics through the files of a run: the updated-topics list has them in the order met
// and once each, the log has a line per message, and JOINED.TXT is sorted.
TEST_F(UpdaterRunTest, FilesTopicsListsThemOnceAndLogsEveryMessage) {
  Capture capture;
  capture.add("zz", "top", 4711, "first\r\n");
  capture.add("zz", "top", 1234567, "second\r\n");
  capture.add("ab", "cd", 12, "third\r\n");
  // The earlier line has to survive, as the log is appended to.
  write("NEW_MESS.LOG", "earlier line\r\n");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Update: C:\\CORVANE\\ZZ\\TOP.TXT\nUpdate: C:\\CORVANE\\AB\\CD.TXT\n");
  // The updated-topics list ends its lines with a bare LF, unlike the log and JOINED.TXT, which
  // use CR LF.
  EXPECT_TRUE(same_bytes("zz/top\nab/cd\n", read("TRNEW/NEWMESS.QVU")));
  EXPECT_TRUE(same_bytes("earlier line\r\n" + log_line("zz/top", "004711") +
                             log_line("zz/top", "1234567") + log_line("ab/cd", "000012"),
                         read("NEW_MESS.LOG")));
  EXPECT_TRUE(same_bytes(filed_header("zz", "top", 4711) + "first\r\n" +
                             filed_header("zz", "top", 1234567) + "second\r\n",
                         read("ZZ/TOP.TXT")));
  EXPECT_TRUE(same_bytes(filed_header("ab", "cd", 12) + "third\r\n", read("AB/CD.TXT")));
  // JOINED.TXT is created sorted, with every topic in mode e.
  const std::string joined = crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n" +
                                  joined_line("zz/top", 'e', "C:\\CORVANE\\ZZ\\TOP.TXT") + "\n");
  EXPECT_TRUE(same_bytes(joined, read("JOINED.TXT")));

  // A second run over the same topics adds nothing: JOINED.TXT keeps its
  // bytes, even after a hand edit that a rewrite would undo.
  const std::string edited = "zz/top   e   C:\\CORVANE\\ZZ\\TOP.TXT\r\n" +
                             joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\r\n";
  write("JOINED.TXT", edited);
  r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(same_bytes(edited, read("JOINED.TXT")));
}

// The longer names come first: a comparison that stopped at the end of the shorter name would find
// abc/topic in the list already and leave out its "Update:" line.
TEST_F(UpdaterRunTest, TopicNamesAreComparedWholeNotAsPrefixes) {
  Capture capture;
  capture.add("abcd", "topics", 1, "one\r\n");
  capture.add("abc", "topic", 2, "two\r\n");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Update: C:\\CORVANE\\ABCD\\TOPICS.TXT\nUpdate: C:\\CORVANE\\ABC\\TOPIC.TXT\n");
  EXPECT_TRUE(same_bytes("abcd/topics\nabc/topic\n", read("TRNEW/NEWMESS.QVU")));
}

// The updated-topics list and the log are opened before the first descriptor is filed, so both
// exist, empty, after a run without messages. JOINED.TXT is written only when the list has grown,
// so it is not created.
TEST_F(UpdaterRunTest, ZeroByteIndexFilesNothing) {
  platform::HostRun r = run(Capture{});
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(exists("TRNEW/NEWMESS.QVU"));
  EXPECT_EQ(read("TRNEW/NEWMESS.QVU"), "");
  EXPECT_TRUE(exists("NEW_MESS.LOG"));
  EXPECT_EQ(read("NEW_MESS.LOG"), "");
  EXPECT_FALSE(exists("JOINED.TXT"));
}

TEST_F(UpdaterRunTest, AppendModeKeepsATopicAndRewriteModeEmptiesItOnce) {
  // The letter e marks a topic file that is appended to, and O one whose old content is replaced;
  // another test uses a small o for the same mode.
  write("JOINED.TXT", crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n" +
                           joined_line("ef/gh", 'O', "C:\\CORVANE\\EF\\GH.TXT") + "\n"));
  write("AB/CD.TXT", "old append\r\n");
  write("EF/GH.TXT", "old rewrite\r\n");
  // An index of the old content would point into text that the rewrite replaces, so it has to be
  // gone after the run.
  write("EF/GH.QVX", "stale index");
  Capture capture;
  capture.add("ef", "gh", 1, "r1\r\n");
  capture.add("ab", "cd", 2, "a1\r\n");
  // The topic comes back after another file was open in between. Its second opening must append to
  // the work file; starting it afresh would lose message 1.
  capture.add("ef", "gh", 3, "r2\r\n");  // met again: appended to
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_TRUE(
      same_bytes("old append\r\n" + filed_header("ab", "cd", 2) + "a1\r\n", read("AB/CD.TXT")));
  EXPECT_TRUE(
      same_bytes(filed_header("ef", "gh", 1) + "r1\r\n" + filed_header("ef", "gh", 3) + "r2\r\n",
                 read("EF/GH.TXT")));
  EXPECT_FALSE(exists("EF/GH.QVX"));
  EXPECT_FALSE(exists("EF/GH.QVW"));
  EXPECT_FALSE(exists("TRUPDATE.QVJ"));
}

// Starts with 999 topics and adds two, so the list passes 1000. One new topic sorts before the
// others and one after, and the 999 lines between them have to come through unchanged. The second
// message of ab/cd must find the line added by the first and add none of its own.
TEST_F(UpdaterRunTest, JoinedListTakesEveryTopicJoined) {
  std::string lines;
  for (int i = 0; i < 999; ++i) {
    char topic[32];
    std::snprintf(topic, sizeof topic, "m/t%03d", i);
    lines += joined_line(topic, 'e', "C:\\CORVANE\\M\\T" + std::to_string(i) + ".TXT") + "\n";
  }
  write("JOINED.TXT", crlf(lines));
  Capture capture;
  capture.add("ab", "cd", 1, "one\r\n");
  capture.add("zz", "top", 2, "two\r\n");
  capture.add("ab", "cd", 3, "three\r\n");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Update: C:\\CORVANE\\AB\\CD.TXT\nUpdate: C:\\CORVANE\\ZZ\\TOP.TXT\n");
  EXPECT_TRUE(same_bytes(
      filed_header("ab", "cd", 1) + "one\r\n" + filed_header("ab", "cd", 3) + "three\r\n",
      read("AB/CD.TXT")));
  EXPECT_TRUE(same_bytes(filed_header("zz", "top", 2) + "two\r\n", read("ZZ/TOP.TXT")));
  EXPECT_TRUE(same_bytes(crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n" + lines +
                              joined_line("zz/top", 'e', "C:\\CORVANE\\ZZ\\TOP.TXT") + "\n"),
                         read("JOINED.TXT")));
}

// The good message comes first, so that there is a filed message and a log line to take back when
// the second topic file fails to open.
TEST_F(UpdaterRunTest, TopicFileThatCannotBeOpenedEndsWithStatus29AndUndoesTheRun) {
  // A folder stands where the file should be, and a topic file is read-only.
  for (bool read_only : {false, true}) {
    SCOPED_TRACE(read_only ? "read-only" : "folder");
    // The first pass leaves a folder where the second wants to write the file GH.TXT.
    std::filesystem::remove_all(host("EF"));
    write("JOINED.TXT", crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n"));
    write("AB/CD.TXT", "old\r\n");
    write("NEW_MESS.LOG", "old log\r\n");
    if (read_only) {
      write("EF/GH.TXT", "kept\r\n");
      std::filesystem::permissions(host("EF/GH.TXT"), std::filesystem::perms::owner_read,
                                   std::filesystem::perm_options::replace);
    } else {
      ScratchWorld::make_dirs(host("EF/GH.TXT"));
    }
    Capture capture;
    capture.add("ab", "cd", 1, "filed, then undone\r\n");
    capture.add("ef", "gh", 2, "not filed\r\n");
    platform::HostRun r = run(capture);
    // A failed run still ends with exit code 0. The status is reported in the TRSYSERROR line, so
    // these tests check the output rather than the exit code.
    EXPECT_EQ(r.exit_code, 0);
    // A topic is announced before its file is opened, so the one that fails has its "Update:" line
    // as well.
    EXPECT_EQ(r.out,
              "Update: C:\\CORVANE\\AB\\CD.TXT\nUpdate: C:\\CORVANE\\EF\\GH.TXT\n"
              "ERROR: Could not open: C:\\CORVANE\\EF\\GH.TXT.\nTRSYSERROR,TRUPDATE,29,13\n");
    EXPECT_EQ(read("AB/CD.TXT"), "old\r\n");
    EXPECT_EQ(read("NEW_MESS.LOG"), "old log\r\n");
    EXPECT_TRUE(same_bytes(crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n"),
                           read("JOINED.TXT")));
    if (read_only) {
      EXPECT_EQ(read("EF/GH.TXT"), "kept\r\n");
    }
    EXPECT_FALSE(exists("TRUPDATE.QVJ"));
  }
}

// The index is checked as a whole before the first message is filed. Each case puts the wrong
// descriptor second, and the good one before it must leave no trace either, not even an "Update:"
// line.
TEST_F(UpdaterRunTest, DescriptorNamingAnotherFileThanItsTopicsIsRefusedBeforeAnyWrite) {
  write("JOINED.TXT", crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n" +
                           joined_line("py/py3-dev", 'e', "C:\\CORVANE\\PY\\PY3-DEV.TXT") + "\n"));
  write("TRTOOLS/TRUPDATE.EXE", "program");
  ScratchWorld::write(world_.host('C', "AUTOEXEC.BAT"), "@ECHO OFF\r\n");
  struct Case {
    const char* conference;
    const char* topic;
    const char* path;
  };
  // The paths lead to a program in the home, a file outside it, another topic's file, a file that
  // a topic differing only in case already has in JOINED.TXT, and a path that begins with the
  // topic's own but goes on to a different file.
  const Case cases[] = {
      {"ab", "cd", "C:\\CORVANE\\TRTOOLS\\TRUPDATE.EXE"},
      {"ab", "cd", "C:\\AUTOEXEC.BAT"},
      {"ab", "cd", "C:\\CORVANE\\PY\\PY3-DEV.TXT"},       // another topic's file
      {"py", "Py3-Dev", "C:\\CORVANE\\PY\\PY3-DEV.TXT"},  // folds onto a joined topic's
      {"new", "topic", "C:\\CORVANE\\NEW\\TOPIC.TXT\\..\\X.TXT"},
  };
  // Taken once, after the files above are written and before the first run. The cases share it
  // because a refused run may change nothing except the capture and index that the fixture writes.
  testkit::FileTree before = testkit::snapshot_files(world_.root());
  for (const Case& c : cases) {
    Capture capture;
    capture.add("ab", "cd", 1, "fine\r\n");
    capture.add(c.conference, c.topic, 2, "planted\r\n");
    capture.descriptors.back().topic_path[0] = '\0';
    std::snprintf(capture.descriptors.back().topic_path,
                  sizeof capture.descriptors.back().topic_path, "%s", c.path);
    platform::HostRun r = run(capture);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, std::string("ERROR: Not the topic file of ") + c.conference + "/" + c.topic +
                         " #2: " + c.path + ".\nTRSYSERROR,TRUPDATE,20,-1\n")
        << c.path;
    EXPECT_TRUE(testkit::kept_every_byte(
        before, world_.root(), {"c/CORVANE/TRNEW/NEWMESS.QVF", "c/CORVANE/TRNEW/NEWMESS.QVX"}));
    EXPECT_FALSE(exists("NEW_MESS.LOG"));
    EXPECT_FALSE(exists("TRNEW/NEWMESS.QVU"));
  }
  // For a topic new to JOINED.TXT whose path folds onto a joined one, the run
  // files into the mapping's own path.
  Capture capture;
  // Py3-Dev is a different topic from py/py3-dev, but in upper case both would get the same file
  // name. The descriptor therefore has to name PY3-DEV1.TXT, and with that path the run accepts
  // it.
  capture.add("py", "Py3-Dev", 3, "own file\r\n");
  std::snprintf(capture.descriptors.back().topic_path, sizeof capture.descriptors.back().topic_path,
                "%s", "C:\\CORVANE\\PY\\PY3-DEV1.TXT");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.out, "Update: C:\\CORVANE\\PY\\PY3-DEV1.TXT\n");
  EXPECT_TRUE(
      same_bytes(filed_header("py", "Py3-Dev", 3) + "own file\r\n", read("PY/PY3-DEV1.TXT")));
}

// The three topics need different kinds of undoing: ef/gh is being rewritten, new/topic gets a new
// file in a new folder, and ab/cd has text appended to it.
TEST_F(UpdaterRunTest, CaptureEndingInsideAMessageEndsWithStatus27AndUndoesTheRun) {
  write("JOINED.TXT", crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n" +
                           joined_line("ef/gh", 'o', "C:\\CORVANE\\EF\\GH.TXT") + "\n"));
  write("AB/CD.TXT", "old append\r\n");
  write("EF/GH.TXT", "old rewrite\r\n");
  write("NEW_MESS.LOG", "old log\r\n");
  Capture capture;
  capture.add("ef", "gh", 1, "one\r\n");
  capture.add("new", "topic", 2, "two\r\n");
  // The message has 4 lines and claims 9. It has to be the last one, since otherwise the lines of
  // a following message would make up the count.
  capture.add("ab", "cd", 3, "three\r\n", "", 9);  // counts lines the capture lacks
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "Update: C:\\CORVANE\\EF\\GH.TXT\nUpdate: C:\\CORVANE\\NEW\\TOPIC.TXT\n"
            "Update: C:\\CORVANE\\AB\\CD.TXT\nTRSYSERROR,TRUPDATE,27,0\n");
  // Nothing of the run stays, so a second run after the capture is mended files
  // each message once.
  EXPECT_TRUE(same_bytes("old append\r\n", read("AB/CD.TXT")));
  EXPECT_TRUE(same_bytes("old rewrite\r\n", read("EF/GH.TXT")));
  EXPECT_TRUE(same_bytes("old log\r\n", read("NEW_MESS.LOG")));
  EXPECT_FALSE(exists("NEW/TOPIC.TXT"));
  EXPECT_FALSE(exists("NEW")) << "the new topic's folder stays";
  EXPECT_FALSE(exists("EF/GH.QVW"));
  EXPECT_FALSE(exists("TRUPDATE.QVJ"));
  EXPECT_EQ(read("JOINED.TXT").find("new/topic"), std::string::npos);
}

// When a service sends messages again, those that the topic file holds with the
// same bytes (its index, as the check left it, names them) are not filed again.
// One whose bytes differ is filed, and so is every copy of a number the capture
// holds twice, for the check to keep its last.
TEST_F(UpdaterRunTest, MessagesTheTopicFileHoldsAlreadyAreNotFiledAgain) {
  write("JOINED.TXT", crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n"));
  Capture first;
  // Number 4 is left out and 6 is not yet there, so the later capture can mix known and new
  // numbers.
  for (std::uint32_t n : {1, 2, 3, 5})
    first.add("ab", "cd", n, "text " + std::to_string(n) + "\r\n");
  ASSERT_EQ(run(first).out, "Update: C:\\CORVANE\\AB\\CD.TXT\n");
  const std::string filed = read("AB/CD.TXT");
  const std::string log = read("NEW_MESS.LOG");

  // Without an index the topic file names nothing, so the messages are filed
  // again, as ever.
  Capture again;
  again.add("ab", "cd", 2, "text 2\r\n");
  EXPECT_EQ(run(again).out, "Update: C:\\CORVANE\\AB\\CD.TXT\n");
  EXPECT_EQ(read("AB/CD.TXT"), filed + filed_header("ab", "cd", 2) + "text 2\r\n");
  // Takes back the second copy of message 2, so that the index made next describes a file that
  // holds each number once.
  write("AB/CD.TXT", filed);
  write("NEW_MESS.LOG", log);

  // The check makes the topic's index.
  platform::HostRun indexed =
      testkit::run(testkit::bin("trindex"), {"TRINDEX"}, {"TRDIR=C:\\CORVANE"});
  ASSERT_EQ(indexed.exit_code, 0) << indexed.out;
  ASSERT_TRUE(exists("AB/CD.QVX"));
  // Messages 1 and 2 are the same as those on file and are skipped, which gives the reported count
  // of 2. Message 3 differs in its text, 5 occurs twice in the capture and 6 is new, so those four
  // are filed, in capture order, and only they are logged.
  Capture resent;
  resent.add("ab", "cd", 1, "text 1\r\n");
  resent.add("ab", "cd", 3, "text 3, corrected\r\n");
  resent.add("ab", "cd", 2, "text 2\r\n");
  resent.add("ab", "cd", 5, "text 5\r\n");
  resent.add("ab", "cd", 5, "text 5\r\n");
  resent.add("ab", "cd", 6, "text 6\r\n");
  platform::HostRun r = run(resent);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out,
            "Update: C:\\CORVANE\\AB\\CD.TXT\n"
            "Filed already, not filed again: 2 in C:\\CORVANE\\AB\\CD.TXT\n");
  EXPECT_TRUE(same_bytes(filed + filed_header("ab", "cd", 3) + "text 3, corrected\r\n" +
                             filed_header("ab", "cd", 5) + "text 5\r\n" +
                             filed_header("ab", "cd", 5) + "text 5\r\n" +
                             filed_header("ab", "cd", 6) + "text 6\r\n",
                         read("AB/CD.TXT")));
  EXPECT_EQ(read("NEW_MESS.LOG"), log + log_line("ab/cd", "000003") + log_line("ab/cd", "000005") +
                                      log_line("ab/cd", "000005") + log_line("ab/cd", "000006"));

  // When all of it is filed already, nothing changes and no topic is listed for
  // the check.
  std::filesystem::remove(host("AB/CD.QVX"));
  ASSERT_EQ(testkit::run(testkit::bin("trindex"), {"TRINDEX"}, {"TRDIR=C:\\CORVANE"}).exit_code, 0);
  // Read after the indexer has run, so that a change it may make to the topic file is not taken
  // for one made by the updater.
  const std::string now = read("AB/CD.TXT");
  const std::string log_now = read("NEW_MESS.LOG");
  Capture whole;
  whole.add("ab", "cd", 2, "text 2\r\n");
  whole.add("ab", "cd", 6, "text 6\r\n");
  r = run(whole);
  EXPECT_EQ(r.out, "Filed already, not filed again: 2 in C:\\CORVANE\\AB\\CD.TXT\n");
  EXPECT_EQ(read("AB/CD.TXT"), now);
  EXPECT_EQ(read("NEW_MESS.LOG"), log_now);
  // The list is made but stays empty: a topic counts as updated when a message is really filed,
  // not when one is met.
  EXPECT_EQ(read("TRNEW/NEWMESS.QVU"), "");
}

// No check indexes the mail topic, so TRUPDATE keeps its index itself, as
// TRMAIL's plain mode would make it of the topic file, and makes it from the
// topic file when it is missing.
TEST_F(UpdaterRunTest, MailFiledAlreadyIsNotFiledAgainAndTheMailTopicKeepsItsIndex) {
  const std::string mail_file = "C:\\CORVANE\\YOURMAIL\\MAIL.TXT";
  write("JOINED.TXT", crlf(joined_line("yourmail/mail", 'e', mail_file) + "\n"));
  // Builds the capture by hand because Capture::add would put a separator and a header line with a
  // rule in front, while a mail begins directly with its own header. The trailing "S" selects
  // subject mode, where the "Subject: " line ends the header.
  auto mail_run = [&](const std::vector<std::uint32_t>& numbers) {
    std::string text;
    std::string index;
    for (std::uint32_t n : numbers) {
      std::string mail = "From: bob@veq.example\r\nMessage-Id: <m." + std::to_string(n) +
                         "@veq.example>\r\nSubject: about " + std::to_string(n) +
                         "\r\n\r\nbody of " + std::to_string(n) + "\r\n";
      format::MessageRecord d = {};
      std::snprintf(d.topic_path, sizeof d.topic_path, "%s", mail_file.c_str());
      std::snprintf(d.conference, sizeof d.conference, "yourmail");
      std::snprintf(d.topic, sizeof d.topic, "mail");
      std::snprintf(d.author, sizeof d.author, "bob");
      d.number = n;
      // As in Capture::add, the offset has to be taken before the mail is appended further down.
      d.start = static_cast<std::int32_t>(text.size());
      d.line_count = static_cast<std::uint16_t>(indexer_lines(mail));
      unsigned char record[format::kDescriptorSize];
      format::encode_descriptor(d, record);
      index.append(reinterpret_cast<const char*>(record), sizeof record);
      text += mail;
    }
    write("TRNEW/NEWMAIL.QVF", text);
    write("TRNEW/NEWMAIL.QVX", index);
    return testkit::run(testkit::bin("trupdate"),
                        {"TRUPDATE", "C:\\CORVANE\\TRNEW\\NEWMAIL.QVF", "S"},
                        {"TRDIR=C:\\CORVANE"});
  };
  // The expected index is the one TRMAIL's plain mode makes of a copy of the
  // topic file.
  auto scanned_index = [&] {
    write("SCAN/MAIL.TXT", read("YOURMAIL/MAIL.TXT"));
    platform::HostRun scan = testkit::run(
        testkit::bin("trmail"), {"TRMAIL", "C:\\CORVANE\\SCAN\\MAIL.TXT"}, {"TRDIR=C:\\CORVANE"});
    EXPECT_EQ(scan.out, "Index: C:\\CORVANE\\SCAN\\MAIL.TXT\n");
    return read("SCAN/MAIL.QVX");
  };

  ASSERT_EQ(mail_run({101, 102}).out, "Update: " + mail_file + "\n");
  const std::string two = read("YOURMAIL/MAIL.TXT");
  EXPECT_TRUE(same_bytes(scanned_index(), read("YOURMAIL/MAIL.QVX")));
  // Mails 101 and 102 are recognised through the index that the first run left, without a run of
  // the indexer in between, and 103 is filed.
  platform::HostRun r = mail_run({101, 102, 103});
  EXPECT_EQ(r.out,
            "Update: " + mail_file + "\nFiled already, not filed again: 2 in " + mail_file + "\n");
  const std::string three = read("YOURMAIL/MAIL.TXT");
  // The old content must be an unchanged prefix of the new one. The search for mail 101 then
  // starts behind it, to catch a second copy.
  EXPECT_EQ(three.substr(0, two.size()), two);
  EXPECT_NE(three.find("body of 103"), std::string::npos);
  EXPECT_EQ(three.find("body of 101", two.size()), std::string::npos);
  EXPECT_TRUE(same_bytes(scanned_index(), read("YOURMAIL/MAIL.QVX")));

  // Without its index (a home from before it was kept) the topic file is
  // scanned once; an earlier number comes into its place in the index.
  std::filesystem::remove(host("YOURMAIL/MAIL.QVX"));
  // Mail 100 goes to the end of the topic file, behind 101, 102 and 103, but its entry belongs
  // first in the index. File order and index order differ from here on.
  r = mail_run({102, 100});
  EXPECT_EQ(r.out,
            "Update: " + mail_file + "\nFiled already, not filed again: 1 in " + mail_file + "\n");
  EXPECT_NE(read("YOURMAIL/MAIL.TXT").find("body of 100"), std::string::npos);
  // A plain scan lists the entries in file order, 101, 102, 103, 100. They are sorted by number
  // here to get the order expected of the index that the updater keeps.
  std::string sorted_scan;
  {
    std::string scan = scanned_index();
    std::vector<std::string> entries;
    for (std::size_t at = 0; at + format::kEntrySize <= scan.size(); at += format::kEntrySize)
      entries.push_back(scan.substr(at, format::kEntrySize));
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string& a, const std::string& b) {
                       format::IndexEntry x;
                       format::IndexEntry y;
                       format::decode_entry(reinterpret_cast<const unsigned char*>(a.data()), &x);
                       format::decode_entry(reinterpret_cast<const unsigned char*>(b.data()), &y);
                       return x.number < y.number;
                     });
    for (const std::string& e : entries) sorted_scan += e;
  }
  EXPECT_TRUE(same_bytes(sorted_scan, read("YOURMAIL/MAIL.QVX")));
  EXPECT_FALSE(exists("YOURMAIL/MAIL.QVN"));
}

// DOS names are case-blind: a descriptor whose path spells the joined
// topic's in another case is filed into that topic's file, under
// JOINED.TXT's spelling.
TEST_F(UpdaterRunTest, ADescriptorPathInAnotherCaseIsTheTopicsFile) {
  write("JOINED.TXT", crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n"));
  Capture capture;
  capture.add("ab", "cd", 1, "one\r\n");
  // Replaces the upper-case path that add wrote with one that differs from JOINED.TXT in case
  // alone.
  std::snprintf(capture.descriptors.back().topic_path, sizeof capture.descriptors.back().topic_path,
                "%s", "c:\\corvane\\ab\\Cd.txt");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.out, "Update: C:\\CORVANE\\AB\\CD.TXT\n");
  EXPECT_TRUE(same_bytes(filed_header("ab", "cd", 1) + "one\r\n", read("AB/CD.TXT")));
  EXPECT_TRUE(same_bytes(crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n"),
                         read("JOINED.TXT")));
}

// Each case lacks one more thing than the run needs at some step of its start, and the status
// tells which step was reached. With a home folder that does not exist, the capture and its empty
// index still open, being outside that folder, and the first status reported is the log's, 26.
TEST_F(UpdaterRunTest, RunsThatCannotStartEndWithTheirStatus) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    const char* out;
  };
  // One capture has no index and the other has an empty one. Their content does not matter,
  // because no descriptor refers to it.
  write("TRNEW/ONLY.QVF", "x");
  write("TRNEW/BOTH.QVF", "x");
  write("TRNEW/BOTH.QVX", "");
  const Case cases[] = {
      {"no argument", {"TRUPDATE"}, {"TRDIR=C:\\CORVANE"}, 0, "TRSYSERROR,TRUPDATE,21,-1\n"},
      {"no TRDIR", {"TRUPDATE", kCapture}, {}, 55, "\n\n\n\n\nCould not locate ZIV!\n\n\n\n\n"},
      {"no capture",
       {"TRUPDATE", "C:\\CORVANE\\TRNEW\\NONE.QVF"},
       {"TRDIR=C:\\CORVANE"},
       0,
       "TRSYSERROR,TRUPDATE,23,2\n"},
      {"no index",
       {"TRUPDATE", "C:\\CORVANE\\TRNEW\\ONLY.QVF"},
       {"TRDIR=C:\\CORVANE"},
       0,
       "TRSYSERROR,TRUPDATE,24,2\n"},
      {"home folder missing",
       {"TRUPDATE", "C:\\CORVANE\\TRNEW\\BOTH.QVF"},
       {"TRDIR=C:\\NOSUCH"},
       0,
       "TRSYSERROR,TRUPDATE,26,2\n"},
  };
  for (const Case& c : cases) {
    // A system configuration file would give the home.
    if (c.env.empty() && testkit::system_config_present()) continue;
    platform::HostRun r = testkit::run(testkit::bin("trupdate"), c.args, c.env);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

// This fixture makes writes fail through a file name that leads to the host's
// always-full device.
class UpdaterDiskFullTest : public UpdaterRunTest {
 protected:
  void TearDown() override {
    // Remove the links before the world's clean-up touches what they name.
    for (const std::string& link : links_) std::filesystem::remove(link);
  }
  void link_to_full_device(const std::string& relative) {
    // The program has not run yet, so the topic's folder does not exist, and the link could not be
    // made without it.
    ScratchWorld::make_dirs(std::filesystem::path(host(relative)).parent_path().string());
    std::filesystem::create_symlink("/dev/full", host(relative));
    links_.push_back(host(relative));
  }
  // Holds the host paths of the links that TearDown removes. Removing a symbolic link deletes the
  // link and leaves the device it names alone.
  std::vector<std::string> links_;
};

// The device can be opened, so the failure comes from writing and is reported as status 128, not
// as 29. The new topic was added to the list in memory, but JOINED.TXT must not appear, since a
// failed run does not write it back.
TEST_F(UpdaterDiskFullTest, FullDiskForATopicFileEndsWithStatus128) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  link_to_full_device("AB/CD.TXT");
  Capture capture;
  capture.add("ab", "cd", 1, "one\r\n");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.out,
      "Update: C:\\CORVANE\\AB\\CD.TXT\nERROR: Out of disk space.\nTRSYSERROR,TRUPDATE,128,28\n");
  EXPECT_FALSE(exists("JOINED.TXT"));
}

// The log opens without trouble at the start of the run; the full disk shows up only after the
// topic has been announced.
TEST_F(UpdaterDiskFullTest, FullDiskForTheLogEndsWithStatus128) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  link_to_full_device("NEW_MESS.LOG");
  Capture capture;
  capture.add("ab", "cd", 1, "one\r\n");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      r.out,
      "Update: C:\\CORVANE\\AB\\CD.TXT\nERROR: Out of disk space.\nTRSYSERROR,TRUPDATE,128,28\n");
  EXPECT_FALSE(exists("JOINED.TXT"));
}

// Writing through the link would end in a full disk. The expected run succeeds, which means that
// it removes what stands under the work file's name and makes a file of its own there.
TEST_F(UpdaterDiskFullTest, WorkFilesAreNeverWrittenThroughALinkInTheirPlace) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
  const std::string previous = crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n");
  write("JOINED.TXT", previous);
  link_to_full_device("JOINED.$$$");
  Capture capture;
  capture.add("zz", "top", 1, "one\r\n");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "Update: C:\\CORVANE\\ZZ\\TOP.TXT\n");
  EXPECT_TRUE(
      same_bytes(previous + crlf(joined_line("zz/top", 'e', "C:\\CORVANE\\ZZ\\TOP.TXT") + "\n"),
                 read("JOINED.TXT")));
  // Tests the link itself, as following it would lead to the device.
  EXPECT_FALSE(std::filesystem::is_symlink(host("JOINED.$$$")));
  EXPECT_FALSE(exists("JOINED.$$$"));
  links_.clear();  // removed by the run
}

// Here a folder takes the name of the new list, which, unlike the link in the test before, stops
// the run from making its file. The old list must keep its bytes.
TEST_F(UpdaterRunTest, JoinedListThatCannotBeCreatedIsReported) {
  const std::string previous = crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n");
  write("JOINED.TXT", previous);
  ScratchWorld::make_dirs(host("JOINED.$$$"));  // the new list's name is taken
  Capture capture;
  capture.add("zz", "top", 1, "one\r\n");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.exit_code, 0);
  // Searching backwards from position 0 can match only at the start, so this compares the
  // beginning of the output and leaves the last field of the status line open.
  EXPECT_EQ(
      r.out.rfind("Update: C:\\CORVANE\\ZZ\\TOP.TXT\nERROR: Writing to: C:\\CORVANE\\JOINED.TXT.\n"
                  "TRSYSERROR,TRUPDATE,28,",
                  0),
      0u)
      << r.out;
  EXPECT_TRUE(same_bytes(previous, read("JOINED.TXT")));
}

// The list is loaded before the capture is opened, so the run ends without an "Update:" line and
// without a topic file. Going on with an empty list instead would later replace the user's topics.
TEST_F(UpdaterRunTest, JoinedListThatCannotBeReadEndsWithStatus22AndKeepsIt) {
  const std::string previous = crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n");
  struct Case {
    const char* what;
    bool directory;
  };
  const Case cases[] = {{"a directory", true}, {"a file without read permission", false}};
  for (const Case& c : cases) {
    // The first case leaves a folder under this name, where the second has to write a file.
    std::filesystem::remove_all(host("JOINED.TXT"));
    if (c.directory) {
      ScratchWorld::make_dirs(host("JOINED.TXT"));
    } else {
      write("JOINED.TXT", previous);
      std::filesystem::permissions(host("JOINED.TXT"), std::filesystem::perms::none);
      // Some users, such as root, can read the file in spite of its permissions. The case cannot
      // arise for them and is left out, after the permissions are restored.
      if (std::ifstream(host("JOINED.TXT")).is_open()) {  // permissions do not stop this user
        std::filesystem::permissions(host("JOINED.TXT"), std::filesystem::perms::owner_all);
        continue;
      }
    }
    Capture capture;
    capture.add("zz", "top", 1, "one\r\n");
    platform::HostRun r = run(capture);
    EXPECT_EQ(r.exit_code, 0) << c.what;
    EXPECT_EQ(r.out, "TRSYSERROR,TRUPDATE,22,13\n") << c.what;
    EXPECT_FALSE(exists("ZZ/TOP.TXT")) << c.what;
    EXPECT_FALSE(exists("TRUPDATE.QVJ")) << c.what;
    if (!c.directory) {
      // The test needs its read permission back before it can compare the content.
      std::filesystem::permissions(host("JOINED.TXT"), std::filesystem::perms::owner_all);
      EXPECT_TRUE(same_bytes(previous, read("JOINED.TXT"))) << c.what;
    }
  }
}

// Covers a failure after the point of no return. Once the run has committed, its messages stay
// filed although the list could not be replaced, and the journal stays as well, so that the next
// run can finish the replacement.
TEST_F(UpdaterRunTest, ListThatCannotBeReplacedAfterTheCommitIsPutInPlaceByTheNextRun) {
  const std::string previous = crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n");
  write("JOINED.TXT", previous);
  namespace fs = std::filesystem;
  fs::permissions(host("JOINED.TXT"),
                  fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);  // read-only: DOS refuses to replace it
  Capture capture;
  capture.add("zz", "top", 1, "one\r\n");
  platform::HostRun r = run(capture);
  EXPECT_EQ(r.out,
            "Update: C:\\CORVANE\\ZZ\\TOP.TXT\nERROR: Writing to: C:\\CORVANE\\JOINED.TXT.\n"
            "TRSYSERROR,TRUPDATE,28,13\n");
  // The messages are filed and stay: the run had committed.
  EXPECT_TRUE(same_bytes(filed_header("zz", "top", 1) + "one\r\n", read("ZZ/TOP.TXT")));
  EXPECT_TRUE(same_bytes(previous, read("JOINED.TXT")));
  EXPECT_TRUE(exists("TRUPDATE.QVJ"));

  // Takes away the obstacle; with the list still read-only the next run could not replace it
  // either.
  fs::permissions(host("JOINED.TXT"), fs::perms::owner_write, fs::perm_options::add);
  // A capture without messages adds no topic of its own, so the zz/top line found afterwards can
  // only come from the interrupted run.
  Capture empty;
  platform::HostRun next = run(empty);
  EXPECT_EQ(next.out, "Completed an interrupted TRUPDATE run.\n");
  EXPECT_TRUE(same_bytes(crlf(joined_line("ab/cd", 'e', "C:\\CORVANE\\AB\\CD.TXT") + "\n" +
                              joined_line("zz/top", 'e', "C:\\CORVANE\\ZZ\\TOP.TXT") + "\n"),
                         read("JOINED.TXT")));
  // The message must be there once: completing the earlier run puts the list in place and does not
  // file the messages again.
  EXPECT_TRUE(same_bytes(filed_header("zz", "top", 1) + "one\r\n", read("ZZ/TOP.TXT")));
  EXPECT_FALSE(exists("TRUPDATE.QVJ"));
  EXPECT_FALSE(exists("JOINED.$$$"));
}

}  // namespace

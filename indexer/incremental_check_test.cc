// These tests hold the check in proportion to what is new against the check from scratch. Random
// histories of evenings are each filed into two homes alike, then checked by the built TRINDEX, in
// one home with what the last checks kept and in the other with that state removed. The two homes
// must be the same, byte for byte, evening after evening: topic files, index files, the
// missing-message file, the state, and what TRINDEX said.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "format/check_state.h"
#include "indexer/message_index.h"
#include "indexer/test_fixtures.h"
#include "platform/stream.h"
#include "testkit/testkit.h"

namespace indexer {
namespace {

namespace fs = std::filesystem;
using testkit::ScratchWorld;

const std::string kLongSeparator = "==========================\r\n";
const std::string kLongRule = "--------------------------\r\n";
const std::string kShortSeparator = "==========\r\n";
const std::string kShortRule = "----------\r\n";
const char* const kWords[] = {"river", "lock", "boat", "engine", "pump", "the", "a",
                              "chart", "weir", "tide", "rope",   "and",  "oar", "keel"};
const char* const kAuthors[] = {"joe", "ann smith", "fifteen-letters", "bo"};

class Random {
 public:
  explicit Random(std::uint32_t seed) : engine_(seed) {}
  // Returns a number in [low, high].
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  bool chance(int percent) { return between(1, 100) <= percent; }
  template <typename T, std::size_t N>
  const T& pick(const T (&items)[N]) {
    return items[between(0, static_cast<int>(N) - 1)];
  }
  std::mt19937& engine() { return engine_; }

 private:
  std::mt19937 engine_;
};

struct Topic {
  std::string name;      // "ca/one"
  std::string relative;  // below the home: "CA/ONE.TXT"
  bool short_layout = false;
  std::uint32_t next = 1;            // the next number the service gives
  std::vector<std::uint32_t> filed;  // numbers filed so far
};

class History {
 public:
  // With `mail`, the history has the mail topic too.
  explicit History(std::uint32_t seed, bool mail = false) : random_(seed) {
    const char* names[][2] = {{"ca/one", "CA/ONE.TXT"},
                              {"cb/two", "CB/TWO.TXT"},
                              {"cc/three", "CC/THREE.TXT"},
                              {"yourmail/mail", "YOURMAIL/MAIL.TXT"}};
    int count = random_.between(1, 3);
    for (int i = 0; i < count; ++i) add_topic(names[i]);
    if (mail) add_topic(names[3]);
  }

  std::vector<Topic>& topics() { return topics_; }
  Random& random() { return random_; }

  std::string line() {
    std::string text;
    for (int i = random_.between(0, 9); i > 0; --i) {
      if (!text.empty()) text += ' ';
      text += random_.pick(kWords);
    }
    return text;
  }

  std::string message(const Topic& t, std::uint32_t number, bool bare_lf) {
    const std::string& separator = t.short_layout ? kShortSeparator : kLongSeparator;
    std::string text = separator + t.name + " #" + std::to_string(number) + ", from " +
                       random_.pick(kAuthors) + ", " + std::to_string(random_.between(1, 900)) +
                       " chars, 1-Jan-90\r\n";
    if (random_.chance(20)) {
      text += (t.short_layout ? "Comment to " : "This is a comment to message ") +
              std::to_string(random_.between(1, 99)) + "\r\n";
    }
    text += t.short_layout ? kShortRule : kLongRule;
    int lines = random_.between(0, 6);
    for (int i = 0; i < lines; ++i) {
      if (bare_lf && i == lines / 2) {
        text += line() + "\n";
      } else if (random_.chance(4)) {
        // A separator in the text that no header follows is no message.
        text += separator + "quoted, no header\r\n";
      } else {
        text += line() + "\r\n";
      }
    }
    return text;
  }

  // Writes what TRUPDATE appends to a topic file in one evening: messages in order, out of order,
  // repeated (new numbers and old), with gaps, lines that end in a bare LF, and sometimes a message
  // cut short at the end or an end-of-file mark.
  std::string evening(Topic& t) {
    std::string out;
    int kind = random_.between(0, 9);
    if (kind == 0) return out;
    int count = random_.between(1, 6);
    std::vector<std::uint32_t> numbers;
    for (int i = 0; i < count; ++i) {
      if (random_.chance(10)) t.next += static_cast<std::uint32_t>(random_.between(1, 3));
      if (random_.chance(2)) t.next += 12000;  // a garbled number: a gap too long to list
      numbers.push_back(t.next++);
    }
    if (kind <= 3) std::shuffle(numbers.begin(), numbers.end(), random_.engine());
    if (kind == 4) numbers.insert(numbers.begin() + random_.between(0, count), numbers.front());
    if (kind == 5 && !t.filed.empty()) {
      numbers.insert(numbers.begin() + random_.between(0, count),
                     t.filed[random_.between(0, static_cast<int>(t.filed.size()) - 1)]);
    }
    bool bare_lf = random_.chance(8);
    for (std::uint32_t n : numbers) {
      out += message(t, n, bare_lf && random_.chance(50));
      t.filed.push_back(n);
    }
    if (random_.chance(6)) {
      // The message is cut short with no rule line yet, and the next evening's first message ends
      // it.
      out += (t.short_layout ? kShortSeparator : kLongSeparator) + t.name + " #" +
             std::to_string(t.next++) + ", from joe, 5 chars,\r\nno rule yet\r\n";
    }
    if (random_.chance(3)) out += t.short_layout ? kShortSeparator : kLongSeparator;
    if (random_.chance(2))
      out += random_.chance(50) ? "\x1a"
                                : "\x1a"
                                  "after the mark\r\n";
    return out;
  }

  // Makes a hand edit of a topic file: a line changed, a message removed, or text inserted (a line,
  // or a whole message in the middle).
  std::string edit(const Topic& t, std::string text) {
    std::vector<std::size_t> starts = {0};
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at) {
      if (at + 1 < text.size()) starts.push_back(at + 1);
    }
    std::size_t at = starts[random_.between(0, static_cast<int>(starts.size()) - 1)];
    switch (random_.between(0, 2)) {
      case 0: {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end;
        std::string changed = line() + " (changed by hand)";
        if (end > at && text[end - 1] == '\r') --end;
        text.replace(at, end - at, changed);
        break;
      }
      case 1: {
        const std::string& separator = t.short_layout ? kShortSeparator : kLongSeparator;
        std::size_t from = text.find(separator, at);
        if (from == std::string::npos) break;
        std::size_t to = text.find(separator, from + separator.size());
        text.erase(from, (to == std::string::npos ? text.size() : to) - from);
        break;
      }
      default:
        text.insert(at,
                    random_.chance(50)
                        ? line() + " (inserted)\r\n"
                        : message(t, static_cast<std::uint32_t>(random_.between(1, 900)), false));
        break;
    }
    return text;
  }

 private:
  void add_topic(const char* const (&name)[2]) {
    Topic t;
    t.name = name[0];
    t.relative = name[1];
    t.short_layout = random_.chance(20);
    t.next = static_cast<std::uint32_t>(random_.chance(20) ? 0 : random_.between(1, 500));
    topics_.push_back(t);
  }

  Random random_;
  std::vector<Topic> topics_;
};

std::string joined_line(const std::string& name, const std::string& relative) {
  std::string field = name;
  field.resize(31, ' ');
  std::string path = "C:\\CORVANE\\" + relative;
  std::replace(path.begin(), path.end(), '/', '\\');
  return field + " e " + path + "\r\n";
}

// Returns the state's lines by topic path.
std::map<std::string, std::string> state_lines(const std::string& bytes) {
  std::map<std::string, std::string> lines;
  for (std::size_t at = bytes.find('\n'); at != std::string::npos && at + 1 < bytes.size();) {
    std::size_t end = bytes.find('\n', at + 1);
    std::string line = bytes.substr(at + 1, end - at - 1);
    lines[line.substr(0, line.find('\t'))] = line;
    at = end;
  }
  return lines;
}

// Makes one home C:\CORVANE on its own host folder, as drive C.
class Home {
 public:
  explicit Home(std::string root) : root_(std::move(root)) {}
  std::string host(const std::string& relative) const { return root_ + "/CORVANE/" + relative; }
  platform::HostRun trindex(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"TRINDEX"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run(testkit::bin("trindex"), argv,
                        {"TRDIR=C:\\CORVANE", "TRDRIVES=C=" + root_});
  }
  testkit::FileTree files() const { return testkit::snapshot_files(root_ + "/CORVANE"); }

 private:
  std::string root_;
};

TEST(IncrementalCheckTest, RandomHistoriesGiveTheHomesOfChecksFromScratch) {
  constexpr int kHistories = 40;
  constexpr int kEvenings = 7;
  ScratchWorld world("CD");
  int kept_checks = 0;
  int evenings = 0;
  for (int h = 0; h < kHistories; ++h) {
    SCOPED_TRACE("history " + std::to_string(h));
    History history(static_cast<std::uint32_t>(1000 + h));
    Random& random = history.random();
    fs::remove_all(world.host('C'));
    fs::remove_all(world.host('D'));
    const Home incremental(world.host('C'));
    const Home scratch(world.host('D'));
    std::string joined;
    for (const Topic& t : history.topics()) joined += joined_line(t.name, t.relative);
    for (const Home* home : {&incremental, &scratch}) {
      ScratchWorld::write(home->host("JOINED.TXT"), joined);
      ScratchWorld::write(home->host("MISSING.TXT"), "");
    }

    for (int e = 0; e < kEvenings; ++e) {
      SCOPED_TRACE("evening " + std::to_string(e));
      std::string selection;
      std::map<std::string, std::string> state_before =
          state_lines(ScratchWorld::read(incremental.host("TRINDEX.QVS")));
      for (Topic& t : history.topics()) {
        std::string text = ScratchWorld::read(incremental.host(t.relative));
        bool edited = e > 0 && random.chance(12);
        if (edited) text = history.edit(t, text);
        text += history.evening(t);
        for (const Home* home : {&incremental, &scratch}) {
          ScratchWorld::write(home->host(t.relative), text);
        }
        // These are the topics filed into this evening, and now and then another.
        if (e == 0 || random.chance(80)) {
          selection += t.name + "\r\n";
          std::string key = "C:\\CORVANE\\" + t.relative;
          std::replace(key.begin(), key.end(), '/', '\\');
          kept_checks += !edited && state_before.contains(key);
        }
      }
      // Now and then a plain list-mode run resumes and sorts the indexes.
      if (random.chance(10)) {
        platform::HostRun a = incremental.trindex({});
        platform::HostRun b = scratch.trindex({});
        EXPECT_EQ(a.out, b.out);
      }
      fs::remove(scratch.host("TRINDEX.QVS"));
      for (const Home* home : {&incremental, &scratch}) {
        ScratchWorld::write(home->host("SELECT.TXT"), selection);
      }
      platform::HostRun a =
          incremental.trindex({"C:\\CORVANE\\SELECT.TXT", "C:\\CORVANE\\MISSING.TXT"});
      platform::HostRun b =
          scratch.trindex({"C:\\CORVANE\\SELECT.TXT", "C:\\CORVANE\\MISSING.TXT"});
      ++evenings;
      ASSERT_EQ(a.exit_code, 0) << a.err;
      EXPECT_EQ(a.out, b.out);
      EXPECT_EQ(a.err, b.err);
      testkit::FileTree mine = incremental.files();
      testkit::FileTree theirs = scratch.files();
      // The state of the topics checked this evening is the same, and the other homes' state is
      // gone.
      std::map<std::string, std::string> kept = state_lines(mine["TRINDEX.QVS"]);
      for (const auto& [path, line] : state_lines(theirs["TRINDEX.QVS"])) {
        EXPECT_EQ(kept[path], line) << path;
      }
      mine.erase("TRINDEX.QVS");
      theirs.erase("TRINDEX.QVS");
      for (const auto& [path, bytes] : theirs) {
        EXPECT_TRUE(testkit::same_bytes(bytes, mine[path])) << path;
      }
      EXPECT_EQ(mine.size(), theirs.size());
      if (HasFailure()) {
        ADD_FAILURE() << "incremental said:\n" << a.out << "from scratch said:\n" << b.out;
        return;
      }
    }
  }
  RecordProperty("evenings", evenings);
  RecordProperty("checks_from_kept_state", kept_checks);
  // The histories must exercise the check from what was kept.
  EXPECT_GT(kept_checks, kHistories * kEvenings / 2);
}

// The check makes the index of a file it rewrites as it copies the messages in, instead of parsing
// the rewrite. Random histories, checked in this process evening after evening with the state kept
// (so that tails are rewritten) and now and then without it (so that whole files are), must leave
// each index as indexing the file from scratch makes it, byte for byte. The histories add long
// lines, messages whose header part does not end, and text without a line end at the end of an
// evening.
TEST(RewriteIndexTest, TheIndexMadeWhileCopyingIsTheIndexOfTheRewrittenFile) {
  constexpr int kHistories = 60;
  constexpr int kEvenings = 6;
  int whole_rewrites = 0;
  int tail_rewrites = 0;
  for (int h = 0; h < kHistories; ++h) {
    SCOPED_TRACE("history " + std::to_string(h));
    History history(static_cast<std::uint32_t>(5000 + h), true);
    Random& random = history.random();
    fixtures::LocatedHome home;
    home.write("CORVANE/MISSING.TXT", "");
    for (int e = 0; e < kEvenings; ++e) {
      SCOPED_TRACE("evening " + std::to_string(e));
      std::vector<std::string> before;
      for (Topic& t : history.topics()) {
        std::string text = e == 0 ? "" : home.read("CORVANE/" + t.relative);
        if (e > 0 && random.chance(8)) text = history.edit(t, text);
        if (random.chance(15)) {
          std::uint32_t number = t.next++;
          t.filed.push_back(number);
          text += history.message(t, number, false) +
                  std::string(static_cast<std::size_t>(random.between(1000, 2600)), 'x') + "\r\n";
        }
        if (random.chance(10)) {
          // A message whose header part never ends is one only while another follows it; here it
          // sorts last.
          text += (t.short_layout ? kShortSeparator : kLongSeparator) + t.name + " #" +
                  std::to_string(t.next + 50000) + ", from joe, 5 chars, 1-Jan-90\r\nno rule\r\n";
        }
        text += history.evening(t);
        if (random.chance(8) && text.ends_with("\r\n")) text.resize(text.size() - 2);
        home.write("CORVANE/" + t.relative, text);
        before.push_back(text);
      }
      const bool with_state = e > 0 && random.chance(80);
      format::CheckState state;
      state.load("C:\\CORVANE");
      platform::Stream missing;
      ASSERT_EQ(0, missing.open("C:\\CORVANE\\MISSING.TXT", "a"));
      // Empty topic files are named on standard error.
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      {
        MessageIndexer indexer(IndexMode::kList, nullptr, {}, with_state ? &state : nullptr);
        for (const Topic& t : history.topics()) {
          std::string dos = "C:\\CORVANE\\" + t.relative;
          std::replace(dos.begin(), dos.end(), '/', '\\');
          std::vector<char> path(dos.begin(), dos.end());
          path.push_back('\0');
          indexer.index_message_file(path.data(), &missing);
        }
        indexer.finish();
      }
      missing.close();
      // Each topic file as the check left it is indexed again from scratch, under another name.
      for (std::size_t i = 0; i < history.topics().size(); ++i) {
        const Topic& t = history.topics()[i];
        SCOPED_TRACE(t.name);
        std::string relative = t.relative.substr(0, t.relative.size() - 4);
        std::string text = home.read("CORVANE/" + t.relative);
        if (text != before[i]) ++(with_state ? tail_rewrites : whole_rewrites);
        home.write("CORVANE/AGAIN.TXT", text);
        std::filesystem::remove(home.host("CORVANE/AGAIN.QVX"));
        char again[] = "C:\\CORVANE\\AGAIN.TXT";
        MessageIndexer(IndexMode::kList, nullptr).index_message_file(again, nullptr);
        EXPECT_TRUE(testkit::same_bytes(home.read("CORVANE/AGAIN.QVX"),
                                        home.read("CORVANE/" + relative + ".QVX")));
      }
      std::fflush(stdout);
      testing::internal::GetCapturedStdout();
      testing::internal::GetCapturedStderr();
      if (HasFailure()) return;
    }
  }
  RecordProperty("whole_rewrites", whole_rewrites);
  RecordProperty("tail_rewrites", tail_rewrites);
  // The histories must rewrite both ways, and often.
  EXPECT_GT(whole_rewrites, kHistories / 2);
  EXPECT_GT(tail_rewrites, kHistories / 2);
}

// Checks one topic file in this process, keeping the state of the home between checks as TRINDEX
// keeps it in its file.
class CheckFromStateTest : public ::testing::Test {
 protected:
  // Checks the topic file with the state (or from scratch) and returns what was said.
  std::string check(bool with_state = true) {
    char path[sizeof kTopic];
    std::memcpy(path, kTopic, sizeof path);
    format::CheckState state;
    state.load("C:\\CORVANE");
    platform::Stream missing;
    EXPECT_EQ(0, missing.open("C:\\CORVANE\\MISSING.TXT", "a"));
    MessageIndexer indexer(IndexMode::kList, nullptr, {}, with_state ? &state : nullptr);
    testing::internal::CaptureStdout();
    indexer.index_message_file(path, &missing);
    indexer.finish();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
  }
  void write(const std::string& bytes) { home_.write(kTopicHost, bytes); }
  void append(const std::string& bytes) { write(read() + bytes); }
  std::string read() const { return home_.read(kTopicHost); }
  std::vector<format::IndexEntry> entries() const {
    return fixtures::entries_of(home_.read(kIndexHost));
  }
  // Returns every file of the home except the missing-message file.
  testkit::FileTree files() const {
    testkit::FileTree tree = testkit::snapshot_files(home_.host("CORVANE"));
    tree.erase("MISSING.TXT");
    return tree;
  }

  static constexpr char kTopic[] = "C:\\CORVANE\\C\\T.TXT";
  const std::string kTopicHost = "CORVANE/C/T.TXT";
  const std::string kIndexHost = "CORVANE/C/T.QVX";
  fixtures::LocatedHome home_;
};

using fixtures::message;

// The old messages are not read again: headers that no longer parse and an end-of-file mark with
// text after it, put into them after the check, go unseen, and the new messages are indexed after
// the old entries.
TEST_F(CheckFromStateTest, AGrownTopicIsReadFromItsLastMessageOn) {
  const std::string old_part = message(1) + message(2, "two\n") + message(3);
  write(old_part);
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\n", check());
  std::string spoiled = old_part;
  spoiled.replace(spoiled.find(" #1,"), 4, " X1,");
  spoiled.replace(spoiled.find(" #2,"), 4, " X2,");
  spoiled.replace(spoiled.find("two"), 3, "\x1a!!");
  write(spoiled + message(5) + message(6));
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\nJoin c/t\nMissing 4\n", check());
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3, 5, 6}),
            fixtures::numbers_of(home_.read(kIndexHost)));
  EXPECT_EQ(static_cast<std::int32_t>(old_part.size()), entries()[3].start);
  // A file in order is left as it is.
  EXPECT_TRUE(testkit::same_bytes(spoiled + message(5) + message(6), read()));
  EXPECT_EQ("Join c/t\r\nFile 4\r\n", home_.read("CORVANE/MISSING.TXT"));
}

// New messages out of order and a repeat of an old number make the file be rewritten in place from
// the first message that moves (the old 3); what lies before it is never read.
TEST_F(CheckFromStateTest, ARewriteStartsAtTheFirstMessageThatMoves) {
  const std::string m1 = message(1), m2 = message(2), m3 = message(3, "old three\n");
  const std::string m4 = message(4), m5 = message(5), m6 = message(6);
  const std::string m3_again = message(3, "three again, longer\n");
  write(m1 + m2 + m3 + m4);
  check();
  std::string spoiled = m1 + m2;
  spoiled.replace(spoiled.find(" #2,"), 4, " X2,");
  write(spoiled + m3 + m4 + m6 + m3_again + m5);
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\nDuplicate[1]: 3\n", check());
  EXPECT_TRUE(testkit::same_bytes(spoiled + m3_again + m4 + m5 + m6, read()));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}),
            fixtures::numbers_of(home_.read(kIndexHost)));
  EXPECT_EQ(static_cast<std::int32_t>(m1.size() + m2.size()), entries()[2].start);
  EXPECT_EQ(static_cast<std::int32_t>(m3_again.size()), entries()[2].length);
  for (const char* gone : {"CORVANE/C/T.QVO", "CORVANE/C/T.QVT", "CORVANE/TRINDEX.QVJ"}) {
    EXPECT_FALSE(home_.exists(gone)) << gone;
  }
  // What the state keeps now is what a check from scratch keeps.
  const testkit::FileTree kept = files();
  std::filesystem::remove(home_.host("CORVANE/TRINDEX.QVS"));
  write(spoiled.replace(spoiled.find(" X2,"), 4, " #2,") + m3_again + m4 + m5 + m6);
  check();
  testkit::FileTree scratch = files();
  scratch["C/T.TXT"] = kept.at("C/T.TXT");
  EXPECT_EQ(kept, scratch);
}

// A hand edit that leaves a message of the last number where the last message was still changes its
// bytes, so the file is checked from scratch.
TEST_F(CheckFromStateTest, AnEditIsSeenByTheBytesOfTheLastMessage) {
  const std::string m1 = message(1), m2 = message(2, "same size\n"), m3 = message(3, "same size\n");
  write(m1 + m2 + m3);
  check();
  // Message 2 is taken out, and a copy of 3 of the same size is filed after it.
  const std::string m3_again = message(3, "SAME SIZE\n");
  write(m1 + m3 + m3_again);
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\nJoin c/t\nMissing 2\nDuplicate[1]: 3\n", check());
  EXPECT_TRUE(testkit::same_bytes(m1 + m3_again, read()));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 3}), fixtures::numbers_of(home_.read(kIndexHost)));
}

// A topic with more gaps than the state keeps has its gaps said from its
// index, as a check from scratch says them.
TEST_F(CheckFromStateTest, ManyGapsAreReadFromTheIndex) {
  std::string text;
  for (std::uint32_t n = 1; n <= 2 * (format::kGapsKept + 5); n += 2) text += message(n);
  write(text);
  check();
  EXPECT_NE(std::string::npos, home_.read("CORVANE/TRINDEX.QVS").find("\t*\n"));
  append(message(500) + message(499));
  const std::string kept_state = check();
  write(text + message(500) + message(499));
  std::filesystem::remove(home_.host("CORVANE/TRINDEX.QVS"));
  EXPECT_EQ(check(false), kept_state);
  EXPECT_NE(std::string::npos, kept_state.find("Missing 2\n"));
  EXPECT_NE(std::string::npos, kept_state.find("Missing 498\n"));
}

}  // namespace
}  // namespace indexer

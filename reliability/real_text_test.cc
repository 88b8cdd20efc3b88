// These tests send real text through the whole cycle: tabs, long lines,
// overstrikes, UTF-8, Ctrl-Z, underlines that look like separators, bare LF
// line ends and topic names that fold onto one another. The home a cycle
// leaves is read back with a parser of this file's own and compared with what
// the captures held; a cycle that cannot file a message must stop with nothing
// filed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/process.h"
#include "reliability/cycle_world.h"
#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace reliability {
namespace {

using testkit::kCycleTools;

using testkit::joined_line;
using testkit::kRule;
using testkit::kSeparator;
using testkit::mail_message;

const std::string kShortUnderline = "==========\r\n";

// Describes one conference message as the capture holds it.
struct Sent {
  std::string topic;  // conference/topic
  std::uint32_t number = 0;
  std::string header;    // header line up to the rule line, CR LF
  std::string body;      // CR LF; Ctrl-Z bytes as they are
  bool bare_lf = false;  // written to the capture with LF line ends
};

// Holds one mail message.
struct Mailed {
  std::string sender;
  std::uint32_t number = 0;
  std::string body;
};

std::string header_line(const std::string& topic, std::uint32_t number,
                        const std::string& author = "alice",
                        const std::string& tail = " Mon Dec 21 2026") {
  return topic + " #" + std::to_string(number) + ", from " + author + ", 120 chars," + tail +
         "\r\n";
}

Sent sent(const std::string& topic, std::uint32_t number, const std::string& body,
          std::string header = "") {
  if (header.empty()) header = header_line(topic, number) + kRule;
  return Sent{topic, number, header, body};
}

std::string replace_all(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Returns what the intake makes of captured bytes: it gives them CR LF line
// ends and spells each Ctrl-Z as ^Z.
std::string taken_in(const std::string& bytes) {
  std::string text =
      replace_all(replace_all(replace_all(bytes, "\r\n", "\n"), "\n", "\r\n"), "\x1a", "^Z");
  // A last line cut off gets its line end.
  if (!text.empty() && text.back() != '\n') text += "\r\n";
  return text;
}

// Filing changes only blanks and line breaks, so this returns the text without
// them.
std::string non_blank(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') out += c;
  }
  return out;
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string log_line(const std::string& topic, std::uint32_t number) {
  char line[96];
  std::snprintf(line, sizeof line, "%-31s %06lu N\r\n", topic.c_str(),
                static_cast<unsigned long>(number));
  return line;
}

// Holds an evening's captures, built from their messages.
struct Evening {
  std::string preamble;  // the session text before the first message
  std::vector<Sent> messages;
  std::string messages_tail;  // bytes after the last message
  std::vector<Mailed> mail;
  std::string mail_tail;

  std::string messages_capture() const {
    std::string text = preamble;
    for (const Sent& m : messages) {
      std::string whole = kSeparator + m.header + m.body;
      text += m.bare_lf ? replace_all(whole, "\r\n", "\n") : whole;
    }
    return text + messages_tail;
  }
  std::string mail_capture() const {
    std::string text;
    for (const Mailed& m : mail) text += mail_message(m.sender, m.number, m.body);
    return text + mail_tail;
  }
  std::set<std::string> topics() const {
    std::set<std::string> names;
    for (const Sent& m : messages) names.insert(m.topic);
    if (!mail.empty()) names.insert("yourmail/mail");
    return names;
  }
};

// Makes deterministic prose from words of several scripts, overstrikes and
// tabs.
class Prose {
 public:
  explicit Prose(std::uint32_t seed) : seed_(seed) {}

  std::size_t pick(std::size_t n) {
    seed_ = seed_ * 1103515245u + 12345u;
    return (seed_ >> 16) % n;
  }

  std::string words(std::size_t at_least) {
    static const std::vector<std::string> kWords = [] {
      const std::string all =
          "the tide turns café naïve Grüße señor 日本語の 文章 😀 🚤 ship's log: x\bx "
          "_\bn_\bo_\bt_\be (see above) "
          "-- 42 Zoë résumé Ελληνικά \t chart Ångström œuvre Добрый день "
          "🧭🗺️ "
          "über "
          "#7, "
          "from";
      std::vector<std::string> words;
      for (std::size_t at = 0; at <= all.size();) {
        std::size_t blank = std::min(all.find(' ', at), all.size());
        words.push_back(all.substr(at, blank - at));
        at = blank + 1;
      }
      return words;
    }();
    std::string text;
    while (text.size() < at_least) {
      if (!text.empty()) text += ' ';
      text += kWords[pick(kWords.size())];
    }
    return text;
  }

  // Returns a body of a few lines, now and then with a long one or a run of
  // empty ones.
  std::string body() {
    std::string text;
    std::size_t lines = 1 + pick(6);
    for (std::size_t i = 0; i < lines; ++i) {
      std::size_t kind = pick(10);
      if (kind == 0) {
        text += words(300) + "\r\n";
      } else if (kind == 1) {
        text += "\r\n\r\n\r\n";
      } else if (kind == 2) {
        text += "\t" + words(20) + "\t|\r\n";
      } else {
        text += words(10 + pick(60)) + "\r\n";
      }
    }
    return text;
  }

 private:
  std::uint32_t seed_;
};

// Returns characters without a blank, so that a long line is cut where no
// blank is.
std::string blob(std::size_t size, char first = 'A') {
  std::string text(size, ' ');
  for (std::size_t i = 0; i < size; ++i) text[i] = static_cast<char>(first + i % 26);
  return text;
}

// Builds the real-text evening.
Evening real_evening() {
  Evening e;
  // The session text before the first message holds Ctrl-Z and underlines.
  e.preamble = "VEQ Ok: read new\r\nService notice\r\n" + kShortUnderline +
               "The service is up. Press \x1a to stop the listing.\r\nNews\r\n" + kSeparator +
               "No header follows this underline.\r\n\r\n";
  e.messages = {
      sent("boats/charts", 5,
           "Pos\tLat\tLon\tNote\r\n1\t59°N\t24°E\tharbour\r\n\tindented\twith\ttabs\r\n" +
               Prose(1).words(300) + "\r\n" + blob(254) + "\r\n" + blob(255) + "\r\n" + blob(256) +
               "\r\n" + blob(1022) + "\r\n" + blob(1023) + "\r\n" + blob(1024) + "\r\n" +
               blob(1500, 'a') + "\r\nend of five\r\n"),
      // These come out of number order, so the check rewrites the topic file
      // sorted.
      sent("boats/charts", 3,
           "three\r\n" + Prose(2).words(1100) +
               "\r\n_\bi_\bm_\bp_\bo_\br_\bt_\ba_\bn_\bt and B\bBo\bol\bld\bd\r\n"),
      sent("games/games", 12, "Über\tden\tWolken\r\n\r\n\r\n\r\nmuß die Freiheit\r\n"),
      sent("games/a/games", 1,
           "scores:\r\n" + kShortUnderline + "not a header after ten\r\n" + kSeparator +
               "still the same message\r\n" + kSeparator + kSeparator + "two in a row\r\n"),
      sent("lang/python3-dev", 101,
           "日本語のテキスト、漢字とかな。\r\n絵文字 😀🎉👍🏽 and "
           "🇫🇮\r\n"),
      sent("lang/python3.11-dev", 7,
           "before the mark\x1a"
           "after the mark\r\n"),
      sent("trnew/newmess", 1, "a conference named like the intake folder\r\n"),
      sent("manual pages/tar.1", 3, "tar -cvf archive.tar files\r\n",
           header_line("manual pages/tar.1", 3) + "Keywords: " + Prose(3).words(1100) + "\r\n" +
               kRule),
      sent("manual pages/tar.1", 4, "its header line is long\r\n",
           header_line("manual pages/tar.1", 4, "José", " Re: " + Prose(4).words(1100)) + kRule),
      sent("ibm.pc/tools", 20,
           "A table follows\r\n" + kSeparator + "\r\nblank after the underline\r\n" +
               kShortUnderline + "\r\n"),
      sent("lang/python3-dev", 102, "a comment\r\n",
           header_line("lang/python3-dev", 102) + "This is a comment to message 101\r\n" + kRule),
  };
  // Many more messages go into five of the topics, twenty of them with bare LF
  // line ends.
  Prose prose(7);
  const char* const kTopics[] = {"prose/daily", "lang/python3-dev", "manual pages/tar.1",
                                 "ibm.pc/tools", "games/a/games"};
  std::map<std::string, std::uint32_t> next = {{"prose/daily", 1},
                                               {"lang/python3-dev", 103},
                                               {"manual pages/tar.1", 5},
                                               {"ibm.pc/tools", 21},
                                               {"games/a/games", 2}};
  for (int i = 0; i < 160; ++i) {
    std::string topic = kTopics[prose.pick(5)];
    Sent m = sent(topic, next[topic]++, prose.body());
    m.bare_lf = i >= 20 && i < 40;
    e.messages.push_back(m);
  }
  e.mail = {
      {"bob", 201, "A line of three thousand:\r\n" + Prose(8).words(3000) + "\r\nbye\r\n"},
      {"carol", 202, "Grüße aus Köln! 日本語 😀\r\n\tTabbed reply.\r\n"},
      {"dave", 203, "A mark \x1a inside.\r\n"},
  };
  return e;
}

// Maps each conference/topic of JOINED.TXT's lines to every path listed for
// it.
std::multimap<std::string, std::string> joined_paths(const std::string& joined) {
  std::multimap<std::string, std::string> paths;
  for (std::size_t at = 0; at < joined.size();) {
    std::size_t end = joined.find("\r\n", at);
    if (end == std::string::npos) end = joined.size();
    std::string line = joined.substr(at, end - at);
    at = end + 2;
    std::size_t last = line.rfind(' ');
    if (last == std::string::npos || last < 2) continue;
    std::string name = line.substr(0, last - 2);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    paths.emplace(name, line.substr(last + 1));
  }
  return paths;
}

bool is_header_line(const std::string& line) {
  std::size_t slash = line.find('/');
  if (slash == 0 || slash == std::string::npos || slash > 15) return false;
  std::size_t blank = line.find(' ', slash);
  return blank != std::string::npos && blank - slash - 1 >= 1 && blank - slash - 1 <= 15 &&
         line.compare(blank, 2, " #") == 0 && line.find(", from ", blank) != std::string::npos;
}

// Holds a message read back from a topic file.
struct Filed {
  std::string header_line;  // with its CR LF
  std::string header;       // header line up to the rule line
  std::string body;
};

// Cuts a topic file into messages: each starts at a separator line that a
// header line follows; its header part runs to the first rule line.
std::vector<Filed> cut_topic_file(const std::string& text) {
  std::vector<std::pair<std::size_t, std::size_t>> lines;  // start, length with CR LF
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    end = end == std::string::npos ? text.size() : end + 1;
    lines.emplace_back(at, end - at);
    at = end;
  }
  auto line = [&](std::size_t i) { return text.substr(lines[i].first, lines[i].second); };
  std::vector<std::size_t> starts;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (line(i) == kSeparator && is_header_line(line(i + 1))) starts.push_back(i);
  }
  std::vector<Filed> filed;
  for (std::size_t s = 0; s < starts.size(); ++s) {
    std::size_t end = s + 1 < starts.size() ? lines[starts[s + 1]].first : text.size();
    std::size_t i = starts[s] + 1;
    Filed m;
    m.header_line = line(i);
    std::size_t header_end = i;
    while (header_end < lines.size() && lines[header_end].first < end &&
           line(header_end).rfind("----------", 0) != 0) {
      ++header_end;
    }
    std::size_t body_start =
        header_end < lines.size() ? lines[header_end].first + lines[header_end].second : end;
    body_start = std::min(body_start, end);
    m.header = text.substr(lines[i].first, body_start - lines[i].first);
    m.body = text.substr(body_start, end - body_start);
    filed.push_back(m);
  }
  return filed;
}

// Cuts the mail topic file at its sender lines; the header part runs to the
// Subject line.
std::vector<Filed> cut_mail_file(const std::string& text) {
  std::vector<Filed> filed;
  std::size_t at = 0;
  auto next_sender = [&](std::size_t from) {
    for (std::size_t p = from; p < text.size();) {
      if (text.compare(p, 6, "From: ") == 0) return p;
      std::size_t lf = text.find('\n', p);
      if (lf == std::string::npos) break;
      p = lf + 1;
    }
    return text.size();
  };
  for (at = next_sender(0); at < text.size();) {
    std::size_t lf = text.find('\n', at);
    std::size_t end = lf == std::string::npos ? text.size() : next_sender(lf + 1);
    std::string whole = text.substr(at, end - at);
    std::size_t subject = whole.find("\nSubject: ");
    std::size_t header_end =
        subject == std::string::npos ? whole.size() : whole.find('\n', subject + 1) + 1;
    filed.push_back(Filed{whole.substr(0, whole.find('\n') + 1), whole.substr(0, header_end),
                          whole.substr(header_end)});
    at = end;
  }
  return filed;
}

// Returns the home-relative key of a DOS path below the home, as the tree
// holds it.
std::string tree_key(const testkit::FileTree& tree, const std::string& dos_home,
                     const std::string& path) {
  std::string below = upper(path);
  std::string home = upper(dos_home) + "\\";
  if (below.rfind(home, 0) != 0) return "";
  below = replace_all(below.substr(home.size()), "\\", "/");
  for (const auto& [key, bytes] : tree) {
    if (upper(key) == below) return key;
  }
  return "";
}

bool in_folder(const std::string& key, const std::string& folder) {
  return upper(key).rfind(folder + "/", 0) == 0;
}

// Returns the files of a home, leaving out its programs (they are megabytes in
// a sanitizer build, and no run changes them) and the lock file that any run
// leaves.
testkit::FileTree files_of(const std::string& home_host) {
  namespace fs = std::filesystem;
  testkit::FileTree tree;
  for (auto it = fs::recursive_directory_iterator(home_host);
       it != fs::recursive_directory_iterator(); ++it) {
    std::string key = fs::relative(it->path(), home_host).generic_string();
    if (it->is_directory() && upper(key) == "TRTOOLS") {
      it.disable_recursion_pending();
    } else if (it->is_regular_file() && key != "TRLOCK.LCK") {
      tree[key] = testkit::ScratchWorld::read(it->path().string());
    }
  }
  return tree;
}

// Checks that every message of the evening was filed once, against the home
// before it: in NEW_MESS.LOG, JOINED.TXT, each topic file, TRNEW and TROLD.
void expect_filed_once(const Evening& e, const testkit::FileTree& before,
                       const testkit::FileTree& after, const std::string& dos_home) {
  // The log has one line for each message, in capture order.
  std::string log_before = before.contains("NEW_MESS.LOG") ? before.at("NEW_MESS.LOG") : "";
  std::string expected_log = log_before;
  for (const Sent& m : e.messages) expected_log += log_line(m.topic, m.number);
  for (const Mailed& m : e.mail) expected_log += log_line("yourmail/mail", m.number);
  ASSERT_TRUE(after.contains("NEW_MESS.LOG"));
  EXPECT_TRUE(testkit::same_bytes(expected_log, after.at("NEW_MESS.LOG")));

  // Each topic is listed once, with a path of its own.
  ASSERT_TRUE(after.contains("JOINED.TXT"));
  std::multimap<std::string, std::string> joined = joined_paths(after.at("JOINED.TXT"));
  std::map<std::string, std::string> owner;  // upper-case path -> topic
  for (const auto& [topic, path] : joined) {
    EXPECT_EQ(joined.count(topic), 1u) << topic << " listed more than once";
    auto [it, fresh] = owner.emplace(upper(path), topic);
    EXPECT_TRUE(fresh) << topic << " and " << it->second << " share " << path;
  }
  std::map<std::string, std::string> file_of;  // topic -> tree key
  for (const std::string& topic : e.topics()) {
    auto found = joined.find(topic);
    if (found == joined.end()) {
      ADD_FAILURE() << topic << " is not in JOINED.TXT:\n" << after.at("JOINED.TXT");
      continue;
    }
    std::string key = tree_key(after, dos_home, found->second);
    EXPECT_FALSE(key.empty()) << "no topic file " << found->second << " for " << topic;
    file_of[topic] = key;
  }

  // Each header line is in the whole home once (leaving the archive and the
  // programs aside), in its own topic's file.
  auto where = [&](const std::string& header) {
    std::vector<std::string> files;
    for (const auto& [key, bytes] : after) {
      if (in_folder(key, "TROLD") || in_folder(key, "TRTOOLS")) continue;
      for (std::size_t at = 0; (at = bytes.find("\n" + header, at)) != std::string::npos; ++at) {
        files.push_back(key);
      }
    }
    return files;
  };
  for (const Sent& m : e.messages) {
    std::string header = m.header.substr(0, m.header.find('\n') + 1);
    EXPECT_EQ(where(header), std::vector<std::string>{file_of[m.topic]})
        << m.topic << " #" << m.number;
  }
  for (const Mailed& m : e.mail) {
    EXPECT_EQ(where("Message-Id: <m." + std::to_string(m.number) + "@veq.example>\r\n"),
              std::vector<std::string>{file_of["yourmail/mail"]})
        << "mail " << m.number;
  }

  // Header parts are filed verbatim, and bodies with every non-blank
  // character.
  std::map<std::string, const Sent*> by_header;
  for (const Sent& m : e.messages) by_header[m.header.substr(0, m.header.find('\n') + 1)] = &m;
  std::map<std::string, std::vector<Filed>> cut;
  for (const auto& [topic, key] : file_of) {
    if (key.empty()) continue;
    cut[topic] =
        topic == "yourmail/mail" ? cut_mail_file(after.at(key)) : cut_topic_file(after.at(key));
  }
  std::set<const Sent*> seen;
  for (const auto& [topic, messages] : cut) {
    if (topic == "yourmail/mail") continue;
    for (const Filed& f : messages) {
      auto found = by_header.find(f.header_line);
      if (found == by_header.end()) continue;  // filed on an earlier evening
      const Sent& m = *found->second;
      SCOPED_TRACE(m.topic + " #" + std::to_string(m.number));
      EXPECT_EQ(m.topic, topic);
      EXPECT_TRUE(seen.insert(&m).second) << "filed twice";
      EXPECT_TRUE(testkit::same_bytes(m.header, f.header));
      // What follows the last message in the capture is its body's end.
      std::string body = &m == &e.messages.back() ? m.body + e.messages_tail : m.body;
      EXPECT_TRUE(testkit::same_bytes(non_blank(taken_in(body)), non_blank(f.body)));
    }
  }
  for (const Sent& m : e.messages) {
    if (!seen.contains(&m))
      ADD_FAILURE() << m.topic << " #" << m.number << " is no message of its topic file";
  }
  if (!e.mail.empty()) {
    std::map<std::string, const Mailed*> mail_by_sender;
    for (const Mailed& m : e.mail) mail_by_sender["From: " + m.sender + "@veq.example\r\n"] = &m;
    std::set<const Mailed*> mail_seen;
    for (const Filed& f : cut["yourmail/mail"]) {
      auto found = mail_by_sender.find(f.header_line);
      if (found == mail_by_sender.end()) continue;
      const Mailed& m = *found->second;
      EXPECT_TRUE(mail_seen.insert(&m).second) << "mail " << m.number << " filed twice";
      std::string whole =
          mail_message(m.sender, m.number, m.body) + (&m == &e.mail.back() ? e.mail_tail : "");
      std::size_t split = whole.find("\r\n", whole.find("\r\nSubject: ") + 2) + 2;
      SCOPED_TRACE("mail " + std::to_string(m.number));
      EXPECT_TRUE(testkit::same_bytes(whole.substr(0, split), f.header));
      EXPECT_TRUE(testkit::same_bytes(non_blank(taken_in(whole.substr(split))), non_blank(f.body)));
    }
    for (const Mailed& m : e.mail) {
      if (!mail_seen.contains(&m))
        ADD_FAILURE() << "mail " << m.number << " is no message of the mail topic file";
    }
  }

  // Nothing is left in TRNEW, and the captures are in TROLD as they came in.
  for (const auto& [key, bytes] : after)
    EXPECT_FALSE(in_folder(key, "TRNEW")) << key << " left in TRNEW";
  auto archived = [&](const char* name) {
    return after.contains(name) ? after.at(name) : "(none)";
  };
  EXPECT_TRUE(testkit::same_bytes(taken_in(e.messages_capture()), archived("TROLD/NEWMESS.TXT")));
  if (!e.mail.empty()) {
    EXPECT_TRUE(testkit::same_bytes(taken_in(e.mail_capture()), archived("TROLD/NEWMAIL.TXT")));
  }
}

// Writes the captures of an evening outside the home and returns TARVO's
// arguments.
std::vector<std::string> write_evening(const std::string& dir, const Evening& e) {
  testkit::ScratchWorld::write(dir + "/messages.cap", e.messages_capture());
  std::vector<std::string> args = {"-n", dir + "/messages.cap"};
  if (!e.mail.empty()) {
    testkit::ScratchWorld::write(dir + "/mail.cap", e.mail_capture());
    args.insert(args.end(), {"-m", dir + "/mail.cap"});
  }
  return args;
}

class RealTextTest : public ::testing::Test {
 protected:
  CycleWorld world_;
  Evening evening_ = real_evening();
  std::vector<std::string> args_ = write_evening(world_.host("evening"), evening_);
};

TEST_F(RealTextTest, EveryMessageIsFiledOnceWithEveryCharacter) {
  const testkit::FileTree before = files_of(world_.home_host());
  platform::HostRun run = world_.tarvo(args_);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  expect_filed_once(evening_, before, files_of(world_.home_host()), "C:\\CORVANE");

  // The report names the new topics whole and counts the marks.
  std::size_t report = run.out.find("Report of this cycle");
  ASSERT_NE(report, std::string::npos) << run.out;
  std::string said = run.out.substr(report);
  std::size_t topics = said.find("  New to JOINED.TXT:\n");
  ASSERT_NE(topics, std::string::npos) << said;
  EXPECT_NE(said.find("\n    manual pages/tar.1\n", topics), std::string::npos) << said;
  EXPECT_NE(said.find("\n    ibm.pc/tools\n", topics), std::string::npos) << said;
  EXPECT_NE(
      said.find("End-of-file marks (Ctrl-Z) written as ^Z: 2 in C:\\CORVANE\\TRNEW\\NEWMESS.TXT"),
      std::string::npos)
      << said;
  EXPECT_NE(
      said.find("End-of-file marks (Ctrl-Z) written as ^Z: 1 in C:\\CORVANE\\TRNEW\\NEWMAIL.TXT"),
      std::string::npos)
      << said;
}

// A capture that ends inside its last line (cut short, or with an
// end-of-file mark after its last line end) leaves that line without a line
// end; what the next evening files into the same topics must still start on
// a line of its own.
TEST_F(RealTextTest, TheNextEveningFilesAfterACaptureThatEndedInsideALine) {
  Evening first;
  first.messages = {sent("boats/charts", 7, "the line was cut")};
  first.mail = {{"bob", 301, "mail\r\n"}};
  first.mail_tail = "\x1a";
  testkit::FileTree before = files_of(world_.home_host());
  platform::HostRun run = world_.tarvo(write_evening(world_.host("first"), first));
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  testkit::FileTree after_first = files_of(world_.home_host());
  {
    SCOPED_TRACE("the first evening");
    expect_filed_once(first, before, after_first, "C:\\CORVANE");
  }

  Evening second;
  second.messages = {sent("boats/charts", 8, "the next evening\r\n")};
  second.mail = {{"carol", 302, "more mail\r\n"}};
  run = world_.tarvo(write_evening(world_.host("second"), second));
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  SCOPED_TRACE("the second evening");
  expect_filed_once(second, after_first, files_of(world_.home_host()), "C:\\CORVANE");
}

// TRFILTER reads a line in pieces of 255 bytes: a pattern of the list is
// for lines, and must not take a piece out of a longer line.
TEST_F(RealTextTest, APatternNeverTakesAPieceOutOfALongLine) {
  Evening e;
  e.messages = {sent(
      "boats/charts", 7,
      blob(255) + "VEQ Ok: was what the prompt said\r\n" + blob(255, 'a') + "--More--\r\nend\r\n")};
  testkit::FileTree before = files_of(world_.home_host());
  platform::HostRun run = world_.tarvo(write_evening(world_.host("long"), e));
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  expect_filed_once(e, before, files_of(world_.home_host()), "C:\\CORVANE");
}

// The intake is killed at each of its changes to the disk. No capture stands
// half in TRNEW under its own name, and the same command again brings every
// capture in whole and files it once.
TEST_F(RealTextTest,
       AnIntakeKilledAtEachChangeLeavesNoHalfCaptureAndTheSameCommandBringsItInWhole) {
  const testkit::FileTree before = files_of(world_.home_host());
  const std::map<std::string, std::string> whole = {
      {"TRNEW/NEWMESS.TXT", taken_in(evening_.messages_capture())},
      {"TRNEW/NEWMAIL.TXT", taken_in(evening_.mail_capture())},
  };
  const std::string counter = world_.host("count");
  std::size_t kills = 0;
  for (std::size_t k = 1;; ++k) {
    SCOPED_TRACE("killed at change " + std::to_string(k));
    world_.install();
    std::filesystem::remove(counter);
    platform::HostRun killed =
        world_.tarvo(args_, {"TRKILLAT=" + std::to_string(k), "TRKILLCOUNT=" + counter});
    if (killed.out.find("[TRFILTER]") != std::string::npos) break;  // the intake was done
    ASSERT_EQ(killed.exit_code, 128 + 9) << killed.out << killed.err;
    ++kills;
    for (const auto& [key, bytes] : files_of(world_.home_host())) {
      if (!in_folder(key, "TRNEW")) continue;
      auto capture = whole.find(key);
      if (capture != whole.end()) {
        EXPECT_TRUE(testkit::same_bytes(capture->second, bytes)) << key << " stands half in TRNEW";
      } else {
        // Only the intake's work copies may be left, and the next run clears
        // them away.
        EXPECT_TRUE(key.ends_with(".QVI")) << key << " left in TRNEW";
      }
    }
    platform::HostRun again = world_.tarvo(args_);
    if (again.exit_code != 0) {
      ADD_FAILURE() << "the same command again ends with " << again.exit_code << ":\n"
                    << again.out << again.err;
      continue;
    }
    // One look at the home is enough to show a fault, so the loop stops at the
    // first.
    const ::testing::TestResult* result =
        ::testing::UnitTest::GetInstance()->current_test_info()->result();
    int parts = result->total_part_count();
    expect_filed_once(evening_, before, files_of(world_.home_host()), "C:\\CORVANE");
    if (result->total_part_count() > parts) return;
  }
  EXPECT_GT(kills, 4u);
}

// A capture given again once its cycle has finished is refused, however it
// is named, and nothing is touched.
TEST_F(RealTextTest, ACaptureGivenAgainAfterItsCycleIsRefusedAsFiledAlready) {
  platform::HostRun first = world_.tarvo(args_);
  ASSERT_EQ(first.exit_code, 0) << first.out << first.err;
  const testkit::FileTree filed = files_of(world_.home_host());
  const std::string messages = world_.host("evening/messages.cap");
  const std::string mail = world_.host("evening/mail.cap");
  const std::vector<std::vector<std::string>> again = {
      {"-n", messages, "-m", mail}, {"-n", messages}, {"-m", mail}, {messages, mail}};
  for (const std::vector<std::string>& args : again) {
    SCOPED_TRACE(args.size() == 2 && args[0] == "-m" ? "the mail alone" : args[0] + " ...");
    platform::HostRun refused = world_.tarvo(args);
    EXPECT_EQ(refused.exit_code, 1) << refused.out << refused.err;
    EXPECT_NE(refused.err.find("it is not filed again"), std::string::npos) << refused.err;
    EXPECT_TRUE(files_of(world_.home_host()) == filed) << "the home was touched:\n" << refused.out;
  }
}

// A session log holds whatever the line and the modem sent: bytes of any
// code page, escape sequences, NUL bytes of line noise, and, where a crash
// cut the file short, zeros to the end of its last block. It comes in with
// the evening's captures, none taken for a program.
TEST_F(RealTextTest, ASessionLogOfAnyBytesComesInWithTheEvening) {
  const std::string session =
      "ATDT555-0123\r\nCONNECT 2400\r\n\x1b[2J\x1b[1;1H\xc9\xcd\xbb VEQ \xba\r\n" +
      std::string(3, '\0') + "Gr\374\337e, caf\351 \x07\r\n" + std::string(20, '\0') +
      "\r\nVEQ Ok: bye\r\nNO CARRIER\r\n" + std::string(6000, '\0');
  const std::string log = world_.host("evening/session.cap");
  testkit::ScratchWorld::write(log, session);
  const testkit::FileTree before = files_of(world_.home_host());
  std::vector<std::string> args = args_;
  args.push_back(log);
  platform::HostRun run = world_.tarvo(args);
  ASSERT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("Bringing in session log: " + log), std::string::npos) << run.out;
  const testkit::FileTree after = files_of(world_.home_host());
  expect_filed_once(evening_, before, after, "C:\\CORVANE");
  ASSERT_TRUE(after.contains("TROLD/SESSION.TXT"));
  EXPECT_TRUE(testkit::same_bytes(taken_in(session), after.at("TROLD/SESSION.TXT")));
}

// Checks that the stop names a message with a reason in a line
// "  topic #number: why", where the reason holds `reason`.
::testing::AssertionResult named_with_reason(const std::string& out, const std::string& message,
                                             const std::string& reason) {
  std::string wanted = "  " + message + ": ";
  for (std::size_t at = 0; (at = out.find(wanted, at)) != std::string::npos; ++at) {
    if (at != 0 && out[at - 1] != '\n') continue;
    std::string why = out.substr(at + wanted.size(), out.find('\n', at) - at - wanted.size());
    if (why.find(reason) != std::string::npos) return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure()
         << "no line names " << message << " with a reason holding \"" << reason << "\" in:\n"
         << out;
}

// Checks a stopped cycle: its exit code is 2 and nothing is filed (the home is
// as before, but for the captures waiting whole in TRNEW and the cycle's
// journal, CYCLE.QVJ).
void expect_stopped_with_nothing_filed(const platform::HostRun& run, const Evening& e,
                                       const testkit::FileTree& before,
                                       const testkit::FileTree& after) {
  EXPECT_EQ(run.exit_code, 2) << run.out << run.err;
  for (const auto& [key, bytes] : before) {
    auto now = after.find(key);
    if (now == after.end()) {
      ADD_FAILURE() << key << " is gone";
    } else if (now->second != bytes) {
      ADD_FAILURE() << key << " was changed";
    }
  }
  for (const auto& [key, bytes] : after) {
    if (before.contains(key) || in_folder(key, "TRNEW") || key == "CYCLE.QVJ") continue;
    ADD_FAILURE() << key << " was made";
  }
  auto waiting = [&](const char* name) { return after.contains(name) ? after.at(name) : "(none)"; };
  EXPECT_TRUE(testkit::same_bytes(taken_in(e.messages_capture()), waiting("TRNEW/NEWMESS.TXT")));
  EXPECT_TRUE(testkit::same_bytes(taken_in(e.mail_capture()), waiting("TRNEW/NEWMAIL.TXT")));
}

// Describes what stops a cycle before anything is filed, and how the user
// mends it.
struct StopCase {
  const char* title;
  std::function<void(CycleWorld&)> cause;
  std::function<void(CycleWorld&)> mend;
  std::string message;  // the message named ("topic #number"); empty: every message
  std::string reason;   // what its reason holds
  std::string
      topic;  // a topic file that cannot be opened: each of its messages named, and the status
};

TEST(RealTextStopTest, TheAccountStopsTheCycleAndARunAfterTheMendFilesEveryMessageOnce) {
  const std::string veq = "VEQ Ok:*\r\n--More--??\r\n";
  auto set_list = [](const std::string& list) {
    return [list](CycleWorld& w) {
      testkit::ScratchWorld::write(w.host("CORVANE/TRSUPP/VEQ.DEL"), list);
    };
  };
  namespace fs = std::filesystem;
  const StopCase cases[] = {
      {"a pattern that matches a header line", set_list(veq + "ibm.pc/tools #20,*\r\n"),
       set_list(veq), "ibm.pc/tools #20", "pattern list", ""},
      {"a pattern list that drops every line", set_list("\r\n"), set_list(veq), "", "pattern list",
       ""},
      {"a read-only topic file",
       [](CycleWorld& w) {
         fs::permissions(w.host("CORVANE/BOATS/CHARTS.TXT"),
                         fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                         fs::perm_options::remove);
       },
       [](CycleWorld& w) {
         fs::permissions(w.host("CORVANE/BOATS/CHARTS.TXT"), fs::perms::owner_write,
                         fs::perm_options::add);
       },
       "", "status 29", "boats/charts"},
      {"a folder in the place of a rewritten topic file",
       [](CycleWorld& w) {
         fs::remove(w.host("CORVANE/GAMES/GAMES.TXT"));
         fs::create_directory(w.host("CORVANE/GAMES/GAMES.TXT"));
       },
       [](CycleWorld& w) { fs::remove(w.host("CORVANE/GAMES/GAMES.TXT")); }, "", "status 29",
       "games/games"},
  };
  const Evening e = real_evening();
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.title);
    CycleWorld world;
    std::vector<std::string> args = write_evening(world.host("evening"), e);
    c.cause(world);
    const testkit::FileTree before = files_of(world.home_host());
    platform::HostRun stopped = world.tarvo(args);
    expect_stopped_with_nothing_filed(stopped, e, before, files_of(world.home_host()));
    if (!c.topic.empty()) {
      // The output holds TRUPDATE's status and names every message that its
      // topic file would take.
      EXPECT_NE(stopped.out.find(c.reason), std::string::npos) << stopped.out;
      std::string unnamed;
      for (const Sent& m : e.messages) {
        std::string name = m.topic + " #" + std::to_string(m.number);
        if (m.topic == c.topic && stopped.out.find(name) == std::string::npos)
          unnamed += " " + name;
      }
      EXPECT_EQ(unnamed, "") << "not named:" << unnamed << "\n" << stopped.out;
    } else {
      for (const Sent& m : e.messages) {
        std::string name = m.topic + " #" + std::to_string(m.number);
        if (c.message.empty() || c.message == name) {
          EXPECT_TRUE(named_with_reason(stopped.out, name, c.reason));
        }
      }
    }

    c.mend(world);
    platform::HostRun again = world.tarvo({});
    ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
    expect_filed_once(e, before, files_of(world.home_host()), "C:\\CORVANE");
  }
}

// Makes a home directory deep below drive C's root, with the kit as CycleWorld
// installs it, so that the topic file path of a long conference/topic name
// outgrows the 64 characters that JOINED.TXT and the index hold.
class DeepHome {
 public:
  explicit DeepHome(const std::string& dos_home) : world_("C"), dos_home_(dos_home) {
    std::string below = replace_all(dos_home.substr(3), "\\", "/");
    home_host_ = world_.host('C', below);
    for (const char* dir : {"TRNEW", "TROLD", "TRSUPP", "TRTOOLS"}) {
      testkit::ScratchWorld::make_dirs(home_host_ + "/" + dir);
    }
    for (const auto& [tool, program] : kCycleTools) {
      std::filesystem::copy_file(testkit::bin(program), home_host_ + "/TRTOOLS/" + tool);
    }
    std::string map;
    for (const char* capture : {"NEWMESS.TXT", "NEWMAIL.TXT"}) {
      map += dos_home + "\\TRNEW\\" + capture + " d " + dos_home + "\\TRSUPP\\VEQ.DEL\r\n";
    }
    testkit::ScratchWorld::write(home_host_ + "/TRTOOLS/TRFILTER.TRD", map);
    testkit::ScratchWorld::write(home_host_ + "/TRSUPP/VEQ.DEL", "VEQ Ok:*\r\n");
  }

  std::string host(const std::string& relative) const { return world_.host('C', relative); }
  const std::string& home_host() const { return home_host_; }

  platform::HostRun tarvo(const std::vector<std::string>& args) const {
    std::vector<std::string> argv = {"tarvo"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run(testkit::bin("tarvo"), argv,
                        {"TRDIR=" + dos_home_, "XDG_CONFIG_HOME=" + world_.host('C', "config")});
  }

  testkit::FileTree home_tree() const { return files_of(home_host_); }

 private:
  testkit::ScratchWorld world_;
  std::string dos_home_;
  std::string home_host_;
};

TEST(RealTextStopTest, ATopicFilePathTooLongStopsTheCycleUntilTheTopicIsJoinedWithAShorterOne) {
  const std::string home = "C:\\OFFLINE\\EVENINGS\\WINTER26\\READING\\CORVANE";
  // ABCDIJKL\MNOPUVWX.TXT does not fit below this home; A\B.TXT does.
  ASSERT_GT(home.size() + 1 + 21, 64u);
  ASSERT_LE(home.size() + 1 + std::string("YOURMAIL\\MAIL.TXT").size(), 64u);
  DeepHome deep(home);
  Evening e;
  e.messages = {sent("a/b", 1, "fits\r\n"), sent("abcdefghijkl/mnopqrstuvwx", 1, "too deep\r\n"),
                sent("a/b", 2, "fits again\r\n"),
                sent("abcdefghijkl/mnopqrstuvwx", 2, "too deep again\r\n")};
  e.mail = {{"bob", 401, "mail fits\r\n"}};
  std::vector<std::string> args = write_evening(deep.host("evening"), e);
  const testkit::FileTree before = deep.home_tree();
  platform::HostRun stopped = deep.tarvo(args);
  expect_stopped_with_nothing_filed(stopped, e, before, deep.home_tree());
  EXPECT_TRUE(named_with_reason(stopped.out, "abcdefghijkl/mnopqrstuvwx #1", "64 characters"));
  EXPECT_TRUE(named_with_reason(stopped.out, "abcdefghijkl/mnopqrstuvwx #2", "64 characters"));
  EXPECT_EQ(stopped.out.find("a/b #"), std::string::npos) << stopped.out;

  // The user joins the topic with a topic file of a shorter path.
  testkit::ScratchWorld::write(
      deep.home_host() + "/JOINED.TXT",
      joined_line("abcdefghijkl/mnopqrstuvwx", 'e', home + "\\LONGTOP.TXT"));
  testkit::FileTree mended = deep.home_tree();
  platform::HostRun again = deep.tarvo({});
  ASSERT_EQ(again.exit_code, 0) << again.out << again.err;
  expect_filed_once(e, mended, deep.home_tree(), home);
}

}  // namespace
}  // namespace reliability

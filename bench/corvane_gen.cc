// corvane_gen: writes large, deterministic captures and archives for the
// benchmarks.
//
//   corvane_gen [-m MESSAGES] [-t TOPICS] [-M MAILS] [-s SEED] [--after HOME] DIR
//   corvane_gen --archive BYTES [-t TOPICS] [-s SEED] [-j THREADS] HOME
//
// DIR (which must exist) receives NEWMESS.TXT (conference messages in the
// long layout, topic by topic, with a service preamble and the prompts the
// service prints between messages), NEWMAIL.TXT (mail) and SESSION.TXT (a
// session log). With --after, HOME is the host folder of C:\CORVANE and the
// capture is the next evening: each topic's numbers go on from the highest
// one its topic file holds (from 1 for a topic JOINED.TXT lacks), and so do
// the mail numbers; no number is skipped or repeated.
//
// --archive fills HOME (the host folder of C:\CORVANE) with topic files of
// about BYTES in all (suffix K, M or G for KiB, MiB, GiB) as the kit leaves
// them after many evenings: JOINED.TXT naming TOPICS conference topics and
// the mail topic, each topic file holding messages numbered 1, 2, 3 ... as
// TRUPDATE files them, its index beside it as TRINDEX's list-mode check
// leaves it, and NEW_MESS.LOG with a line for every message. A sixteenth of
// the bytes is mail. BYTES 0 writes nothing.
//
// The same options and seed (and, for --after, the same archive) always
// give the same bytes, whatever the number of threads.
#include <strings.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// splitmix64 is small, fast and gives the same numbers on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Returns a number in [low, high].
  long between(long low, long high) { return low + static_cast<long>(next() % (high - low + 1)); }
  // Returns true with the given chance in a thousand.
  bool permille(int chance) { return static_cast<int>(next() % 1000) < chance; }

 private:
  std::uint64_t state_;
};

const char* const kWords[] = {
    "the",       "a",        "and",       "of",       "to",      "in",      "is",        "it",
    "that",      "for",      "on",        "with",     "as",      "was",     "at",        "by",
    "this",      "but",      "not",       "or",       "from",    "have",    "had",       "one",
    "all",       "they",     "we",        "you",      "there",   "can",     "would",     "should",
    "when",      "which",    "what",      "about",    "out",     "up",      "into",      "over",
    "after",     "before",   "again",     "still",    "just",    "only",    "also",      "very",
    "much",      "more",     "most",      "some",     "any",     "every",   "other",     "same",
    "new",       "old",      "good",      "better",   "small",   "large",   "long",      "short",
    "early",     "late",     "first",     "last",     "next",    "few",     "many",      "half",
    "time",      "year",     "week",      "day",      "evening", "morning", "winter",    "summer",
    "river",     "lock",     "boat",      "engine",   "pump",    "chart",   "channel",   "weir",
    "clock",     "spring",   "wheel",     "pendulum", "radio",   "valve",   "cord",      "drum",
    "bread",     "flour",    "water",     "starter",  "oven",    "tin",     "dough",     "rye",
    "jar",       "quince",   "pan",       "sugar",    "garden",  "shed",    "bench",     "tool",
    "file",      "topic",    "message",   "capture",  "script",  "service", "network",   "number",
    "works",     "worked",   "seems",     "looks",    "found",   "tried",   "bought",    "made",
    "keep",      "kept",     "take",      "took",     "give",    "gave",    "put",       "set",
    "check",     "checked",  "turn",      "turned",   "move",    "moved",   "open",      "close",
    "think",     "know",     "remember",  "forget",   "wonder",  "expect",  "suggest",   "agree",
    "perhaps",   "probably", "certainly", "usually",  "never",   "always",  "sometimes", "soon",
    "here",      "where",    "because",   "although", "while",   "until",   "unless",    "since",
    "warm",      "cold",     "dry",       "wet",      "quiet",   "busy",    "cheap",     "dear",
    "measure",   "thread",   "bearing",   "bracket",  "washer",  "hinge",   "screw",     "bolt",
    "carefully", "slowly",   "quickly",   "properly", "roughly", "exactly", "nearly",    "hardly",
};
constexpr int kWordCount = sizeof(kWords) / sizeof(kWords[0]);

const char* const kSyllables[] = {"ka", "lo", "mi",  "ren", "sa",  "to", "vel", "an",  "dor",
                                  "el", "fi", "gus", "ha",  "is",  "jo", "ma",  "nor", "pe",
                                  "qu", "ri", "st",  "ul",  "wen", "ya", "zo",  "bra", "chi"};
constexpr int kSyllableCount = sizeof(kSyllables) / sizeof(kSyllables[0]);

const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};

class Output {
 public:
  Output(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }
  ~Output() {
    if (std::fclose(file_) != 0) {
      std::perror(path_.c_str());
      std::exit(1);
    }
  }
  // Writes one line with its CR LF.
  void line(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), file_);
    std::fwrite("\r\n", 1, 2, file_);
    if (std::ferror(file_)) {
      std::perror(path_.c_str());
      std::exit(1);
    }
  }
  void lines(const std::vector<std::string>& texts) {
    for (const std::string& t : texts) line(t);
  }

 private:
  std::string path_;
  std::FILE* file_;
};

std::string words_to(Random& rng, std::size_t width, bool capital) {
  std::string s;
  while (s.size() < width) {
    if (!s.empty()) s += ' ';
    std::string w = kWords[rng.next() % kWordCount];
    if (capital && s.empty()) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    s += w;
    if (rng.permille(60) && s.size() + 1 < width) {
      s += '.';
      s += ' ';
      std::string next = kWords[rng.next() % kWordCount];
      next[0] = static_cast<char>(next[0] - 'a' + 'A');
      s += next;
    }
  }
  return s;
}

std::string person(Random& rng) {
  std::string s;
  int parts = static_cast<int>(rng.between(2, 4));
  for (int i = 0; i < parts; ++i) s += kSyllables[rng.next() % kSyllableCount];
  return s;
}

std::string date_text(Random& rng) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%s Dec %2ld %02ld:%02ld:%02ld 2026", kDays[rng.next() % 7],
                rng.between(1, 28), rng.between(0, 23), rng.between(0, 59), rng.between(0, 59));
  return buf;
}

// A message body holds paragraphs of ordinary lines and, now and then, a tab
// table, a long unbroken line, a run of empty lines or a pager prompt.
struct Body {
  std::vector<std::string> lines;  // as the service sent them
  std::vector<bool> prompt;        // true: printed by the service, not part of the message
  std::size_t chars = 0;           // what the header's count says
};

Body make_body(Random& rng) {
  Body b;
  auto add = [&b](const std::string& s, bool is_prompt) {
    b.lines.push_back(s);
    b.prompt.push_back(is_prompt);
    if (!is_prompt) b.chars += s.size() + 2;
  };
  int count = static_cast<int>(rng.between(2, 10));
  for (int i = 0; i < count; ++i) {
    if (rng.permille(40)) {
      add(words_to(rng, static_cast<std::size_t>(rng.between(100, 240)), true), false);
    } else if (rng.permille(3)) {
      add(words_to(rng, static_cast<std::size_t>(rng.between(260, 600)), true), false);
    } else if (rng.permille(40)) {
      std::string row(1, '\t');
      row += words_to(rng, 8, false);
      row += '\t';
      row += words_to(rng, 6, false);
      row += '\t';
      row += std::to_string(rng.between(1, 999));
      add(row, false);
    } else {
      add(words_to(rng, static_cast<std::size_t>(rng.between(40, 74)), i == 0), false);
    }
    if (i + 1 < count && rng.permille(120)) {
      int empties = rng.permille(150) ? static_cast<int>(rng.between(2, 4)) : 1;
      for (int e = 0; e < empties; ++e) add("", false);
    }
    if (rng.permille(15)) add("--More--", true);
  }
  return b;
}

// The numbers of the evening after an archive: the highest number of each topic
// ("conf/topic"), and of the mail topic.
struct Archived {
  std::map<std::string, unsigned long> last;
  unsigned long last_mail = 100000;
};

// With `after` null, each topic's numbers start anywhere, now and then with a
// gap or a repeat. Otherwise they go on from the archive's, one by one.
void write_messages(const std::string& dir, long messages, long topics, Random& rng,
                    std::vector<std::pair<std::string, long>>& per_conference,
                    const Archived* after) {
  Output out(dir + "/NEWMESS.TXT");
  const long per_conf = 10;
  out.lines(
      {"NETLINK 4471-02 READY", "please type your terminal identifier", " a", "please log in: veq",
       "host: VEQ Conferencing, node 7", " ", "  ==  VEQ Conferencing Service  ==  node 7  ==",
       "  Evening rates apply from 18:00 to 07:00 local time.", " ", "Name? benchuser",
       "Password:", "Welcome back.", " ", "[Main menu: VEQ]", "  1  Conferences        4  Files",
       "  2  Mail               5  Who is on", "  3  Options            6  Logoff"});
  const std::string sep(26, '=');
  const std::string rule(26, '-');
  std::string conference;
  for (long t = 0; t < topics; ++t) {
    char conf[16], topic[16];
    std::snprintf(conf, sizeof conf, "conf%03ld", t / per_conf);
    std::snprintf(topic, sizeof topic, "topic%02ld", t % per_conf);
    long count = messages / topics + (t < messages % topics ? 1 : 0);
    if (conference != conf) {
      if (!conference.empty()) {
        out.lines({"[End of new messages]", "[Conference menu: " + conference + "]"});
      }
      conference = conf;
      per_conference.emplace_back(conference, 0);
      out.lines({"VEQ Ok: join " + conference, "[Conference menu: " + conference + "]",
                 "VEQ Ok: read new"});
    }
    per_conference.back().second += count;
    out.line(std::string("[Reading new messages in ") + conf + "/" + topic + "]");
    unsigned long number = 0;
    if (after == nullptr) {
      number = static_cast<unsigned long>(rng.between(1, 5000));
    } else {
      auto found = after->last.find(std::string(conf) + "/" + topic);
      number = found == after->last.end() ? 1 : found->second + 1;
    }
    for (long i = 0; i < count; ++i) {
      if (after != nullptr) {
        if (i > 0) ++number;
      } else {
        bool duplicate = i > 0 && rng.permille(3);
        if (!duplicate && i > 0) number += rng.permille(10) ? rng.between(2, 4) : 1;
      }
      Body body = make_body(rng);
      char header[160];
      std::snprintf(header, sizeof header, "%s/%s #%lu, from %s, %zu chars, %s", conf, topic,
                    number, person(rng).c_str(), body.chars, date_text(rng).c_str());
      out.line(sep);
      out.line(header);
      if (i > 0 && rng.permille(600)) {
        unsigned long back = static_cast<unsigned long>(rng.between(1, 5));
        if (number > back)
          out.line("This is a comment to message " + std::to_string(number - back));
      }
      out.line(rule);
      out.lines(body.lines);
      if (rng.permille(5)) out.line("Press <Enter> to continue.");
    }
  }
  out.lines({"[End of new messages]", "[Conference menu: " + conference + "]", "[Main menu: VEQ]",
             "VEQ Ok: mail"});
}

void write_mail(const std::string& dir, long mails, Random& rng, unsigned long last_number) {
  Output out(dir + "/NEWMAIL.TXT");
  unsigned long number = last_number;
  std::vector<std::string> people;
  for (int i = 0; i < 300; ++i) people.push_back(person(rng));
  auto someone = [&] { return people[rng.next() % people.size()]; };
  auto text = [&](int low, int high) {
    int n = static_cast<int>(rng.between(low, high));
    for (int i = 0; i < n; ++i) {
      if (rng.permille(100)) out.line("");
      out.line(words_to(rng, static_cast<std::size_t>(rng.between(40, 74)), true));
    }
  };
  for (long m = 0; m < mails; ++m) {
    ++number;
    std::string from = someone();
    char date[64];
    std::snprintf(date, sizeof date, "%s, %ld Dec 2026 %02ld:%02ld:%02ld", kDays[rng.next() % 7],
                  rng.between(1, 28), rng.between(0, 23), rng.between(0, 59), rng.between(0, 59));
    std::string subject = words_to(rng, static_cast<std::size_t>(rng.between(12, 40)), true);
    if (rng.permille(20)) {
      out.line("Resent-From: postmaster@veq.example");
      out.line(std::string("Resent-Date: ") + date);
      out.line("From: " + from + "@veq.example");
      out.line("To: benchuser@veq.example");
      out.line("Message-Id: <" + from + "." + std::to_string(number - 5000) + "@veq.example>");
      out.line("Resent-Message-Id: <resend." + std::to_string(number) + "@veq.example>");
      out.line("Subject: " + subject);
    } else {
      out.line("From: " + from + "@veq.example");
      out.line(std::string("Date: ") + date);
      out.line("To: benchuser@veq.example");
      out.line("Message-Id: <" + from + "." + std::to_string(number) + "@veq.example>");
      bool reply = number > 100010 && rng.permille(300);
      if (reply) {
        out.line("In-Reply-To: <" + someone() + "." +
                 std::to_string(number - static_cast<unsigned long>(rng.between(1, 9))) +
                 "@veq.example>");
      }
      out.line(std::string("Subject: ") + (reply ? "Re: " : "") + subject);
    }
    out.line("");
    text(3, 12);
    if (rng.permille(30)) {
      out.line("");
      out.line("-------- Original Message --------");
      std::string original = someone();
      out.line("From: " + original + "@elsewhere.example");
      out.line("Message-Id: <" + original + "." + std::to_string(rng.between(1, 99999)) +
               "@elsewhere.example>");
      out.line("Subject: " + words_to(rng, 20, true));
      out.line("");
      text(3, 8);
    }
    out.line("");
    out.line(from);
    if (rng.permille(20)) out.line("--More--");
  }
  out.lines({"[End of new mail]", "VEQ Ok: bye"});
}

// With `first_mail` non-zero, the log names it, so that each evening's log
// differs from the last (a log equal to the one archived last is refused as
// filed).
void write_session(const std::string& dir, long mails,
                   const std::vector<std::pair<std::string, long>>& per_conference,
                   unsigned long first_mail) {
  Output out(dir + "/SESSION.TXT");
  out.lines({"Tarvo: dialling 555 0100", "CONNECT 2400", "NETLINK 4471-02 READY",
             "please log in: veq", "Name? benchuser", "Password:", "Welcome back."});
  if (first_mail != 0)
    out.line("Your new mail starts at number " + std::to_string(first_mail) + ".");
  out.lines({"You have " + std::to_string(mails) + " new mail messages.", "[Main menu: VEQ]",
             "VEQ Ok: show new"});
  for (const auto& [name, count] : per_conference) {
    out.line("There are " + std::to_string(count) + " new messages in " + name + ".");
  }
  out.lines({"VEQ Ok: read new", "Capture on: NEWMESS.TXT", "Capture off.", "VEQ Ok: mail",
             "Capture on: NEWMAIL.TXT", "Capture off.", "VEQ Ok: show new",
             "There are no new messages.", "VEQ Ok: bye", "Goodbye.", "NO CARRIER"});
}

// The home directory as TRDIR names it in the benchmarks.
constexpr char kDosHome[] = "C:\\CORVANE";
constexpr char kMailTopic[] = "yourmail/mail";
constexpr char kSeparator[] = "==========================\r\n";
constexpr char kRule[] = "--------------------------\r\n";
// TRUPDATE splits a body line past 78 characters, so filed lines stay below
// that.
constexpr long kFiledWidth = 76;
// Index entries hold 32-bit offsets.
constexpr std::uint64_t kTopicFileMax = std::uint64_t{1} << 30;

// Writes a host file through a large block; the position counts bytes.
class Sink {
 public:
  explicit Sink(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (!file_) fail();
    block_.reserve(kBlock);
  }
  ~Sink() {
    flush();
    if (std::fclose(file_) != 0) fail();
  }
  void put(std::string_view text) {
    block_.append(text);
    position_ += text.size();
    if (block_.size() >= kBlock) flush();
  }
  std::uint64_t position() const { return position_; }

 private:
  static constexpr std::size_t kBlock = 1 << 20;
  void flush() {
    if (!block_.empty() && std::fwrite(block_.data(), 1, block_.size(), file_) != block_.size())
      fail();
    block_.clear();
  }
  [[noreturn]] void fail() {
    std::perror(path_.c_str());
    std::exit(1);
  }
  std::string path_;
  std::FILE* file_;
  std::string block_;
  std::uint64_t position_ = 0;
};

// Appends the words of a filed line, at most `width` characters with the
// sentence stops.
void append_words(Random& rng, std::string& out, long width) {
  std::size_t start = out.size();
  bool capital = true;
  for (;;) {
    const char* word = kWords[rng.next() % kWordCount];
    std::size_t used = out.size() - start;
    bool stop = used > 0 && rng.permille(60);
    std::size_t needed = std::strlen(word) + (used > 0 ? 1 : 0) + (stop ? 1 : 0);
    if (used > 0 && used + needed > static_cast<std::size_t>(width)) break;
    if (stop) out += '.';
    if (used > 0) out += ' ';
    std::size_t at = out.size();
    out += word;
    if (capital || stop) out[at] = static_cast<char>(out[at] - 'a' + 'A');
    capital = false;
  }
}

void put_u16(unsigned char* p, unsigned v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Appends the 34-byte entry that TRINDEX's list mode writes for a message: the
// author with its zero and '?' after it, number, comment-to, start, length and
// lines.
void append_entry(std::vector<unsigned char>& index, const std::string& author,
                  std::uint32_t number, std::uint32_t comment_to, std::uint64_t start,
                  std::uint64_t length, unsigned lines) {
  unsigned char e[34];
  std::memset(e, '?', 16);
  std::memcpy(e, author.c_str(), author.size() + 1);
  put_u32(e + 16, number);
  put_u32(e + 20, comment_to);
  put_u32(e + 24, static_cast<std::uint32_t>(start));
  put_u32(e + 28, static_cast<std::uint32_t>(length));
  put_u16(e + 32, lines);
  index.insert(index.end(), e, e + sizeof e);
}

struct ArchiveTopic {
  std::string conference;  // conf000
  std::string topic;       // topic00
  std::string folder;      // CONF000, below the home directory
  std::string file;        // TOPIC00.TXT
  std::uint64_t bytes = 0;
  unsigned long messages = 0;  // filed
};

std::string topic_name(const ArchiveTopic& t) { return t.conference + "/" + t.topic; }

// Writes a conference topic's file and its index: messages 1, 2, 3 ... as
// TRUPDATE files them (the header up to its rule line as captured, empty lines
// at a body's start dropped, no runs of them, no line past 78 characters),
// until the file holds its bytes.
void write_topic_file(const std::string& home, ArchiveTopic& t, Random& rng) {
  const std::string base = home + "/" + t.folder + "/" + t.file.substr(0, t.file.find('.'));
  Sink out(base + ".TXT");
  std::vector<unsigned char> index;
  const std::string name = topic_name(t);
  std::string body, text, author;
  while (out.position() < t.bytes) {
    unsigned long number = ++t.messages;
    body.clear();
    unsigned lines = 3;
    int count = static_cast<int>(rng.between(2, 10));
    for (int i = 0; i < count; ++i) {
      if (i > 0 && rng.permille(120)) {
        body += "\r\n";
        ++lines;
      }
      append_words(rng, body, rng.between(30, kFiledWidth));
      body += "\r\n";
      ++lines;
    }
    author = person(rng);
    char header[160];
    std::snprintf(header, sizeof header, "%s #%lu, from %s, %zu chars, %s\r\n", name.c_str(),
                  number, author.c_str(), body.size(), date_text(rng).c_str());
    text = kSeparator;
    text += header;
    unsigned long comment_to = 0;
    if (number > 1 && rng.permille(600)) {
      unsigned long back = static_cast<unsigned long>(rng.between(1, 5));
      if (number > back) {
        comment_to = number - back;
        text += "This is a comment to message " + std::to_string(comment_to) + "\r\n";
        ++lines;
      }
    }
    text += kRule;
    text += body;
    append_entry(index, author, static_cast<std::uint32_t>(number),
                 static_cast<std::uint32_t>(comment_to), out.position(), text.size(), lines);
    out.put(text);
  }
  std::FILE* f = std::fopen((base + ".QVX").c_str(), "wb");
  if (!f || std::fwrite(index.data(), 1, index.size(), f) != index.size() || std::fclose(f) != 0) {
    std::perror((base + ".QVX").c_str());
    std::exit(1);
  }
}

// Writes the mail topic as TRUPDATE files mail in subject mode: the header
// lines up to the subject as captured, then the text without runs of empty
// lines.
void write_mail_topic(const std::string& home, ArchiveTopic& t, Random& rng) {
  Sink out(home + "/" + t.folder + "/" + t.file);
  std::string text;
  while (out.position() < t.bytes) {
    unsigned long number = 100000 + ++t.messages;
    std::string from = person(rng);
    char date[64];
    std::snprintf(date, sizeof date, "%s, %ld Dec 2026 %02ld:%02ld:%02ld", kDays[rng.next() % 7],
                  rng.between(1, 28), rng.between(0, 23), rng.between(0, 59), rng.between(0, 59));
    text = "From: " + from + "@veq.example\r\nDate: " + date +
           "\r\nTo: benchuser@veq.example\r\nMessage-Id: <" + from + "." + std::to_string(number) +
           "@veq.example>\r\nSubject: ";
    append_words(rng, text, rng.between(12, 40));
    text += "\r\n\r\n";
    int n = static_cast<int>(rng.between(3, 12));
    for (int i = 0; i < n; ++i) {
      if (i > 0 && rng.permille(100)) text += "\r\n";
      append_words(rng, text, rng.between(40, kFiledWidth));
      text += "\r\n";
    }
    text += "\r\n" + from + "\r\n";
    out.put(text);
  }
}

void write_text_file(const std::string& path, const std::string& text) {
  Sink out(path);
  out.put(text);
}

int write_archive(const std::string& home, std::uint64_t bytes, long topics, long seed,
                  unsigned threads) {
  if (bytes == 0) return 0;
  std::vector<ArchiveTopic> all;
  const std::uint64_t mail_bytes = bytes / 16;
  const std::uint64_t conference_bytes = bytes - mail_bytes;
  for (long t = 0; t < topics; ++t) {
    char conf[16], topic[16];
    std::snprintf(conf, sizeof conf, "conf%03ld", t / 10);
    std::snprintf(topic, sizeof topic, "topic%02ld", t % 10);
    ArchiveTopic a;
    a.conference = conf;
    a.topic = topic;
    for (char c : a.conference) a.folder += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    for (char c : a.topic) a.file += static_cast<char>(c >= 'a' ? c - 'a' + 'A' : c);
    a.file += ".TXT";
    a.bytes = conference_bytes / static_cast<std::uint64_t>(topics) +
              (static_cast<std::uint64_t>(t) < conference_bytes % topics ? 1 : 0);
    all.push_back(a);
  }
  ArchiveTopic mail{"yourmail", "mail", "YOURMAIL", "MAIL.TXT", mail_bytes, 0};
  all.push_back(mail);
  if (all.front().bytes >= kTopicFileMax) {
    std::fprintf(stderr, "corvane_gen: topic files of more than 1 GiB: take more topics\n");
    return 2;
  }
  for (const ArchiveTopic& a : all) {
    std::string folder = home + "/" + a.folder;
    std::filesystem::create_directories(folder);
  }
  // Each topic has a generator of its own, so the bytes do not depend on the
  // threads.
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i; (i = next++) < all.size();) {
      Random rng(static_cast<std::uint64_t>(seed) * 0x9E3779B97F4A7C15ull + i + 1);
      if (i + 1 == all.size())
        write_mail_topic(home, all[i], rng);
      else
        write_topic_file(home, all[i], rng);
    }
  };
  std::vector<std::thread> pool;
  for (unsigned i = 0; i < std::max(1u, threads); ++i) pool.emplace_back(work);
  for (std::thread& th : pool) th.join();

  std::string joined;
  {
    Sink log(home + "/NEW_MESS.LOG");
    char line[128];
    for (const ArchiveTopic& a : all) {
      std::string name = topic_name(a);
      std::snprintf(line, sizeof line, "%-31s e %s\\%s\\%s\r\n", name.c_str(), kDosHome,
                    a.folder.c_str(), a.file.c_str());
      joined += line;
      unsigned long first = &a == &all.back() ? 100001 : 1;
      for (unsigned long n = first; n < first + a.messages; ++n) {
        std::snprintf(line, sizeof line, "%-31s %06lu N\r\n", name.c_str(), n);
        log.put(line);
      }
    }
  }
  write_text_file(home + "/JOINED.TXT", joined);
  return 0;
}

// Returns the highest number the tail of a filed topic holds: the number after
// `needle` (the header's "\nconf/topic #"), or, for mail, after each
// identifier's dot.
unsigned long last_number(const std::string& path, const std::string& needle, bool mail) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::fseek(f, 0, SEEK_END);
  long size = std::ftell(f);
  unsigned long best = 0;
  for (long tail = 1 << 16;; tail *= 8) {
    long from = std::max(0L, size - tail);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    std::fseek(f, from, SEEK_SET);
    text.resize(std::fread(text.data(), 1, text.size(), f));
    for (std::size_t at = text.rfind(needle); at != std::string::npos;
         at = at > 0 ? text.rfind(needle, at - 1) : std::string::npos) {
      std::size_t digits = at + needle.size();
      if (mail) {
        std::size_t end = text.find_first_of("@\r\n", digits);
        std::size_t dot = text.find('.', digits);
        if (dot == std::string::npos || dot > end) continue;
        digits = dot + 1;
      }
      unsigned long n = std::strtoul(text.c_str() + digits, nullptr, 10);
      best = std::max(best, n);
      if (!mail) break;
    }
    if (best != 0 || from == 0) break;
  }
  std::fclose(f);
  return best;
}

// Reads what the archive in `home` holds, from its JOINED.TXT and topic files.
Archived read_archive(const std::string& home) {
  Archived a;
  std::FILE* f = std::fopen((home + "/JOINED.TXT").c_str(), "rb");
  if (!f) return a;
  char line[512];
  const std::string prefix = std::string(kDosHome) + "\\";
  while (std::fgets(line, sizeof line, f)) {
    char conference[16], topic[16], mode, path[300];
    if (std::sscanf(line, "%15[^/]/%15s %c %299s", conference, topic, &mode, path) != 4) continue;
    std::string dos = path;
    if (dos.size() <= prefix.size() || strncasecmp(dos.c_str(), prefix.c_str(), prefix.size()))
      continue;
    std::string host = home + "/" + dos.substr(prefix.size());
    std::replace(host.begin() + static_cast<long>(home.size()), host.end(), '\\', '/');
    std::string name = std::string(conference) + "/" + topic;
    if (name == kMailTopic) {
      a.last_mail = std::max(a.last_mail, last_number(host, "-Id: <", true));
    } else {
      a.last[name] = last_number(host, "\n" + name + " #", false);
    }
  }
  std::fclose(f);
  return a;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: corvane_gen [-m MESSAGES] [-t TOPICS] [-M MAILS] [-s SEED] [--after HOME] "
               "DIR\n"
               "       corvane_gen --archive BYTES [-t TOPICS] [-s SEED] [-j THREADS] HOME\n"
               "  defaults: 200000 messages over 500 topics, 20000 mails, seed 1\n");
  std::exit(2);
}

long number_argument(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0) usage();
  return value;
}

std::uint64_t bytes_argument(const char* text) {
  char* end = nullptr;
  unsigned long long value = std::strtoull(text, &end, 10);
  if (!*text || end == text || *text == '-') usage();
  int shift = 0;
  if (*end == 'K' || *end == 'k') shift = 10;
  if (*end == 'M' || *end == 'm') shift = 20;
  if (*end == 'G' || *end == 'g') shift = 30;
  if (shift != 0) ++end;
  if (*end) usage();
  return static_cast<std::uint64_t>(value) << shift;
}

}  // namespace

int main(int argc, char** argv) {
  long messages = 200000, topics = 500, mails = 20000, seed = 1;
  long threads = std::min(6u, std::max(1u, std::thread::hardware_concurrency()));
  bool archive = false;
  std::uint64_t archive_bytes = 0;
  std::string after, dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-m" || a == "-t" || a == "-M" || a == "-s" || a == "-j") && i + 1 < argc) {
      long v = number_argument(argv[++i]);
      if (a == "-m")
        messages = v;
      else if (a == "-t")
        topics = v;
      else if (a == "-M")
        mails = v;
      else if (a == "-j")
        threads = v;
      else
        seed = v;
    } else if (a == "--archive" && i + 1 < argc) {
      archive = true;
      archive_bytes = bytes_argument(argv[++i]);
    } else if (a == "--after" && i + 1 < argc) {
      after = argv[++i];
    } else if (!a.empty() && a[0] != '-' && dir.empty()) {
      dir = a;
    } else {
      usage();
    }
  }
  if (dir.empty() || topics < 1 || topics > 999 || (archive && !after.empty())) usage();
  if (archive)
    return write_archive(dir, archive_bytes, topics, seed, static_cast<unsigned>(threads));
  if (messages < topics) topics = messages > 0 ? messages : 1;
  Archived archived;
  if (!after.empty()) archived = read_archive(after);
  Random rng(static_cast<std::uint64_t>(seed));
  std::vector<std::pair<std::string, long>> per_conference;
  write_messages(dir, messages, topics, rng, per_conference, after.empty() ? nullptr : &archived);
  write_mail(dir, mails, rng, archived.last_mail);
  write_session(dir, mails, per_conference, after.empty() ? 0 : archived.last_mail + 1);
  return 0;
}

// corvane_gen: writes large, deterministic captures for the benchmarks.
//
//   corvane_gen [-m MESSAGES] [-t TOPICS] [-M MAILS] [-s SEED] DIR
//
// DIR (which must exist) receives NEWMESS.TXT (conference messages in the
// long layout, topic by topic, with a service preamble and the prompts the
// service prints between messages), NEWMAIL.TXT (mail) and SESSION.TXT (a
// session log). The same options and seed always give the same bytes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// splitmix64: small, fast and the same on every platform.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // A number in [low, high].
  long between(long low, long high) { return low + static_cast<long>(next() % (high - low + 1)); }
  // True with the given chance in a thousand.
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
  // One line with its CR LF.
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

// A message body: paragraphs of ordinary lines, now and then a tab table,
// a long unbroken line, a run of empty lines or a pager prompt.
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

void write_messages(const std::string& dir, long messages, long topics, Random& rng,
                    std::vector<std::pair<std::string, long>>& per_conference) {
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
    unsigned long number = static_cast<unsigned long>(rng.between(1, 5000));
    for (long i = 0; i < count; ++i) {
      bool duplicate = i > 0 && rng.permille(3);
      if (!duplicate && i > 0) number += rng.permille(10) ? rng.between(2, 4) : 1;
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

void write_mail(const std::string& dir, long mails, Random& rng) {
  Output out(dir + "/NEWMAIL.TXT");
  unsigned long number = 100000;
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

void write_session(const std::string& dir, long mails,
                   const std::vector<std::pair<std::string, long>>& per_conference) {
  Output out(dir + "/SESSION.TXT");
  out.lines({"Tarvo: dialling 555 0100", "CONNECT 2400", "NETLINK 4471-02 READY",
             "please log in: veq", "Name? benchuser", "Password:", "Welcome back.",
             "You have " + std::to_string(mails) + " new mail messages.", "[Main menu: VEQ]",
             "VEQ Ok: show new"});
  for (const auto& [name, count] : per_conference) {
    out.line("There are " + std::to_string(count) + " new messages in " + name + ".");
  }
  out.lines({"VEQ Ok: read new", "Capture on: NEWMESS.TXT", "Capture off.", "VEQ Ok: mail",
             "Capture on: NEWMAIL.TXT", "Capture off.", "VEQ Ok: show new",
             "There are no new messages.", "VEQ Ok: bye", "Goodbye.", "NO CARRIER"});
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: corvane_gen [-m MESSAGES] [-t TOPICS] [-M MAILS] [-s SEED] DIR\n"
               "  defaults: 200000 messages over 500 topics, 20000 mails, seed 1\n");
  std::exit(2);
}

long number_argument(const char* text) {
  char* end = nullptr;
  long value = std::strtol(text, &end, 10);
  if (!*text || *end || value < 0) usage();
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  long messages = 200000, topics = 500, mails = 20000, seed = 1;
  std::string dir;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if ((a == "-m" || a == "-t" || a == "-M" || a == "-s") && i + 1 < argc) {
      long v = number_argument(argv[++i]);
      if (a == "-m")
        messages = v;
      else if (a == "-t")
        topics = v;
      else if (a == "-M")
        mails = v;
      else
        seed = v;
    } else if (!a.empty() && a[0] != '-' && dir.empty()) {
      dir = a;
    } else {
      usage();
    }
  }
  if (dir.empty() || topics < 1 || topics > 999) usage();
  if (messages < topics) topics = messages > 0 ? messages : 1;
  Random rng(static_cast<std::uint64_t>(seed));
  std::vector<std::pair<std::string, long>> per_conference;
  write_messages(dir, messages, topics, rng, per_conference);
  write_mail(dir, mails, rng);
  write_session(dir, mails, per_conference);
  return 0;
}

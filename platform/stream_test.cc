/*
 * Checks platform::Stream against real files: line-end translation, the end mark, positions, open
 * modes, errors and lifetime. A test puts raw bytes at a host path, opens the same file by its DOS
 * path, and reads the host file back after a close or flush, because output may still sit in the
 * stream's buffer before that. Larger inputs are sized from kBlock so that data crosses refills,
 * and a small model of text reading supplies the expected bytes and offsets for one of them.
 */
#include "platform/stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

using testkit::same_bytes;
using testkit::ScratchWorld;

// This is the stream's internal block size; data beyond it makes lines cross a
// refill.
constexpr std::size_t kBlock = 64 * 1024;

// GoogleTest builds this fixture anew for each test. One short name gives two paths to the same
// file: host() for access that bypasses the stream, dos() for what open() takes.
class StreamTest : public ::testing::Test {
 protected:
  std::string host(const std::string& name) const { return world_.host('C', name); }
  std::string dos(const std::string& name) const { return "C:\\" + name; }
  void put(const std::string& name, const std::string& bytes) {
    ScratchWorld::write(host(name), bytes);
  }
  std::string get(const std::string& name) const { return ScratchWorld::read(host(name)); }

  // Writes `bytes` into NAME and opens it with `mode`.
  void open_with(platform::Stream& s, const std::string& bytes, const char* mode) {
    put("DATA.TXT", bytes);
    // ASSERT_EQ needs a function that returns void, and on failure it leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(0, s.open(dos("DATA.TXT").c_str(), mode)) << "errno " << errno;
  }

  ScratchWorld world_;
};

// Reads every line with read_line and returns them (with their lengths).
std::vector<std::string> read_lines(platform::Stream& s, int size,
                                    std::vector<std::int64_t>* tells = nullptr) {
  std::vector<std::string> lines;
  // The size includes the closing NUL, so a call delivers at most size - 1 characters.
  std::vector<char> buf(static_cast<std::size_t>(size));
  for (;;) {
    int n = s.read_line(buf.data(), size);
    if (n <= 0) {
      // Zero is the normal end; a negative result also ends the loop but is recorded as a failure.
      EXPECT_EQ(0, n);
      break;
    }
    EXPECT_EQ('\0', buf[static_cast<std::size_t>(n)]);
    // Built from the returned length and not from the NUL, so that NUL bytes inside a line
    // survive.
    lines.emplace_back(buf.data(), static_cast<std::size_t>(n));
    if (tells != nullptr) tells->push_back(s.tell());
  }
  return lines;
}

// One input with the lines expected from it; `size` is the buffer size handed to read_line,
// closing NUL included.
struct TextReadCase {
  const char* name;
  std::string file;
  const char* mode;
  int size;
  std::vector<std::string> lines;
};

TEST_F(StreamTest, ReadsLinesAsTheDosRunTimeDoes) {
  const std::string line1023(1023, 'x');
  // With size 4 there is room for three characters. "ab\r\nd" gives "ab\n", since the pair takes
  // one place after translation, while "abc\r\nd" fills the room with "abc" and leaves "\n" as a
  // line of its own. The literals are split after \x1A because a hex escape would swallow a
  // following a to f, and those with a NUL inside pass their length.
  const std::vector<TextReadCase> cases = {
      {"crlf", "ab\r\ncd\r\n", "r", 256, {"ab\n", "cd\n"}},
      {"lone cr stays", "a\rb\r\n\r", "r", 256, {"a\rb\n", "\r"}},
      {"cr cr lf", "a\r\r\n", "r", 256, {"a\r\n"}},
      {"bare lf", "a\nb", "r", 256, {"a\n", "b"}},
      {"ctrl-z ends the file",
       std::string("ab\r\ncd\x1A"
                   "ef\r\n"),
       "r",
       256,
       {"ab\n", "cd"}},
      {"ctrl-z first",
       std::string("\x1A"
                   "ab\r\n"),
       "r",
       256,
       {}},
      {"last line without end", "ab\r\ncd", "r", 256, {"ab\n", "cd"}},
      {"nul bytes in a line", std::string("a\0b\r\n", 5), "r", 256, {std::string("a\0b\n", 4)}},
      {"binary keeps cr and ctrl-z", std::string("ab\r\n\x1A\r"), "rb", 256, {"ab\r\n", "\x1A\r"}},
      {"line of 1023", line1023 + "\r\n", "r", 1024, {line1023, "\n"}},
      {"line of 1022 fits", line1023.substr(1) + "\r\n", "r", 1024, {line1023.substr(1) + "\n"}},
      {"crlf after the room", "abc\r\nd", "r", 4, {"abc", "\n", "d"}},
      {"crlf at the last byte of room", "ab\r\nd", "r", 4, {"ab\n", "d"}},
      {"cr alone at the room end", "ab\rcd", "r", 4, {"ab\r", "cd"}},
      {"one byte of room", "a\r\n\rb", "r", 2, {"a", "\n", "\r", "b"}},
      {"binary room limit", "abc\r\n", "rb", 4, {"abc", "\r\n"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::Stream s;
    open_with(s, c.file, c.mode);
    EXPECT_EQ(c.lines, read_lines(s, c.size));
    EXPECT_TRUE(s.eof());
    EXPECT_FALSE(s.error());
    char buf[8];
    EXPECT_EQ(nullptr, s.gets(buf, sizeof buf));

    // read() and get_char() see the same translated bytes.
    std::string joined;
    for (const auto& l : c.lines) joined += l;
    // Each pass must start from the first byte with the end-of-file state gone, so the stream is
    // rewound before both.
    s.rewind();
    // The 16 spare bytes let a read that delivers too much show up in the comparison, and they
    // make the read run into the end.
    std::string all(joined.size() + 16, '?');
    all.resize(s.read(all.data(), all.size()));
    EXPECT_TRUE(same_bytes(joined, all));
    s.rewind();
    std::string chars;
    for (int ch; (ch = s.get_char()) != -1;) chars += static_cast<char>(ch);
    EXPECT_TRUE(same_bytes(joined, chars));
  }
}

// Models DOS text reading plainly: the translated bytes and, for each, the file
// offset just after it.
struct TextModel {
  // text[i] is a translated byte and after[i] the raw offset behind it, so both have the same
  // length. "a\r\nb" gives "a\nb" with offsets 1, 3, 4.
  std::string text;
  std::vector<std::int64_t> after;
};

TextModel translate(const std::string& raw) {
  TextModel m;
  for (std::size_t i = 0; i < raw.size() && raw[i] != '\x1A'; ++i) {
    // Only a CR directly before an LF is dropped; in CR CR LF the first one stays, and so does a
    // CR that ends the input.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    m.text += raw[i];
    m.after.push_back(static_cast<std::int64_t>(i + 1));
  }
  return m;
}

TEST_F(StreamTest, LinesAcrossBlockBoundariesMatchTheModel) {
  std::string body;
  unsigned seed = 7;
  while (body.size() < 2 * kBlock + 5000) {
    // A fixed seed gives the same body on every run, and unsigned arithmetic wraps by definition.
    // The draws below shift right first because the low bits of such a generator repeat quickly.
    seed = seed * 1103515245 + 12345;
    std::size_t len = (seed >> 8) % 300;
    body += std::string(len, static_cast<char>('a' + len % 26));
    // About one segment in seven ends in a lone CR, which does not end the line, so its text runs
    // on into the next segment.
    body += (seed >> 20) % 7 == 0 ? "\r" : "\r\n";
  }
  // The CR stands at offset pad - 1 and the LF at pad. With pad equal to kBlock the CR is the last
  // byte of the first block and the LF the first byte of the second; the other values move the
  // pair to either side of that split.
  for (std::size_t pad = kBlock - 3; pad <= kBlock + 2; ++pad) {
    // Puts a CR LF, and later a lone CR, on each side of the first refill.
    std::string raw = std::string(pad - 1, 'p') + "\r\n" + body + "\r";
    TextModel model = translate(raw);
    // Size 2 leaves room for one character a call, so each call has to resume in the middle of a
    // line.
    for (int size : {2, 7, 1024}) {
      SCOPED_TRACE("pad " + std::to_string(pad) + " size " + std::to_string(size));
      platform::Stream s;
      open_with(s, raw, "r");
      std::vector<std::int64_t> tells;
      std::vector<std::string> lines = read_lines(s, size, &tells);
      std::size_t at = 0;
      bool same = true;
      // Stops at the first mismatch, since `at` would be off for the lines after it.
      for (std::size_t i = 0; i < lines.size() && same; ++i) {
        std::size_t room = static_cast<std::size_t>(size) - 1;
        std::size_t nl = model.text.find('\n', at);
        // The expected piece runs through the next LF, or to the end of the text, but never beyond
        // the room. With size 7, "abcdefgh\n" comes as "abcdef" and then "gh\n".
        std::size_t len =
            std::min(room, (nl == std::string::npos ? model.text.size() : nl + 1) - at);
        // The position must be the raw offset behind the piece's last character, so after a "\n"
        // it lies past both CR and LF.
        same = lines[i] == model.text.substr(at, len) && tells[i] == model.after[at + len - 1];
        EXPECT_TRUE(same) << "line " << i << " at translated offset " << at;
        at += len;
      }
      // Catches a stream that stops early, which the loop over the returned lines cannot see.
      EXPECT_EQ(model.text.size(), at);
    }
  }
}

// Reads raw lines as views across refills, with a line far longer than the
// block (the buffer grows), text mode's end at Ctrl-Z, and tell() after each.
TEST_F(StreamTest, NextLineHandsOutRawLinesWithoutACopy) {
  const std::string huge(3 * kBlock + 17, 'h');
  std::string raw;
  // Lengths cycle from 0 to 96, which puts line ends at many different offsets over nearly four
  // blocks.
  for (int i = 0; i < 5000; ++i) raw += std::string(static_cast<std::size_t>(i % 97), 'x') + "\r\n";
  raw += huge + "\n" + "lone\rcr\r\n" + "last";
  for (const char* mode : {"rb", "r"}) {
    SCOPED_TRACE(mode);
    platform::Stream s;
    open_with(s, raw + "\x1a" + "after the mark\n", mode);
    std::string_view line;
    std::string joined;
    std::int64_t told = 0;
    int got;
    while ((got = s.next_line(&line)) == 1) {
      // The view's bytes are copied out before the next call, which may refill the buffer they lie
      // in.
      joined.append(line);
      // Raw lines keep their CR LF, so the sizes add up to the file offset in text mode too.
      told += static_cast<std::int64_t>(line.size());
      EXPECT_EQ(s.tell(), told);
      // Only the final piece may lack an LF: in text mode that is "last", cut off by the mark.
      EXPECT_TRUE(line.back() == '\n' || joined.size() >= raw.size()) << line.size();
    }
    EXPECT_EQ(got, 0);
    // Binary mode reads on past the mark, and text mode ends there.
    EXPECT_EQ(joined, std::string(mode) == "r" ? raw : raw + "\x1a" + "after the mark\n");
  }
  // Mixed with the other reads and a seek back, it carries on where they left
  // off.
  platform::Stream s;
  open_with(s, "one\r\ntwo\r\nthree\r\n", "rb");
  char buf[16];
  ASSERT_NE(nullptr, s.gets(buf, sizeof buf));
  std::string_view line;
  // gets() has read more of the file than it returned, and the view must start right behind the
  // line it gave out.
  ASSERT_EQ(s.next_line(&line), 1);
  EXPECT_EQ(line, "two\r\n");
  ASSERT_EQ(s.seek(0, SEEK_SET), 0);
  ASSERT_EQ(s.next_line(&line), 1);
  EXPECT_EQ(line, "one\r\n");
}

TEST_F(StreamTest, SeekBackToAToldPositionReadsTheSameLine) {
  std::string raw;
  std::vector<std::int64_t> offsets;
  for (int i = 0; i < 4000; ++i) {
    offsets.push_back(static_cast<std::int64_t>(raw.size()));
    raw +=
        "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 50), '.') + "\r\n";
  }
  // Guards the test's purpose: the file must exceed two blocks, so that seeking back reaches data
  // no longer in a single block's buffer.
  ASSERT_GT(raw.size(), 2 * kBlock);
  platform::Stream s;
  open_with(s, raw, "r");
  std::vector<std::int64_t> told;
  std::vector<std::string> lines;
  char buf[1024];
  for (;;) {
    // Taken before each read, the failing last one included, so there is one position more than
    // there are lines; it is popped below.
    told.push_back(s.tell());
    if (s.gets(buf, sizeof buf) == nullptr) break;
    lines.emplace_back(buf);
  }
  told.pop_back();
  ASSERT_EQ(offsets, told);  // CR LF counts as its two bytes
  // The test comes before the decrement, so the unsigned index runs from the last line down to 0
  // without wrapping below it.
  for (std::size_t i = lines.size(); i-- > 0;) {
    // Samples the last line and each line whose index is a multiple of 97.
    if (i % 97 != 0 && i + 1 != lines.size()) continue;
    ASSERT_EQ(0, s.seek(told[i], SEEK_SET));
    ASSERT_NE(nullptr, s.gets(buf, sizeof buf));
    EXPECT_EQ(lines[i], buf) << "line " << i;
    // After a line the position is the start of the next one, or the file's size after the last.
    EXPECT_EQ(i + 1 < told.size() ? told[i + 1] : static_cast<std::int64_t>(raw.size()), s.tell());
  }
}

TEST_F(StreamTest, TellAtCtrlZIsItsOffsetAndSeekClearsEof) {
  platform::Stream s;
  // Seven bytes with Ctrl-Z at offset 4. The literal is split because the "cd" would otherwise be
  // read as part of the hex escape.
  open_with(s,
            std::string("ab\r\n\x1A"
                        "cd"),
            "r");
  char buf[16];
  ASSERT_NE(nullptr, s.gets(buf, sizeof buf));
  EXPECT_EQ(nullptr, s.gets(buf, sizeof buf));
  EXPECT_TRUE(s.eof());
  // The mark is not consumed: the position stays on it, while length() still counts the bytes
  // behind it.
  EXPECT_EQ(4, s.tell());
  EXPECT_EQ(7, s.length());
  // Four back from the raw end at 7 is offset 3, the LF of the pair. It reads as "\n", and then
  // the mark ends the file again.
  ASSERT_EQ(0, s.seek(-4, SEEK_END));
  EXPECT_FALSE(s.eof());
  EXPECT_EQ('\n', s.get_char());
  EXPECT_EQ(-1, s.get_char());
}

TEST_F(StreamTest, TextWritingTurnsLineFeedsIntoCrLf) {
  platform::Stream s;
  ASSERT_EQ(0, s.open(dos("OUT.TXT").c_str(), "w"));
  EXPECT_EQ(0, s.puts("a\nb\n\n"));
  // Five characters with three line feeds become 5 + 3 = 8 bytes, even while they are still
  // buffered.
  EXPECT_EQ(8, s.tell());              // CR LF counts as two bytes
  // The result counts the caller's bytes: 3 here, although "c\r\r\n" puts 4 into the file.
  EXPECT_EQ(3u, s.write("c\r\n", 3));  // DOS does not look for an existing CR
  EXPECT_EQ('\n', s.put_char('\n'));
  EXPECT_EQ('d', s.put_char('d'));
  std::string long_text(3000, 'z');
  // The count is taken before translation as well: 3000 letters, one digit and one "\n".
  EXPECT_EQ(3002, s.printf("%s%d\n", long_text.c_str(), 7));
  EXPECT_EQ(0, s.close());
  EXPECT_TRUE(same_bytes("a\r\nb\r\n\r\nc\r\r\n\r\nd" + long_text + "7\r\n", get("OUT.TXT")));

  platform::Stream b;
  ASSERT_EQ(0, b.open(dos("OUT.BIN").c_str(), "wb"));
  EXPECT_EQ(4, b.printf("%s\n", "x\ny"));
  EXPECT_EQ(0, b.close());
  EXPECT_TRUE(same_bytes("x\ny\n", get("OUT.BIN")));
}

TEST_F(StreamTest, LargeTextWriteRoundTrips) {
  std::string text;
  for (int i = 0; text.size() < 3 * kBlock; ++i)
    text += std::string(static_cast<std::size_t>(i % 90), 'q') + "\n";
  platform::Stream w;
  ASSERT_EQ(0, w.open(dos("BIG.TXT").c_str(), "w"));
  // Returns the length of the source text, not the larger number of bytes that reach the file.
  ASSERT_EQ(text.size(), w.write(text.data(), text.size()));
  ASSERT_EQ(0, w.close());
  std::string expected = testkit::crlf(text);
  ASSERT_TRUE(same_bytes(expected, get("BIG.TXT")));
  platform::Stream r;
  ASSERT_EQ(0, r.open(dos("BIG.TXT").c_str(), "r"));
  // One byte more than the text, so that a surplus byte would show and the read meets the end of
  // the file.
  std::string back(text.size() + 1, '?');
  back.resize(r.read(back.data(), back.size()));
  EXPECT_TRUE(same_bytes(text, back));
  // tell() counts bytes in the file, so it matches the CR LF form and not the shorter text that
  // was read.
  EXPECT_EQ(static_cast<std::int64_t>(expected.size()), r.tell());
}

TEST_F(StreamTest, AppendModesWriteAtTheEnd) {
  put("LOG.TXT", "abc");
  platform::Stream a;
  ASSERT_EQ(0, a.open(dos("LOG.TXT").c_str(), "a"));
  // A seek moves the reading position only; the next write still goes to the end, 3 + 3 = 6 bytes
  // with the CR LF.
  ASSERT_EQ(0, a.seek(0, SEEK_SET));
  EXPECT_EQ(0, a.puts("X\n"));
  EXPECT_EQ(6, a.tell());
  EXPECT_EQ(6, a.length());
  ASSERT_EQ(0, a.seek(1, SEEK_SET));
  EXPECT_EQ(0, a.puts("Y"));
  EXPECT_EQ(0, a.close());
  EXPECT_TRUE(same_bytes("abcX\r\nY", get("LOG.TXT")));

  platform::Stream ab;
  open_with(ab, "hello\n", "a+b");
  char two[2];
  ASSERT_EQ(2u, ab.read(two, 2));
  // The write lands behind "hello\n" although reading stood at 2, which leaves the position at 6 +
  // 2 = 8.
  EXPECT_EQ(2u, ab.write("XY", 2));
  EXPECT_EQ(8, ab.tell());
  // Reading from 1 must also deliver the "XY" just written, whether or not it has reached the file
  // yet.
  ASSERT_EQ(0, ab.seek(1, SEEK_SET));
  char rest[16];
  std::size_t n = ab.read(rest, sizeof rest);
  EXPECT_EQ("ello\nXY", std::string(rest, n));
  EXPECT_EQ(0, ab.close());
  EXPECT_EQ("hello\nXY", get("DATA.TXT"));
}

TEST_F(StreamTest, ReadWriteModesMixReadsAndWrites) {
  platform::Stream s;
  open_with(s, "0123456789", "r+b");
  ASSERT_EQ(0, s.seek(3, SEEK_SET));
  // Overwrites offsets 3 and 4, leaving the position at 5.
  EXPECT_EQ(2u, s.write("ab", 2));
  ASSERT_EQ(0, s.seek(0, SEEK_CUR));
  EXPECT_EQ(5, s.tell());
  char buf[4];
  ASSERT_EQ(2u, s.read(buf, 2));  // no seek in between: DOS's run-time allows it
  EXPECT_EQ("56", std::string(buf, 2));
  EXPECT_EQ(7, s.tell());
  EXPECT_EQ('7', s.get_char());
  // The stream has read ahead of the caller, yet the byte must go to the caller's position, offset
  // 8, and replace the "8".
  EXPECT_EQ('Z', s.put_char('Z'));
  EXPECT_EQ(9, s.tell());
  EXPECT_EQ(0, s.close());
  EXPECT_EQ("012ab567Z9", get("DATA.TXT"));

  platform::Stream w;
  ASSERT_EQ(0, w.open(dos("WORK.QVU").c_str(), "wb+"));
  EXPECT_EQ(11, w.printf("%s/%s\n", "conf", "topic"));
  EXPECT_EQ(11, w.length());  // pending output counts
  // SEEK_END works from the length with pending output included: 11 - 6 = 5.
  ASSERT_EQ(0, w.seek(-6, SEEK_END));
  EXPECT_EQ(5, w.tell());
  w.rewind();
  char line[64];
  ASSERT_NE(nullptr, w.gets(line, sizeof line));
  EXPECT_STREQ("conf/topic\n", line);
  EXPECT_EQ(nullptr, w.gets(line, sizeof line));
  EXPECT_TRUE(w.eof());
  // Seeking past the end is allowed. The file holds 11 bytes, so a byte put at 20 leaves a gap of
  // nine, which reads as zeros.
  ASSERT_EQ(0, w.seek(20, SEEK_SET));
  EXPECT_EQ('x', w.put_char('x'));
  EXPECT_EQ(21, w.length());
  EXPECT_EQ(0, w.close());
  EXPECT_EQ(std::string("conf/topic\n") + std::string(9, '\0') + "x", get("WORK.QVU"));
}

TEST_F(StreamTest, TruncateCutsAndExtends) {
  platform::Stream s;
  open_with(s, "0123456789", "r+b");
  char buf[16];
  ASSERT_EQ(2u, s.read(buf, 2));
  EXPECT_EQ(2u, s.write("ab", 2));
  ASSERT_EQ(0, s.truncate(5));  // the pending "ab" goes first
  EXPECT_EQ(5, s.length());
  // The cut at 5 lies beyond the position 2 + 2 = 4, so the position stays and a single byte is
  // left to read.
  EXPECT_EQ(4, s.tell());
  EXPECT_EQ(1u, s.read(buf, sizeof buf));  // no stale read-ahead past the cut
  EXPECT_EQ('4', buf[0]);
  // Growing from 5 to 7 fills the new bytes with zeros.
  ASSERT_EQ(0, s.truncate(7));
  EXPECT_EQ(0, s.close());
  EXPECT_EQ(std::string("01ab4\0\0", 7), get("DATA.TXT"));

  platform::Stream r;
  open_with(r, "abc", "rb");
  // A stream opened only for reading refuses to truncate, and the file keeps its length.
  EXPECT_EQ(-1, r.truncate(1));
  EXPECT_EQ(3, r.length());
}

TEST_F(StreamTest, ModesAreParsedLikeFopen) {
  // The file exists beforehand so that the "r" modes can open it. It is also still there for the
  // "x" modes, which here succeed on an existing name.
  put("M.TXT", "m");
  for (const char* mode : {"r",   "rb", "rt", "r+", "r+b", "rb+", "w",  "wb",  "w+",  "wb+",
                           "w+b", "a",  "ab", "a+", "a+b", "ab+", "wx", "wbx", "w+x", "wb+x"}) {
    platform::Stream s;
    EXPECT_EQ(0, s.open(dos("M.TXT").c_str(), mode)) << mode;
  }
  // "x" goes only with "w" and only at the end; "b" or "+" may not come first, repeat or be mixed
  // with "t".
  for (const char* mode :
       {"", "x", "rr", "r++", "rbb", "rbt", "br", "+r", "r b", "R", "rx", "ax", "wxx", "xw"}) {
    platform::Stream s;
    errno = 0;
    EXPECT_EQ(-1, s.open(dos("M.TXT").c_str(), mode)) << mode;
    EXPECT_EQ(EINVAL, errno) << mode;
    int fd = ::open("/dev/null", O_RDONLY);
    EXPECT_EQ(-1, s.attach(fd, mode)) << mode;
    // The close succeeds only if the refused attach left the descriptor open, so it still belongs
    // to the caller.
    EXPECT_EQ(0, ::close(fd)) << "attach kept a descriptor it refused";
  }
}

TEST_F(StreamTest, OpenFollowsDosNames) {
  put("lower.txt", "x\r\n");
  platform::Stream s;
  // The host name is in lower case, so the lookup has to ignore case; a name created below is
  // stored in upper case.
  ASSERT_EQ(0, s.open(dos("LOWER.TXT").c_str(), "r"));
  char buf[8];
  ASSERT_NE(nullptr, s.gets(buf, sizeof buf));
  EXPECT_STREQ("x\n", buf);

  platform::Stream created;
  ASSERT_EQ(0, created.open(dos("new.txt").c_str(), "w"));
  EXPECT_EQ(0, created.close());
  EXPECT_TRUE(ScratchWorld::exists(host("NEW.TXT")));

  platform::Stream missing;
  errno = 0;
  EXPECT_EQ(-1, missing.open(dos("NONE.TXT").c_str(), "r"));
  // 2 is ENOENT. errno was cleared first, so a value left over from an earlier call cannot pass.
  EXPECT_EQ(2, errno);
  EXPECT_FALSE(missing.is_open());
}

TEST_F(StreamTest, FreshFilesAreNeverWrittenThroughWhatHoldsTheirName) {
  namespace fs = std::filesystem;
  const std::string outside = world_.root() + "/outside.txt";
  ScratchWorld::write(outside, "keep");
  fs::create_symlink(outside, host("LINK.QVF"));
  // Following this link would create its target, which is why the test later checks that the
  // target does not exist.
  fs::create_symlink(world_.root() + "/never-made.txt", host("DANGLING.QVF"));
  put("OLD.QVF", "old bytes");
  // The lower-case spelling must find and replace DANGLING.QVF instead of leaving the link beside
  // a new file.
  for (const char* name : {"LINK.QVF", "dangling.qvf", "OLD.QVF", "NEW.QVF"}) {
    platform::Stream s;
    ASSERT_EQ(0, s.open(dos(name).c_str(), "wbx")) << name << " errno " << errno;
    s.puts("fresh");
    EXPECT_EQ(0, s.close()) << name;
  }
  EXPECT_EQ(ScratchWorld::read(outside), "keep");
  EXPECT_FALSE(fs::exists(world_.root() + "/never-made.txt"));
  for (const char* name : {"LINK.QVF", "DANGLING.QVF", "OLD.QVF", "NEW.QVF"}) {
    EXPECT_FALSE(fs::is_symlink(host(name))) << name;
    EXPECT_EQ(get(name), "fresh") << name;
  }

  // What DOS could not delete is not replaced either.
  put("RO.QVF", "ro");
  // POSIX lets the owner of the directory unlink a read-only file, so the refusal has to come from
  // the stream's own check.
  fs::permissions(host("RO.QVF"), fs::perms::owner_read, fs::perm_options::replace);
  fs::create_directory(host("DIR.QVF"));
  for (const char* name : {"RO.QVF", "DIR.QVF"}) {
    platform::Stream s;
    errno = 0;
    EXPECT_EQ(-1, s.open(dos(name).c_str(), "w+x")) << name;
    // 13 is EACCES, for the read-only file and the directory alike.
    EXPECT_EQ(13, errno) << name;
  }
  EXPECT_EQ(get("RO.QVF"), "ro");
}

TEST_F(StreamTest, HostFilesOpenForReadingOnly) {
  // The space, the apostrophe and the lower case would not fit a DOS name; this path goes to the
  // host as it is.
  const std::string outside = world_.root() + "/user's capture.txt";
  ScratchWorld::write(outside, "a\r\nb\x1a");
  platform::Stream text;
  ASSERT_EQ(0, text.open_host_for_reading(outside.c_str(), "r"));
  char buf[16];
  ASSERT_NE(nullptr, text.gets(buf, sizeof buf));
  EXPECT_STREQ("a\n", buf);
  ASSERT_NE(nullptr, text.gets(buf, sizeof buf));
  EXPECT_STREQ("b", buf);  // text mode ends at the end-of-file mark
  platform::Stream binary;
  ASSERT_EQ(0, binary.open_host_for_reading(outside.c_str(), "rb"));
  // Binary mode delivers all five bytes, CR and end mark included.
  EXPECT_EQ(5u, binary.read(buf, sizeof buf));
  for (const char* mode : {"w", "r+", "a"}) {
    platform::Stream s;
    errno = 0;
    EXPECT_EQ(-1, s.open_host_for_reading(outside.c_str(), mode)) << mode;
    EXPECT_EQ(EINVAL, errno) << mode;
  }
  platform::Stream dir;
  // A plain POSIX open for reading succeeds on a directory, so it has to be refused separately,
  // and at open rather than at the first read.
  EXPECT_EQ(-1, dir.open_host_for_reading(world_.root().c_str(), "rb"));
  EXPECT_EQ(13, errno);
  EXPECT_EQ(-1, dir.open_host_for_reading((world_.root() + "/none").c_str(), "rb"));
  EXPECT_EQ(2, errno);
}

TEST_F(StreamTest, WrongDirectionSetsTheErrorIndicator) {
  platform::Stream w;
  ASSERT_EQ(0, w.open(dos("W.TXT").c_str(), "w"));
  char buf[8];
  EXPECT_EQ(nullptr, w.gets(buf, sizeof buf));
  EXPECT_TRUE(w.error());
  // rewind() clears the error indicator as well as moving to the start.
  w.rewind();
  EXPECT_FALSE(w.error());

  platform::Stream r;
  open_with(r, "abc", "r");
  EXPECT_EQ(-1, r.puts("x"));
  EXPECT_TRUE(r.error());
  // The refused write left nothing pending, so close() still succeeds and the file is unchanged.
  EXPECT_EQ(0, r.close());
  EXPECT_EQ("abc", get("DATA.TXT"));
}

TEST_F(StreamTest, MovedStreamKeepsItsOutputAndItsPlaceInTheRegistry) {
  platform::Stream a;
  ASSERT_EQ(0, a.open(dos("MOVE.TXT").c_str(), "wb"));
  EXPECT_EQ(0, a.puts("one"));
  platform::Stream b(std::move(a));
  EXPECT_FALSE(a.is_open());
  platform::Stream c;
  ASSERT_EQ(0, c.open(dos("OTHER.TXT").c_str(), "wb"));
  c = std::move(b);  // closes OTHER.TXT, takes MOVE.TXT over
  EXPECT_EQ(0, c.puts("two"));
  // Runs before the close, so the bytes can reach the file only if the registry followed the
  // stream through both moves.
  platform::flush_all_streams();
  EXPECT_EQ("onetwo", get("MOVE.TXT"));
  EXPECT_EQ(0, c.close());
  // Closing a stream that is already closed is reported as an error.
  EXPECT_EQ(-1, c.close());
}

TEST_F(StreamTest, ExitFlushesStreamsThatWereNeverClosed) {
  const std::string path = host("EXIT.TXT");
  std::string big(3 * kBlock + 123, 'e');
  // The block runs in a child process. A failed setup leaves through _Exit(3), which skips the
  // exit handlers and does not match the expected code 0.
  EXPECT_EXIT(
      {
        int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        auto* kept = new platform::Stream;  // never destroyed: exit() must flush it
        if (fd < 0 || kept->attach(fd, "w") != 0) std::_Exit(3);
        kept->write(big.data(), big.size());
        kept->puts("last\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
  // The child attached in text mode, so the "\n" of the last line arrives as CR LF; the big part
  // holds no line feed.
  EXPECT_TRUE(same_bytes(big + "last\r\n", get("EXIT.TXT")));
}

TEST_F(StreamTest, FullDiskReportsErrno28) {
  platform::Stream s;
  // Linux's /dev/full accepts the open and fails each write with ENOSPC, which is 28.
  int fd = ::open("/dev/full", O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(0, s.attach(fd, "wb"));
  // Twice the block, so the write cannot stay in the buffer and has to meet the failure itself.
  std::string big(2 * kBlock, 'f');
  errno = 0;
  EXPECT_LT(s.write(big.data(), big.size()), big.size());
  EXPECT_EQ(28, errno);
  EXPECT_TRUE(s.error());
  // errno is cleared before each call, since flush() and close() must each report the failure
  // themselves.
  errno = 0;
  EXPECT_EQ(-1, s.flush());
  EXPECT_EQ(28, errno);
  errno = 0;
  EXPECT_EQ(-1, s.close());
  EXPECT_EQ(28, errno);

  platform::Stream small;
  ASSERT_EQ(0, small.attach(::open("/dev/full", O_WRONLY), "w"));
  EXPECT_EQ(0, small.puts("short\n"));  // buffered: the failure shows on close
  errno = 0;
  EXPECT_EQ(-1, small.close());
  EXPECT_EQ(28, errno);
}

}  // namespace

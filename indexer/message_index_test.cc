/*
 * Runs the indexer over small topic files and compares the bytes it leaves on disk, and the lines
 * it prints, with values worked out from the messages' own sizes. Most tests follow one path:
 * write a topic file through the home fixture, call index(), then read back the index, the topic
 * file or the missing-message list. Each index() call builds a new indexer, so what a second call
 * knows of the first comes from the files alone. The sort and the search for a resume offset are
 * also called directly on files made for them.
 */
#include "indexer/message_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "format/message_file.h"
#include "format/topic_map.h"
#include "indexer/test_fixtures.h"
#include "platform/stream.h"

namespace indexer {
namespace {

using fixtures::message;
using fixtures::numbers_of;
using testkit::same_bytes;

// The indexer is given this DOS path, while the fixture reads and writes the same file by the host
// path below. It is an array rather than a pointer so that sizeof covers the text and its
// terminating zero.
constexpr char kTopicFile[] = "C:\\CORVANE\\C\\T.TXT";
const std::string kTopicHost = "CORVANE/C/T.TXT";
const std::string kIndexHost = "CORVANE/C/T.QVX";
const std::string kRewriteHost = "CORVANE/C/T.QVT";

// Holds a located home and the settings for the next run. A test sets direct_ or before_rewrite_
// before it calls index(), which reads them when it builds its indexer.
class MessageIndexTest : public ::testing::Test {
 protected:
  // Indexes the topic file as list mode does (or direct mode), with an
  // indexer of its own; returns what was printed on standard output.
  std::string index(bool with_missing = false) {
    // index_message_file() takes a writable char pointer, so it gets a copy and the constant stays
    // as it is.
    char path[sizeof kTopicFile];
    std::memcpy(path, kTopicFile, sizeof path);
    platform::Stream missing;
    if (with_missing) {
      // EXPECT is needed here because ASSERT returns without a value, which does not compile in a
      // function returning a string. Append mode creates the list if there is none and keeps
      // earlier lines, so a test that counts lines must empty it first.
      EXPECT_EQ(0, missing.open("C:\\CORVANE\\MISSING.TXT", "a"));
    }
    // Direct mode maps each topic as TRINDEX's driver does, with no
    // JOINED.TXT here.
    format::TopicMap map({});
    IndexMode mode = direct_ ? IndexMode::kDirect : IndexMode::kList;
    // The indexer keeps a pointer to the map, so the map is declared first and is destroyed after
    // it.
    MessageIndexer indexer(mode, direct_ ? &map : nullptr, before_rewrite_);
    testing::internal::CaptureStdout();
    indexer.index_message_file(path, with_missing ? &missing : nullptr);
    // finish() runs while output is still being captured, so anything it prints is part of the
    // returned text. The flush then pushes out what stdio still buffers before the capture ends.
    indexer.finish();
    std::fflush(stdout);
    index_passes_ = indexer.index_line_counter();
    return testing::internal::GetCapturedStdout();
  }

  fixtures::LocatedHome home_;
  bool direct_ = false;
  // Empty unless a test sets it. RewriteOfAnOrderedFile and the like run without a hook.
  RewriteHook before_rewrite_;
  int index_passes_ = 0;  // index files the last index() opened
};

TEST_F(MessageIndexTest, ListModeWritesSortedEntries) {
  std::string m7 = message(7, "seven\n"), m5 = message(5, "five\nfive\n"), m6 = message(6);
  home_.write(kTopicHost, m7 + m5 + m6);
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\n", index());

  std::string bytes = home_.read(kIndexHost);
  // An entry takes 34 bytes, so three messages give 102.
  ASSERT_EQ(102u, bytes.size());
  auto entries = fixtures::entries_of(bytes);
  EXPECT_EQ((std::vector<std::uint32_t>{5, 6, 7}), numbers_of(bytes));
  // Entries are sorted by number but keep offsets into the unsorted file: message 5 comes second
  // there, so it starts where message 7 ends, and message 7, now the last entry, starts at 0.
  EXPECT_EQ(static_cast<std::int32_t>(m7.size()), entries[0].start);
  EXPECT_EQ(static_cast<std::int32_t>(m5.size()), entries[0].length);
  // The count takes in the separator, header and rule lines: 3 plus two body lines is 5.
  EXPECT_EQ(5, entries[0].line_count);
  EXPECT_EQ(0, entries[2].start);
  // The author field holds the author's zero and then '?' up to the field's end.
  EXPECT_EQ(std::string("jsmith\0?????????", 16), bytes.substr(0, 16));
}

TEST_F(MessageIndexTest, DirectModeWritesDescriptorsInFileOrder) {
  // The numbers 7, 5, 6 are out of order on purpose, since a sort in this mode would show in the
  // records' numbers below. The third message belongs to another conference and topic, so its
  // record has to name another file.
  home_.write(kTopicHost, message(7, "body\n", "fifteen-letters") + message(5) +
                              message(6, "x\n", "al", "ibm.pc", "tools"));
  direct_ = true;
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\n", index());

  std::string bytes = home_.read(kIndexHost);
  // A descriptor takes 132 bytes, so three make 396.
  ASSERT_EQ(396u, bytes.size());
  std::vector<format::MessageRecord> records(3);
  for (int i = 0; i < 3; ++i) {
    format::decode_descriptor(reinterpret_cast<const unsigned char*>(bytes.data() + 132 * i),
                              &records[i]);
  }
  EXPECT_EQ(7u, records[0].number);
  EXPECT_STREQ("C:\\CORVANE\\C\\T.TXT", records[0].topic_path);
  EXPECT_STREQ("fifteen-letters", records[0].author);
  EXPECT_EQ(10u, records[0].char_count);
  EXPECT_EQ(5u, records[1].number);
  EXPECT_EQ(static_cast<std::int32_t>(message(7, "body\n", "fifteen-letters").size()),
            records[1].start);
  // The path comes from the message's own conference and topic, not from the file being read, and
  // the dot in ibm.pc becomes an underscore.
  EXPECT_STREQ("C:\\CORVANE\\IBM_PC\\TOOLS.TXT", records[2].topic_path);
  EXPECT_EQ(4, records[2].line_count);
  // The padding byte and the rest of the path field are zero.
  EXPECT_EQ('\0', bytes[113]);
  // The path has 18 characters, so bytes 18 to 64, its terminating zero included, must be zero in
  // the 65-byte field.
  EXPECT_EQ(std::string(65 - 18, '\0'), bytes.substr(18, 65 - 18));
}

TEST_F(MessageIndexTest, EqualNumbersKeepTheirFileOrder) {
  std::string a = message(5, "first copy\n"), b = message(7), c = message(5, "second copy\n");
  home_.write(kTopicHost, a + b + c);
  index();
  // The file holds 5, 7, 5. The sorted order is the first 5 at offset 0, the second 5 after a and
  // b, then 7, so the offsets show which copy of 5 came first.
  auto entries = fixtures::entries_of(home_.read(kIndexHost));
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ(0, entries[0].start);
  EXPECT_EQ(static_cast<std::int32_t>(a.size() + b.size()), entries[1].start);
  EXPECT_EQ(7u, entries[2].number);
}

TEST_F(MessageIndexTest, TwoMessagesOutOfOrderAreSorted) {
  home_.write(kTopicHost, message(9) + message(3));
  index();
  EXPECT_EQ((std::vector<std::uint32_t>{3, 9}), numbers_of(home_.read(kIndexHost)));
}

// Sorts the records' bytes as passes over the file would.
std::string reference_bubble_sort(std::string bytes) {
  const std::size_t size = format::kEntrySize;
  auto number_at = [&](std::size_t at) {
    format::IndexEntry e;
    format::decode_entry(reinterpret_cast<const unsigned char*>(bytes.data() + at), &e);
    return e.number;
  };
  bool swapped = true;
  while (swapped) {
    swapped = false;
    // Adding two sizes to the offset, rather than subtracting from the unsigned total, keeps the
    // test right for empty input or a single record, where a subtraction would wrap around.
    for (std::size_t at = 0; at + 2 * size <= bytes.size(); at += size) {
      // The strict comparison leaves equal numbers where they are, which makes this sort stable
      // and also lets the loop end: swapping equals would set the flag on every pass.
      if (number_at(at) > number_at(at + size)) {
        std::string a = bytes.substr(at, size);
        bytes.replace(at, size, bytes.substr(at + size, size));
        bytes.replace(at + size, size, a);
        swapped = true;
      }
    }
  }
  return bytes;
}

TEST_F(MessageIndexTest, SortInMemoryAndByPassesGiveTheBubbleSortsBytes) {
  // The messages are received in reverse order, with pairs of equal numbers told apart by their
  // offsets.
  const int kEntries = 600;
  std::string bytes;
  for (int i = 0; i < kEntries; ++i) {
    format::IndexEntry e;
    // Filling the field first gives the bytes after the name's zero a known value, so the
    // comparison of whole records does not depend on uninitialised memory.
    std::memset(e.author, '?', sizeof e.author);
    std::snprintf(e.author, sizeof e.author, "a%d", i);
    // Halving makes neighbours share a number: i = 1 gives 599 / 2 = 299 and i = 2 gives 598 / 2 =
    // 299. The first record, 300, and the last, 0, stand alone.
    e.number = static_cast<std::uint32_t>((kEntries - i) / 2);
    e.comment_to = static_cast<std::uint32_t>(i % 7);
    e.start = i * 100;
    e.length = 100;
    e.line_count = static_cast<std::uint16_t>(i);
    unsigned char raw[format::kEntrySize];
    format::encode_entry(e, raw);
    bytes.append(reinterpret_cast<const char*>(raw), sizeof raw);
  }
  const std::string expected = reference_bubble_sort(bytes);
  // Guards the test itself: if the input were already in order, the sort would have nothing to
  // prove.
  ASSERT_NE(expected, bytes);

  struct Case {
    const char* name;
    std::size_t limit;
  };
  // A limit of 0 makes the 20400 bytes too large for the sort in memory, so the same input takes
  // the other way and must end in the same bytes.
  for (const Case& c : {Case{"in memory", kInMemorySortLimit}, Case{"passes over the file", 0}}) {
    home_.write("SORT.QVX", bytes);
    {
      platform::Stream index;
      ASSERT_EQ(0, index.open("C:\\SORT.QVX", "r+b"));
      EXPECT_EQ(SortResult::kResorted, sort_index_file(index, c.limit)) << c.name;
      // The second call on the same open stream must find the order the first one left, and report
      // that nothing had to move.
      EXPECT_EQ(SortResult::kInOrder, sort_index_file(index, c.limit)) << c.name;
    }
    // Read after the inner block has ended, so the stream is closed and its buffered writes are in
    // the file.
    EXPECT_TRUE(same_bytes(expected, home_.read("SORT.QVX"))) << c.name;
  }
}

TEST_F(MessageIndexTest, ResumingAnUnchangedFileAddsNothing) {
  home_.write(kTopicHost, message(1) + message(2) + message(3, "last\n"));
  index();
  std::string first = home_.read(kIndexHost);
  ASSERT_EQ(102u, first.size());
  index();
  EXPECT_TRUE(same_bytes(first, home_.read(kIndexHost)));
}

TEST_F(MessageIndexTest, ResumingParsesOnlyTheAppendedMessages) {
  std::string old_part = message(1) + message(2) + message(3);
  home_.write(kTopicHost, old_part);
  index();
  // Headers that no longer parse stand at the same offsets, so a new parse from the start would
  // find nothing at all.
  std::string spoiled = old_part;
  // One character replaces another, so the file's length and the offsets in the old index still
  // hold.
  for (std::size_t at = spoiled.find(" #"); at != std::string::npos;
       at = spoiled.find(" #", at + 2)) {
    spoiled[at + 1] = 'X';
  }
  home_.write(kTopicHost, spoiled + message(6) + message(4) + message(5));
  index();
  auto entries = fixtures::entries_of(home_.read(kIndexHost));
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3, 4, 5, 6}), numbers_of(home_.read(kIndexHost)));
  // Message 6 is the first one appended, so it starts at the old file's end although its entry is
  // sorted last.
  EXPECT_EQ(static_cast<std::int32_t>(old_part.size()), entries[5].start);
}

TEST_F(MessageIndexTest, ResumingSkipsSeparatorsInTheLastMessagesText) {
  std::string old_part =
      message(1) + message(2) + message(3, "quote:\n" + fixtures::kSeparatorLf + "no header\n");
  home_.write(kTopicHost, old_part);
  index();
  home_.write(kTopicHost, old_part + message(4));
  index();
  EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3, 4}), numbers_of(home_.read(kIndexHost)));
}

TEST_F(MessageIndexTest, ResumingStartsAfterTheMessageLastInTheFile) {
  // Once sorted, the last entry is 9, the file's first message.
  std::string old_part = message(9) + message(8) + message(7);
  home_.write(kTopicHost, old_part);
  index();
  home_.write(kTopicHost, old_part + message(10));
  index();
  // Resuming after entry 9, at offset 0, would read 8 and 7 a second time and give 7, 7, 8, 8, 9,
  // 10. The start has to come from the entry with the highest offset.
  EXPECT_EQ((std::vector<std::uint32_t>{7, 8, 9, 10}), numbers_of(home_.read(kIndexHost)));
}

TEST_F(MessageIndexTest, ShortOrBrokenIndexIsRebuilt) {
  struct Case {
    const char* name;
    std::string old_index;
  };
  const std::vector<Case> cases = {
      {"one entry", std::string(34, 'x')},
      {"two entries", std::string(68, 'x')},
      {"not whole entries", std::string(103, 'x')},
  };
  home_.write(kTopicHost, message(2) + message(1) + message(3));
  for (const Case& c : cases) {
    home_.write(kIndexHost, c.old_index);
    index();
    EXPECT_EQ((std::vector<std::uint32_t>{1, 2, 3}), numbers_of(home_.read(kIndexHost))) << c.name;
    // The size shows that the old bytes are replaced rather than added to, also where the old
    // index was longer than the new one.
    EXPECT_EQ(102u, home_.read(kIndexHost).size()) << c.name;
  }
}

TEST_F(MessageIndexTest, FullDiskIsReported) {
  home_.write(kTopicHost, message(1) + message(2) + message(3));
  // On Linux /dev/full opens normally and fails writes with a disk-full error, so the failure
  // comes from writing the index and not from opening it.
  std::filesystem::create_symlink("/dev/full", home_.host(kIndexHost));
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\nERROR: Out of disk space.\n", index());
}

// A message of more lines than an entry's 16-bit count holds gets no entry,
// and its file is neither checked nor rewritten: a rewrite by a cut count
// would drop most of it.
TEST_F(MessageIndexTest, MessageTooLongForItsLineCountIsLeftOut) {
  auto lines = [](int count) {
    std::string body;
    for (int i = 0; i < count; ++i) body += "x\n";
    return body;
  };
  // 65532 body lines make a message of 65535 lines, which fits.
  const std::string fits = message(2, lines(65532)) + message(1);
  home_.write(kTopicHost, fits);
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\n", index(true));
  auto entries = fixtures::entries_of(home_.read(kIndexHost));
  ASSERT_EQ(2u, entries.size());
  EXPECT_EQ(65535, entries[1].line_count);

  const std::string too_long = message(2, lines(65533)) + message(1);
  home_.write(kTopicHost, too_long);
  EXPECT_EQ(
      "Index: C:\\CORVANE\\C\\T.TXT\n"
      "ERROR: Message too long for its index, not indexed: c/t #2.\n",
      index(true));
  EXPECT_EQ((std::vector<std::uint32_t>{1}), numbers_of(home_.read(kIndexHost)));
  // The messages are still in the order 2, 1, so a rewrite would have changed these bytes.
  EXPECT_TRUE(same_bytes(too_long, home_.read(kTopicHost)));
  EXPECT_FALSE(home_.exists(kRewriteHost));
}

// Read as text, a message file ends at its first Ctrl-Z, so what follows the mark is not indexed
// and the file is not rewritten without it.
TEST_F(MessageIndexTest, TextAfterAnEndOfFileMarkIsKept) {
  // The mark lies inside message 1, and 3 stands before 2 after it. Both a rewrite and a check for
  // gaps would therefore leave traces, which the checks below look for.
  const std::string marked = message(1, "a\x1a b\n") + message(3) + message(2);
  home_.write(kTopicHost, marked);
  EXPECT_EQ(
      "Index: C:\\CORVANE\\C\\T.TXT\n"
      "ERROR: Text after an end-of-file mark not indexed: C:\\CORVANE\\C\\T.TXT.\n",
      index(true));
  EXPECT_TRUE(same_bytes(marked, home_.read(kTopicHost)));
  EXPECT_FALSE(home_.exists(kRewriteHost));
  EXPECT_EQ("", home_.read("CORVANE/MISSING.TXT"));

  // A mark with nothing after it is only the end.
  home_.write(kTopicHost, message(2) + message(1) + "\x1a\x1a");
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\n", index(true));
  // With nothing to lose after the marks the rewrite goes ahead: the messages are put in order and
  // the marks are dropped.
  EXPECT_TRUE(same_bytes(message(1) + message(2), home_.read(kTopicHost)));
}

// Direct mode reads the capture once: a mark found while parsing is followed by a look at the bytes
// after it, wherever it lies.
TEST_F(MessageIndexTest, DirectModeSeesTextAfterAMarkPastTheFirstBlock) {
  std::string big;
  std::size_t count = 0;
  for (std::uint32_t n = 1; big.size() < 200000; ++n, ++count)
    big += message(n, std::string(700, 'x') + "\n");
  direct_ = true;
  // Further marks after the first do not count as text, but a line end after them does.
  const struct {
    std::string tail;
    bool said;
  } cases[] = {{"", false},
               {"\x1a", false},
               {"\x1a\x1a\x1a", false},
               {"\x1a more", true},
               {"\x1a\x1a\n", true}};
  for (const auto& c : cases) {
    home_.write(kTopicHost, big + c.tail);
    const std::string said = index();
    EXPECT_EQ(c.said, said.find("Text after an end-of-file mark") != std::string::npos)
        << testing::PrintToString(c.tail) << said;
    // The size stays the same over the five runs, so each run writes the index afresh, and the
    // text after the mark neither adds nor removes a descriptor.
    EXPECT_EQ(132 * count, home_.read(kIndexHost).size());
  }
}

// Each missing number of a gap is listed, up to 10000 of them; a longer gap
// comes from a garbled number and is named in one line.
TEST_F(MessageIndexTest, GapsTooLongToListAreNamedOnce) {
  struct Case {
    std::uint32_t last;
    std::string out;
    std::size_t missing_lines;
  };
  // From 1 to 10002 the missing numbers are 2 to 10001, just 10000 of them, and the list has one
  // line more than that. From 1 to 10003 there are 10001, one over the limit. The last case is the
  // largest 32-bit number.
  const Case cases[] = {
      {10002, "", 10001},
      {10003, "ERROR: Too many missing to list: 2 to 10002.\n", 0},
      {4294967295u, "ERROR: Too many missing to list: 2 to 4294967294.\n", 0},
  };
  for (const Case& c : cases) {
    home_.write(kTopicHost, message(1) + message(c.last));
    // The list is opened for appending, so without this each case would also count the lines of
    // the one before.
    home_.write("CORVANE/MISSING.TXT", "");
    std::string out = index(true);
    if (c.missing_lines == 0) {
      EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\n" + c.out, out) << c.last;
    }
    std::string listed = home_.read("CORVANE/MISSING.TXT");
    EXPECT_EQ(c.missing_lines,
              static_cast<std::size_t>(std::count(listed.begin(), listed.end(), '\n')))
        << c.last;
    EXPECT_TRUE(same_bytes(message(1) + message(c.last), home_.read(kTopicHost))) << c.last;
  }
}

TEST_F(MessageIndexTest, RewriteOfAnOrderedFileKeepsItsBytesAndIndex) {
  std::string bytes = message(1) + message(2) + message(3);
  home_.write(kTopicHost, bytes);
  EXPECT_EQ("Index: C:\\CORVANE\\C\\T.TXT\n", index(true));
  EXPECT_TRUE(same_bytes(bytes, home_.read(kTopicHost)));
  EXPECT_FALSE(home_.exists(kRewriteHost));
  EXPECT_EQ(1, index_passes_);  // not indexed again
  EXPECT_EQ(102u, home_.read(kIndexHost).size());
}

TEST_F(MessageIndexTest, RewriteThatMovesOffsetsIsIndexedAgain) {
  // Bare LF line ends become CR LF, so every later message moves.
  std::string lf_only = fixtures::kSeparatorLf + "c/t #1, from a, 1 chars,\n" + fixtures::kRuleLf +
                        "x\n" + fixtures::kSeparatorLf + "c/t #2, from a, 1 chars,\n" +
                        fixtures::kRuleLf + "y\n";
  home_.write(kTopicHost, lf_only);
  index(true);
  EXPECT_TRUE(same_bytes(testkit::crlf(lf_only), home_.read(kTopicHost)));
  EXPECT_EQ(2, index_passes_);
  auto entries = fixtures::entries_of(home_.read(kIndexHost));
  ASSERT_EQ(2u, entries.size());
  // Both messages have the same length, so after the conversion the second starts at exactly half
  // the file.
  EXPECT_EQ(static_cast<std::int32_t>(testkit::crlf(lf_only).size() / 2), entries[1].start);
}

TEST_F(MessageIndexTest, RewriteInNumberOrderIsIndexedAgain) {
  std::string m3 = message(3), m1 = message(1, "one\n"), m2 = message(2, "two\ntwo\n");
  // A header with no rule line after it gets no entry, yet its text must survive the rewrite and
  // stay at the end of the file.
  std::string incomplete =
      testkit::crlf(fixtures::kSeparatorLf + "c/t #4, from x, 1 chars,\nno rule yet\n");
  home_.write(kTopicHost, m3 + m1 + m2 + incomplete);
  index(true);
  EXPECT_TRUE(same_bytes(m1 + m2 + m3 + incomplete, home_.read(kTopicHost)));
  EXPECT_EQ(2, index_passes_);
  auto entries = fixtures::entries_of(home_.read(kIndexHost));
  ASSERT_EQ(3u, entries.size());
  EXPECT_EQ(static_cast<std::int32_t>(m1.size() + m2.size()), entries[2].start);
}

TEST_F(MessageIndexTest, TopicFileIsWholeAtEveryStepOfTheRewrite) {
  std::string before = message(2) + message(1);
  std::string after = message(1) + message(2);
  home_.write(kTopicHost, before);
  // What a crashed earlier run left behind does no harm.
  home_.write(kRewriteHost, "stale lines of a crashed run\r\n" + before + before);
  std::string seen_topic_file;
  std::string seen_rewrite;
  int calls = 0;
  // The hook runs when the new file is written but has not yet replaced the topic file. Both are
  // read here by name, so the rewrite must already be on disk in full, with no stale lines left in
  // it.
  before_rewrite_ = [&](const char* rewrite_path, const char* message_path) {
    ++calls;
    EXPECT_STREQ("C:\\CORVANE\\C\\T.QVT", rewrite_path);
    EXPECT_STREQ(kTopicFile, message_path);
    seen_topic_file = home_.read(kTopicHost);
    seen_rewrite = home_.read(kRewriteHost);
  };
  index(true);
  EXPECT_EQ(1, calls);
  EXPECT_TRUE(same_bytes(before, seen_topic_file));
  EXPECT_TRUE(same_bytes(after, seen_rewrite));
  EXPECT_TRUE(same_bytes(after, home_.read(kTopicHost)));
  EXPECT_FALSE(home_.exists(kRewriteHost));
}

TEST(ResumeOffsetTest, FirstSeparatorThatAHeaderFollows) {
  testkit::ScratchWorld world;
  // The first separator in the text is followed by another separator and the second by plain text,
  // so neither marks a message.
  std::string quoted = message(1, fixtures::kSeparatorLf + fixtures::kSeparatorLf + "text\n");
  struct Case {
    const char* name;
    std::string bytes;
    long expected;
  };
  const std::vector<Case> cases = {
      {"next message", message(1) + message(2), static_cast<long>(message(1).size())},
      {"separators in text", quoted + message(2), static_cast<long>(quoted.size())},
      {"nothing after", message(1), -1},
      {"separator at the end", message(1) + testkit::crlf(fixtures::kSeparatorLf), -1},
  };
  format::MessageParser parser;
  for (const Case& c : cases) {
    testkit::ScratchWorld::write(world.host('C', "M.TXT"), c.bytes);
    platform::Stream file;
    ASSERT_EQ(0, file.open("C:\\M.TXT", "r"));
    // The search starts at offset 0, where message 1 itself begins, and must pass over that
    // message: with nothing after it the answer is -1, not 0. The stream is in text mode, yet the
    // expected offsets count the CR bytes on disk.
    EXPECT_EQ(c.expected, find_resume_offset(parser, file, 0, format::kLongLayout)) << c.name;
  }
}

}  // namespace
}  // namespace indexer

/*
 * Checks how ReadMarks turns single message numbers into sorted ranges per topic, and how those
 * ranges reach the marks file and come back. Each test makes its own ScratchWorld first, then
 * loads the marks before it changes, saves or prints them. The tests compare text() and the file's
 * bytes with exact strings, so column widths and line ends count as part of the format.
 */
#include "reader/read_marks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "shared/home_files.h"
#include "testkit/testkit.h"

namespace reader {
namespace {

using testkit::ScratchWorld;

TEST(ReadMarks, RangesJoinAndSplitAsMarksChange) {
  ScratchWorld world;
  ReadMarks marks;
  ASSERT_EQ(marks.load("C:\\"), 0);
  // The order is mixed on purpose: 4 joins 3 to 5, and 8 joins 7 to 9, which leaves 1,3-5,7-9.
  for (std::uint32_t n : {5u, 3u, 4u, 9u, 7u, 8u, 1u}) EXPECT_TRUE(marks.mark("c/t", n, true));
  EXPECT_FALSE(marks.mark("c/t", 4, true));  // already read
  // The largest 32-bit number must stand as a range of its own, although the number after it would
  // wrap to 0.
  EXPECT_TRUE(marks.mark("other/topic", 4294967295u, true));
  EXPECT_EQ(marks.text(),
            "c/t                             1,3-5,7-9\n"
            "other/topic                     4294967295\n");
  // Taking 8 out of 7-9 splits it into 7,9, while taking 3 out of 3-5 only moves its start. A
  // topic that loses its last mark loses its line too.
  EXPECT_TRUE(marks.mark("c/t", 8, false));
  EXPECT_TRUE(marks.mark("c/t", 3, false));
  EXPECT_TRUE(marks.mark("other/topic", 4294967295u, false));
  EXPECT_EQ(marks.text(), "c/t                             1,4-5,7,9\n");
  EXPECT_TRUE(marks.is_read("c/t", 4));
  EXPECT_FALSE(marks.is_read("c/t", 8));
  EXPECT_FALSE(marks.is_read("c/u", 1));
}

TEST(ReadMarks, SavedWholeInANewFileNeverInPlace) {
  ScratchWorld world;
  const std::string file = world.host('C', "TRMARKS.TXT");
  // The last two lines do not parse as marks, yet the save must write them back unchanged.
  ScratchWorld::write(file,
                      "a conf/topic                    2-4\r\n"
                      "not a marks line\r\n"
                      "x/y 3-1\r\n");
  // A second name for the file as it was would change too if the file were changed in place.
  std::filesystem::create_hard_link(file, world.host('C', "OLD.TXT"));
  ReadMarks marks;
  ASSERT_EQ(marks.load("C:"), 0);
  EXPECT_TRUE(marks.is_read("a conf/topic", 3));
  EXPECT_TRUE(marks.mark("a conf/topic", 5, true));
  ASSERT_EQ(marks.save(), 0);
  EXPECT_TRUE(
      testkit::same_bytes("a conf/topic                    2-5\r\n"
                          "not a marks line\r\n"
                          "x/y 3-1\r\n",
                          ScratchWorld::read(file)));
  EXPECT_TRUE(
      testkit::same_bytes("a conf/topic                    2-4\r\n"
                          "not a marks line\r\n"
                          "x/y 3-1\r\n",
                          ScratchWorld::read(world.host('C', "OLD.TXT"))));
  EXPECT_FALSE(ScratchWorld::exists(world.host('C', shared::kMarksWork)));
}

// Two readers run at once, and each save takes in what the other saved.
TEST(ReadMarks, TwoReadersKeepEachOthersMarks) {
  ScratchWorld world;
  ReadMarks first, second;
  ASSERT_EQ(first.load("C:"), 0);
  ASSERT_EQ(second.load("C:"), 0);
  first.mark("c/t", 1, true);
  first.mark("c/t", 2, true);
  ASSERT_EQ(first.save(), 0);
  second.mark("c/t", 3, true);
  second.mark("d/u", 9, true);
  ASSERT_EQ(second.save(), 0);
  EXPECT_TRUE(second.is_read("c/t", 1));  // the first reader's, taken in
  // The file now holds 1-3 for c/t, so this save must remove only 2 and still take in the second
  // reader's 3 and d/u.
  first.mark("c/t", 2, false);
  ASSERT_EQ(first.save(), 0);
  EXPECT_EQ(first.text(),
            "c/t                             1,3\n"
            "d/u                             9\n");
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf(first.text()),
                                  ScratchWorld::read(world.host('C', "TRMARKS.TXT"))));
}

TEST(ReadMarks, RangesThatDoNotRead) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
  EXPECT_TRUE(parse_ranges("1-3,5,7-7", &ranges));
  EXPECT_EQ(ranges.size(), 3u);
  // Ranges must ascend without repeats, and the last case ends one past the largest 32-bit number.
  for (const char* bad : {"", "3-1", "1,1", "2,1", "1-", "-1", "1,,2", "a", "1-4294967296"})
    EXPECT_FALSE(parse_ranges(bad, &ranges)) << bad;
}

}  // namespace
}  // namespace reader

// These tests cover the message-ids of earlier sessions: they are found in one pass, the last line
// of an id counts, and an append is made once however often a kill cut it short.
#include "session/message_ids.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testkit/testkit.h"

namespace {

using session::IdNumbers;
using session::message_id_key;

TEST(IdNumbersTest, TheLaterOfTwoAddsCountsBeforeAndAfterTheMerge) {
  IdNumbers numbers;
  // Makes enough adds that the early ones are merged and sorted and the late ones are not.
  for (std::uint64_t i = 0; i < 1000; ++i) numbers.add(i * 7919 % 1000, i);
  numbers.add(5, 5000);
  EXPECT_EQ(*numbers.find(5), 5000u);
  ASSERT_NE(numbers.find(7919 % 1000), nullptr);
  EXPECT_EQ(*numbers.find(7919 % 1000), 1u);
  EXPECT_EQ(numbers.find(1000), nullptr);
  EXPECT_EQ(numbers.size(), 1000u);
  EXPECT_EQ(*numbers.find(5), 5000u);
  EXPECT_NE(message_id_key("a.b", "<1@x>"), message_id_key("a.c", "<1@x>"));
}

TEST(MessageIdsTest, OnePassFindsTheWantedAndAWholeGroupAndAppendsOnce) {
  testkit::ScratchWorld world;
  testkit::ScratchWorld::make_dirs(world.host('C', "CORVANE/TRNEW"));
  const std::string home = "C:\\CORVANE";
  const std::string file = world.host('C', "CORVANE/MSGIDS.TXT");
  // With no file yet, nothing is found and nothing fails.
  IdNumbers none;
  EXPECT_EQ(session::find_message_ids(home, {message_id_key("g", "<1@x>")}, "mail:INBOX", &none),
            0);
  EXPECT_EQ(none.size(), 0u);

  testkit::ScratchWorld::write(file, session::message_id_line("g", 1, "<1@x>") +
                                         session::message_id_line("g", 2, "<2@x>") +
                                         session::message_id_line("mail:INBOX", 7, "<m@x>") +
                                         session::message_id_line("h", 9, "<1@x>") +
                                         session::message_id_line("g", 3, "<1@x>") +
                                         "g\tnot a number\t<3@x>\r\n" + "g\t4\t<4@x");
  EXPECT_EQ(session::message_id_line("g", 1, "<a\tb>"), "");
  std::vector<std::uint64_t> wanted = {message_id_key("g", "<1@x>"), message_id_key("g", "<3@x>"),
                                       message_id_key("g", "<4@x")};
  std::sort(wanted.begin(), wanted.end());
  IdNumbers found;
  ASSERT_EQ(session::find_message_ids(home, wanted, "mail:INBOX", &found), 0);
  EXPECT_EQ(found.size(), 2u);
  EXPECT_EQ(*found.find(message_id_key("g", "<1@x>")), 3u);  // the last line counts
  EXPECT_EQ(*found.find(message_id_key("mail:INBOX", "<m@x>")), 7u);
  EXPECT_EQ(found.find(message_id_key("g", "<2@x>")), nullptr);  // not asked for
  EXPECT_EQ(found.find(message_id_key("g", "<4@x")), nullptr);   // a line cut short

  // The append ends the line that a kill cut short, and an append made again after a kill gives the
  // same file as one made once.
  const std::string pending = "C:\\CORVANE\\TRNEW\\MSGIDS.QVI";
  const std::string lines = session::message_id_line("g", 5, "<5@x>");
  testkit::ScratchWorld::write(world.host('C', "CORVANE/TRNEW/MSGIDS.QVI"), lines);
  const std::int64_t keep = session::message_ids_size(home);
  const std::string before = testkit::ScratchWorld::read(file);
  ASSERT_EQ(session::append_message_ids(home, pending, keep), 0);
  const std::string once = testkit::ScratchWorld::read(file);
  EXPECT_EQ(once, before + "\r\n" + lines);
  testkit::ScratchWorld::write(file, once.substr(0, once.size() - 3));
  ASSERT_EQ(session::append_message_ids(home, pending, keep), 0);
  EXPECT_EQ(testkit::ScratchWorld::read(file), once);
}

}  // namespace

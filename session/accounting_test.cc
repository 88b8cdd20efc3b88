#include "session/accounting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "format/index_record.h"
#include "platform/stream.h"
#include "testkit/testkit.h"

namespace session {
namespace {

struct Message {
  int topic;
  std::uint32_t number;
  bool operator<(const Message& o) const {
    return topic != o.topic ? topic < o.topic : number < o.number;
  }
  bool operator==(const Message&) const = default;
};

std::string topic_name(int t) {
  return "conf" + std::to_string(t % 3) + "/topic" + std::to_string(t);
}

void write_index(const char* path, const std::vector<Message>& messages) {
  platform::Stream file;
  ASSERT_EQ(0, file.open(path, "wb"));
  for (const Message& m : messages) {
    format::MessageRecord d{};
    std::snprintf(d.conference, sizeof d.conference, "conf%d", m.topic % 3);
    std::snprintf(d.topic, sizeof d.topic, "topic%d", m.topic);
    std::snprintf(d.topic_path, sizeof d.topic_path, "C:\\CORVANE\\C\\T%d.TXT", m.topic);
    d.number = m.number;
    ASSERT_EQ(0, format::write_descriptor(file, d));
  }
  ASSERT_EQ(0, file.close());
}

// Computes what the account must find: the captured messages less the indexed ones, copy for copy,
// in topic and number order.
std::vector<Message> lacking(std::vector<Message> captured, std::vector<Message> indexed) {
  std::sort(captured.begin(), captured.end());
  std::sort(indexed.begin(), indexed.end());
  std::vector<Message> out;
  std::set_difference(captured.begin(), captured.end(), indexed.begin(), indexed.end(),
                      std::back_inserter(out));
  std::sort(out.begin(), out.end(), [](const Message& a, const Message& b) {
    return topic_name(a.topic) != topic_name(b.topic) ? topic_name(a.topic) < topic_name(b.topic)
                                                      : a.number < b.number;
  });
  return out;
}

std::vector<Message> account(const std::vector<Message>& captured, const char* index) {
  MessageTally tally;
  EXPECT_EQ(0, tally.read_index(index));
  for (const Message& m : captured) tally.add_captured(topic_name(m.topic), m.number);
  std::vector<Message> out;
  for (const MessageName& n : tally.not_indexed()) {
    int t = std::stoi(n.topic.substr(n.topic.find("topic") + 5));
    out.push_back({t, n.number});
  }
  EXPECT_FALSE(tally.index_failed());
  EXPECT_EQ(captured.size(), tally.captured());
  return out;
}

// The index is read alongside the capture, so the test tries indexes that leave messages out,
// repeat them, move them far, hold ones the capture lacks or come in another order altogether. The
// result is always the difference of the two as wholes.
TEST(MessageTallyTest, FindsWhatTheIndexLacksHoweverItsOrderDiffers) {
  testkit::ScratchWorld world("C");
  std::mt19937 random(20261224);
  for (int round = 0; round < 300; ++round) {
    std::vector<Message> captured;
    const int size = static_cast<int>(random() % 400);
    for (int i = 0; i < size; ++i) {
      captured.push_back(
          {static_cast<int>(random() % 7), static_cast<std::uint32_t>(random() % 150)});
    }
    std::vector<Message> indexed = captured;
    switch (round % 5) {
      case 0:  // in step
        break;
      case 1:  // some left out
        std::erase_if(indexed, [&](const Message&) { return random() % 10 == 0; });
        break;
      case 2:  // one moved far, one repeated, one the capture lacks
        if (indexed.size() > 2) {
          std::rotate(indexed.begin(), indexed.begin() + 1, indexed.end());
          indexed.push_back(indexed[random() % indexed.size()]);
        }
        indexed.insert(indexed.begin(), Message{9, 1});
        break;
      case 3:  // another order altogether
        std::shuffle(indexed.begin(), indexed.end(), random);
        break;
      case 4:  // nothing indexed
        indexed.clear();
        break;
    }
    write_index("C:\\CAP.QVX", indexed);
    EXPECT_EQ(lacking(captured, indexed), account(captured, "C:\\CAP.QVX")) << "round " << round;
  }
}

TEST(MessageTallyTest, CountsDescriptorsOfAnIndex) {
  testkit::ScratchWorld world("C");
  write_index("C:\\CAP.QVX", {{1, 1}, {1, 2}, {2, 5}});
  EXPECT_EQ(3, count_descriptors("C:\\CAP.QVX"));
  EXPECT_EQ(-1, count_descriptors("C:\\NONE.QVX"));
}

}  // namespace
}  // namespace session

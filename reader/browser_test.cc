// These tests drive the full-screen reader without a screen: keys go in and rows come out.
#include "reader/browser.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "reader/sample_home.h"
#include "testkit/testkit.h"

namespace reader {
namespace {

using testkit::ScratchWorld;

std::vector<std::string> texts(Browser& browser, int rows, int columns) {
  std::vector<std::string> out;
  for (const Row& row : browser.layout(rows, columns)) out.push_back(row.text);
  return out;
}

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.file();
    std::string error;
    ASSERT_EQ(library_.open("C:\\CORVANE", &error), 0) << error;
    browser_.start();
  }
  void keys(const std::string& typed) {
    for (char c : typed) browser_.handle_key(static_cast<unsigned char>(c));
  }

  reader::SampleHome home_;
  Library library_;
  Browser browser_{library_};
};

TEST_F(BrowserTest, TopicsThenTheThreadedListThenTheMessage) {
  std::vector<Row> rows = browser_.layout(8, 60);
  ASSERT_EQ(rows.size(), 8u);
  EXPECT_EQ(rows[0].text, "Corvane reader - topics" + std::string(37, ' '));
  EXPECT_TRUE(rows[0].reverse);
  // The cursor starts on the topic of the log's first new message.
  EXPECT_EQ(rows[3].text, "N kitchen/breads                         6      6           ");
  EXPECT_TRUE(rows[3].reverse && rows[3].bold);
  EXPECT_EQ(rows[6].text.substr(0, 38), "New messages start in kitchen/breads: ");
  EXPECT_EQ(rows[7].text, "Enter:Open Tab:Next unread /:Search c:All read R:Replies m:M");

  browser_.handle_key(kKeyEnter);
  EXPECT_EQ(browser_.screen(), Browser::Screen::kMessages);
  std::vector<std::string> list = texts(browser_, 10, 64);
  EXPECT_EQ(list[1], "N     88  bmarsh          Mon Dec 21 19:12  My starter has gone ");
  EXPECT_EQ(list[3], "N     90  hwoller         Mon Dec 21 21:40    > Before you move ");
  EXPECT_EQ(list[4], "N     91  bmarsh          Tue Dec 22 07:55      > I was at 1:5:5");

  keys("jjj\r");  // down to 91, read it
  std::vector<std::string> view = texts(browser_, 10, 64);
  EXPECT_EQ(view[0].substr(0, 44), "Corvane reader - kitchen/breads #91 (4 of 6)");
  EXPECT_EQ(view[1], "kitchen/breads #91, from bmarsh, 121 chars, Tue Dec 22 07:55:31 ");
  EXPECT_TRUE(library_.is_read(1, 91));
  EXPECT_FALSE(library_.is_read(1, 90));
  // t shows the message that this one comments on, and q goes back to the list on its row.
  keys("t");
  EXPECT_EQ(texts(browser_, 10, 64)[1].substr(0, 19), "kitchen/breads #90,");
  keys("q");
  EXPECT_EQ(browser_.screen(), Browser::Screen::kMessages);
  EXPECT_EQ(texts(browser_, 10, 64)[3].substr(0, 9), "      90 ");  // read: no N
}

TEST_F(BrowserTest, AMailShowsFromItsSenderLine) {
  keys("kk\r\r");  // up to the mail topic, its first message
  std::vector<std::string> view = texts(browser_, 8, 60);
  EXPECT_EQ(view[0].substr(0, 46), "Corvane reader - yourmail/mail #20817 (1 of 6)");
  EXPECT_EQ(view[1], "From: sfarrant@veq.example");
  EXPECT_EQ(view[5], "Subject: Script for the evening busy signal");
}

TEST_F(BrowserTest, ResizeCutsAndWrapsToTheNewWidth) {
  keys("\r\r");  // kitchen/breads #88
  std::vector<std::string> wide = texts(browser_, 12, 80);
  EXPECT_EQ(wide[4], "four hours and now it barely moves overnight.  Same flour, same water, same");
  std::vector<std::string> narrow = texts(browser_, 12, 30);
  // Wrapped lines break at blanks, so no word is broken over two rows.
  EXPECT_EQ(narrow[1], "kitchen/breads #88, from ");
  EXPECT_EQ(narrow[2], "bmarsh, 188 chars, Mon Dec 21 ");
  keys("w");
  narrow = texts(browser_, 12, 30);
  EXPECT_EQ(narrow[1], "kitchen/breads #88, from bmar$");
  EXPECT_EQ(narrow[2], "--------------------------");
  // A screen with too few rows for a body still gets a row of each kind that fits.
  EXPECT_EQ(texts(browser_, 2, 30).size(), 2u);
}

TEST_F(BrowserTest, SearchPromptResultsAndBack) {
  keys("Srye");
  EXPECT_EQ(texts(browser_, 8, 60)[6], "Search every topic for: rye");
  browser_.handle_key(kKeyEnter);
  ASSERT_EQ(browser_.screen(), Browser::Screen::kResults);
  std::vector<std::string> hits = texts(browser_, 8, 70);
  EXPECT_EQ(hits[1].substr(0, 42), "N yourmail/mail                    20851  ");
  EXPECT_EQ(hits[6], "3 messages hold \"rye\".");
  keys("j\r");
  EXPECT_EQ(texts(browser_, 8, 70)[1].substr(0, 19), "kitchen/breads #92,");
  keys("q");
  EXPECT_EQ(browser_.screen(), Browser::Screen::kResults);
  keys("q");
  EXPECT_EQ(browser_.screen(), Browser::Screen::kTopics);
  // Within a topic, a search finds the hits of that topic alone and goes back to its list.
  keys("\rjj/the\r");
  ASSERT_EQ(browser_.screen(), Browser::Screen::kResults);
  std::vector<std::string> in_topic = texts(browser_, 12, 60);
  EXPECT_EQ(in_topic[10], "4 messages hold \"the\".");
  for (int r = 1; r <= 4; ++r) EXPECT_EQ(in_topic[r].substr(2, 15), "kitchen/breads ") << r;
  keys("q");
  ASSERT_EQ(browser_.screen(), Browser::Screen::kMessages);
  EXPECT_TRUE(browser_.layout(12, 60)[3].reverse);  // the cursor kept its row
  keys("Snothing like it\r");
  EXPECT_EQ(browser_.status(), "Not found: nothing like it");
  keys("S\x07");
  EXPECT_EQ(browser_.status(), "Cancelled.");
}

// Reading starts at the first new message that the log names, even though the thread order puts
// another unread one before it.
TEST(BrowserStart, TabGoesFirstToTheLogsFirstNewMessage) {
  testkit::ScratchWorld world;
  auto message = [](int number, int comment_to) {
    std::string comment =
        comment_to == 0 ? "" : "This is a comment to message " + std::to_string(comment_to) + "\n";
    return testkit::crlf("==========================\nc/t #" + std::to_string(number) +
                         ", from a, 1 chars, Wed\n" + comment +
                         "--------------------------\nbody " + std::to_string(number) + "\n");
  };
  testkit::ScratchWorld::write(world.host('C', "H/JOINED.TXT"),
                               "c/t                             e C:\\H\\C\\T.TXT\r\n");
  testkit::ScratchWorld::write(world.host('C', "H/C/T.TXT"),
                               message(1, 0) + message(2, 0) + message(3, 1));
  testkit::ScratchWorld::write(world.host('C', "H/NEW_MESS.LOG"),
                               "c/t                             000002 N\r\n"
                               "c/t                             000003 N\r\n");
  testkit::ScratchWorld::write(world.host('C', "H/TRMARKS.TXT"), "c/t 1\r\n");
  Library library;
  std::string error;
  ASSERT_EQ(library.open("C:\\H", &error), 0) << error;
  Browser browser(library);
  browser.start();
  browser.handle_key('\t');
  EXPECT_EQ(browser.layout(8, 40)[1].text, "c/t #2, from a, 1 chars, Wed");
  // Then the walk goes on in the thread order and round to the top: 3 stands under 1, before 2.
  browser.handle_key('\t');
  EXPECT_EQ(browser.layout(8, 40)[1].text, "c/t #3, from a, 1 chars, Wed");
  browser.handle_key('\t');
  EXPECT_EQ(browser.status(), "No unread messages left.");
  browser.handle_key('q');
  std::vector<Row> rows = browser.layout(8, 40);
  EXPECT_EQ(rows[2].text.substr(0, 12), "       3  a ");
  EXPECT_TRUE(rows[2].reverse);  // the cursor on #3, read last
}

// In a home where nothing has been filed yet, no key does anything harmful.
TEST(BrowserEmpty, EveryKeyOnAHomeWithoutTopics) {
  testkit::ScratchWorld world;
  testkit::ScratchWorld::make_dirs(world.host('C', "CORVANE"));
  Library library;
  std::string error;
  ASSERT_EQ(library.open("C:\\CORVANE", &error), 0) << error;
  Browser browser(library);
  browser.start();
  for (int key : std::initializer_list<int>{'\t', 'N', kKeyEnter, 'j', 'k', kKeyEnd, 'c', 'u', 'n',
                                            'p', 't', 'w', 's', 'q'}) {
    Outcome outcome = browser.handle_key(key);
    if (key == 'q') {
      EXPECT_TRUE(outcome.quit);
    }
    browser.layout(6, 40);
  }
  browser.start();
  for (char c : std::string("/x\r")) browser.handle_key(static_cast<unsigned char>(c));
  EXPECT_EQ(browser.status(), "Not found: x");
  EXPECT_EQ(browser.screen(), Browser::Screen::kTopics);
  browser.start();
  EXPECT_EQ(browser.layout(6, 60)[4].text,
            "JOINED.TXT lists no topic yet: nothing has been filed.");
}

// Catch-up asks first, counts afresh and is undone by u in the topic list, which leaves what was
// read before it as it was.
TEST_F(BrowserTest, CatchUpAsksCountsAfreshAndCanBeUndone) {
  const std::size_t breads = static_cast<std::size_t>(library_.find_topic("kitchen/breads"));
  browser_.handle_key('c');
  EXPECT_EQ(browser_.status(), "Mark all 6 messages of kitchen/breads read? y/n");
  browser_.handle_key('n');
  EXPECT_EQ(browser_.status(), "Nothing was marked.");
  EXPECT_EQ(library_.counts(breads).unread, 6u);

  keys("\r\rqq");  // 88 read
  EXPECT_EQ(library_.counts(breads).unread, 5u);
  keys("cy");
  EXPECT_EQ(browser_.status(),
            "Marked 5 messages of kitchen/breads read; u in the topic list undoes it.");
  EXPECT_EQ(library_.counts(breads).unread, 0u);
  EXPECT_EQ(texts(browser_, 8, 60)[3],
            "  kitchen/breads                         6      0           ");
  browser_.handle_key('c');
  EXPECT_EQ(browser_.status(), "Every message of kitchen/breads is read already.");

  browser_.handle_key('u');
  EXPECT_EQ(browser_.status(), "Marked the 5 messages of kitchen/breads unread again.");
  EXPECT_EQ(library_.counts(breads).unread, 5u);
  EXPECT_TRUE(library_.is_read(breads, 88));
  EXPECT_FALSE(library_.is_read(breads, 89));
  browser_.handle_key('u');
  EXPECT_EQ(browser_.status(), "There is no catch-up to undo.");

  // After another catch-up, one message marked unread in the list makes one unread, not the old
  // count plus one.
  keys("cy\rju");
  EXPECT_EQ(texts(browser_, 8, 60)[0].substr(0, 57),
            "Corvane reader - kitchen/breads: 6 messages, 1 unread    ");
  EXPECT_TRUE(testkit::same_bytes("kitchen/breads                  88,90-93\r\n",
                                  ScratchWorld::read(home_.home_host() + "/TRMARKS.TXT")));
}

// When the marks cannot be saved (a folder has taken the lock file's name), the failure stays on
// the status row until a key, and Q asks before leaving.
TEST_F(BrowserTest, AFailedSaveOfTheMarksStaysAndLeavingAsks) {
  const std::string lock = home_.home_host() + "/TRMARKS.LCK";
  ScratchWorld::make_dirs(lock);
  browser_.handle_key('\t');
  ASSERT_EQ(browser_.screen(), Browser::Screen::kView);
  const std::string said = texts(browser_, 10, 200)[8];
  EXPECT_EQ(said.rfind("cannot save the read marks in C:\\CORVANE\\TRMARKS.TXT", 0), 0u) << said;
  // The next message's mark fails too and says so again; a key that marks nothing clears the
  // message.
  browser_.handle_key('n');
  EXPECT_EQ(texts(browser_, 10, 200)[8], said);
  browser_.handle_key('j');
  EXPECT_EQ(texts(browser_, 10, 200)[8].rfind("cannot save", 0), std::string::npos);

  EXPECT_FALSE(browser_.handle_key('Q').quit);
  EXPECT_EQ(browser_.status(), "The read marks could not be saved: leave anyway? y/n");
  EXPECT_FALSE(browser_.handle_key('n').quit);
  EXPECT_EQ(browser_.status(), "Still here: the read marks wait to be saved.");
  EXPECT_FALSE(browser_.handle_key('Q').quit);
  EXPECT_TRUE(browser_.handle_key('y').quit);

  // With the lock free again, Q saves what waited and leaves at once.
  std::filesystem::remove(lock);
  EXPECT_TRUE(browser_.handle_key('Q').quit);
  EXPECT_TRUE(testkit::same_bytes("kitchen/breads                  88-89\r\n",
                                  ScratchWorld::read(home_.home_host() + "/TRMARKS.TXT")));
}

}  // namespace
}  // namespace reader

// These tests cover the message view's keys for text: cut lines scrolled sideways, and the
// attachments of a MIME message saved to files of the host.
#include <gtest/gtest.h>

#include <clocale>
#include <filesystem>
#include <string>
#include <vector>

#include "reader/browser.h"
#include "testkit/testkit.h"

namespace reader {
namespace {

using testkit::ScratchWorld;

std::string message(int number, const std::string& rest) {
  return testkit::crlf("==========================\nc/t #" + std::to_string(number) +
                       ", from anna, 100 chars, Mon Dec 21 19:12:44 2026\n" +
                       "--------------------------\n" + rest);
}

class ViewKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScratchWorld::write(world_.host('C', "H/JOINED.TXT"),
                        "c/t                             e C:\\H\\C\\T.TXT\r\n");
    ScratchWorld::write(
        world_.host('C', "H/C/T.TXT"),
        message(1,
                "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=b1\n\n--b1\n"
                "Content-Type: text/plain\n\nTwo files.\n--b1\n"
                "Content-Type: text/csv\nContent-Disposition: attachment; filename=../a.csv\n\n"
                "x,y\n--b1\nContent-Type: application/octet-stream\n"
                "Content-Transfer-Encoding: base64\n\nAAEC\n--b1--\n") +
            message(2, "0123456789abcdefghijklmnopqrstuvwxyz\nshort\n"));
    std::string error;
    ASSERT_EQ(library_.open("C:\\H", &error), 0) << error;
    browser_.start();
    keys("\r\r");  // the topic, its first message
    ASSERT_EQ(browser_.screen(), Browser::Screen::kView);
  }
  void keys(const std::string& typed) {
    for (char c : typed) browser_.handle_key(static_cast<unsigned char>(c));
  }
  std::vector<std::string> rows(int height, int width) {
    std::vector<std::string> out;
    for (const Row& row : browser_.layout(height, width)) out.push_back(row.text);
    return out;
  }

  ScratchWorld world_;
  Library library_;
  Browser browser_{library_};
};

TEST_F(ViewKeysTest, AttachmentsAreSavedFreshAndNeverOverAFileUnasked) {
  std::vector<std::string> shown = rows(16, 60);
  EXPECT_EQ(shown[4], "Two files.");
  EXPECT_EQ(shown[9], "Attachments (a saves one):");
  EXPECT_EQ(shown[10], "  1  text/csv, ../a.csv, 3 bytes");
  EXPECT_EQ(shown[11], "  2  application/octet-stream, 3 bytes");

  const std::string folder = world_.host('C', "saved");
  ScratchWorld::make_dirs(folder);
  // Saved into a folder, an attachment takes its own name, with its path left out.
  keys("a1\r" + folder + "\r");
  EXPECT_EQ(ScratchWorld::read(folder + "/a.csv"), "x,y");
  EXPECT_EQ(browser_.status(), "Saved attachment 1 (3 bytes) to " + folder + "/a.csv.");
  EXPECT_FALSE(std::filesystem::exists(world_.host('C', "a.csv")));
  // A file already there is kept unless the question is answered yes.
  keys("a2\r" + folder + "/a.csv\r");
  EXPECT_EQ(browser_.status(), folder + "/a.csv exists: replace it? (y/n)");
  keys("n");
  EXPECT_EQ(ScratchWorld::read(folder + "/a.csv"), "x,y");
  keys("a2\r" + folder + "/a.csv\ry");
  EXPECT_EQ(ScratchWorld::read(folder + "/a.csv"), std::string("\0\1\2", 3));
  // Errors are reported, and a wrong number is refused.
  keys("a3\r");
  EXPECT_EQ(browser_.status(), "There is no attachment 3: 1 to 2.");
  keys("a1\r" + folder + "/no/such/folder/f\r");
  EXPECT_EQ(browser_.status(),
            "Cannot save to " + folder + "/no/such/folder/f: No such file or directory.");
  keys("n");  // a message of no MIME has none
  keys("a");
  EXPECT_EQ(browser_.status(), "This message has no attachments.");
}

TEST_F(ViewKeysTest, CutLinesScrollSidewaysByHalfAScreen) {
  keys("n");
  // Wrapped, the header line and the rule line take six rows.
  EXPECT_EQ(rows(12, 20)[6], "0123456789abcdefghij");
  EXPECT_EQ(rows(12, 20)[7], "klmnopqrstuvwxyz");
  keys("]");
  EXPECT_EQ(browser_.status(), "Long lines are wrapped: w cuts them, then ] and [ scroll them.");
  keys("w");
  EXPECT_EQ(rows(7, 20)[3], "0123456789abcdefghi$");
  keys("]");
  std::vector<std::string> shown = rows(7, 20);
  EXPECT_EQ(shown[3], "abcdefghijklmnopqrs$");
  EXPECT_EQ(shown[4], "");  // "short" is all to the left
  keys("]]");
  EXPECT_EQ(rows(7, 20)[3], "uvwxyz");
  // The view scrolls as far as the end of the widest line, the header line of 54 columns.
  keys("]");
  EXPECT_EQ(rows(7, 20)[1], "ec 21 19:12:44 2026");
  keys("]");
  EXPECT_EQ(browser_.status(), "This is the right end of the longest line.");
  keys("[[[[");
  EXPECT_EQ(rows(7, 20)[3], "0123456789abcdefghi$");
}

}  // namespace
}  // namespace reader

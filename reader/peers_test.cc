// These tests cover the parts behind the keys that users of other readers reach for: the prompt's
// line editing, web addresses, where a save goes and the mbox form, and the flags file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reader/browser.h"
#include "reader/flags.h"
#include "reader/key_map.h"
#include "reader/mbox.h"
#include "reader/prompt_line.h"
#include "reader/sample_home.h"
#include "reader/score_rules.h"
#include "reader/sort_order.h"
#include "reader/urls.h"
#include "testkit/testkit.h"

namespace reader {
namespace {

// A terminal sends Ctrl and a letter as the letter's place in the alphabet, so U, the 21st letter,
// arrives as 21 and W as 23.
constexpr int kCtrlU = 21, kCtrlW = 23;

// Drops the result of each key, so a test that needs to see kDone or kCancelled calls key() itself
// for that key.
void type(PromptLine* line, const std::vector<int>& keys) {
  for (int key : keys) line->key(key);
}
// The cast keeps a UTF-8 byte such as 0xC3 at 195. Where char is signed it would otherwise turn
// negative, and PromptLine::key() inserts only values from 0x20 to 0xFF.
std::vector<int> chars(const std::string& text) {
  std::vector<int> keys;
  for (char c : text) keys.push_back(static_cast<unsigned char>(c));
  return keys;
}

// Each case types into a fresh line and checks both the text and the cursor, since an edit can
// leave the right text with the cursor in the wrong place.
TEST(PromptLineTest, EditsLikeAShellLine) {
  struct Case {
    const char* what;
    std::vector<int> keys;
    std::string text;
    // Counts bytes and not characters, as cursor() does: after "K_" it is 2, and a two-byte letter
    // before it would add 2.
    std::size_t cursor;
  };
  // Joins typed text and special keys into one list, in the order given, so that a case can mix
  // them.
  auto keys = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> all;
    for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // In "Ctrl-W at the cursor" three Lefts take the cursor from 8 to 5, just after "cd". The word
  // from 3 to 5 goes, and the blanks on both sides of it stay. In "Left over a UTF-8 letter" the
  // cursor goes from 4 to 3 and then to 1, past both bytes of the letter, so the underscore lands
  // at 1 and leaves the cursor at 2.
  const std::vector<Case> cases = {
      {"typing", chars("ferry"), "ferry", 5},
      {"insert after Left", keys({chars("fery"), {kKeyLeft}, chars("r")}), "ferry", 4},
      {"Home then type", keys({chars("ferry"), {kKeyHome}, chars(">")}), ">ferry", 1},
      {"End after Home", keys({chars("ab"), {kKeyHome, kKeyEnd}, chars("c")}), "abc", 3},
      {"Backspace in the middle", keys({chars("abc"), {kKeyLeft, kKeyBackspace}}), "ac", 1},
      {"Ctrl-U clears", keys({chars("Soster ferry"), {kCtrlU}, chars("x")}), "x", 1},
      {"Ctrl-W the word before", keys({chars("oster ferry  "), {kCtrlW}}), "oster ", 6},
      {"Ctrl-W at the cursor", keys({chars("ab cd ef"), {kKeyLeft, kKeyLeft, kKeyLeft, kCtrlW}}),
       "ab  ef", 3},
      // A UTF-8 character takes one step and one removal.
      {"Left over a UTF-8 letter", keys({chars("K\xc3\xb6l"), {kKeyLeft, kKeyLeft}, chars("_")}),
       "K_\xc3\xb6l", 2},
      {"Backspace over a UTF-8 letter", keys({chars("K\xc3\xb6"), {kKeyBackspace}}), "K", 1},
      {"Right stops at the end", keys({chars("ab"), {kKeyRight, kKeyRight}, chars("c")}), "abc", 3},
  };
  for (const Case& c : cases) {
    PromptLine line;
    line.begin(nullptr);
    type(&line, c.keys);
    EXPECT_EQ(line.text(), c.text) << c.what;
    EXPECT_EQ(line.cursor(), c.cursor) << c.what;
  }
}

// Uses one line object for all the prompts; begin() makes it ready again after an answer or a
// cancel, while the history lives outside it and carries over.
TEST(PromptLineTest, EnterEndsCancelKeysCancelAndAHistoryIsWalked) {
  PromptHistory history;
  PromptLine line;
  // The third answer repeats the first, so remember() takes the old "first" out before it appends
  // the new one.
  for (const char* answer : {"first", "second", "first"}) {
    line.begin(&history);
    type(&line, chars(answer));
    EXPECT_EQ(line.key('\r'), PromptLine::Result::kDone);
  }
  // Each answer is kept once, with the newest last.
  EXPECT_EQ(history, (PromptHistory{"second", "first"}));
  // The cancel keys return before remember() is reached, so the dropped text must not show up in
  // the history.
  for (int cancel : {kCtrlC, kCtrlG, kEscape}) {
    line.begin(&history);
    type(&line, chars("dropped"));
    EXPECT_EQ(line.key(cancel), PromptLine::Result::kCancelled);
  }
  EXPECT_EQ(history.size(), 2u);

  line.begin(&history);
  type(&line, chars("new"));
  // The walk starts at index 2, one past the newest answer. This Up puts "new" aside and moves to
  // index 1.
  line.key(kKeyUp);
  EXPECT_EQ(line.text(), "first");
  line.key(kKeyUp);
  line.key(kKeyUp);  // the oldest stays
  EXPECT_EQ(line.text(), "second");
  line.key(kKeyDown);
  line.key(kKeyDown);  // past the newest: the line being typed comes back
  EXPECT_EQ(line.text(), "new");
  // A walk puts the cursor at the end of the text it brings up, here after the three letters of
  // "new".
  EXPECT_EQ(line.cursor(), 3u);
}

TEST(PromptLineTest, ALongLineScrollsToKeepTheCursorInView) {
  PromptLine line;
  // Starts at a value that is no column, so the check below fails if shown() does not set it.
  int column = -1;
  line.begin(nullptr);
  // The label's 6 columns and the 35 letters make 41 before the cursor. One of the 20 columns is
  // kept for the cursor, so 22 go from the left: the whole label and 16 of the letters a. What
  // stays is 14 a and 5 b, with the cursor in column 19.
  type(&line, chars(std::string(30, 'a') + std::string(5, 'b')));
  std::string shown = line.shown("Find: ", 20, &column);
  EXPECT_EQ(column, 19);
  EXPECT_EQ(shown, std::string(14, 'a') + "bbbbb");
  // With the cursor at the start only the label stands before it, so nothing scrolls off, and the
  // 14 columns left over are filled from the text after the cursor.
  type(&line, {kKeyHome});
  shown = line.shown("Find: ", 20, &column);
  EXPECT_EQ(column, 6);
  EXPECT_EQ(shown, "Find: " + std::string(14, 'a'));
  // Control keys edit and never go into the line.
  line.begin(nullptr);
  // The 1 moves the cursor to the start, so 'b' goes in before 'a'. The 2 and 0x1a match no branch
  // of key() and lie below 0x20, so they change nothing.
  type(&line, {'a', 1, 'b', 2, 0x1a});
  EXPECT_EQ(line.text(), "ba");  // Ctrl-A is Home
}

// A closing parenthesis belongs to the address when its opening one does too, as in a_(b), but not
// when the pair encloses the address. A full stop, comma or exclamation mark at the end is left
// out, and so are angle brackets and quotes. A scheme inside a longer word or with nothing after
// it gives no address, an escape byte ends one, and a repeated address is listed once, at its
// first place.
TEST(UrlsTest, FoundAsAReaderSeesThem) {
  const std::string text =
      "See http://example.org/a_(b) and (https://x.example/path?q=1&r=2).\r\n"
      "Mirror: ftp://ftp.example.net/pub, www.example.com/page! or <http://y.example/>\r\n"
      "Not: xhttp://nope.example, http://, \"http://q.example/\x1b[2J\" again "
      "http://example.org/a_(b)\n";
  EXPECT_EQ(find_urls(text),
            (std::vector<std::string>{"http://example.org/a_(b)", "https://x.example/path?q=1&r=2",
                                      "ftp://ftp.example.net/pub", "www.example.com/page",
                                      "http://y.example/", "http://q.example/"}));
}

TEST(UrlsTest, TheBrowserGetsTheAddressAsOneArgument) {
  // Holds blanks, a semicolon and a $( ) that a shell would act on; they have to reach the browser
  // unchanged within one element of the list.
  const std::string url = "http://x.example/?a=1;rm -rf ~&b=$(id)";
  EXPECT_EQ(browser_command("lynx", url), (std::vector<std::string>{"lynx", url}));
  // Blanks before and between the words of the command make no empty arguments, and without a %s
  // the address is added as the last argument.
  EXPECT_EQ(browser_command("  w3m  -o opt ", url),
            (std::vector<std::string>{"w3m", "-o", "opt", url}));
  // Where the command has a %s the address takes its place and is not added again. The colon
  // separates alternatives, and the first one is used.
  EXPECT_EQ(browser_command("firefox --new-tab=%s:lynx", url),
            (std::vector<std::string>{"firefox", "--new-tab=" + url}));
  EXPECT_TRUE(browser_command("", url).empty());
}

// A drive letter or a backslash makes the name a DOS path, which is kept as typed. Other names are
// host paths: one from the root is kept, "~/" becomes the home directory, and the rest are joined
// to the working directory.
TEST(MboxTest, WhereASaveGoes) {
  struct Case {
    const char* typed;
    bool dos;
    const char* path;
  } cases[] = {
      {"C:\\SAVED.TXT", true, "C:\\SAVED.TXT"},
      {"d:notes.txt", true, "d:notes.txt"},
      {"SAVED\\ONE.TXT", true, "SAVED\\ONE.TXT"},
      {"/tmp/saved.mbox", false, "/tmp/saved.mbox"},
      {"~/Mail/saved", false, "/home/me/Mail/saved"},
      {"saved.txt", false, "/work/here/saved.txt"},
      {"sub/saved.txt", false, "/work/here/sub/saved.txt"},
  };
  for (const Case& c : cases) {
    // The working directory comes before the home directory in the call; swapped, the "~/" case
    // and the relative cases would fail.
    SaveTarget target = save_target(c.typed, "/work/here", "/home/me");
    EXPECT_EQ(target.dos, c.dos) << c.typed;
    EXPECT_EQ(target.path, c.path) << c.typed;
  }
}

TEST(MboxTest, AConferenceMessageAndAMailInMboxForm) {
  // The expected form below drops the row of equals signs, keeps the header line and the dashes,
  // and turns each CR LF into LF.
  const std::string message = testkit::crlf(
      "==========================\n"
      "kitchen/breads #91, from bmarsh, 121 chars, Tue Dec 22 07:55:31 2026\n"
      "--------------------------\n"
      "From the look of it,\n"
      ">From a quote\n"
      "Fromage is no From line.\n");
  MboxFacts facts;
  facts.author = "bmarsh";
  // The line still ends in the CR of its CR LF, which must not get into the time, because the time
  // ends the "From " line.
  facts.when =
      header_asctime("kitchen/breads #91, from bmarsh, 121 chars, Tue Dec 22 07:55:31 2026\r");
  facts.subject = "From the look of it,";
  facts.topic = "kitchen/breads #91";
  EXPECT_EQ(facts.when, "Tue Dec 22 07:55:31 2026");
  // Only a line with "From " at its start, after any ">" signs, could be taken for the start of a
  // message, so it gets one more ">". "Fromage" has no blank after the m and stays as it is. The
  // empty line at the end parts this message from the next.
  EXPECT_EQ(mbox_message(message, facts),
            "From bmarsh Tue Dec 22 07:55:31 2026\n"
            "From: bmarsh\n"
            "Subject: From the look of it,\n"
            "X-Corvane-Topic: kitchen/breads #91\n"
            "\n"
            "kitchen/breads #91, from bmarsh, 121 chars, Tue Dec 22 07:55:31 2026\n"
            "--------------------------\n"
            ">From the look of it,\n"
            ">>From a quote\n"
            "Fromage is no From line.\n"
            "\n");
  MboxFacts mail;
  // A mail brings its own header lines, so only the "From " line is put before it, and no From,
  // Subject or topic line is added. Its "From:" has a colon and not a blank after the word, so it
  // is not quoted.
  mail.mail = true;
  mail.author = "sfarrant@veq.example";
  mail.when = "Mon Dec 21 19:12:00 2026";
  EXPECT_EQ(mbox_message("From: sfarrant@veq.example\r\nSubject: x\r\n\r\nFrom here on\r\n", mail),
            "From sfarrant@veq.example Mon Dec 21 19:12:00 2026\n"
            "From: sfarrant@veq.example\nSubject: x\n\n>From here on\n\n");
  EXPECT_EQ(header_asctime("odd/bytes #7, from zed, 9 chars, Wed"), "");
}

// Both readers load before either sets a flag, so neither has the other's flag from its own load.
// When the first sets 88 after the second has set 7, its write has to keep the 7.
TEST(FlagsTest, TwoReadersKeepEachOthersFlags) {
  reader::SampleHome home;
  Flags one, two;
  ASSERT_EQ(one.load("C:\\CORVANE"), 0);
  ASSERT_EQ(two.load("C:\\CORVANE"), 0);
  ASSERT_EQ(one.set("kitchen/breads", 91, true), 0);
  ASSERT_EQ(two.set("riverboats/engines", 7, true), 0);
  ASSERT_EQ(one.set("kitchen/breads", 88, true), 0);
  ASSERT_EQ(one.set("kitchen/breads", 91, false), 0);
  // No save is called here: set() itself brings the file up to date, and clearing 91 takes it out
  // again.
  EXPECT_EQ(testkit::ScratchWorld::read(home.home_host() + "/TRFLAGS.TXT"),
            testkit::crlf("kitchen/breads 88\nriverboats/engines 7\n"));
  EXPECT_FALSE(testkit::ScratchWorld::exists(home.home_host() + "/TRFLAGS.QVN"));
  Flags again;
  ASSERT_EQ(again.load("C:\\CORVANE"), 0);
  EXPECT_TRUE(again.is_flagged("kitchen/breads", 88));
  EXPECT_FALSE(again.is_flagged("kitchen/breads", 91));
  // The two are 88 from the first reader and 7 from the second.
  EXPECT_EQ(again.all().size(), 2u);
}

TEST(KeyMapTest, KeysAndColoursAndTheLinesThatDoNotRead) {
  // A line that does not read is reported and skipped, and the lines after it still count, as the
  // colours after the bad key lines show.
  const KeyMap map = parse_key_map(
      "# my keys\n"
      "key next-unread x\n"
      "key quit ^X\n"
      "  key page-down   PgDn  \n"
      "key pipe #\n"
      "key nothing y\n"
      "key quit Hyper\n"
      "key quit\n"
      "color bars white blue\n"
      "colour quotes green\n"
      "color unread pink\n"
      "color shoes red\n"
      "bind x y\n",
      "reader.conf");
  // translate() gives the action's own key, so x now acts as Tab does.
  EXPECT_EQ(map.translate('x'), '\t');
  // "^X" stands for Ctrl-X, which arrives as 24 because X is the 24th letter.
  EXPECT_EQ(map.translate(24), 'Q');
  EXPECT_EQ(map.translate(kKeyPageDown), ' ');
  // The # starts a comment at the head of a line, but here it is the key's name.
  EXPECT_EQ(map.translate('#'), '|');
  EXPECT_EQ(map.translate('y'), 'y');    // its line did not read
  EXPECT_EQ(map.translate('\t'), '\t');  // an action's own key keeps working
  const Colour& bars = map.colours[static_cast<int>(Part::kBars)];
  EXPECT_TRUE(bars.set);
  // White is colour 7 and blue is colour 4, as in the terminal's numbering of its eight basic
  // colours.
  EXPECT_EQ(bars.foreground, 7);
  EXPECT_EQ(bars.background, 4);
  const Colour& quotes = map.colours[static_cast<int>(Part::kQuotes)];
  EXPECT_TRUE(quotes.set);
  // The line names one colour, which is the foreground, so the background stays the terminal's
  // own.
  EXPECT_EQ(quotes.background, kDefaultColour);
  EXPECT_FALSE(map.colours[static_cast<int>(Part::kUnread)].set);
  // Lines are counted from 1 with the comment line included, and the troubles stand in the order
  // of the lines.
  EXPECT_EQ(map.troubles,
            (std::vector<std::string>{
                "reader.conf line 6: no action \"nothing\"", "reader.conf line 7: no key \"Hyper\"",
                "reader.conf line 8: \"key ACTION KEY\" expected",
                "reader.conf line 11: no colour \"pink\"",
                "reader.conf line 12: no part \"shoes\" (bars, cursor, unread, quotes, headers)",
                "reader.conf line 13: \"key\" or \"color\" expected"}));
}

// The key is year, month, day, hour, minute and second at fixed widths, so comparing two keys as
// text compares their times. A day of 5 becomes 05, a date without a time gets six zeros, and the
// +0100 does not shift the hour.
TEST(SortOrderTest, DatesSortInTimeOrder) {
  EXPECT_EQ(date_key("Mon Dec 21 19:12:44 2026"), "20261221191244");
  EXPECT_EQ(date_key("Tue,  5 Jan 2027 08:01:02 +0100"), "20270105080102");
  EXPECT_EQ(date_key("5 Jan 2027"), "20270105000000");
  EXPECT_EQ(date_key("yesterday"), "");
  EXPECT_LT(date_key("Thu, 31 Dec 2026 23:59:59 +0000"),
            date_key("Fri, 1 Jan 2027 00:00:00 +0000"));
}

// o walks the orders; the cursor stays on its message, and the list is flat in every order but the
// threads'.
TEST(SortOrderTest, TheKeyCyclesTheListsOrders) {
  reader::SampleHome home;
  home.file();
  Library library;
  std::string error;
  ASSERT_EQ(library.open("C:\\CORVANE", &error), 0) << error;
  Browser browser(library);
  browser.start();
  browser.handle_key(kKeyEnter);                           // kitchen/breads
  for (char c : std::string("jj")) browser.handle_key(c);  // on #90
  // Writes the list as short text: the two digits of each message number, "<" on the reversed row,
  // which is the cursor's, and "r" where the row has the "> " of a reply in a thread.
  auto numbers = [&] {
    std::string out;
    std::vector<Row> rows = browser.layout(12, 80);
    // Leaves out the first row and the last two, which hold no messages, and stops at the first
    // row too short to have a number at columns 6 and 7.
    for (std::size_t r = 1; r + 2 < rows.size() && rows[r].text.size() > 9; ++r)
      out += rows[r].text.substr(6, 2) + (rows[r].reverse ? "<" : "") +
             (rows[r].text.find("> ") != std::string::npos ? "r" : "") + " ";
    return out;
  };
  EXPECT_EQ(numbers(), "88 89r 90<r 91r 92 93r ");
  // Five presses come back to the thread order the list began in. The "<" stays with 90 wherever
  // the order puts it, fourth by writer and first by subject, and the "r" is gone until the
  // threads return.
  struct Step {
    const char* said;
    const char* rows;
  } steps[] = {
      {"Sorted by number.", "88 89 90< 91 92 93 "},
      {"Sorted by date.", "88 89 90< 91 92 93 "},
      {"Sorted by writer.", "88 91 92 90< 89 93 "},
      {"Sorted by subject.", "90< 92 91 88 93 89 "},
      {"Sorted by thread.", "88 89r 90<r 91r 92 93r "},
  };
  for (const Step& step : steps) {
    browser.handle_key('o');
    EXPECT_EQ(browser.status(), step.said);
    EXPECT_EQ(numbers(), step.rows) << step.said;
  }
}

TEST(ScoreRulesTest, VerdictsAndTheLinesThatDoNotRead) {
  ScoreRules rules;
  // Rules above the first bracket line hold in all topics; those below one hold in the topics its
  // pattern matches, until the next bracket line.
  rules.parse(
      "# kill file\n"
      "hide author spammer\n"
      "raise subject rye\n"
      "[kitchen/*]\n"
      "read subject for sale\n"
      "lower body *GLUTEN*\n"
      "raise author BMARSH\n"
      "[riverboats/engines]\n"
      "lower topic river\n"
      "shout author x\n"
      "hide colour red\n"
      "hide author\n"
      "[kitchen\n",
      "SCORE.TXT");
  EXPECT_EQ(
      rules.troubles(),
      (std::vector<std::string>{
          "SCORE.TXT line 10: no action \"shout\" (hide, read, raise, lower)",
          "SCORE.TXT line 11: no field \"colour\" (author, subject, topic, body)",
          "SCORE.TXT line 12: no text to match", "SCORE.TXT line 13: \"[TOPICS]\" expected"}));
  struct Case {
    const char* topic;
    const char* author;
    const char* subject;
    const char* body;
    // A text matches anywhere in its field and in either case, so "spammer" hits "the-spammer-9".
    // The first case also meets the raise for "rye", yet the hide wins.
    ScoreAction verdict;
  } cases[] = {
      {"misc/chat", "the-spammer-9", "rye", "", ScoreAction::kHide},
      {"misc/chat", "zed", "Dark RYE bread", "", ScoreAction::kRaise},
      {"misc/chat", "zed", "For sale: a mixer", "", ScoreAction::kNone},  // not a kitchen topic
      {"kitchen/breads", "zed", "For SALE: a mixer", "", ScoreAction::kRead},
      {"kitchen/breads", "bmarsh", "starter", "", ScoreAction::kRaise},
      // A raise and a lower add up to nothing.
      {"kitchen/breads", "bmarsh", "starter", "there is hardly any gluten", ScoreAction::kNone},
      {"kitchen/breads", "zed", "x", "no Gluten here", ScoreAction::kLower},
      {"riverboats/engines", "zed", "x", "", ScoreAction::kLower},
  };
  for (const Case& c : cases) {
    // Must outlive the call to judge(), because the facts hold a plain pointer to it.
    struct Texts {
      const char* subject;
      const char* body;
    } texts{c.subject, c.body};
    ScoreFacts facts;
    facts.topic = c.topic;
    facts.author = c.author;
    // The lambda captures nothing and finds the text through the context pointer, so it has to
    // cast to the same type that context was set from.
    facts.subject = [](void* t) { return std::string(static_cast<Texts*>(t)->subject); };
    facts.body = [](void* t) { return std::string(static_cast<Texts*>(t)->body); };
    facts.context = &texts;
    EXPECT_EQ(rules.judge(facts), c.verdict) << c.topic << " " << c.author << " " << c.subject;
  }
  EXPECT_TRUE(rules.applies_to("kitchen/breads"));
  // A file with just a comment and a blank line gives no rules, so no topic needs judging.
  ScoreRules none;
  none.parse("# nothing\n\n", "SCORE.TXT");
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.applies_to("kitchen/breads"));
}

}  // namespace
}  // namespace reader

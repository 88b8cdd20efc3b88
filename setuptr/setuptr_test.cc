#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/host_process.h"
#include "setuptr/server_fields.h"
#include "setuptr/setup_form.h"
#include "setuptr/setup_settings.h"
#include "testkit/terminal_dialogue.h"
#include "testkit/testkit.h"

namespace {

using testkit::ScratchWorld;

TEST(SetuptrTest, StoresTheNameInItsSettingsFile) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
  auto r = testkit::run(testkit::bin("setuptr"), {"C:\\CORVANE\\TRTOOLS\\SETUPTR", "VEQ_NAME:jdoe"},
                        {"TRDIR=C:\\CORVANE", "PATH=C:\\CORVANE\\TRTOOLS"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, "SETUPTR: stored VEQ_NAME=jdoe in C:\\CORVANE\\TRSUPP\\SETUPTR.CFG\n");
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf("; Corvane settings, written by SETUPTR\n"
                                                "VEQ_NAME=jdoe\nPHONE=\nLINE=TYMNET\n"),
                                  ScratchWorld::read(w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG"))));

  // From a pipe again, with the number and line that the logon script tells,
  // the other settings are kept, the name given wins, and the configuration
  // file's servers and sender stay as they are.
  const std::string config =
      "# mine\nNEWS_SERVER=nntps://kept@news.example.org\nTRDIR=C:\\CORVANE\n"
      "FROM=Jörg Brandt <joerg@example.org>\nSMTP_SERVER=smtp://mail.example.org\n";
  ScratchWorld::write(w.config_file(), config);
  ScratchWorld::write(w.host('C', "CORVANE/TRSUPP/LOGON.TSC"),
                      testkit::crlf("; LINEDIAL.TSC\nDIAL 555-0100\nWAIT \"Name:\" 60\n"));
  ScratchWorld::write(w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG"),
                      testkit::crlf("; kept\nVEQ_NAME=old\nOTHER=x\nLINE=DIRECT\n"));
  r = testkit::run(testkit::bin("setuptr"), {"SETUPTR", "VEQ_NAME:ann"}, {"TRDIR=C:\\CORVANE"},
                   "q\n\x1b\n");
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_EQ(r.out, "SETUPTR: stored VEQ_NAME=ann in C:\\CORVANE\\TRSUPP\\SETUPTR.CFG\n");
  EXPECT_TRUE(testkit::same_bytes(config, ScratchWorld::read(w.config_file())));
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf("; Corvane settings, written by SETUPTR\n"
                                                "VEQ_NAME=ann\nPHONE=555-0100\nLINE=DIRECT\n"),
                                  ScratchWorld::read(w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG"))));
}

// Runs the form over a real terminal: the keys a user types, the pages shown,
// and the file stored only when the user says Y.
TEST(SetuptrTest, TheFormOverATerminalTakesArrowKeysAndSavesOnY) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
  ScratchWorld::write(w.host('C', "CORVANE/TRSUPP/LOGON.TSC"),
                      testkit::crlf("DIAL 555-1234\nWAIT \"please log in:\" 30\n"));
  const std::string cfg = w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG");
  const std::vector<std::string> env = {"TRDIR=C:\\CORVANE", "TRDRIVES=" + w.drives(),
                                        "TERM=vt100"};
  const std::vector<std::string> args = {"SETUPTR", "VEQ_NAME:jdoe"};
  // Name: three characters back and "ohn"; then Down to the number, which is
  // typed anew, and Enter to the line; Up and Down again, Right to a direct
  // line; Escape, a key that answers nothing, then Y.
  const std::string keys = std::string("\x7f\x7f\x7fohn") + "\x1b[B" + std::string(8, '\x7f') +
                           "555-9876\r" + "\x1b[A\x1b[B" + "\x1b[C" + "\x1b" + "xy";
  platform::HostRun run;
  ASSERT_EQ(
      platform::run_in_terminal(testkit::bin("setuptr"), args, env, "Page 1 of 8", keys, &run), 0);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("Your VEQ name: jdoe_"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Telephone number: 555-1234_"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Line to VEQ: [Tymnet]  Direct line"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("Page 3 of 8"), std::string::npos);
  EXPECT_NE(run.out.find("Save your changes? Y)es or N)o Y"), std::string::npos) << run.out;
  EXPECT_TRUE(testkit::same_bytes(testkit::crlf("; Corvane settings, written by SETUPTR\n"
                                                "VEQ_NAME=john\nPHONE=555-9876\nLINE=DIRECT\n"),
                                  ScratchWorld::read(cfg)));

  // N leaves the file as it was.
  ASSERT_EQ(platform::run_in_terminal(testkit::bin("setuptr"), args, env, "Page 1 of 8",
                                      "zzz\x1b[B\x1b[B\x1b[D\x1bn", &run),
            0);
  EXPECT_EQ(run.exit_code, 0) << run.out;
  EXPECT_NE(run.out.find("SETUPTR: nothing changed in C:\\CORVANE\\TRSUPP\\SETUPTR.CFG"),
            std::string::npos)
      << run.out;
  EXPECT_NE(ScratchWorld::read(cfg).find("VEQ_NAME=john\r\n"), std::string::npos);
}

TEST(SetupFormTest, PagesWrapAndEachKeyEditsOnlyItsPage) {
  setuptr::Settings start;
  start.veq_name = "ann";
  setuptr::SetupForm form(start, {"news.example.org", "", "tester", "smtp.example.org", ""});
  EXPECT_TRUE(form.take(platform::kKeyUp));  // up from the first page: the last
  EXPECT_EQ(form.page(), setuptr::kFormPages - 1);
  EXPECT_NE(form.screen().find("Page 8 of 8"), std::string::npos);
  EXPECT_NE(form.screen().find("  From: _"), std::string::npos) << form.screen();
  EXPECT_TRUE(form.take(platform::kKeyUp));
  // The user name takes no blank and no password after a ':', and goes
  // into the three URLs.
  for (int key : {' ', ':', 'x', '@', 'y'}) EXPECT_TRUE(form.take(key));
  EXPECT_EQ(form.servers().user, "testerx@y");
  EXPECT_NE(form.screen().find("To be stored: NEWS_SERVER=nntps://testerx@y@news.example.org\r\n"
                               "  To be stored: no MAIL_SERVER\r\n"
                               "  To be stored: SMTP_SERVER=smtps://testerx@y@smtp.example.org\r\n"
                               "\r\n"),
            std::string::npos)
      << form.screen();
  for (int i = 0; i < 60; ++i) form.take('a');
  EXPECT_EQ(form.servers().user.size(), setuptr::kFormStringMax);
  // The sending server's page shows its own setting alone.
  EXPECT_TRUE(form.take(platform::kKeyUp));
  EXPECT_NE(form.screen().find("  Sending server: smtp.example.org_"), std::string::npos);
  EXPECT_EQ(form.screen().find("NEWS_SERVER"), std::string::npos) << form.screen();
  EXPECT_NE(form.screen().find("/usr/sbin/sendmail"), std::string::npos);
  // A URL takes more characters.
  EXPECT_TRUE(form.take(platform::kKeyUp));
  for (int i = 0; i < 150; ++i) form.take('m');
  EXPECT_EQ(form.servers().mail, std::string(setuptr::kFormUrlMax, 'm'));
  EXPECT_TRUE(form.take(platform::kKeyUp));
  EXPECT_TRUE(form.take(platform::kKeyUp));
  EXPECT_EQ(form.page(), 2);
  EXPECT_TRUE(form.take('x'));  // no string on the line's page
  EXPECT_TRUE(form.take(platform::kKeyLeft));
  EXPECT_EQ(form.settings().line, setuptr::Line::kDirect);
  for (int i = 0; i < 6; ++i)
    EXPECT_TRUE(form.take(platform::kKeyDown));  // down from the last: the first
  EXPECT_EQ(form.page(), 0);
  EXPECT_TRUE(form.take('\t'));  // control bytes are not typed in
  EXPECT_TRUE(form.take(' '));   // a name may hold a blank
  EXPECT_TRUE(form.take(0xc3));  // but no byte beyond ASCII
  for (int i = 0; i < 60; ++i) form.take('a');
  EXPECT_EQ(form.settings().veq_name.size(), setuptr::kFormStringMax);
  EXPECT_EQ(form.settings().veq_name.substr(0, 5), "ann a");
  EXPECT_TRUE(form.take(platform::kKeyEnter));
  EXPECT_EQ(form.page(), 1);
  EXPECT_TRUE(form.take(platform::kKeyBackspace));  // nothing to take back
  EXPECT_EQ(form.settings().phone, "");
  EXPECT_EQ(form.servers().news, "news.example.org");
  EXPECT_FALSE(form.take(3));  // Ctrl-C leaves, as Escape does
  EXPECT_FALSE(form.take(platform::kKeyEnd));
  EXPECT_EQ(setuptr::save_answer('Y'), 1);
  EXPECT_EQ(setuptr::save_answer(platform::kKeyEscape), 0);
  EXPECT_EQ(setuptr::save_answer('x'), -1);
}

// The sender's page takes a name in any script, counts characters, and
// is left only with a sender that can be stored.
TEST(SetupFormTest, TheSendersPageIsLeftOnlyWithAMailAddress) {
  setuptr::SetupForm form({});
  form.take(platform::kKeyUp);
  auto type = [&](const std::string& text) {
    for (unsigned char c : text) EXPECT_TRUE(form.take(c));
  };
  type("J\xc3\xb6rg");  // "Jörg", as a UTF-8 terminal sends it
  EXPECT_NE(form.screen().find("  From: Jörg_"), std::string::npos);
  EXPECT_NE(form.screen().find("  Not to be stored: \"Jörg\" is no mail address.\r\n\r\n"),
            std::string::npos)
      << form.screen();
  for (int key : {platform::kKeyDown, platform::kKeyUp, platform::kKeyEnter}) {
    EXPECT_TRUE(form.take(key));
    EXPECT_EQ(form.page(), setuptr::kFormPages - 1);
    EXPECT_NE(form.screen().find("  The page is left once it holds a mail address, or nothing."),
              std::string::npos);
  }
  // A character of two bytes goes back whole.
  type(" Brandt <joerg@example.org>\xc3\xb6");
  EXPECT_TRUE(form.take(platform::kKeyBackspace));
  EXPECT_EQ(form.servers().from, "Jörg Brandt <joerg@example.org>");
  EXPECT_EQ(form.screen().find("The page is left"), std::string::npos);
  EXPECT_NE(form.screen().find("  To be stored: FROM=Jörg Brandt <joerg@example.org>\r\n"),
            std::string::npos)
      << form.screen();
  EXPECT_TRUE(form.take(platform::kKeyDown));
  EXPECT_EQ(form.page(), 0);

  // A page takes at most kFormSenderMax characters, whatever their bytes; a
  // typed address that reads is stored, and an empty page stores none.
  setuptr::SetupForm longest({});
  longest.take(platform::kKeyUp);
  for (int i = 0; i < 150; ++i) {
    longest.take(0xc3);
    longest.take(0xb6);
  }
  std::string expected;
  for (std::size_t i = 0; i < setuptr::kFormSenderMax; ++i) expected += "ö";
  EXPECT_EQ(longest.servers().from, expected);
  for (std::size_t i = 0; i < setuptr::kFormSenderMax; ++i) longest.take(platform::kKeyBackspace);
  EXPECT_EQ(longest.servers().from, "");
  EXPECT_NE(longest.screen().find("  To be stored: no FROM\r\n"), std::string::npos);
  EXPECT_TRUE(longest.take(platform::kKeyUp));
  EXPECT_EQ(longest.page(), setuptr::kFormPages - 2);
  // Escape leaves from a sender that cannot be stored, and storing then says so
  // (below).
  setuptr::SetupForm left({});
  left.take(platform::kKeyUp);
  left.take('x');
  EXPECT_FALSE(left.take(platform::kKeyEscape));
}

TEST(ServerFieldsTest, OnlyOneMailAddressInUtf8IsASender) {
  struct Case {
    const char* from;
    const char* why;  // null when it is taken
  };
  const Case cases[] = {
      {"J\xc3\xb6rg Brandt <joerg@example.org>", nullptr},
      {"joerg@example.org", nullptr},
      {"\"Brandt, J\xc3\xb6rg\" <joerg@example.org>", nullptr},
      {"", nullptr},
      {"   ", nullptr},
      {"joerg", "\"joerg\" is no mail address"},
      {"J\xc3\xb6rg Brandt", "no mail address"},
      {"Joerg <joerg@>", "no mail address"},
      {"Joerg <@example.org>", "no mail address"},
      {"a@example.org, b@example.org", "a reply has one sender, not 2"},
      {"J\xf6rg <joerg@example.org>", "the text is not UTF-8"},  // Latin-1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::string why;
    EXPECT_EQ(setuptr::sender_taken(c.from, &why), c.why == nullptr);
    if (c.why != nullptr) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    bool password = false;
    setuptr::ServerFields fields;
    fields.from = c.from;
    const auto changes = setuptr::server_changes(fields, &password);
    const bool has_from = std::any_of(changes.begin(), changes.end(),
                                      [](const auto& change) { return change.first == "FROM"; });
    EXPECT_EQ(has_from, c.why == nullptr);
  }
}

// Puts the URLs of a configuration file on the form and back: unchanged fields
// store the same URLs, whatever users they name.
TEST(ServerFieldsTest, UrlsFromTheFileComeBackUnchanged) {
  struct Case {
    const char* news_url;
    const char* mail_url;
    const char* smtp_url;
    setuptr::ServerFields fields;
  };
  const Case cases[] = {
      {"nntps://tester@news.example.org",
       "imaps://tester@mail.example.org",
       "smtps://tester@smtp.example.org",
       {"nntps://news.example.org", "imaps://mail.example.org", "tester",
        "smtps://smtp.example.org", ""}},
      // Anonymous news: the mail server's user is shown with its URL.
      {"nntp://news.example.org:119",
       "imaps://bob@mail.example.org",
       "",
       {"nntp://news.example.org:119", "imaps://bob@mail.example.org", "", "", ""}},
      {"nntps://alice@news.example.org",
       "imaps://bob@mail.example.org",
       "smtp://bob@smtp.example.org:587",
       {"nntps://news.example.org", "imaps://bob@mail.example.org", "alice",
        "smtp://bob@smtp.example.org:587", ""}},
      // A server without a user beside a user name keeps its empty user
      // part, so that storing does not put the user name in.
      {"nntps://tester@news.example.org",
       "imaps://mail.example.org",
       "smtp://relay.example.org",
       {"nntps://news.example.org", "imaps://@mail.example.org", "tester",
        "smtp://@relay.example.org", ""}},
      // No news server: the user comes from the mail server, and a user part
      // runs to the last '@'.
      {"",
       "imap://me@example.org@[::1]:143",
       "",
       {"", "imap://[::1]:143", "me@example.org", "", ""}},
      // The sending server alone gives the user name.
      {"", "", "smtps://me@smtp.example.org", {"", "", "me", "smtps://smtp.example.org", ""}},
      {"", "", "", {"", "", "", "", ""}},
  };
  const char* const kFrom = "J\xc3\xb6rg Brandt <joerg@example.org>";
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.news_url) + " " + c.mail_url + " " + c.smtp_url);
    setuptr::ServerFields fields =
        setuptr::server_fields(c.news_url, c.mail_url, c.smtp_url, kFrom);
    EXPECT_EQ(fields.news, c.fields.news);
    EXPECT_EQ(fields.mail, c.fields.mail);
    EXPECT_EQ(fields.user, c.fields.user);
    EXPECT_EQ(fields.smtp, c.fields.smtp);
    EXPECT_EQ(fields.from, kFrom);
    EXPECT_FALSE(fields.password_left_out);
    bool password = false;
    const std::vector<platform::ConfigChange> back = {{"NEWS_SERVER", c.news_url},
                                                      {"MAIL_SERVER", c.mail_url},
                                                      {"SMTP_SERVER", c.smtp_url},
                                                      {"FROM", kFrom}};
    EXPECT_EQ(setuptr::server_changes(fields, &password), back);
    EXPECT_FALSE(password);
  }

  // A password in the file is shown nowhere on the form.
  setuptr::ServerFields with_password = setuptr::server_fields(
      "nntps://u:secret@news", "imaps://v:secret@mail", "smtps://u:secret@smtp");
  EXPECT_TRUE(with_password.password_left_out);
  EXPECT_EQ(with_password.user, "u");
  EXPECT_EQ(with_password.news, "nntps://news");
  EXPECT_EQ(with_password.mail, "imaps://v@mail");
  EXPECT_EQ(with_password.smtp, "smtps://smtp");
  EXPECT_TRUE(setuptr::server_fields("", "", "smtps://u:secret@smtp").password_left_out);
}

TEST(ServerFieldsTest, TypedFieldsBecomeUrls) {
  struct Case {
    const char* field;
    const char* user;
    const char* url;
    bool password_left_out;
  };
  const Case cases[] = {
      {"news.example.org", "tester", "nntps://tester@news.example.org", false},
      {"news.example.org", "", "nntps://news.example.org", false},
      {"  nntp://news.example.org:1119 ", "", "nntp://news.example.org:1119", false},
      {"[::1]:5563", "", "nntps://[::1]:5563", false},
      {"bob@news.example.org", "tester", "nntps://bob@news.example.org", false},
      {"news.example.org", "me@example.org", "nntps://me@example.org@news.example.org", false},
      {"nntps://u:secret@news", "", "nntps://u@news", true},
      {"news", "u:secret", "nntps://u@news", true},
      {"nntps://@news.example.org", "tester", "nntps://news.example.org", false},
      {"", "tester", "", false},
      {"   ", "tester", "", false},
  };
  for (const Case& c : cases) {
    bool password = false;
    EXPECT_EQ(setuptr::server_url(c.field, setuptr::kNewsTlsScheme, c.user, &password), c.url)
        << c.field;
    EXPECT_EQ(password, c.password_left_out) << c.field;
  }
  bool password = false;
  EXPECT_EQ(setuptr::server_url("mail.example.org", setuptr::kMailTlsScheme, "t", &password),
            "imaps://t@mail.example.org");
  EXPECT_EQ(setuptr::server_url("smtp.example.org", setuptr::kSmtpTlsScheme, "t", &password),
            "smtps://t@smtp.example.org");
}

// Runs SETUPTR on a pseudo-terminal of its own, as a person runs it in a
// terminal window.
class SetuptrTerminal : public testkit::TerminalDialogue {
 public:
  explicit SetuptrTerminal(const std::vector<std::string>& env)
      : TerminalDialogue("SETUPTR", testkit::bin("setuptr"), {"SETUPTR", "VEQ_NAME:jdoe"}, env) {}
};

constexpr char kDown[] = "\x1b[B";

constexpr char kUp[] = "\x1b[A";

// Covers the pages of the configuration file: what it holds at start; a news
// host, a sending host, a user name and a sender with a name beyond ASCII
// typed; a field emptied. Once saved, the file holds the settings and every
// other line as it was.
TEST(SetuptrTest, TheFormStoresTheServersAndTheSenderInTheConfigurationFile) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
  const std::string head = "# Corvane's setup, written by INSTTR.\nTRDRIVES=" + w.drives() + "\n";
  const std::string tail = "\n  # my own note\nTRDIR=C:\\CORVANE\n";
  ScratchWorld::write(w.config_file(), head + "FROM=Old Name <old@example.org>\n" + tail +
                                           "MAIL_SERVER=imaps://old@mail.example.org\n");
  const std::vector<std::string> env = {"TRDIR=C:\\CORVANE", "TRDRIVES=" + w.drives(),
                                        "XDG_CONFIG_HOME=" + w.config_home(), "TERM=vt100"};
  const std::string from = "Jörg Brandt <joerg@example.org>";
  {
    SetuptrTerminal t(env);
    ASSERT_TRUE(t.started());
    ASSERT_TRUE(t.answer("Page 1 of 8", std::string(kDown) + kDown + kDown));
    ASSERT_TRUE(t.answer("News server: _", "news.example.org"));
    ASSERT_TRUE(t.answer("News server: news.example.org_", kDown));
    ASSERT_TRUE(t.answer("To be stored: MAIL_SERVER=imaps://old@mail.example.org",
                         std::string(24, '\x7f')));
    ASSERT_TRUE(t.answer("Mail server: _", kDown));
    ASSERT_TRUE(t.answer("Page 6 of 8", ""));
    ASSERT_TRUE(t.answer("Sending server: _", "smtp.example.org"));
    ASSERT_TRUE(t.answer("To be stored: SMTP_SERVER=smtps://old@smtp.example.org", kDown));
    ASSERT_TRUE(t.answer("User name: old_", "\x7f\x7f\x7ftester"));
    ASSERT_TRUE(t.answer("To be stored: NEWS_SERVER=nntps://tester@news.example.org", ""));
    ASSERT_TRUE(t.answer("To be stored: no MAIL_SERVER", ""));
    ASSERT_TRUE(t.answer("To be stored: SMTP_SERVER=smtps://tester@smtp.example.org", kDown));
    ASSERT_TRUE(t.answer("From: Old Name <old@example.org>_", std::string(26, '\x7f') + from));
    ASSERT_TRUE(t.answer("To be stored: FROM=" + from, "\x1b"));
    ASSERT_TRUE(t.answer("Save your changes? Y)es or N)o ", "y"));
    EXPECT_EQ(t.ended(), 0);
    // The form's own lines end in CR LF; what follows the form, in the
    // terminal's own mode, gets its CR from the terminal.
    const std::string said = t.since_answer();
    const std::string in = " in " + w.config_file() + "\r\n";
    EXPECT_TRUE(said.starts_with("Y") &&
                said.ends_with("\nSETUPTR: stored VEQ_NAME=jdoe in "
                               "C:\\CORVANE\\TRSUPP\\SETUPTR.CFG\r\n"
                               "SETUPTR: stored NEWS_SERVER=nntps://tester@news.example.org" +
                               in + "SETUPTR: removed MAIL_SERVER from " + w.config_file() +
                               "\r\nSETUPTR: stored SMTP_SERVER=smtps://tester@smtp.example.org" +
                               in + "SETUPTR: stored FROM=" + from + in))
        << said;
  }
  EXPECT_TRUE(testkit::same_bytes(head + "FROM=" + from + "\n" + tail +
                                      "NEWS_SERVER=nntps://tester@news.example.org\n"
                                      "SMTP_SERVER=smtps://tester@smtp.example.org\n",
                                  ScratchWorld::read(w.config_file())));

  // The next time, the form shows what was stored, and N changes nothing.
  const std::string before = ScratchWorld::read(w.config_file());
  SetuptrTerminal again(env);
  ASSERT_TRUE(again.answer("Page 1 of 8", kUp));
  ASSERT_TRUE(again.answer("From: " + from + "_", kUp));
  ASSERT_TRUE(again.answer("User name: tester_", kUp));
  ASSERT_TRUE(again.answer("Sending server: smtps://smtp.example.org_", std::string(kUp) + kUp));
  ASSERT_TRUE(again.answer("News server: nntps://news.example.org_", "\x1b"));
  ASSERT_TRUE(again.answer("Save your changes? Y)es or N)o ", "n"));
  EXPECT_EQ(again.ended(), 0);
  EXPECT_TRUE(again.since_answer().ends_with(
      "\nSETUPTR: nothing changed in C:\\CORVANE\\TRSUPP\\SETUPTR.CFG\r\n"
      "SETUPTR: nothing changed in " +
      w.config_file() + "\r\n"))
      << again.since_answer();
  EXPECT_TRUE(testkit::same_bytes(before, ScratchWorld::read(w.config_file())));
}

// A sender without an address holds the form on its page. When it is left with
// Escape and saved, nothing is stored for it, and the file stays as it was.
TEST(SetuptrTest, ASenderWithoutAnAddressIsRefusedOnItsPage) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
  const std::string config = "NEWS_SERVER=nntps://news.example.org\n";
  ScratchWorld::write(w.config_file(), config);
  SetuptrTerminal t({"TRDIR=C:\\CORVANE", "TRDRIVES=" + w.drives(),
                     "XDG_CONFIG_HOME=" + w.config_home(), "TERM=vt100"});
  ASSERT_TRUE(t.answer("Page 1 of 8", kUp));
  ASSERT_TRUE(t.answer("From: _", "Jörg Brandt joerg"));
  ASSERT_TRUE(t.answer("Not to be stored: ", kDown));
  ASSERT_TRUE(t.answer("The page is left once it holds a mail address, or nothing.", kUp));
  ASSERT_TRUE(t.answer("The page is left once it holds a mail address, or nothing.", "\r"));
  ASSERT_TRUE(t.answer("The page is left once it holds a mail address, or nothing.", "\x1b"));
  ASSERT_TRUE(t.answer("Save your changes? Y)es or N)o ", "y"));
  EXPECT_EQ(t.ended(), 0);
  // Each refusal showed the sender's page again.
  EXPECT_EQ(t.out().find("Page 7 of 8"), std::string::npos);
  EXPECT_EQ(t.out().find("Page 2 of 8"), std::string::npos);
  EXPECT_NE(t.since_answer().find("SETUPTR: FROM=Jörg Brandt joerg is not stored: "),
            std::string::npos)
      << t.since_answer();
  EXPECT_EQ(t.since_answer().find("SETUPTR: stored FROM"), std::string::npos);
  EXPECT_TRUE(testkit::same_bytes(config, ScratchWorld::read(w.config_file())));
}

// A password that a URL of the file holds is shown nowhere and not stored
// again.
TEST(SetuptrTest, APasswordInAUrlIsNeitherShownNorStored) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
  ScratchWorld::write(w.config_file(), "NEWS_SERVER=nntps://u:secret@news.example.org\n");
  SetuptrTerminal t({"TRDIR=C:\\CORVANE", "TRDRIVES=" + w.drives(),
                     "XDG_CONFIG_HOME=" + w.config_home(), "TERM=vt100"});
  ASSERT_TRUE(t.answer("Page 1 of 8", std::string(kDown) + kDown + kDown));
  ASSERT_TRUE(t.answer("To be stored: NEWS_SERVER=nntps://u@news.example.org", "\x1by"));
  EXPECT_EQ(t.ended(), 0);
  EXPECT_NE(t.since_answer().find("SETUPTR: a password does not belong in a server's URL"),
            std::string::npos);
  EXPECT_EQ(t.out().find("secret"), std::string::npos) << t.out();
  EXPECT_EQ(ScratchWorld::read(w.config_file()), "NEWS_SERVER=nntps://u@news.example.org\n");
}

// Where no configuration file can keep the servers, SETUPTR says what to
// set in the environment instead, and leaves what is there alone.
TEST(SetuptrTest, WhereNoFileKeepsTheServersTheFormNamesTheSettingsToMake) {
  enum Where { kNoUserFile, kFolderInItsPlace, kNoFolderForIt };
  struct Case {
    Where where;
    int exit_code;
    const char* said;  // "FILE" stands for the file
  };
  const Case cases[] = {
      {kNoUserFile, setuptr::kExitStored,
       "SETUPTR: neither XDG_CONFIG_HOME nor HOME is set, so no configuration file keeps\r\n"
       "the servers.\r\n"},
      {kFolderInItsPlace, setuptr::kExitNotWritten,
       "SETUPTR: cannot read FILE and leaves it as it is.\r\n"},
      {kNoFolderForIt, setuptr::kExitNotWritten,
       "SETUPTR: could not write FILE: Not a directory\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    ScratchWorld w("C");
    ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
    std::vector<std::string> env = {"TRDIR=C:\\CORVANE", "TRDRIVES=" + w.drives(), "TERM=vt100"};
    if (c.where != kNoUserFile) env.push_back("XDG_CONFIG_HOME=" + w.config_home());
    if (c.where == kFolderInItsPlace) ScratchWorld::make_dirs(w.config_file());
    if (c.where == kNoFolderForIt) ScratchWorld::write(w.config_home(), "a file");
    const testkit::FileTree before = testkit::snapshot_files(w.root());

    SetuptrTerminal t(env);
    ASSERT_TRUE(t.answer("Page 1 of 8", std::string(kDown) + kDown + kDown + kDown));
    ASSERT_TRUE(t.answer("Mail server: _", std::string("mail.example.org") + kDown + kDown));
    ASSERT_TRUE(t.answer("User name: _", std::string("me@example.org") + kDown));
    ASSERT_TRUE(t.answer("From: _", "Jörg O'Brandt <joerg@example.org>\x1b"));
    ASSERT_TRUE(t.answer("Save your changes? Y)es or N)o ", "Y"));
    EXPECT_EQ(t.ended(), c.exit_code);
    std::string said = c.said;
    if (std::size_t at = said.find("FILE"); at != std::string::npos)
      said.replace(at, 4, w.config_file());
    EXPECT_NE(t.since_answer().find(said), std::string::npos) << t.since_answer();
    // A value with blanks comes in the quotes that a shell takes.
    EXPECT_NE(t.since_answer().find("Set these variables in every shell that runs Corvane:\r\n\r\n"
                                    "MAIL_SERVER=imaps://me@example.org@mail.example.org\r\n"
                                    "FROM='Jörg O'\\''Brandt <joerg@example.org>'\r\n"),
              std::string::npos)
        << t.since_answer();
    EXPECT_EQ(t.since_answer().find("NEWS_SERVER"), std::string::npos);
    EXPECT_TRUE(testkit::kept_every_byte(before, w.root(), {"c/CORVANE/TRSUPP/SETUPTR.CFG"}));
    EXPECT_FALSE(ScratchWorld::exists(w.config_file() + ".new"));
  }
}

TEST(SetuptrTest, AnEmptyNameKeepsTheStoredOne) {
  ScratchWorld w("C");
  ScratchWorld::make_dirs(w.host('C', "CORVANE/TRSUPP"));
  const std::string file = w.host('C', "CORVANE/TRSUPP/SETUPTR.CFG");
  auto r = testkit::run(testkit::bin("setuptr"), {"SETUPTR", "VEQ_NAME:"}, {"TRDIR=C:\\CORVANE"});
  EXPECT_EQ(r.exit_code, 0) << r.out;
  EXPECT_NE(ScratchWorld::read(file).find("VEQ_NAME=\r\n"), std::string::npos);

  // A name stored earlier stays when none is given (INSTTR kept the logon
  // script and asked for no name).
  ScratchWorld::write(file, "VEQ_NAME=jdoe\r\nPHONE=555\r\nLINE=DIRECT\r\n");
  auto kept =
      testkit::run(testkit::bin("setuptr"), {"SETUPTR", "VEQ_NAME:"}, {"TRDIR=C:\\CORVANE"});
  EXPECT_EQ(kept.exit_code, 0) << kept.out;
  EXPECT_EQ(
      ScratchWorld::read(file),
      "; Corvane settings, written by SETUPTR\r\nVEQ_NAME=jdoe\r\nPHONE=555\r\nLINE=DIRECT\r\n");
  EXPECT_EQ(kept.out, "SETUPTR: stored VEQ_NAME=jdoe in C:\\CORVANE\\TRSUPP\\SETUPTR.CFG\n");
}

TEST(SetuptrTest, RefusesWhatItCannotDo) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    int exit_code;
    const char* output_start;
  };
  const Case cases[] = {
      {"no name argument", {"JOE"}, {"TRDIR=C:\\CORVANE"}, setuptr::kExitNoName, "Usage: setuptr"},
      {"no TRDIR", {"VEQ_NAME:joe"}, {}, setuptr::kExitNoHome, "SETUPTR: TRDIR is not set"},
      {"no TRSUPP",
       {"VEQ_NAME:joe"},
       {"TRDIR=C:\\ELSEWHERE"},
       setuptr::kExitNotWritten,
       "SETUPTR: could not write C:\\ELSEWHERE\\TRSUPP\\SETUPTR.CFG"},
  };
  ScratchWorld w("C");
  for (const Case& c : cases) {
    // A system configuration file would give the home.
    if (c.env.empty() && testkit::system_config_present()) continue;
    std::vector<std::string> argv{"SETUPTR"};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    auto r = testkit::run(testkit::bin("setuptr"), argv, c.env);
    EXPECT_EQ(r.exit_code, c.exit_code) << c.what;
    EXPECT_EQ(r.out.rfind(c.output_start, 0), 0u) << c.what << ": " << r.out;
  }
}

TEST(SetuptrTest, TakesTheFirstNameArgument) {
  const char* argv[] = {"setuptr", "x", "VEQ_NAME:ann", "VEQ_NAME:bob"};
  ASSERT_NE(setuptr::veq_name_argument(4, argv), nullptr);
  EXPECT_STREQ(setuptr::veq_name_argument(4, argv), "ann");
  EXPECT_EQ(setuptr::veq_name_argument(2, argv), nullptr);
}

}  // namespace

// These tests write replies as users do: tarvo -r runs on a terminal whose editor is a small script
// of the test (it notes how it was run, then edits the file with sed, leaves it, empties it or
// fails); they also cover the replies screen over the queue and the forms for scripts. The home is
// filed by a real cycle over the sample captures, with an article and a mail that a session
// captured, and with one topic joined from a news group.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "outbox/reply_queue.h"
#include "platform/files.h"
#include "platform/host_process.h"
#include "reader/sample_home.h"
#include "reader/test_terminal.h"
#include "testkit/testkit.h"

namespace {

using reader::SampleHome;
using reader::Terminal;
using testkit::ScratchWorld;

constexpr char kHome[] = "C:\\CORVANE";

// This is an article of rec.food.sourdough as a session files it.
const char kArticle[] =
    "==========================\n"
    "rec.food/sourdough #89, from J\xc3\xb6rg M\xc3\xbcller, 43 chars, Mon Dec 21 19:12:44 2026\n"
    "Subject: Re: Starter schl\xc3\xa4"
    "ft\n"
    "From: J\xc3\xb6rg M\xc3\xbcller <joerg.mueller@example.de>\n"
    "Message-ID: <reply.89@news.example.org>\n"
    "References: <starter.88@news.example.org>\n"
    "--------------------------\n"
    "Put it on the boiler for a night.\n"
    "\n"
    "-- \n"
    "J\xc3\xb6rg\n";

// This is a mail as a session captures it: its own Message-ID comes first, then the kit's.
const char kMail[] =
    "From: oterhune@example.org (Olga Terhune)\n"
    "Date: Tue, 22 Dec 2026 09:12:47 +0100\n"
    "To: Hanna Woller <hwoller@example.org>\n"
    "Message-ID: <f00d.1@mail.example.org>\n"
    "References: <hw.7@mail.example.org>\n"
    "Message-Id: <uid.12@imap.example.org>\n"
    "Subject: Re: Quince paste\n"
    "\n"
    "Three hours, as Tomas said.\n";

// The test's editor notes how it was run and keeps the text it was given, writes on the terminal
// (which the reader must draw over), and then does what the file "action" says.
const char kEditor[] =
    "#!/bin/sh\n"
    "dir=$(dirname \"$0\")\n"
    "{\n"
    "  if [ -t 0 ]; then echo 'input: terminal'; else echo 'input: no terminal'; fi\n"
    "  echo \"arguments: $#\"\n"
    "  echo \"file: $1\"\n"
    "  echo \"mode: $(stat -c %a \"$1\")\"\n"
    "} >> \"$dir/runs.log\"\n"
    "cp \"$1\" \"$dir/given.txt\"\n"
    "printf 'EDITOR WAS HERE\\n'\n"
    "action=$(cat \"$dir/action\")\n"
    "case \"$action\" in\n"
    "  keep) ;;\n"
    "  empty) : > \"$1\" ;;\n"
    "  fail) exit 1 ;;\n"
    "  sh:*) eval \"${action#sh:}\" ;;\n"
    "  *) sed -i -e \"$action\" \"$1\" ;;\n"
    "esac\n";

const char kSignature[] = "Hanna Woller, Harwick\n";
const char kFrom[] = "FROM=Hanna Woller <hwoller@veq.example>";

// Returns a row of the replies screen.
std::string reply_row(char mark, const char* name, const char* kind, std::int64_t size,
                      const char* to, const char* subject) {
  char row[128];
  std::snprintf(row, sizeof row, "%c %s %s %7lld  %-24s  %s", mark, name, kind,
                static_cast<long long>(size), to, subject);
  return row;
}

std::string view_title(const std::string& topic, std::uint32_t number) {
  return "Corvane reader - " + topic + " #" + std::to_string(number) + " (";
}

class ComposeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_.file();
    const std::string article = home_.host("evening/article.cap");
    const std::string mail = home_.host("evening/mail.cap");
    ScratchWorld::write(article, testkit::crlf(kArticle));
    ScratchWorld::write(mail, testkit::crlf(kMail));
    home_.file({"-n", article, "-m", mail});
    // rec.food/sourdough was joined from its group; the service's topics were joined from none.
    ScratchWorld::write(home_.home_host() + "/GROUPS.TXT",
                        "S\t127.0.0.1:119\r\nG\trec.food.sourdough\trec.food/sourdough\t89\t-\r\n");
    ScratchWorld::write(home_.host("user/.signature"), kSignature);
    ScratchWorld::make_dirs(home_.host("tmp"));
    editor_ = home_.host("user/editor.sh");
    ScratchWorld::write(editor_, kEditor);
    std::filesystem::permissions(editor_, std::filesystem::perms::owner_all);
  }

  std::vector<std::string> env(const std::string& editor = "") const {
    return {"VISUAL=" + (editor.empty() ? editor_ : editor), "TMPDIR=" + home_.host("tmp"), kFrom};
  }
  void editor_does(const std::string& action) const {
    ScratchWorld::write(home_.host("user/action"), action);
  }
  std::string given() const { return ScratchWorld::read(home_.host("user/given.txt")); }
  std::string runs() const { return ScratchWorld::read(home_.host("user/runs.log")); }

  outbox::QueuedReply queued(const std::string& name) const {
    outbox::QueuedReply reply;
    std::string error;
    EXPECT_EQ(outbox::read_reply(kHome, name, &reply, &error), 0) << error;
    return reply;
  }
  std::vector<outbox::QueuedReply> queue() const {
    std::vector<outbox::QueuedReply> replies;
    std::string error;
    EXPECT_EQ(outbox::list_replies(kHome, &replies, nullptr, &error), 0) << error;
    return replies;
  }

  SampleHome home_;
  std::string editor_;
};

TEST_F(ComposeTest, EachKeyQueuesItsReplyWithTheKitsFields) {
  Terminal terminal(home_, env());
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  terminal.type("Son the boiler\r");
  ASSERT_TRUE(terminal.shows("1 message holds"));
  terminal.type("\r");
  ASSERT_TRUE(terminal.shows(view_title("rec.food/sourdough", 89)));

  // f writes a follow-up to the group that the topic was joined from.
  editor_does("/^-- $/i Warmer, yes: the top of the fridge.");
  terminal.type("f");
  ASSERT_TRUE(terminal.shows("Queued R0000001.TXT for rec.food.sourdough: the next session sends"));
  EXPECT_TRUE(
      testkit::same_bytes("Newsgroups: rec.food.sourdough\n"
                          "Subject: Re: Starter schl\xc3\xa4"
                          "ft\n"
                          "\n"
                          "On Mon Dec 21 19:12:44 2026, J\xc3\xb6rg M\xc3\xbcller wrote:\n"
                          "> Put it on the boiler for a night.\n"
                          "\n"
                          "\n"
                          "-- \n"
                          "Hanna Woller, Harwick\n",
                          given()));
  // The editor had the terminal as its input and one argument: a file in the temporary folder that
  // only the user may read, which is gone afterwards.
  const std::string log = runs();
  EXPECT_EQ(
      log.rfind("input: terminal\narguments: 1\nfile: " + home_.host("tmp/corvane-reply-"), 0), 0u)
      << log;
  EXPECT_NE(log.find("mode: 600\n"), std::string::npos) << log;
  EXPECT_TRUE(std::filesystem::is_empty(home_.host("tmp")));
  outbox::QueuedReply follow_up = queued("R0000001.TXT");
  EXPECT_EQ(follow_up.reply.kind, outbox::ReplyKind::kNews);
  EXPECT_EQ(follow_up.reply.references,
            "<starter.88@news.example.org> <reply.89@news.example.org>");
  EXPECT_EQ(follow_up.reply.in_reply_to, "<reply.89@news.example.org>");
  EXPECT_EQ(follow_up.reply.answers, "rec.food/sourdough 89");
  EXPECT_TRUE(follow_up.reply.message_id.ends_with(".corvane@veq.example>"))
      << follow_up.reply.message_id;
  EXPECT_NE(follow_up.reply.text.find("\n> Put it on the boiler for a night.\n\n\n"
                                      "Warmer, yes: the top of the fridge.\n-- \n"),
            std::string::npos)
      << follow_up.reply.text;

  // r replies by mail to the article's writer, with the same ids.
  editor_does("/^-- $/i Thanks.");
  terminal.type("r");
  ASSERT_TRUE(terminal.shows("Queued R0000002.TXT to J\\xC3\\xB6rg M\\xC3\\xBCller <joerg"));
  EXPECT_EQ(given().rfind("To: J\xc3\xb6rg M\xc3\xbcller <joerg.mueller@example.de>\nCc: \n"
                          "Subject: Re: Starter schl\xc3\xa4"
                          "ft\n\nOn Mon",
                          0),
            0u)
      << given();
  outbox::QueuedReply reply = queued("R0000002.TXT");
  EXPECT_EQ(reply.reply.kind, outbox::ReplyKind::kMail);
  EXPECT_EQ(reply.reply.in_reply_to, "<reply.89@news.example.org>");
  EXPECT_EQ(reply.reply.answers, "rec.food/sourdough 89");

  // p writes a new message in the topic of the view.
  editor_does("s/^Subject: $/Subject: Rye starters/;/^-- $/i Who has one to spare?");
  terminal.type("p");
  ASSERT_TRUE(terminal.shows("Queued R0000003.TXT for rec.food.sourdough"));
  EXPECT_TRUE(testkit::same_bytes(
      "Newsgroups: rec.food.sourdough\nSubject: \n\n\n\n-- \nHanna Woller, Harwick\n", given()));
  outbox::QueuedReply post = queued("R0000003.TXT");
  EXPECT_EQ(post.subject, "Rye starters");
  EXPECT_TRUE(post.reply.answers.empty() && post.reply.references.empty() &&
              post.reply.in_reply_to.empty());

  // r on a mail uses its own Message-ID, never the kit's Message-Id.
  terminal.type("qqSTomas said.\r");
  ASSERT_TRUE(terminal.shows("1 message holds"));
  terminal.type("\r");
  ASSERT_TRUE(terminal.shows(view_title("yourmail/mail", 12)));
  editor_does("/^-- $/i Good to hear.");
  terminal.type("r");
  ASSERT_TRUE(terminal.shows("Queued R0000004.TXT to Olga Terhune <oterhune@example.org>"));
  EXPECT_EQ(given().rfind("To: Olga Terhune <oterhune@example.org>\nCc: \n"
                          "Subject: Re: Quince paste\n\n"
                          "On Tue, 22 Dec 2026 09:12:47 +0100, Olga Terhune wrote:\n"
                          "> Three hours, as Tomas said.\n",
                          0),
            0u)
      << given();
  outbox::QueuedReply mail_reply = queued("R0000004.TXT");
  EXPECT_EQ(mail_reply.reply.in_reply_to, "<f00d.1@mail.example.org>");
  EXPECT_EQ(mail_reply.reply.references, "<hw.7@mail.example.org> <f00d.1@mail.example.org>");
  EXPECT_EQ(mail_reply.reply.answers, "yourmail/mail 12");
  // A mail topic has neither a follow-up nor a post.
  terminal.type("f");
  ASSERT_TRUE(terminal.shows("A mail has no follow-up in news"));
  terminal.type("p");
  ASSERT_TRUE(terminal.shows("yourmail/mail holds mail: a new message there is a new mail."));

  // m writes a new mail from the topic list, and p there writes to a topic of the service.
  terminal.type("qq");
  ASSERT_TRUE(terminal.shows("Corvane reader - topics"));
  editor_does("s/^To: $/To: bmarsh@veq.example/;/^-- $/i Which mill?");
  terminal.type("m");
  ASSERT_TRUE(terminal.shows("Queued R0000005.TXT to bmarsh@veq.example"));
  EXPECT_TRUE(
      testkit::same_bytes("To: \nCc: \nSubject: \n\n\n\n-- \nHanna Woller, Harwick\n", given()));
  outbox::QueuedReply mail = queued("R0000005.TXT");
  EXPECT_EQ(mail.reply.kind, outbox::ReplyKind::kMail);
  EXPECT_TRUE(mail.reply.answers.empty() && mail.reply.in_reply_to.empty());
  terminal.type(std::string(12, 'k') + "p");  // up to the mail topic
  ASSERT_TRUE(terminal.shows("yourmail/mail holds mail"));
  terminal.type("jf");  // f is for messages: in the topic list it does nothing
  terminal.type("p");
  ASSERT_TRUE(terminal.shows("No post without a news group: tarvo --join GROUP kitchen/breads"));
  terminal.type("\r\rf");
  ASSERT_TRUE(
      terminal.shows("No follow-up without a news group: tarvo --join GROUP kitchen/breads"));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
  EXPECT_EQ(queue().size(), 5u);
}

TEST_F(ComposeTest, OnlyATextOfTheWritersOwnIsQueued) {
  Terminal terminal(home_, env());
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  terminal.type("Son the boiler\r\r");
  ASSERT_TRUE(terminal.shows(view_title("rec.food/sourdough", 89)));
  const struct {
    const char* action;
    const char* said;
  } nothing[] = {
      {"keep", "Nothing was queued: the text was left as it was."},
      {"empty", "Nothing was queued: the text was emptied."},
      {"/^> /d", "Nothing was queued: the text was emptied."},
      {"fail", "The editor ended with exit code 1: nothing was queued."},
  };
  for (const auto& run : nothing) {
    editor_does(run.action);
    terminal.type("f");
    ASSERT_TRUE(terminal.shows(run.said)) << run.action;
    // The screen is whole again after the editor, so what the editor wrote is gone.
    EXPECT_FALSE(terminal.screen().contains("EDITOR WAS HERE")) << terminal.screen().text();
    EXPECT_EQ(terminal.screen().row(0).rfind(view_title("rec.food/sourdough", 89), 0), 0u);
    EXPECT_EQ(terminal.screen().row(1).rfind("rec.food/sourdough #89, from", 0), 0u);
    EXPECT_EQ(terminal.screen().row(23).rfind("Space:Page n/P:Next/Prev", 0), 0u);
  }

  // A refused text says why; e opens the text as it was left, and d drops it.
  editor_does("s/^Newsgroups: .*/Newsgroups: /;/^-- $/i Warmer.");
  terminal.type("f");
  ASSERT_TRUE(
      terminal.shows("A message for news needs a Newsgroups line that names its group. e:"));
  terminal.type("x");  // another key leaves the question standing
  editor_does("s/^Newsgroups: $/Newsgroups: rec.food.sourdough,misc.test/");
  terminal.type("e");
  ASSERT_TRUE(terminal.shows("Queued R0000001.TXT for rec.food.sourdough,misc.test"));
  EXPECT_NE(given().find("Newsgroups: \n"), std::string::npos) << given();
  EXPECT_NE(given().find("\nWarmer.\n"), std::string::npos) << given();
  editor_does("s/^Subject: .*/Subject:/;/^-- $/i Warmer.");
  terminal.type("f");
  ASSERT_TRUE(terminal.shows("A message for news needs a Subject. e: edit it again, d: drop it"));
  terminal.type("d");
  ASSERT_TRUE(terminal.shows("Dropped: nothing was queued."));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
  EXPECT_EQ(queue().size(), 1u);
  EXPECT_TRUE(std::filesystem::is_empty(home_.host("tmp")));

  // The next run names an editor that is not there.
  Terminal missing(home_, env("no-such-editor"));
  ASSERT_TRUE(missing.started());
  ASSERT_TRUE(missing.shows("New messages start in"));
  missing.type("m");
  ASSERT_TRUE(missing.shows("The editor cannot be started (no-such-editor): nothing was queued."));
  missing.type("Q");
  EXPECT_EQ(missing.ended(), 0);
  EXPECT_EQ(queue().size(), 1u);
}

TEST_F(ComposeTest, TheRepliesScreenEditsDropsAndSendsAgain) {
  outbox::Reply held;
  held.kind = outbox::ReplyKind::kNews;
  held.answers = "rec.food/sourdough 89";
  held.uncertain = "2026-12-22 21:04 127.0.0.1: cut off before the answer";
  held.text = "Newsgroups: rec.food.sourdough\nSubject: Warmth\n\nWarmer, yes.\n";
  outbox::Reply refused;
  refused.kind = outbox::ReplyKind::kMail;
  refused.refused = "2026-12-22 21:04 127.0.0.1: 550 no such user";
  refused.text = "To: nobody@example.org\nSubject: Hello\n\nHello.\n";
  outbox::QueuedReply queued_reply;
  std::string error;
  ASSERT_EQ(outbox::queue_reply(kHome, held, &queued_reply, &error), 0) << error;
  ASSERT_EQ(outbox::queue_reply(kHome, refused, &queued_reply, &error), 0) << error;
  const outbox::QueuedReply before = queued("R0000001.TXT");

  Terminal terminal(home_, env());
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.shows("New messages start in"));
  terminal.type("R");
  ASSERT_TRUE(terminal.shows("Corvane reader - replies: 2 waiting to be sent"));
  ASSERT_TRUE(terminal.row_is(
      2, reply_row('?', "R0000001.TXT", "news", before.size, "rec.food.sourdough", "Warmth")));
  ASSERT_TRUE(terminal.shows("! R0000002.TXT mail"));
  ASSERT_TRUE(terminal.row_is(22, "may have been sent: " + held.uncertain));

  // Editing again gives the writer's text alone; the kit's lines stay.
  editor_does("s/Warmer, yes./Warmer, and fed twice a day./");
  terminal.type("\r");
  ASSERT_TRUE(terminal.shows("R0000001.TXT was written anew."));
  EXPECT_EQ(given(), held.text);
  outbox::QueuedReply after = queued("R0000001.TXT");
  EXPECT_EQ(after.reply.message_id, before.reply.message_id);
  EXPECT_EQ(after.reply.queued, before.reply.queued);
  EXPECT_EQ(after.reply.uncertain, held.uncertain);
  EXPECT_EQ(after.reply.text,
            "Newsgroups: rec.food.sourdough\nSubject: Warmth\n\nWarmer, and fed twice a day.\n");
  editor_does("keep");
  terminal.type("e");
  ASSERT_TRUE(terminal.shows("Nothing changed: R0000001.TXT stays as it was."));

  // s has the reply sent again by the next session.
  terminal.type("s");
  ASSERT_TRUE(terminal.shows("R0000001.TXT will be sent again by the next session."));
  EXPECT_TRUE(queued("R0000001.TXT").reply.uncertain.empty());
  ASSERT_TRUE(terminal.row_is(2, "  R0000001.TXT news     " +
                                     std::to_string(queued("R0000001.TXT").size) +
                                     "  rec.food.sourdough        Warmth"));
  terminal.type("s");
  ASSERT_TRUE(terminal.shows("R0000001.TXT is not held: the next session sends it."));

  // d asks first, and while a session holds the queue nothing changes.
  terminal.type("jd");
  ASSERT_TRUE(terminal.shows("Drop R0000002.TXT to nobody@example.org, \"Hello\"? y: drop it"));
  ASSERT_TRUE(terminal.row_is(
      22, "Drop R0000002.TXT to nobody@example.org, \"Hello\"? y: drop it, any other key: kee"));
  terminal.type("n");
  ASSERT_TRUE(terminal.shows("Kept R0000002.TXT."));
  {
    platform::FileLock session;
    ASSERT_EQ(outbox::lock_queue(kHome, true, &session, &error), 1) << error;
    terminal.type("dy");
    ASSERT_TRUE(
        terminal.shows("A session is sending the replies now; try again when it has ended."));
  }
  ASSERT_EQ(queue().size(), 2u);
  terminal.type("dy");
  ASSERT_TRUE(terminal.shows("Dropped R0000002.TXT."));
  ASSERT_TRUE(terminal.shows("Corvane reader - replies: 1 waiting to be sent"));
  EXPECT_FALSE(ScratchWorld::exists(home_.home_host() + "/REPLIES/R0000002.TXT"));
  // A session sends the reply while it is being edited, so the reply has gone.
  editor_does("sh:rm '" + home_.home_host() + "/REPLIES/R0000001.TXT'; echo more >> \"$1\"");
  terminal.type("e");
  ASSERT_TRUE(
      terminal.shows("R0000001.TXT has gone (a session sent it): the changes were not kept."));
  ASSERT_TRUE(terminal.shows("Corvane reader - replies: 0 waiting to be sent"));
  ASSERT_TRUE(terminal.shows("(no replies wait to be sent)"));
  EXPECT_TRUE(queue().empty());
  terminal.type("q");
  ASSERT_TRUE(terminal.shows("Corvane reader - topics"));
  terminal.type("Q");
  EXPECT_EQ(terminal.ended(), 0);
}

// The forms for scripts queue a prepared file (or standard input) as the editor's text would be
// queued, list the queue, and drop a reply or have it sent again.
TEST_F(ComposeTest, PreparedFilesAreQueuedAsAnEditorsTextWouldBe) {
  auto reader = [&](const std::vector<std::string>& args, const std::string& input = "") {
    std::vector<std::string> argv = {"tarvo", "-r"};
    argv.insert(argv.end(), args.begin(), args.end());
    return testkit::run(testkit::bin("tarvo"), argv, home_.environment({kFrom, "LC_ALL=C"}), input);
  };
  auto prepared = [&](const std::string& name, const std::string& text) {
    ScratchWorld::write(home_.host("user/" + name), text);
    return home_.host("user/" + name);
  };
  struct Queued {
    std::vector<std::string> args;
    std::string input;
    std::string text;
  };
  const Queued queued_ones[] = {
      // A body alone goes under the draft's header lines.
      {{"--follow-up", "rec.food/sourdough", "89", prepared("a.txt", "Warmer, yes.\r\n")},
       "",
       "Newsgroups: rec.food.sourdough\nSubject: Re: Starter schl\xc3\xa4"
       "ft\n\nWarmer, yes.\n"},
      // This one reads standard input; the To line comes from the draft, and the Subject is its
      // own.
      {{"--reply", "yourmail/mail", "12", "-"},
       "Subject: Quince\n\nGood to hear.\n",
       "To: Olga Terhune <oterhune@example.org>\nSubject: Quince\n\nGood to hear.\n"},
      {{"--post", "rec.food/sourdough", prepared("b.txt", "Subject: Rye\n\nWho has rye?\n")},
       "",
       "Newsgroups: rec.food.sourdough\nSubject: Rye\n\nWho has rye?\n"},
      {{"--mail", prepared("c.txt", "To: bmarsh@veq.example\nSubject: Hi\n\nHello.\n")},
       "",
       "To: bmarsh@veq.example\nSubject: Hi\n\nHello.\n"},
  };
  int number = 0;
  for (const Queued& q : queued_ones) {
    platform::HostRun run = reader(q.args, q.input);
    const std::string name = "R000000" + std::to_string(++number) + ".TXT";
    EXPECT_EQ(run.exit_code, 0) << q.args[0] << run.err;
    EXPECT_EQ(run.err, "");
    const outbox::QueuedReply reply = queued(name);
    EXPECT_EQ(run.out, name + " " + reply.reply.message_id + "\n");
    EXPECT_TRUE(reply.reply.message_id.ends_with(".corvane@veq.example>")) << q.args[0];
    EXPECT_TRUE(testkit::same_bytes(q.text, reply.reply.text)) << q.args[0];
  }
  EXPECT_EQ(queued("R0000001.TXT").reply.references,
            "<starter.88@news.example.org> <reply.89@news.example.org>");
  EXPECT_EQ(queued("R0000002.TXT").reply.in_reply_to, "<f00d.1@mail.example.org>");
  EXPECT_EQ(queued("R0000002.TXT").reply.answers, "yourmail/mail 12");

  struct Refused {
    std::vector<std::string> args;
    std::string said;
  };
  const Refused refusals[] = {
      {{"--mail", prepared("d.txt", "Hello.\n")},
       "tarvo -r: nothing was queued: No address in To, Cc or Bcc can be read"},
      {{"--follow-up", "kitchen/breads", "88", prepared("e.txt", "Yes.\n")},
       "tarvo -r: No follow-up without a news group: tarvo --join GROUP kitchen/breads\n"},
      {{"--post", "rec.food/sourdough", prepared("f.txt", "")},
       "tarvo -r: nothing was queued: " + home_.host("user/f.txt") +
           " holds no text of its own.\n"},
      {{"--reply", "kitchen/breads", "999", prepared("g.txt", "Yes.\n")},
       "tarvo -r: no message 999 in kitchen/breads\n"},
      {{"--post", "no/topic", prepared("h.txt", "Yes.\n")}, "tarvo -r: no topic no/topic in "},
      {{"--mail", home_.host("user/none.txt")},
       "tarvo -r: cannot read " + home_.host("user/none.txt") + ": No such file or directory\n"},
      {{"--reply", "kitchen/breads", "88"}, "tarvo -r: wrong arguments to --reply\n"},
  };
  for (const Refused& r : refusals) {
    platform::HostRun run = reader(r.args);
    EXPECT_EQ(run.exit_code, 1) << r.args[0];
    EXPECT_EQ(run.out, "") << r.args[0];
    EXPECT_EQ(run.err.rfind(r.said, 0), 0u) << run.err;
  }
  EXPECT_EQ(queue().size(), 4u);

  // The list has a line for each reply, and a second one for a held or refused reply.
  outbox::QueuedReply held = queued("R0000001.TXT");
  held.reply.uncertain = "2026-12-22 21:04 127.0.0.1: cut off before the answer";
  outbox::QueuedReply refused = queued("R0000004.TXT");
  refused.reply.refused = "2026-12-22 21:05 127.0.0.1: 550 no such user";
  std::string error;
  ASSERT_EQ(outbox::rewrite_reply(kHome, held, &error), 0) << error;
  ASSERT_EQ(outbox::rewrite_reply(kHome, refused, &error), 0) << error;
  auto size = [&](const char* name) { return std::to_string(queued(name).size); };
  platform::HostRun list = reader({"--replies"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  EXPECT_TRUE(testkit::same_bytes(
      "R0000001.TXT news for rec.food.sourdough, \"Re: Starter schl\\xC3\\xA4ft\", " +
          size("R0000001.TXT") +
          " bytes\n"
          "  may have been sent: 2026-12-22 21:04 127.0.0.1: cut off before the answer\n"
          "R0000002.TXT mail to Olga Terhune <oterhune@example.org>, \"Quince\", " +
          size("R0000002.TXT") +
          " bytes\n"
          "R0000003.TXT news for rec.food.sourdough, \"Rye\", " +
          size("R0000003.TXT") +
          " bytes\n"
          "R0000004.TXT mail to bmarsh@veq.example, \"Hi\", " +
          size("R0000004.TXT") +
          " bytes\n"
          "  refused: 2026-12-22 21:05 127.0.0.1: 550 no such user\n",
      list.out));

  platform::HostRun again = reader({"--send-again", "1"});
  EXPECT_EQ(again.out, "R0000001.TXT will be sent again by the next session.\n") << again.err;
  EXPECT_TRUE(queued("R0000001.TXT").reply.uncertain.empty());
  EXPECT_EQ(queued("R0000001.TXT").reply.message_id, held.reply.message_id);
  again = reader({"--send-again", "R0000001.TXT"});
  EXPECT_EQ(again.out, "R0000001.TXT is not held: the next session sends it.\n");
  platform::HostRun drop = reader({"--drop", "R0000004.TXT"});
  EXPECT_EQ(drop.out, "Dropped R0000004.TXT.\n") << drop.err;
  drop = reader({"--drop", "4"});
  EXPECT_EQ(drop.exit_code, 1);
  EXPECT_EQ(drop.err.rfind("tarvo -r: No reply R0000004.TXT is waiting in C:\\CORVANE\\REPLIES", 0),
            0u)
      << drop.err;
  {
    platform::FileLock session;
    ASSERT_EQ(outbox::lock_queue(kHome, true, &session, &error), 1) << error;
    drop = reader({"--drop", "3"});
    EXPECT_EQ(drop.exit_code, 1);
    EXPECT_EQ(drop.err,
              "tarvo -r: A session is sending the replies now; try again when it has ended.\n");
  }
  EXPECT_EQ(queue().size(), 3u);
}

TEST_F(ComposeTest, TwoWritersAtOnceQueueTwoReplies) {
  const std::string file = home_.host("user/mail.txt");
  ScratchWorld::write(file, "To: bmarsh@veq.example\nSubject: Hi\n\nHello.\n");
  std::vector<std::string> env = home_.environment({kFrom});
  env.push_back("TRDRIVES=" + home_.world().drives());
  platform::HostChild first, second;
  ASSERT_EQ(first.start(testkit::bin("tarvo"), {"tarvo", "-r", "--mail", file}, env,
                        home_.host("user/first.out")),
            0);
  ASSERT_EQ(second.start(testkit::bin("tarvo"), {"tarvo", "-r", "--mail", file}, env,
                         home_.host("user/second.out")),
            0);
  int code = -1;
  ASSERT_EQ(first.wait(&code), 0);
  EXPECT_EQ(code, 0) << ScratchWorld::read(home_.host("user/first.out"));
  ASSERT_EQ(second.wait(&code), 0);
  EXPECT_EQ(code, 0) << ScratchWorld::read(home_.host("user/second.out"));
  const std::vector<outbox::QueuedReply> replies = queue();
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_NE(replies[0].reply.message_id, replies[1].reply.message_id);
  const std::string said = ScratchWorld::read(home_.host("user/first.out")) +
                           ScratchWorld::read(home_.host("user/second.out"));
  for (const outbox::QueuedReply& reply : replies)
    EXPECT_NE(said.find(reply.name + " " + reply.reply.message_id + "\n"), std::string::npos)
        << said;
}

}  // namespace

// These tests make the texts a writer starts a reply from out of messages as topic files hold them
// (a session's articles and mails, the service's captures without ids), and judge what the writer's
// edit of them comes to.
#include "outbox/reply_draft.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/process.h"
#include "testkit/testkit.h"

namespace {

using outbox::Answered;
using outbox::EditVerdict;
using outbox::Reply;
using outbox::ReplyKind;
using testkit::crlf;

// This is a session's article as filed: the kit's lines, then its header lines.
const std::string kArticle = crlf(
    "==========================\n"
    "rec.food/sourdough #89, from J\xc3\xb6rg M\xc3\xbcller, 70 chars, Mon Dec 21 19:12:44 2026\n"
    "This is a comment to message 88\n"
    "Subject: Re: Re: Starter schl\xc3\xa4"
    "ft\n"
    "From: J\xc3\xb6rg M\xc3\xbcller <joerg.mueller@example.de>\n"
    "Message-ID: <reply.89@news.example.org>\n"
    "References: <root.1@news.example.org> <starter.88@news.example.org>\n"
    "--------------------------\n"
    "\n"
    "Move it somewhere warmer.\n"
    "> > It has gone quiet.\n"
    "\n"
    "-- \n"
    "J\xc3\xb6rg, who bakes\n");

// This is a message the service captured; it has no Subject, no ids and no address.
const std::string kServiceMessage = crlf(
    "==========================\n"
    "kitchen/breads #88, from bmarsh, 188 chars, Mon Dec 21 19:12:44 2026\n"
    "--------------------------\n"
    "My starter has gone very quiet since the cold snap.\n"
    "Is it dying or just sulking?\n");

// This is the short layout, with a comment line and no date after the count.
const std::string kShortLayout = crlf(
    "==========\n"
    "tinkerers/radios #58, from kbrandt, 9 chars,\n"
    "Comment to 57\n"
    "----------\n"
    "Valve set\n");

// This is a session's mail as filed: the mail's own Message-ID, then the kit's Message-Id and
// In-Reply-To, which name UIDs.
const std::string kMail = crlf(
    "From: oterhune@example.org (Olga Terhune)\n"
    "Date: Tue, 22 Dec 2026 09:12:47 +0100\n"
    "To: Hanna Woller <hwoller@example.org>\n"
    "Message-ID: <f00d.1@mail.example.org>\n"
    "References: <hw.7@mail.example.org>\n"
    "Message-Id: <uid.12@imap.example.org>\n"
    "In-Reply-To: <uid.7@imap.example.org>\n"
    "Subject: RE: re: Quince paste \xe2\x80\x93 the verdict\n"
    "\n"
    "Three hours, as Tomas said.\n"
    ">Yours set?\n");

// This is a mail the service captured; its Message-Id is the kit's, not the mail's.
const std::string kServiceMail = crlf(
    "From: sfarrant@veq.example\n"
    "Date: Mon, 21 Dec 2026 19:02:11\n"
    "To: hwoller@veq.example\n"
    "Message-Id: <sfarrant.20817@veq.example>\n"
    "In-Reply-To: <hwoller.20802@veq.example>\n"
    "Subject: Script for the evening busy signal\n"
    "\n"
    "Hanna,\n"
    "\n"
    "\twait for \"Name?\" or \"busy\"\n");

// This mail has a Reply-To, a name that must be quoted, and an empty body.
const std::string kListMail = crlf(
    "From: list@example.org (M\xc3\xbcller, J\xc3\xb6rg)\n"
    "Reply-To: bakers@example.org\n"
    "Message-Id: <uid.3@imap.example.org>\n"
    "Subject: Re:\n"
    "\n"
    "\n");

// Each case gives one filed message and the whole draft expected from it, so quoting, subject,
// attribution and signature are checked together. Quoting puts "> " before a plain line but a bare
// ">" before one that already starts with ">", so "> > It has gone quiet." becomes ">> > It has
// gone quiet." An empty line inside the body becomes ">" with no trailing blank, while empty lines
// at the end of the body are not quoted.
TEST(ReplyDraftTest, DraftsFromTheMessagesTopicFilesHold) {
  struct Case {
    const char* name;
    Answered answered;
    const char* group;  // a follow-up to it; null: a reply by mail
    // A signature that already starts with its own "-- " line must give the same ending as one
    // without it. The first two cases pass "Hanna\n" and "-- \nHanna\n", and both expect a single
    // "-- " line.
    std::string signature;
    std::string text;
    std::string references, in_reply_to;
  };
  // Repeated reply marks shrink to one whatever their case, so "RE: re: Quince paste" gives "Re:
  // Quince paste", and a message without a Subject gets its topic and number instead. The literals
  // with "schl\xc3\xa4" are broken before "ft" because f is a hex digit and would otherwise be
  // read as part of the escape.
  const Case cases[] = {
      {"an article with References: the chain and its id; its signature left out",
       {"rec.food/sourdough", 89, kArticle},
       "rec.food.sourdough",
       "Hanna\n",
       "Newsgroups: rec.food.sourdough\n"
       "Subject: Re: Starter schl\xc3\xa4"
       "ft\n"
       "\n"
       "On Mon Dec 21 19:12:44 2026, J\xc3\xb6rg M\xc3\xbcller wrote:\n"
       "> Move it somewhere warmer.\n"
       ">> > It has gone quiet.\n"
       "\n"
       "\n"
       "-- \n"
       "Hanna\n",
       "<root.1@news.example.org> <starter.88@news.example.org> <reply.89@news.example.org>",
       "<reply.89@news.example.org>"},
      {"the article's writer by mail",
       {"rec.food/sourdough", 89, kArticle},
       nullptr,
       "-- \nHanna\n",
       "To: J\xc3\xb6rg M\xc3\xbcller <joerg.mueller@example.de>\n"
       "Cc: \n"
       "Subject: Re: Starter schl\xc3\xa4"
       "ft\n"
       "\n"
       "On Mon Dec 21 19:12:44 2026, J\xc3\xb6rg M\xc3\xbcller wrote:\n"
       "> Move it somewhere warmer.\n"
       ">> > It has gone quiet.\n"
       "\n"
       "\n"
       "-- \n"
       "Hanna\n",
       "<root.1@news.example.org> <starter.88@news.example.org> <reply.89@news.example.org>",
       "<reply.89@news.example.org>"},
      {"a message of the service: no ids, no address, its place for a subject",
       {"kitchen/breads", 88, kServiceMessage},
       nullptr,
       "",
       "To: \n"
       "Cc: \n"
       "Subject: Re: kitchen/breads #88\n"
       "\n"
       "On Mon Dec 21 19:12:44 2026, bmarsh wrote:\n"
       "> My starter has gone very quiet since the cold snap.\n"
       "> Is it dying or just sulking?\n"
       "\n",
       "",
       ""},
      {"the short layout, without a date",
       {"tinkerers/radios", 58, kShortLayout},
       "tinkerers.radios",
       "",
       "Newsgroups: tinkerers.radios\n"
       "Subject: Re: tinkerers/radios #58\n"
       "\n"
       "kbrandt wrote:\n"
       "> Valve set\n"
       "\n",
       "",
       ""},
      {"a mail: its own id, not the kit's; Re once",
       {"yourmail/mail", 12, kMail},
       nullptr,
       "Hanna\n",
       "To: Olga Terhune <oterhune@example.org>\n"
       "Cc: \n"
       "Subject: Re: Quince paste \xe2\x80\x93 the verdict\n"
       "\n"
       "On Tue, 22 Dec 2026 09:12:47 +0100, Olga Terhune wrote:\n"
       "> Three hours, as Tomas said.\n"
       ">>Yours set?\n"
       "\n"
       "\n"
       "-- \n"
       "Hanna\n",
       "<hw.7@mail.example.org> <f00d.1@mail.example.org>",
       "<f00d.1@mail.example.org>"},
      {"a mail of the service: no internet id at all",
       {"yourmail/mail", 20817, kServiceMail},
       nullptr,
       "",
       "To: sfarrant@veq.example\n"
       "Cc: \n"
       "Subject: Re: Script for the evening busy signal\n"
       "\n"
       "On Mon, 21 Dec 2026 19:02:11, sfarrant@veq.example wrote:\n"
       "> Hanna,\n"
       ">\n"
       "> \twait for \"Name?\" or \"busy\"\n"
       "\n",
       "",
       ""},
      {"a mail to its Reply-To; an empty body quotes nothing",
       {"yourmail/mail", 3, kListMail},
       nullptr,
       "",
       "To: bakers@example.org\n"
       "Cc: \n"
       "Subject: Re: \n"
       "\n"
       "\n",
       "",
       ""},
  };
  for (const Case& c : cases) {
    // A null group picks the mail reply, so the same article can be tried both ways: the first two
    // cases differ in their header lines but share their ids.
    Reply r = c.group != nullptr ? outbox::follow_up_draft(c.answered, c.group, c.signature)
                                 : outbox::mail_reply_draft(c.answered, c.signature);
    EXPECT_EQ(r.kind, c.group != nullptr ? ReplyKind::kNews : ReplyKind::kMail) << c.name;
    // The filed messages have CR LF line ends and the expected texts LF alone, so a CR carried
    // over into the draft fails here.
    EXPECT_TRUE(testkit::same_bytes(c.text, r.text)) << c.name;
    EXPECT_EQ(r.references, c.references) << c.name;
    EXPECT_EQ(r.in_reply_to, c.in_reply_to) << c.name;
    // The answered message is recorded as topic, one blank and number, such as "rec.food/sourdough
    // 89".
    EXPECT_EQ(r.answers, c.answered.topic + " " + std::to_string(c.answered.number)) << c.name;
    // A draft carries no id of its own yet, even when the message it answers has one.
    EXPECT_TRUE(r.message_id.empty()) << c.name;
  }
}

// With no message to answer there is no attribution or quote, so the text is only header lines,
// empty lines and the signature.
TEST(ReplyDraftTest, NewMessagesStartWithTheirHeaderLinesAndTheSignature) {
  Reply mail = outbox::new_mail_draft("Hanna\n");
  EXPECT_EQ(mail.kind, ReplyKind::kMail);
  // Three empty lines follow the Subject: the first ends the header lines, and the other two stand
  // above "-- ". The post below has no signature and so gets only two, without a "-- " line.
  EXPECT_EQ(mail.text, "To: \nCc: \nSubject: \n\n\n\n-- \nHanna\n");
  EXPECT_TRUE(mail.answers.empty() && mail.references.empty() && mail.in_reply_to.empty());
  Reply post = outbox::new_post_draft("rec.food.sourdough", "");
  EXPECT_EQ(post.kind, ReplyKind::kNews);
  EXPECT_EQ(post.text, "Newsgroups: rec.food.sourdough\nSubject: \n\n\n");
  EXPECT_TRUE(post.answers.empty());
}

// The verdict depends on what the writer added, not just on whether the text changed. Cutting one
// quoted line changes the draft but still leaves nothing of the writer's, so it counts as empty.
// Differences in line ends, or a missing last one, do not count as a change.
TEST(ReplyDraftTest, AnEditIsJudgedBeforeItIsQueued) {
  // Both drafts are made with a signature because the helper below finds its place by the "-- "
  // line.
  const Reply news = outbox::follow_up_draft({"rec.food/sourdough", 89, kArticle},
                                             "rec.food.sourdough", "Hanna\n");
  const Reply mail = outbox::mail_reply_draft({"yourmail/mail", 12, kMail}, "Hanna\n");
  // Returns the draft's text with `line` put on the line after the quote.
  auto written = [](const Reply& draft, const std::string& line) {
    std::string text = draft.text;
    // The search matches at the first of the two empty lines above "-- ", and adding 1 puts the
    // text after that line. "Warmer, yes.\n" so ends up with an empty line on either side. `line`
    // must bring its own line end to keep the lower one. In a draft without a signature, find
    // would return npos, and adding 1 would wrap to 0, the start of the text.
    text.insert(text.find("\n\n-- \n") + 1, line);
    return text;
  };
  auto replaced = [](std::string text, const std::string& from, const std::string& to) {
    // Only the first match is changed, and `from` must be in the text: with npos as its position,
    // replace throws std::out_of_range.
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  struct Case {
    const char* name;
    // A reference is enough here, since both drafts are locals that outlive the table.
    const Reply& draft;
    std::string after;
    EditVerdict verdict;
    // Only refused cases fill this in, with a piece of the expected reason.
    const char* why = "";
  };
  const Case cases[] = {
      {"left as it was", news, news.text, EditVerdict::kUnchanged},
      {"saved with CR LF line ends, but as it was", news, crlf(news.text), EditVerdict::kUnchanged},
      {"its last line end taken off", news, news.text.substr(0, news.text.size() - 1),
       EditVerdict::kUnchanged},
      {"nothing at all", news, "", EditVerdict::kEmpty},
      {"blanks alone", mail, "\n  \n\t\n", EditVerdict::kEmpty},
      {"the header lines alone", mail, "To: a@example.org\nSubject: x\n", EditVerdict::kEmpty},
      {"the quote cut, the attribution and signature kept", news,
       replaced(news.text, ">> > It has gone quiet.\n", ""), EditVerdict::kEmpty},
      {"a text below the signature's line is the signature", news, news.text + "more\n",
       EditVerdict::kEmpty},
      {"a line written", news, written(news, "Warmer, yes.\n"), EditVerdict::kQueue},
      {"a line written above the attribution", mail,
       replaced(mail.text, "On Tue", "Thanks!\n\nOn Tue"), EditVerdict::kQueue},
      {"a line written, then the quote and all cut", mail, "To: Olga <o@example.org>\n\nThanks!\n",
       EditVerdict::kQueue},
      {"a text without header lines", mail, "Thanks!\n\nHanna\n", EditVerdict::kRefused,
       "Line 1 is no header line"},
      {"the empty line after the header lines taken out", news,
       replaced(written(news, "Yes.\n"), "\n\nOn", "\nOn"), EditVerdict::kRefused,
       "Line 3 is no header line"},
      {"a line of the kit's", news, "X-Corvane-Kind: mail\n" + written(news, "Yes.\n"),
       EditVerdict::kRefused, "X-Corvane-Kind is one of the kit's own"},
      {"a follow-up without its group", news,
       replaced(written(news, "Yes.\n"), "Newsgroups: rec.food.sourdough", "Newsgroups: "),
       EditVerdict::kRefused, "needs a Newsgroups line"},
      {"a follow-up without a subject", news,
       replaced(written(news, "Yes.\n"),
                "Re: Starter schl\xc3\xa4"
                "ft",
                ""),
       EditVerdict::kRefused, "needs a Subject"},
      {"a mail without an address", mail,
       replaced(written(mail, "Yes.\n"), "Olga Terhune <oterhune@example.org>", "Olga Terhune"),
       EditVerdict::kRefused, "No address in To, Cc or Bcc"},
      {"a mail to a word that has no domain", mail,
       replaced(written(mail, "Yes.\n"), "Olga Terhune <oterhune@example.org>", "olga"),
       EditVerdict::kRefused, "No address"},
      {"a mail with its address in Bcc alone, a folded Subject", mail,
       replaced(written(mail, "Yes.\n"), "To: Olga Terhune <oterhune@example.org>\n",
                "To: \nBcc: o@example.org\nSubject: one\n two\n"),
       EditVerdict::kQueue},
  };
  for (const Case& c : cases) {
    // A fresh string for each case keeps one refusal's reason from showing up in the next.
    std::string why;
    EXPECT_EQ(outbox::judge_edit(c.draft, c.draft.text, c.after, &why), c.verdict) << c.name;
    // Looking for a piece of the reason leaves the words around it free to change.
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
    // The other verdicts must leave `why` untouched.
    if (c.verdict != EditVerdict::kRefused) {
      EXPECT_EQ(why, "") << c.name;
    }
  }
}

// Only header lines are borrowed from the draft. Its quote and signature stay out, so a file
// holding just "Warmer, yes." yields two header lines, an empty line and that one line.
TEST(ReplyDraftTest, APreparedFileTakesWhatItLacksFromTheDraft) {
  const Reply news = outbox::follow_up_draft({"rec.food/sourdough", 89, kArticle},
                                             "rec.food.sourdough", "Hanna\n");
  // The header lines of a new mail have no values, so this draft has nothing to lend.
  const Reply mail = outbox::new_mail_draft("");
  struct Case {
    const char* name;
    const Reply& draft;
    std::string file;
    std::string text;
  };
  // A header line the file lacks is put above the file's own, while an empty one is filled where
  // it stands and its folded lines are dropped. Lines the draft does not know, such as X-Note, are
  // kept. Line ends become LF, and a missing last one is added.
  const Case cases[] = {
      {"a body alone goes under the draft's header lines", news, "Warmer, yes.\r\n",
       "Newsgroups: rec.food.sourdough\nSubject: Re: Starter schl\xc3\xa4"
       "ft\n\nWarmer, yes.\n"},
      {"a Subject of its own; the group from the draft", news,
       "Subject: Warmth\nX-Note: mine\n\nWarmer.\n",
       "Newsgroups: rec.food.sourdough\nSubject: Warmth\nX-Note: mine\n\nWarmer.\n"},
      {"an empty Subject takes the draft's, with its folded lines", news,
       "Subject: \n \nNewsgroups: misc.test\n\nWarmer.",
       "Subject: Re: Starter schl\xc3\xa4"
       "ft\nNewsgroups: misc.test\n\nWarmer.\n"},
      {"a new mail whose file says it all", mail, "To: a@example.org\nSubject: Hi\n\nHello.\n",
       "To: a@example.org\nSubject: Hi\n\nHello.\n"},
      {"a new mail of a body alone has no address yet", mail, "Hello.\n", "\nHello.\n"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(testkit::same_bytes(c.text, outbox::prepared_text(c.draft, c.file))) << c.name;
  }
  // Filling in from the draft does not make a text sendable. A bare body over a new mail still
  // names no receiver, so judging it must end in a refusal.
  std::string why;
  EXPECT_EQ(outbox::judge_edit(mail, mail.text, outbox::prepared_text(mail, "Hello.\n"), &why),
            EditVerdict::kRefused);
}

// HOME is pointed at a scratch directory, so the result does not depend on the signature of
// whoever runs the test.
TEST(ReplyDraftTest, TheSignatureIsTheHomesSignatureFile) {
  testkit::ScratchWorld world;
  const char* had = std::getenv("HOME");
  // The value is copied before HOME changes, because the string getenv returned may be altered or
  // gone after that. Later `had` is only compared with null.
  const std::string saved = had != nullptr ? had : "";
  const std::string home = world.root() + "/user";
  testkit::ScratchWorld::make_dirs(home);
  // Going on without the new HOME would read the real user's signature, so the test stops here if
  // it cannot be set.
  ASSERT_EQ(platform::set_env("HOME", home.c_str()), 0);
  // The directory exists but holds no .signature yet, which gives an empty string.
  EXPECT_EQ(outbox::read_signature(), "");
  // CR LF becomes LF and the empty lines at the end are dropped, leaving exactly one line end
  // after "Harwick".
  testkit::ScratchWorld::write(home + "/.signature", "Hanna Woller\r\nHarwick\r\n\r\n\r\n");
  EXPECT_EQ(outbox::read_signature(), "Hanna Woller\nHarwick\n");
  // A file with nothing but a line end counts as no signature, and a draft made with an empty
  // signature has no "-- " line.
  testkit::ScratchWorld::write(home + "/.signature", "\n");
  EXPECT_EQ(outbox::read_signature(), "");
  // A HOME that was not set before is handed back as null, not as an empty string, which keeps the
  // two cases apart.
  platform::set_env("HOME", had != nullptr ? saved.c_str() : nullptr);
}

}  // namespace

// These tests take articles and mails apart with GMime, write them in the capture formats and read
// them back with the kit's own readers: the message file parser for conference messages, TRMAIL's
// scanner for mail, and the whole cycle.
#include "session/capture_format.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "format/mail_scan.h"
#include "format/message_file.h"
#include "platform/dos.h"
#include "platform/process.h"
#include "session/captured_run.h"
#include "shared/text_utils.h"
#include "testkit/test_home.h"
#include "testkit/testkit.h"

namespace session {
namespace {

using testkit::crlf;
using testkit::ScratchWorld;

// The parser's result is checked with EXPECT, so a failed parse marks the test as failed but still
// hands back whatever was filled in. Later checks in the test may then fail as a consequence, and
// the printed error text names the first cause.
mime::Message parsed(const std::string& raw) {
  mime::Message m;
  std::string error;
  EXPECT_EQ(0, mime::parse_message(raw, &m, &error)) << error;
  return m;
}

// Builds an article without GMime, so the body reaches the writer byte for byte, odd control
// characters included. It sets no date, message-id or references, so the header line of such an
// article ends in "chars," and those two header fields are left out.
mime::Message with_body(const std::string& body) {
  mime::Message m;
  m.from_name = "Brenda Marsh";
  m.from_address = "bmarsh@example.org";
  m.subject = "Starter";
  m.body = body;
  return m;
}

// Holds copies of what the parser reported beside the raw bytes of the message, so a test can
// check both the parsed fields and where the message was taken to begin and end.
struct ReadMessage {
  std::string conference, topic, author;
  std::uint32_t number = 0, char_count = 0, comment_to = 0;
  unsigned lines = 0;
  std::string text;  // its bytes in the capture
};

// Returns every message of a capture as the message file parser delivers it.
std::vector<ReadMessage> read_news(const std::string& capture) {
  // The capture is written through the host path and opened by its DOS path, because the kit's
  // stream takes DOS names. Both name the same file on the scratch drive C.
  ScratchWorld world("C");
  ScratchWorld::write(world.host('C', "NEWMESS.TXT"), capture);
  platform::Stream file;
  EXPECT_EQ(0, file.open("C:\\NEWMESS.TXT", "r"));
  format::MessageParser parser;
  std::vector<ReadMessage> messages;
  int layout = parser.detect_layout(file);
  EXPECT_EQ(format::kLongLayout, layout);
  std::int32_t offset = 0;
  // With another layout the loop does not run and the result is empty, so the callers' checks on
  // the message count fail as well. The layout does not change inside the loop; the exits are the
  // two breaks.
  while (layout == format::kLongLayout) {
    std::int32_t next = parser.parse_message(file, offset, layout);
    if (next == format::kNoMessage) break;
    const format::MessageRecord& r = parser.record();
    // The fields are copied before the next parse_message call on the same parser. The text is cut
    // out of the capture string by offset and length, so it shows the exact bytes that the parser
    // counts as this message.
    messages.push_back({r.conference, r.topic, r.author, r.number, r.char_count, r.comment_to,
                        r.line_count,
                        capture.substr(static_cast<std::size_t>(offset),
                                       static_cast<std::size_t>(parser.message_length()))});
    // This test comes after the push because a message that runs to the end of the file is a
    // complete one. It merely has no following offset to go on from.
    if (next == format::kRunsToEnd) break;
    offset = next;
  }
  return messages;
}

// Mirrors ReadMessage for mail: the sender and numbers as TRMAIL's scanner finds them, and the
// bytes from the start of this mail to the start of the next.
struct ReadMail {
  std::string sender;
  std::uint32_t number = 0, reply = 0;
  std::string text;
};

// Returns every mail of a capture as TRMAIL's scanner delivers it.
std::vector<ReadMail> read_mail(const std::string& capture) {
  ScratchWorld world("C");
  ScratchWorld::write(world.host('C', "NEWMAIL.TXT"), capture);
  platform::Stream file;
  EXPECT_EQ(0, file.open("C:\\NEWMAIL.TXT", "r"));
  shared::LineReader reader;
  std::vector<ReadMail> mails;
  std::int32_t offset = 0;
  for (;;) {
    format::IndexEntry entry;
    std::int32_t next = format::scan_mail_message(file, offset, &entry, reader);
    // A negative result ends the scan. kNoMessage is the normal end of the capture; another
    // negative value is reported as a failure with the offset of the mail at which the scanner
    // stopped.
    if (next < 0) {
      EXPECT_EQ(format::kNoMessage, next) << "a mail cut short at " << offset;
      break;
    }
    // The author is a fixed-size array that may be filled to its last byte, so strnlen bounds the
    // copy by the array's size and does not rely on a terminator.
    mails.push_back({std::string(entry.author, strnlen(entry.author, sizeof entry.author)),
                     entry.number, entry.comment_to,
                     capture.substr(static_cast<std::size_t>(offset),
                                    static_cast<std::size_t>(next - offset))});
    // Stops when the scanner does not move forward, since the loop would otherwise read the same
    // mail again without end.
    if (next <= offset) break;
    offset = next;
  }
  return mails;
}

// Returns the bytes of a message after its rule line, which are its body.
std::string body_of(const std::string& text) {
  const std::string rule = "--------------------------\r\n";
  // Takes the first rule line, which is the one that closes the header, so a body that holds a
  // rule line of its own comes back whole. Without a rule the result is empty, and that matches no
  // expected body here, because even an empty body is written as "\r\n".
  std::size_t at = text.find(rule);
  return at == std::string::npos ? std::string() : text.substr(at + rule.size());
}

// Sets local time to a zone one hour east of UTC for the dates of the tests.
class LocalTimeZone {
 public:
  // The old value is copied into a string at once, because the pointer from getenv may no longer
  // be valid after the environment changes.
  LocalTimeZone() {
    if (const char* tz = std::getenv("TZ")) saved_ = tz, had_ = true;
    // The sign in a POSIX TZ value counts westward, so "CET-1" lies one hour ahead of UTC. It
    // names no summer time, so the offset is the same on every date.
    platform::set_env("TZ", "CET-1");
  }
  // Puts back the old value at the end of the test, also when an ASSERT returns early, so that
  // other tests in the process do not inherit the zone.
  ~LocalTimeZone() { platform::set_env("TZ", had_ ? saved_.c_str() : nullptr); }

 private:
  std::string saved_;
  // Tells a TZ that was set but empty from one that was not set, which saved_ alone could not do.
  bool had_ = false;
};

// Covers two encoded words in different charsets, a date in UTC and a body with tabs. The lines
// end in LF here, and the tests pass the text through crlf before parsing.
constexpr char kReply[] =
    "Path: news.example.org!not-for-mail\n"
    "From: =?ISO-8859-1?Q?J=F6rg_M=FCller?= <joerg.mueller@example.de>\n"
    "Newsgroups: rec.food.sourdough\n"
    "Subject: Re: =?UTF-8?Q?Starter_schl=C3=A4ft?=\n"
    "Date: Mon, 21 Dec 2026 18:12:44 +0000\n"
    "Message-ID: <reply.89@news.example.org>\n"
    "References: <starter.88@news.example.org>\n"
    "Content-Type: text/plain; charset=UTF-8\n"
    "Content-Transfer-Encoding: 8bit\n"
    "\n"
    "Move it somewhere warmer.\n"
    "\tstarter\tflour\n";

TEST(NewsMessageTextTest, AnArticleIsOneMessageOfTheMessageFile) {
  // Must exist before the article is written, because the writer turns the date into local time:
  // 18:12:44 +0000 becomes 19:12:44 in the expected header line.
  LocalTimeZone zone;
  const std::string text =
      news_message_text({"rec.food", "sourdough", 89, 88}, parsed(crlf(kReply)));
  EXPECT_TRUE(testkit::same_bytes(
      "==========================\r\n"
      "rec.food/sourdough #89, from Jörg Müller, 43 chars, Mon Dec 21 19:12:44 2026\r\n"
      "This is a comment to message 88\r\n"
      "Subject: Re: Starter schläft\r\n"
      "From: Jörg Müller <joerg.mueller@example.de>\r\n"
      "Message-ID: <reply.89@news.example.org>\r\n"
      "References: <starter.88@news.example.org>\r\n"
      "--------------------------\r\n"
      "Move it somewhere warmer.\r\n"
      "\tstarter\tflour\r\n",
      text));

  // The message reads back, and the next message is found after it.
  const std::string next =
      news_message_text({"rec.food", "sourdough", 90, 0}, with_body("Thanks.\n"));
  std::vector<ReadMessage> read = read_news(text + next);
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ("rec.food", read[0].conference);
  EXPECT_EQ("sourdough", read[0].topic);
  EXPECT_EQ(89u, read[0].number);
  EXPECT_EQ("Jörg Müller", read[0].author);
  // The count includes the line ends: 25 characters and CR LF make 27, the tabbed line of 14 and
  // its CR LF make 16, and 27 + 16 = 43.
  EXPECT_EQ(43u, read[0].char_count);
  EXPECT_EQ(88u, read[0].comment_to);
  // The parser counts the whole message, from the separator on: eight lines up to and including
  // the rule, then two of body.
  EXPECT_EQ(10u, read[0].lines);
  EXPECT_EQ(text, read[0].text);
  EXPECT_EQ(90u, read[1].number);
  EXPECT_EQ(0u, read[1].comment_to);
  EXPECT_EQ("Brenda Marsh", read[1].author);
}

TEST(NewsMessageTextTest, BodiesStayOneMessageWithEveryLine) {
  const std::string sep = "==========================";
  // Fills exactly one part of the line reader, so whatever follows it on the same line starts a
  // new part and is seen by the parser as if it stood at the start of a line.
  const std::string long_part(shared::kLinePart, 'x');
  struct Case {
    const char* name;
    std::string body;      // as the MIME layer gives it
    // A blank is expected only where a whole line or the last part of a long one is a separator. A
    // line of 27 or 52 characters that merely contains one stays as it is. In the Ctrl-Z case the
    // literal is split so that the hex escape does not take in the 'b', and the length 6 is given
    // because a NUL would otherwise end the string.
    std::string expected;  // as the capture holds it
  } cases[] = {
      {"separator, then a header line",
       "before\n" + sep + "\nkitchen/breads #90, from bmarsh, 12 chars,\nafter\n",
       "before\r\n" + sep + " \r\nkitchen/breads #90, from bmarsh, 12 chars,\r\nafter\r\n"},
      // TRFILTER may drop the line between (VEQ Ok: ...), so every separator line is made into
      // none.
      {"separator, then text", "a\n" + sep + "\nVEQ Ok: x\nb\n",
       "a\r\n" + sep + " \r\nVEQ Ok: x\r\nb\r\n"},
      {"short separator, then a header line", "==========\nx/y #1, from z, 2 chars,\n",
       "========== \r\nx/y #1, from z, 2 chars,\r\n"},
      {"separator at the end", "text\n" + sep + "\n", "text\r\n" + sep + " \r\n"},
      {"a long line whose last part is a separator",
       long_part + sep + "\nx/y #1, from z, 2 chars,\n",
       long_part + sep + " \r\nx/y #1, from z, 2 chars,\r\n"},
      {"a long line with a separator inside a part", "x" + sep + "\n" + sep + sep + "\n",
       "x" + sep + "\r\n" + sep + sep + "\r\n"},
      {"Ctrl-Z and NUL",
       std::string("a\x1a"
                   "b\0c\n",
                   6),
       "a^Zb^@c\r\n"},
      {"empty body", "", "\r\n"},
      {"no final line end", "last", "last\r\n"},
      {"CR LF kept as one line end", "one\r\ntwo\r\n", "one\r\ntwo\r\n"},
      {"rule line and comment prefix in the body",
       "--------------------------\nThis is a comment to message 5\n",
       "--------------------------\r\nThis is a comment to message 5\r\n"},
      {"tabs, empty lines and a long line", "\ta\tb\n\n\n" + long_part + long_part + "\n",
       "\ta\tb\r\n\r\n\r\n" + long_part + long_part + "\r\n"},
  };
  for (const Case& c : cases) {
    const std::string text = news_message_text({"kitchen", "breads", 91, 0}, with_body(c.body));
    // A second message follows each case, so a body that swallows its successor or splits in two
    // shows up as a count other than 2.
    const std::string next = news_message_text({"kitchen", "breads", 92, 0}, with_body("next\n"));
    std::vector<ReadMessage> read = read_news(text + next);
    ASSERT_EQ(2u, read.size()) << c.name;
    EXPECT_EQ(91u, read[0].number) << c.name;
    EXPECT_EQ(0u, read[0].comment_to) << c.name;
    // The count is taken from the body as written, not as given. The 6 bytes of the Ctrl-Z case
    // become "a^Zb^@c" and CR LF, which makes 9, and "last" without a line end counts 6.
    EXPECT_EQ(c.expected.size(), read[0].char_count) << c.name;
    EXPECT_TRUE(testkit::same_bytes(c.expected, body_of(read[0].text))) << c.name;
    EXPECT_EQ(92u, read[1].number) << c.name;
  }
}

TEST(NewsMessageTextTest, HeaderFieldsNeverMisleadTheParser) {
  mime::Message m = with_body("body\n");
  // CR, LF and tab become three blanks before "and", and the Ctrl-Z becomes one that joins the
  // blank already before "more". Left as they were, the line end would split the field and the
  // comment prefix would be read as a reply to message 5.
  m.subject = "Re: This is a comment to message 5\r\n\tand\x1a more";
  m.date = "sometime\tnext week, after the harvest";
  std::string text = news_message_text({"kitchen", "breads", 93, 0}, m);
  std::vector<ReadMessage> read = read_news(text);
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ(0u, read[0].comment_to);
  EXPECT_NE(text.find("\r\nSubject: Re: This is a comment  to message 5   and  more\r\n"),
            std::string::npos)
      << text;
  // A date that cannot be read stands as it is, cut to a date's width.
  EXPECT_NE(text.find(", 6 chars, sometime next week, afte\r\n"), std::string::npos) << text;

  // The comment line comes first, so a subject that holds its prefix stays.
  read = read_news(news_message_text({"kitchen", "breads", 94, 12}, m));
  // Here the real comment line stands above the subject and is found first, so the answer is 12
  // and the prefix keeps its single blank.
  ASSERT_EQ(1u, read.size());
  EXPECT_EQ(12u, read[0].comment_to);
  EXPECT_NE(read[0].text.find("\r\nSubject: Re: This is a comment to message 5"),
            std::string::npos);

  // Without any date, the header line ends after the count.
  m.date.clear();
  EXPECT_NE(news_message_text({"kitchen", "breads", 95, 0}, m).find(", 6 chars,\r\n"),
            std::string::npos);

  // A long References keeps its first and its last message-ids within a
  // line of mail's length.
  std::string refs;
  // Builds 60 message-ids of 31 or 32 bytes, 1971 bytes with their blanks, which is well over the
  // limit and forces the writer to drop some from the middle.
  for (int i = 1; i <= 60; ++i) refs += "<id" + std::to_string(i) + ".abcdefgh@news.example.org> ";
  m.references = refs;
  text = news_message_text({"kitchen", "breads", 96, 0}, m);
  std::size_t start = text.find("References: ");
  std::size_t end = text.find("\r\n", start);
  // Must come before the substr below, which throws when its start lies past the end of the
  // string.
  ASSERT_NE(std::string::npos, start);
  std::string line = text.substr(start, end - start);
  // Allows a value of 998 bytes after the 12 bytes of "References: ".
  EXPECT_LE(line.size(), 1010u);
  EXPECT_TRUE(line.starts_with("References: <id1.abcdefgh@news.example.org> <id"));
  EXPECT_TRUE(line.ends_with(" <id59.abcdefgh@news.example.org> <id60.abcdefgh@news.example.org>"));
  // The dot after the 2 matters: without it the search would also match ids such as <id20. that
  // may have been kept.
  EXPECT_EQ(std::string::npos, line.find("<id2."));
  EXPECT_EQ(1u, read_news(text).size());
}

TEST(KitAuthorTest, NamesFitTheHeaderLine) {
  struct Case {
    const char* name;
    const char* address;
    // The limit of 15 counts bytes. "Иван " takes 9 and three more Cyrillic letters take 6, so
    // "Иван Пет" fits exactly. The 'ü' after 14 letters would need bytes 15 and 16, so it is
    // dropped whole. A blank left as byte 15 by the cut is trimmed.
    const char* author;
  } cases[] = {
      {"Smith, John", "js@example.com", "Smith John"},
      {"", "sfarrant@veq.example", "sfarrant"},
      {"", "Kbrandt@veq.example", "Kbrandt"},
      {"Иван Петров", "ivan@example.ru", "Иван Пет"},
      {"Maximilian Alexander von Hohenzollern", "max@example.de", "Maximilian Alex"},
      {"Abcdefghijklmnü", "a@example.org", "Abcdefghijklmn"},   // cut before the ü
      {"Abcdefghijklmn ü", "a@example.org", "Abcdefghijklmn"},  // no blank at the end
      {"AC/DC Fan", "acdc@example.org", "ACDC Fan"},
      {"  Ann\tLee  ", "ann@example.org", "Ann Lee"},
      {",,,", "", "?"},
      {"", "", "?"},
  };
  for (const Case& c : cases) {
    mime::Message m = with_body("x\n");
    m.from_name = c.name;
    m.from_address = c.address;
    EXPECT_EQ(c.author, kit_author(m)) << c.name;
    // The header parser takes the field whole.
    std::vector<ReadMessage> read = read_news(news_message_text({"kitchen", "breads", 1, 0}, m));
    ASSERT_EQ(1u, read.size()) << c.name;
    // Checks the name through the whole cycle: in the header line a comma ends the author field,
    // so a comma left in the name would make the parser return a shorter one.
    EXPECT_EQ(c.author, read[0].author) << c.name;
  }
}

// The address has capitals, the subject is an encoded word with underscores for blanks, and the
// mail has an In-Reply-To but no References, so the References line has to be filled from it.
constexpr char kMail[] =
    "Return-Path: <oterhune@example.org>\n"
    "From: Olga Terhune <OTerhune@Example.org>\n"
    "To: Hanna Woller <hwoller@example.org>\n"
    "Subject: =?utf-8?q?Re:_Quince_paste_=E2=80=93_the_verdict?=\n"
    "Date: Tue, 22 Dec 2026 09:12:47 +0100\n"
    "Message-ID: <f00d.1@mail.example.org>\n"
    "In-Reply-To: <hw.7@mail.example.org>\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "\n"
    "Three hours, as Tomas said.\n";

// A small mail that is put after the one under test. If it reads back with its own sender and
// number, the mail before it ended where it should.
std::string carol_mail(std::uint32_t uid) {
  mime::Message m;
  m.from_address = "carol@example.org";
  m.subject = "lunch";
  m.body = "At noon?\n";
  return mail_message_text({uid, 0, "imap.example.org"}, m);
}

TEST(MailMessageTextTest, AMailIsOneMessageOfTheMailCapture) {
  const std::string text = mail_message_text({12, 7, "imap.example.org"}, parsed(crlf(kMail)));
  EXPECT_TRUE(
      testkit::same_bytes("From: oterhune@example.org (Olga Terhune)\r\n"
                          "Date: Tue, 22 Dec 2026 09:12:47 +0100\r\n"
                          "To: Hanna Woller <hwoller@example.org>\r\n"
                          "Message-ID: <f00d.1@mail.example.org>\r\n"
                          "References: <hw.7@mail.example.org>\r\n"
                          "Message-Id: <uid.12@imap.example.org>\r\n"
                          "In-Reply-To: <uid.7@imap.example.org>\r\n"
                          "Subject: Re: Quince paste – the verdict\r\n"
                          "\r\n"
                          "Three hours, as Tomas said.\r\n",
                          text));
  std::vector<ReadMail> read = read_mail(text + carol_mail(13));
  ASSERT_EQ(2u, read.size());
  // The address was given as "OTerhune". The scanner collects lower-case letters after "From: ",
  // so the name is found whole only because the writer lowered the address, and it stops at the
  // '@'.
  EXPECT_EQ("oterhune", read[0].sender);
  // The capture holds two identifier lines, the mail's own Message-ID and the kit's Message-Id.
  // The number 12 has to come from the second, "uid.12".
  EXPECT_EQ(12u, read[0].number);
  EXPECT_EQ(7u, read[0].reply);
  EXPECT_EQ(text, read[0].text);
  EXPECT_EQ("carol", read[1].sender);
  EXPECT_EQ(13u, read[1].number);
  EXPECT_EQ(0u, read[1].reply);
}

TEST(MailMessageTextTest, QuotedAndForwardedMailStaysOneMail) {
  const std::string marker = "-------- Original Message --------";
  struct Case {
    const char* name;
    std::string body;
    // A '>' is expected before sender lines that no marker covers. One marker covers one sender
    // line, so the second "From: " after a forward is quoted. Two markers in a row are both left
    // alone, since a sender line still follows them, and the extra CR LF in that case is there
    // because the kept sender line is the last of the body.
    std::string expected;  // the body in the capture
  } cases[] = {
      {"quoted sender lines", "Bob wrote:\nFrom: bob@example.org\nResent-From: x@example.org\n",
       "Bob wrote:\r\n>From: bob@example.org\r\n>Resent-From: x@example.org\r\n"},
      {"an inline forward",
       "See below.\n\n" + marker + "\nFrom: millshop@osterferry.example\nSubject: Rye\n\n" +
           "From: a second one\n",
       "See below.\r\n\r\n" + marker + "\r\nFrom: millshop@osterferry.example\r\nSubject: Rye\r\n" +
           "\r\n>From: a second one\r\n"},
      {"a marker that no sender line follows", "text\n" + marker + "\nno header here\n",
       "text\r\n>" + marker + "\r\nno header here\r\n"},
      // A kept sender line at the end gets an empty line after it.
      {"two markers, one sender line", marker + "\n" + marker + "\nFrom: a@example.org\n",
       marker + "\r\n" + marker + "\r\nFrom: a@example.org\r\n\r\n"},
      {"Ctrl-Z and NUL", std::string("a\x1a\0\n", 4), "a^Z^@\r\n"},
      {"empty body", "", "\r\n"},
  };
  for (const Case& c : cases) {
    mime::Message m;
    m.from_name = "Olga Terhune";
    m.from_address = "oterhune@example.org";
    m.subject = "Fwd: Rye";
    m.body = c.body;
    const std::string text = mail_message_text({20, 0, "imap.example.org"}, m);
    std::vector<ReadMail> read = read_mail(text + carol_mail(21));
    ASSERT_EQ(2u, read.size()) << c.name;
    EXPECT_EQ(20u, read[0].number) << c.name;
    // The scanner must return exactly the bytes that were written, so a mail ended too early or
    // too late fails here even when both numbers are right.
    EXPECT_EQ(text, read[0].text) << c.name;
    // The first empty line parts header and body, because the header fields are single lines with
    // none empty between them. Later empty lines stay in the compared body.
    EXPECT_TRUE(testkit::same_bytes(c.expected, text.substr(text.find("\r\n\r\n") + 4))) << c.name;
    EXPECT_EQ("carol", read[1].sender) << c.name;
    EXPECT_EQ(21u, read[1].number) << c.name;
  }
}

TEST(MailMessageTextTest, AForwardedMessagePartStaysInItsMail) {
  // The forwarded mail is a MIME part with headers of its own, not text typed into the body, so
  // this case tests the MIME layer and the capture writer together.
  mime::Message fwd =
      parsed(crlf("From: oterhune@example.org\n"
                  "Subject: Fwd: Rye workshop\n"
                  "MIME-Version: 1.0\n"
                  "Content-Type: multipart/mixed; boundary=\"f\"\n"
                  "\n"
                  "--f\n"
                  "Content-Type: text/plain\n"
                  "\n"
                  "Thought you would like this.\n"
                  "--f\n"
                  "Content-Type: message/rfc822\n"
                  "\n"
                  "From: millshop@osterferry.example\n"
                  "Subject: Rye workshop\n"
                  "\n"
                  "Bring an apron.\n"
                  "From: the mill, with love\n"
                  "--f--\n"));
  std::vector<ReadMail> read =
      read_mail(mail_message_text({30, 0, "imap.example.org"}, fwd) + carol_mail(31));
  ASSERT_EQ(2u, read.size());
  EXPECT_EQ(30u, read[0].number);
  // The inner sender line stands without '>', as the writer allows only after a forwarding marker,
  // so the body from the MIME layer must hold one ahead of it. The later "From: " in the inner
  // text has used up that allowance and is quoted.
  EXPECT_NE(read[0].text.find("\r\nFrom: millshop@osterferry.example\r\n"), std::string::npos);
  EXPECT_NE(read[0].text.find("\r\n>From: the mill, with love\r\n"), std::string::npos);
  EXPECT_EQ(31u, read[1].number);
}

// The kit's own cycle files the captures of an evening: TRFILTER with the distribution's pattern
// list, TRINDEX, TRMAIL, TRUPDATE and TRCLEAN.
TEST(CaptureCycleTest, TheCycleFilesEveryArticleAndMailOnce) {
  testkit::TestHome home;
  testkit::ProcessHome trdir;
  home.install_filter_lists();

  // The first body puts a line that the filter list may drop between a separator and a text shaped
  // like a header line. Once it is gone the two are neighbours, and the blank after the separator
  // keeps message 88 in one piece.
  std::string news =
      news_message_text({"kitchen", "breads", 88, 0},
                        with_body("A table:\n==========================\nVEQ Ok: join kitchen\n"
                                  "kitchen/breads #99, from nobody, 1 chars,\nend\n")) +
      news_message_text({"kitchen", "breads", 89, 88}, parsed(crlf(kReply)));
  std::string mail = mail_message_text({12, 0, "imap.example.org"}, parsed(crlf(kMail)));
  // Has two sender lines after one marker, so the filed mail shows whether the kept line and the
  // quoted line both come through the cycle.
  mime::Message forward = with_body(
      "See below.\n-------- Original Message --------\n"
      "From: millshop@osterferry.example\nFrom: again\n");
  mail += mail_message_text({13, 12, "imap.example.org"}, forward);
  // A Latin-1 text part and an image, to check that the text arrives as UTF-8 and the image as a
  // one-line note.
  mail += mail_message_text(
      {14, 0, "imap.example.org"},
      parsed(crlf("From: Klaus Brandt <kbrandt@example.org>\n"
                  "Subject: Valve set photo\n"
                  "MIME-Version: 1.0\n"
                  "Content-Type: multipart/mixed; boundary=\"mix\"\n"
                  "\n"
                  "--mix\n"
                  "Content-Type: text/plain; charset=iso-8859-1\n"
                  "Content-Transfer-Encoding: quoted-printable\n"
                  "\n"
                  "The transformer. Gr=FC=DFe, Klaus\n"
                  "--mix\n"
                  "Content-Type: image/png\n"
                  "Content-Disposition: attachment; filename=\"trafo.png\"\n"
                  "Content-Transfer-Encoding: base64\n"
                  "\n"
                  "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA\n"
                  "60e6kgAAAABJRU5ErkJggg==\n"
                  "--mix--\n")));
  ScratchWorld::write(home.host("newmess.txt"), news);
  ScratchWorld::write(home.host("newmail.txt"), mail);

  session::SessionRun run =
      session::run_captured({home.host("newmess.txt"), home.host("newmail.txt")});
  // Stops here when the cycle fails, since the files read below are its output, and prints what
  // the run wrote to explain the failure.
  ASSERT_EQ(session::kSessionDone, run.exit_code) << run.out << run.err;
  // Two articles and three mails make 5.
  EXPECT_NE(run.out.find("  Messages filed in this run: 5\n"), std::string::npos) << run.out;

  std::vector<ReadMessage> topic =
      read_news(ScratchWorld::read(home.home_host("KITCHEN/BREADS.TXT")));
  ASSERT_EQ(2u, topic.size());
  EXPECT_EQ(88u, topic[0].number);
  // The line shaped like a header is still text of message 88, followed by the rest of its body,
  // and did not become a message 99.
  EXPECT_NE(topic[0].text.find("\r\nkitchen/breads #99, from nobody, 1 chars,\r\nend\r\n"),
            std::string::npos)
      << topic[0].text;
  EXPECT_EQ(89u, topic[1].number);
  EXPECT_EQ(88u, topic[1].comment_to);

  std::vector<ReadMail> box = read_mail(ScratchWorld::read(home.home_host("YOURMAIL/MAIL.TXT")));
  ASSERT_EQ(3u, box.size());
  EXPECT_EQ(12u, box[0].number);
  EXPECT_EQ(13u, box[1].number);
  // The reply number comes from the kit's own In-Reply-To line, which names uid.12, the first mail
  // in the box.
  EXPECT_EQ(12u, box[1].reply);
  EXPECT_NE(box[1].text.find(">From: again"), std::string::npos);
  EXPECT_EQ("kbrandt", box[2].sender);
  // The size is that of the decoded image: 96 base64 characters give 72 bytes, less 2 for the
  // padding, which leaves 70.
  EXPECT_NE(
      box[2].text.find("Grüße, Klaus\r\n\r\n[attachment: image/png, trafo.png, 70 bytes]\r\n"),
      std::string::npos)
      << box[2].text;
  EXPECT_EQ(std::string::npos, box[2].text.find("iVBOR"));
}

}  // namespace
}  // namespace session

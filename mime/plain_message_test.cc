// These tests hold the reader of plain articles against GMime's reading of the same bytes. Every
// message it takes comes out field by field as GMime gives it, it takes the articles that news
// servers hand out most, and what it leaves goes to GMime whole.
#include "mime/plain_message.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testkit/testkit.h"

namespace mime {
namespace {

// Article is an article of a news server: its head as (name, value) pairs, where a "\n" in a value
// folds it onto a line that begins with a blank, and its body. LF line ends become CR LF as NNTP
// carries them, unless `lf` is set.
struct Article {
  // The pairs keep the order of the lines on the wire and may hold a name twice, which a map would
  // not allow. The padded heads further down depend on this, since they put filler in front of the
  // fields that count.
  std::vector<std::pair<std::string, std::string>> head;
  std::string body;
  bool lf = false;

  // Builds the text with LF line ends first and converts it in one go at the end, so the head, the
  // folds inside values and the body get the same line ends.
  std::string bytes() const {
    std::string text;
    for (const auto& [name, value] : head) {
      // The colon and one blank are fixed here, so an empty value still leaves a blank after the
      // colon. Heads with "Subject:s" or "Subject : s" cannot be made this way, and the tests of
      // head forms spell out their bytes for that reason. A value "a\n b" comes out as two lines,
      // the second a continuation because of its leading blank.
      text += name + ": " + value + "\n";
    }
    // This empty line ends the head and is written even when there are no fields. Without it the
    // first lines of the body would be read as part of the head.
    text += "\n";
    text += body;
    return lf ? text : testkit::crlf(text);
  }

  // Sets a field (the first of that name) and adds it when missing; nullopt takes it out.
  Article& set(const std::string& name, const std::optional<std::string>& value) {
    // Names are compared exactly, case included. Setting "Subject" on an article that holds
    // "subject" would add a second field rather than replace the first.
    for (auto it = head.begin(); it != head.end(); ++it) {
      if (it->first != name) continue;
      if (value) {
        it->second = *value;
      } else {
        // Erasing invalidates the iterator, so the loop must not go on after this. The return
        // below leaves before the iterator is advanced.
        head.erase(it);
      }
      // Returning the article lets calls be chained, as the body test does for the type and the
      // encoding.
      return *this;
    }
    // A missing field goes to the end of the head, and taking out a missing field changes nothing.
    // The usual article has no In-Reply-To and no To, so forms of those two are tested as the last
    // field, after Xref.
    if (value) head.emplace_back(name, *value);
    return *this;
  }
};

// The text has nine lines, as the Lines field of the usual article says. It holds a quotation,
// empty lines and the signature mark "-- " with its trailing blank, which a reading must keep,
// because the first test compares the body with this text byte for byte.
constexpr char kBody[] =
    "Olga Terhune <oterhune@example.org> wrote:\n"
    "> My rye starter has been sitting on the counter for a week and it\n"
    "> still does not rise. What am I doing wrong?\n"
    "\n"
    "Feed it twice a day with whole rye flour and keep it warm, around\n"
    "26 degrees. A cold kitchen in December slows everything down.\n"
    "\n"
    "-- \n"
    "Hanna\n";

// Returns an article as INN hands it out to a reader.
Article usual_article() {
  Article a;
  // The tests change one or two fields of this head and leave the rest, so a failure points at the
  // form under test. The first test compares several of these values literally, so a change here
  // needs the same change there.
  a.head = {
      {"Path", "news.example.org!feeder.example.net!not-for-mail"},
      {"From", "Hanna Woller <hwoller@example.org>"},
      {"Newsgroups", "rec.food.sourdough,rec.food.baking"},
      {"Subject", "Re: Rye starter that will not rise"},
      {"Date", "Mon, 21 Dec 2026 19:12:44 +0100"},
      {"Organization", "Osterferry Mill Bakers"},
      {"Lines", "9"},
      {"Message-ID", "<reply.3@news.example.org>"},
      {"References", "<root.1@news.example.org> <reply.2@news.example.org>"},
      {"NNTP-Posting-Host", "192.0.2.44"},
      {"Mime-Version", "1.0"},
      {"Content-Type", "text/plain; charset=UTF-8; format=flowed"},
      {"Content-Transfer-Encoding", "8bit"},
      {"X-Trace", "news.example.org 1797876764 12345 192.0.2.44 (21 Dec 2026 18:12:44 GMT)"},
      {"User-Agent", "slrn/1.0.3 (Linux)"},
      {"Xref", "news.example.org rec.food.sourdough:4711 rec.food.baking:815"},
  };
  a.body = kBody;
  return a;
}

// Readings says whether the reader took the message, and where it differs from GMime's reading of
// the same bytes ("" when it does not differ, or did not take it).
struct Readings {
  // Starts out false and is set from the reader's own return value, so it says nothing about
  // whether GMime accepted the message.
  bool taken = false;
  std::string difference;
};

// Shows every field of a reading, for the message of a failed comparison.
std::string shown(const Message& m) {
  // The date is printed only when has_date is set, because a date_utc of 0 is a real time, the
  // start of 1970, and would not tell the two cases apart. Of the other fields only the number is
  // shown, so two readings that differ in "others" can print the same text here.
  std::string text = m.from_name + "|" + m.from_address + "|" + m.subject + "|" + m.date + "|" +
                     (m.has_date ? std::to_string(m.date_utc) : "no date") + "|" + m.message_id +
                     "|" + m.references + "|" + m.in_reply_to + "|" + m.newsgroups + "|" + m.to +
                     "|" + m.body + "|" + std::to_string(m.others.size()) + " others";
  // PrintToString writes control characters and bytes outside ASCII as escapes. A stray CR, a NUL
  // or a Latin-1 byte is then visible in the test log, where the raw text would hide or garble it.
  return testing::PrintToString(text);
}

// Reads the same bytes three ways, each into a Message of its own so that nothing carries over
// from one reading to the next. The result rests on the Message values alone; return codes and
// error texts of the two parse calls do not enter it.
Readings read_both(const std::string& bytes) {
  Readings r;
  Message fast;
  Message slow;
  Message got;
  std::string error;
  r.taken = read_plain_message(bytes, &fast);
  parse_message_with_gmime(bytes, &slow, &error);
  // Callers get GMime's reading, whether the reader took the message or not.
  parse_message(bytes, &got, &error);
  // After a refusal the contents of fast are unspecified, so they must not be compared. The
  // message from parse_message takes their place, which also shows whether anything of the refused
  // attempt reaches a caller.
  const Message& mine = r.taken ? fast : got;
  // The result is null when the readings agree, and a std::string must not be built from null, so
  // the pointer is tested before it is used. Without a difference r.difference stays empty, which
  // is what the tests compare with.
  if (const char* field = first_difference(mine, slow)) {
    r.difference = std::string(field) +
                   (r.taken ? " differs: plain reader " : " differs: parse_message ") +
                   shown(mine) + ", GMime " + shown(slow);
  }
  return r;
}

// Form is a value of a field and whether the reader must take an article that holds it (when false,
// it may leave the article to GMime or take it).
struct Form {
  std::optional<std::string> value;  // nullopt: no such field
  // The demand goes one way only. True means that leaving the article to GMime fails the test,
  // while false accepts either choice. In both cases the reading must equal GMime's.
  bool taken;
};

// Puts each form in turn into an otherwise usual article and reads it with both kinds of line
// ends, so a list of 13 forms makes 26 messages.
void expect_forms(const std::string& field, const std::vector<Form>& forms) {
  for (const Form& form : forms) {
    for (bool lf : {false, true}) {
      // A new article for each round keeps one form from leaking into the next, which matters most
      // for forms that take the field out or add it at the end.
      Article a = usual_article();
      a.lf = lf;
      a.set(field, form.value);
      Readings r = read_both(a.bytes());
      // A field that was taken out is shown as "(none)" and a field of no value as an empty string
      // in quotes, so the two can be told apart in a failure.
      const std::string what = field + ": " +
                               testing::PrintToString(form.value.value_or("(none)")) +
                               (lf ? ", LF" : ", CR LF");
      // This is checked for forms that need not be taken too. For those that were refused it
      // compares parse_message with GMime alone.
      EXPECT_EQ("", r.difference) << what;
      if (form.taken) {
        EXPECT_TRUE(r.taken) << what;
      }
    }
  }
}

// The expected values are written out here, so this test does not rest on the comparison alone. A
// mistake shared by both readings would pass first_difference but not these lines.
TEST(PlainMessageTest, TheUsualArticleIsTakenAndReadAsGMimeReadsIt) {
  Article a = usual_article();
  Message m;
  // The test stops here on a refusal, because m is then unspecified and the comparisons below
  // would mean nothing.
  ASSERT_TRUE(read_plain_message(a.bytes(), &m));
  EXPECT_EQ("Hanna Woller", m.from_name);
  EXPECT_EQ("hwoller@example.org", m.from_address);
  EXPECT_EQ("Re: Rye starter that will not rise", m.subject);
  // 19:12:44 at +0100 is 18:12:44 UTC. That is 65564 seconds into day 20808 since 1970, and 20808
  // * 86400 + 65564 = 1797876764.
  EXPECT_EQ(1797876764, m.date_utc);
  EXPECT_EQ("<reply.3@news.example.org>", m.message_id);
  EXPECT_EQ("<root.1@news.example.org> <reply.2@news.example.org>", m.references);
  EXPECT_EQ("rec.food.sourdough,rec.food.baking", m.newsgroups);
  // The article was sent with CR LF line ends and kBody has LF, so this also checks that the
  // reading turns line ends into LF.
  EXPECT_EQ(std::string(kBody), m.body);
  EXPECT_EQ("", read_both(a.bytes()).difference);
}

// The forms go from plain addresses through quoted names, comments, groups and lists to encoded
// words and raw bytes in Latin-1 and UTF-8. The forms at the end that may be refused have no
// complete address, an unclosed quote or comment, or a second at sign. Moving one of them to true
// would demand that the reader handle it itself.
TEST(PlainMessageTest, FromFormsReadAsGMimeReadsThem) {
  expect_forms("From", {
                           {"Hanna Woller <hwoller@example.org>", true},
                           {"hwoller@example.org", true},
                           {"hwoller@example.org (Hanna Woller)", true},
                           {"hwoller@example.org ( Hanna Woller )", true},
                           {"hwoller@example.org(Hanna)", true},
                           {"\"Woller, Hanna\" <hwoller@example.org>", true},
                           {"\"  Hanna  \"   <h@example.org>", true},
                           {"\"\" <h@example.org>", true},
                           {"J. Random Hacker <jrh@example.org>", true},
                           {"Hacker Jr. <jrh@example.org>", true},
                           {"<hwoller@example.org>", true},
                           {"Hanna\tWoller   <hwoller@example.org>", true},
                           {"Hanna<h.woller@mail.example.org>", true},
                           {"o'brien+news@example.org", true},
                           {"=?ISO-8859-1?Q?J=F6rg_M=FCller?= <joerg@example.de>", true},
                           {"\"Smith, \\\"JJ\\\" John\" <js@example.com>", true},
                           {"js@example.com (John (the) Smith)", true},
                           {"js@example.com (John \"JJ\" Smith)", true},
                           {"Hanna Woller\n <hwoller@example.org>", true},
                           {"Hanna\n Woller <hwoller@example.org>", true},
                           {"Undisclosed: Ann <ann@example.org>;", true},
                           {"ann@example.org, bob@example.org", true},
                           {"Smith, John <js@example.com>", true},
                           {"J\xF6rg M\xFCller <joerg@example.de>", true},
                           {"J\xC3\xB6rg M\xC3\xBCller <joerg@example.de>", true},
                           {"someone@xn--mnchen-3ya.example", true},
                           {"Some One <someone@XN--mnchen-3ya.example>", true},
                           {"\"quoted local\"@example.org", true},
                           {"Name <user@[192.0.2.1]>", true},
                           {"user@host.example.", true},
                           {"a@b.example <c@d.example>", true},
                           {"<<ann@example.org>>", true},
                           {"Hanna Woller <hwoller@example.org> (comment)", true},
                           {"Hanna Woller <hwoller@example.org> junk", true},
                           {"Hanna Woller < hwoller@example.org >", true},
                           {"Hanna . Woller <hw@example.org>", true},
                           {"hwoller@example.org (Hanna", false},
                           {"", false},
                           {"no address here", false},
                           {"\"unterminated <a@example.org>", false},
                           {"\"Woller, Hanna\"", false},
                           {"Hanna Woller <", false},
                           {"a@b@c", false},
                       });
}

// All of these must be taken, even the ones that are no date at all, such as "yesterday at noon"
// or an empty value. An odd date is therefore no ground for leaving an article to GMime, and the
// reader has to arrive at the same result as GMime for it.
TEST(PlainMessageTest, DateFormsReadAsGMimeReadsThem) {
  // The list leans on the edges of the calendar. 2000 and 2028 have a 29 February, while 2027 and
  // 2100 do not, as a century year needs to be divisible by 400. "31 Dec 9999 23:59:59 -1200" is
  // 11:59:59 on 1 January 10000 in UTC, so the zone carries it into a year of five digits. 21
  // December 1969 lies before the epoch and gives negative seconds, and the first second of 1970
  // gives zero.
  expect_forms("Date", {
                           {"Mon, 21 Dec 2026 19:12:44 +0100", true},
                           {"21 Dec 2026 19:12:44 -0500", true},
                           {"Tue, 1 Dec 2026 07:05:00 GMT", true},
                           {"Tue, 01 Dec 2026 07:05 +0000", true},
                           {"Mon, 21 Dec 2026 19:12:44 -0000 (UTC)", true},
                           {"Mon, 21 Dec 2026 19:12:44 +0100 (CET)", true},
                           {"Mon, 21 Dec 2026 19:12:44 EST", true},
                           {"Mon, 21 Dec 2026 19:12:44 PDT", true},
                           {"Mon, 21 Dec 2026 19:12:44 UT", true},
                           {"Mon, 21 Dec 2026 19:12:44 UTC", true},
                           {"Mon, 21 Dec 2026 19:12:44 pst", true},
                           {"Mon, 21 Dec 2026 19:12:44 Z", true},
                           {"Mon, 21 Dec 2026 19:12:44 Q", true},
                           {"Mon, 21 Dec 2026 19:12:44 +1345", true},
                           {"Mon, 21 Dec 2026 19:12:44 -1200", true},
                           {"Mon, 21 Dec 2026 19:12:44 +2400", true},
                           {"Mon, 21 Dec 2026 19:12:44 +0160", true},
                           {"Mon, 21 Dec 2026 19:12:44 +01", true},
                           {"Mon, 21 Dec 2026 19:12:44 +0100 extra words", true},
                           {"Mon, 21 Dec 2026 19:12:44+0100", true},
                           {"Mon, 21 Dec 2026 19:12:44", true},
                           {"Mon,21 Dec 2026 19:12:44 +0100", true},
                           {"Mon, 21  Dec  2026  19:12:44  +0100", true},
                           {"Mon,\t21\tDec\t2026\t19:12:44\t+0100", true},
                           {"mon, 21 dec 2026 19:12:44 +0100", true},
                           {"Monday, 21 Dec 2026 19:12:44 +0100", true},
                           {"Foo, 21 Dec 2026 19:12:44 +0100", true},
                           {"Mon, 21 December 2026 19:12:44 +0100", true},
                           {"Monday, 21-Dec-26 19:12:44 GMT", true},
                           {"Mon Dec 21 19:12:44 2026", true},
                           {"Mon, 21 Dec 26 19:12:44 +0100", true},
                           {"Mon, 21 Dec 99 19:12:44 +0100", true},
                           {"Mon, 21 Dec 1969 19:12:44 +0100", true},
                           {"Mon, 21 Dec 1970 19:12:44 +0100", true},
                           {"Thu, 01 Jan 1970 00:00:00 +0000", true},
                           {"Fri, 31 Dec 9999 23:59:59 -1200", true},
                           {"Mon, 21 Dec 10000 19:12:44 +0100", true},
                           {"Tue, 29 Feb 2028 12:00:00 +0000", true},
                           {"Mon, 29 Feb 2027 12:00:00 +0000", true},
                           {"Mon, 29 Feb 2100 12:00:00 +0000", true},
                           {"Tue, 29 Feb 2000 12:00:00 +0000", true},
                           {"Mon, 31 Apr 2026 12:00:00 +0000", true},
                           {"Mon, 00 Dec 2026 12:00:00 +0000", true},
                           {"Mon, 32 Dec 2026 12:00:00 +0000", true},
                           {"Mon, 021 Dec 2026 12:00:00 +0000", true},
                           {"Mon, 21 Dec 2026 23:59:60 +0000", true},
                           {"Mon, 21 Dec 2026 24:00:00 +0000", true},
                           {"Mon, 21 Dec 2026 9:12:44 +0100", true},
                           {"Mon, 21 Dec 2026 19:12:4 +0100", true},
                           {"Mon, 21 Dec 2026 19:12:44:01 +0100", true},
                           {"Mon, 21 Dec 2026\n 19:12:44 +0100", true},
                           {"=?us-ascii?q?Mon,_21_Dec_2026_19:12:44_+0100?=", true},
                           {"Mon, 21 Dec 2026 19:12:44 +0100 \xC3\xA9", true},
                           {"yesterday at noon", true},
                           {"", true},
                       });
}

// An empty Subject and a missing one are separate forms, as the first leaves a line in the head
// and the second does not. Blanks get several forms, since those between two encoded words are
// treated differently from those next to plain text.
TEST(PlainMessageTest, SubjectFormsReadAsGMimeReadsThem) {
  // Some literals are cut in two after a hex escape. Such an escape takes in every hex digit that
  // follows, so "\xDF" directly followed by "e" would be read as one number too large for a char.
  // Keep the cut when editing these strings.
  expect_forms(
      "Subject",
      {
          {"Re: Rye starter that will not rise", true},
          {"=?UTF-8?B?U2F1ZXJ0ZWlnOiDDpMO2w7w=?= und\n =?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=", true},
          {"Gr\xFC\xDF"
           "e aus K\xF6ln",
           true},
          {"Gr\xC3\xBC\xC3\x9F"
           "e aus K\xC3\xB6ln",
           true},
          {"a  =?utf-8?q?x?=  =?utf-8?q?y?=  b", true},
          {"=?utf-8?q?broken", true},
          {"2+2=?4", true},
          {"=?x-no-such-set?q?abc?=", true},
          {"folded\n\tover two lines", true},
          {"tab\tinside   and   blanks at the end   ", true},
          {"\x01 control \x7F bytes", true},
          {"", true},
          {std::nullopt, true},
      });
}

// Ids without angle brackets, with an empty or missing part, or with text after the closing
// bracket must be taken as well. The test does not say what a malformed id turns into, only that
// both readings agree on it.
TEST(PlainMessageTest, MessageIdFormsReadAsGMimeReadsThem) {
  expect_forms("Message-ID", {
                                 {"<reply.3@news.example.org>", true},
                                 {"  <spaced@example.org>  ", true},
                                 {"<a$b%c&d'e*f+g/h=i?j^k_l`m{n|o}p~q@x.example>", true},
                                 {"<\"quoted local\"@example.org>", true},
                                 {"reply.3@news.example.org", true},
                                 {"<reply@[192.0.2.1]>", true},
                                 {"<a@b.example> (comment)", true},
                                 {"<a@b.example> <c@d.example>", true},
                                 {"<a.@b.example>", true},
                                 {"<a@b.example.>", true},
                                 {"<a..b@c.example>", true},
                                 {"<a@b.example", true},
                                 {"<@>", true},
                                 {"<x>", true},
                                 {"<>", true},
                                 {"<\xC3\xA9t\xC3\xA9@example.org>", true},
                                 {"<a@b\n .example>", true},
                                 {"=?utf-8?q?=3Cenc@example.org=3E?=", true},
                                 {"", true},
                             });
}

TEST(PlainMessageTest, ReferenceFormsReadAsGMimeReadsThem) {
  // One list serves both fields, so a form added here is tested in References and in In-Reply-To.
  // Besides plain lists of ids it holds commas, comments, free text and a last id that is never
  // closed, to check that the ids around such parts come out alike.
  const std::vector<Form> forms = {
      {"<root.1@news.example.org> <reply.2@news.example.org>", true},
      {"<root.1@news.example.org>\n\t<reply.2@news.example.org>\n <reply.3@news.example.org>",
       true},
      {"<a@b.example><c@d.example>", true},
      {"<a@b.example>, <c@d.example>", true},
      {"Hanna's message of Monday <a@b.example>", true},
      {"<a@b.example> (Hanna Woller's message of Mon, 21 Dec 2026)", true},
      {"<a@b.example> garbage <c@d.example>", true},
      {"<a@b.example> <broken", true},
      {"<\"q\"@b.example> <c@d.example>", true},
      {"<x@\xC3\xA9.example> <c@d.example>", true},
      {"<a@b.example>   ", true},
      {"<>", true},
      {"", true},
  };
  // References stands in the usual article, so each form replaces it in place.
  expect_forms("References", forms);
  // In-Reply-To is added at the end of the head, and the usual References stays, so both fields
  // are present in these messages.
  expect_forms("In-Reply-To", forms);
}

TEST(PlainMessageTest, OtherFieldsReadAsGMimeReadsThem) {
  expect_forms("Newsgroups", {{"rec.food.sourdough,\n rec.food.baking", true},
                              {"  a.b , c.d\t", true},
                              {"", true},
                              {std::nullopt, true}});
  // To also comes last in the head, as the usual article lacks it. Only its empty form may be left
  // to GMime.
  expect_forms("To", {{"Hanna Woller <hwoller@example.org>, bob@example.org", true},
                      {"\"Woller, Hanna\" <hw@example.org>", true},
                      {"=?utf-8?q?J=C3=B6rg?= <j@example.de>", true},
                      {"Friends: ann@example.org, bob@example.org;", true},
                      {"", false}});
}

// BodyForm is a body with the Content-Type and transfer encoding that label it.
struct BodyForm {
  // No value takes the field out. The usual article brings a UTF-8 type and 8bit of its own, so
  // each form has to state both labels, or their absence, for the body to be read under the labels
  // it means.
  std::optional<std::string> type;
  std::optional<std::string> encoding;
  std::string body;  // as sent, LF line ends unless it holds CR itself
  // Read as in Form: true demands that the reader take the article, and false leaves the choice
  // open.
  bool taken;
};

// Puts each body under its own pair of labels and compares the decoded text. Unknown charsets,
// bytes that are invalid in the charset named, and broken escapes belong to the forms that must be
// taken, so the reader has to treat faulty text just as GMime does.
TEST(PlainMessageTest, BodiesAreDecodedAsGMimeDecodesThem) {
  // One round adds 60 bytes, so 167 rounds give 10020. Both lines of a round end in a soft break,
  // one of them right after the escape "=3D", so the decoded text is a single long line and a
  // break missed anywhere shows up in it.
  std::string long_qp;
  // The text is long enough that GMime decodes it in more than one piece, with escapes and soft
  // breaks across the pieces' edges.
  while (long_qp.size() < 10000)
    long_qp += "Gr=FC=DFe aus K=F6ln, ein langer Satz=\n der weiter geht=3D=\n";
  // Each line holds 48 characters, twelve whole groups of four without padding, so the lines join
  // into one continuous base64 stream. With its line end a line takes 49 bytes, and 205 of them
  // pass the limit with 10045.
  std::string long_base64;
  while (long_base64.size() < 10000)
    long_base64 += "R3LDvMOfZSBhdXMgS8O2bG4sIGVpbiBsYW5nZXIgU2F0eg0K\n";
  // The body with a NUL byte is built with an explicit length, since a std::string made from the
  // literal alone would end at the NUL. Most forms marked false have a Content-Type that is
  // malformed, uses syntax beyond plain parameters, or names something other than text/plain. They
  // stay in the list because their reading through parse_message must still match GMime's.
  const std::vector<BodyForm> forms = {
      {std::nullopt, std::nullopt, "plain text\nof two lines\n", true},
      {"text/plain", "7bit", "plain text\n", true},
      {"text/plain; charset=utf-8", "8bit",
       "Gr\xC3\xBC\xC3\x9F"
       "e aus K\xC3\xB6ln\n",
       true},
      {"TEXT/PLAIN; CHARSET=\"UTF-8\"", "8-bit", "na\xC3\xAFve\n", true},
      {"text/plain; charset=us-ascii; format=flowed", "7-bit", "flowed \ntext\n", true},
      {"text/plain; format=flowed; charset=iso-8859-1", "8bit",
       "Gr\xFC\xDF"
       "e\n",
       true},
      {"text/plain;\n charset=windows-1252", "8bit",
       "\x93quoted\x94 \x80"
       "20\n",
       true},
      {"text/plain; charset=utf-8", "8bit",
       "Stra\xC3\x9F"
       "e, Gr\xFC\xC3\x9F"
       "e\n",
       true},
      {"text/plain; charset=koi8-r", "8bit", "\xF0\xD2\xC9\xD7\xC5\xD4\n", true},
      {"text/plain; charset=euc-jp", "8bit",
       "a\xFF"
       "b\n",
       true},
      {"text/plain; charset=iso-2022-jp", "7bit", "\x1B$B$3$s$K$A$O\x1B(B ascii\n", true},
      {"text/plain; charset=utf-16", "binary", "ab\n", true},
      {"text/plain; charset=utf-7", "7bit", "1 +- 1 = 2 +AKM-1\n", true},
      {"text/plain; charset=x-no-such-set", "8bit", "na\xEFve\n", true},
      {"text/plain; charset=\"\"", "8bit", "na\xEFve\n", true},
      {std::nullopt, std::nullopt, "na\xEFve, no charset\n", true},
      {"text/plain; charset=iso-8859-1", "quoted-printable",
       "Gr=FC=DFe aus K=F6ln, ein Satz, der weich umbrochen wird, weil er l=\nang ist.\n", true},
      {"text/plain; charset=iso-8859-1", "Quoted-Printable",
       "lower =fc=df, broken =ZZ =4, end of line =\r\nand a last =", true},
      {"text/plain; charset=iso-8859-1", "quoted-printable", long_qp, true},
      {"text/plain; charset=utf-8", "base64", "b25lDQp0d28NCg==\n", true},
      {"text/plain; charset=\"iso-8859-1\"", "BASE64", "Q2Fm6SBj\ncuhtZQ0KbGln bmUgZGV1eA0K\n",
       true},
      {"text/plain; charset=utf-8", "base64", "b25l!!\x01IHR3bw\n", true},
      {"text/plain; charset=utf-8", "base64", long_base64, true},
      {"text/plain", "7bit; junk", "text\n", true},
      {"text/plain", "gzip", "text\n", true},
      {"text/plain", "", "text\n", true},
      {std::nullopt, "=?us-ascii?q?base64?=", "dGV4dAo=\n", false},
      {std::nullopt, std::nullopt, "lone\rCR and\r\r\nCR CR LF\n", true},
      {std::nullopt, std::nullopt, "trailing empty lines\n\n\n\n", true},
      {std::nullopt, std::nullopt, "", true},
      {std::nullopt, std::nullopt, "\n\n", true},
      {std::nullopt, std::nullopt, "no line end at the end", true},
      {std::nullopt, std::nullopt, std::string("nul \0 and \x1a ctrl-z\n", 20), true},
      {std::nullopt, std::nullopt,
       "--boundary\nFrom the mill\n>From here\n-----BEGIN PGP SIGNED MESSAGE-----\n"
       "Subject: not a header\n\n-----BEGIN PGP SIGNATURE-----\nxx\n-----END PGP SIGNATURE-----\n",
       true},
      {"text/plain; charset=utf-8 (a comment)", std::nullopt, "text\n", false},
      {"text/plain; charset*=utf-8''utf-8", std::nullopt, "text\n", false},
      {"text/plain; charset=utf-8; charset=iso-8859-1", std::nullopt, "Gr\xFC\n", false},
      {"text/plain charset=utf-8", std::nullopt, "text\n", false},
      {"text/plain; charset=\"a\\\"b\"", std::nullopt, "text\n", false},
      {"text/plain; charset==?utf-8?q?utf-8?=", std::nullopt, "text\n", false},
      {"text/plain; name=\"notes.txt\"", std::nullopt, "text\n", true},
      {"text/plainx", std::nullopt, "text\n", false},
      {"text/html; charset=utf-8", std::nullopt, "<p>text</p>\n", false},
      {"", std::nullopt, "text\n", false},
      {"garbage", std::nullopt, "text\n", false},
      {"text / plain", std::nullopt, "text\n", false},
      {"text/plain", "x-uuencode", "begin 644 a.txt\n#86)C\n`\nend\n", false},
      {"multipart/mixed; boundary=b", std::nullopt,
       "--b\nContent-Type: text/plain\n\nin a part\n--b--\n", false},
  };
  for (const BodyForm& form : forms) {
    // Bodies that contain CR themselves go through both rounds too, so lone and doubled CRs are
    // met next to both kinds of line ends.
    for (bool lf : {false, true}) {
      Article a = usual_article();
      a.lf = lf;
      // Both fields are set for each form, and a missing one is removed from the usual head. A
      // body meant to have no charset would otherwise be read as UTF-8.
      a.set("Content-Type", form.type).set("Content-Transfer-Encoding", form.encoding);
      a.body = form.body;
      Readings r = read_both(a.bytes());
      // Only the first 40 bytes of the body go into the label, as the two long bodies have more
      // than 10000.
      const std::string what = testing::PrintToString(form.type.value_or("(none)")) + " " +
                               testing::PrintToString(form.encoding.value_or("(none)")) + " " +
                               testing::PrintToString(form.body.substr(0, 40)) +
                               (lf ? ", LF" : ", CR LF");
      EXPECT_EQ("", r.difference) << what;
      if (form.taken) {
        EXPECT_TRUE(r.taken) << what;
      }
    }
  }
}

// These messages are mostly written out as bytes, because they vary what Article fixes: the case
// of names, the blank after the colon, repeated fields, and heads that do not end properly.
TEST(PlainMessageTest, HeadsOfOtherFormsGoToGMime) {
  struct Case {
    // Serves only to name the case in a failure.
    const char* name;
    std::string bytes;
    // Unlike in Form, this is exact. A case marked false must be refused, so a reader that becomes
    // more generous fails here even when its result equals GMime's.
    bool taken;
  } cases[] = {
      {"LF line ends",
       [] {
         // The function is called on the spot, which allows an article to be built and changed
         // inside the initializer of the table.
         Article a = usual_article();
         a.lf = true;
         return a.bytes();
       }(),
       true},
      {"names in other cases",
       "FROM: a@example.org\nsubject: s\nMESSAGE-id: <m@example.org>\nDATE: 21 Dec 2026 10:00 "
       "GMT\ncontent-TYPE: text/plain; charset=latin1\n\nGr\xFC\xDF\n",
       true},
      {"no blank after the colon", "From:a@example.org\nSubject:s\n\nb\n", true},
      {"a field of no value", "From: a@example.org\nSubject:\nX-Empty:\n\nb\n", true},
      {"a folded line of blanks alone", "From: a@example.org\nSubject: s\n \t\nX: y\n\nb\n", true},
      {"a line of CR CR LF in the head", "From: a@example.org\n\r\r\nSubject: s\n\nb\n", false},
      {"a CR alone inside a value", "From: a@example.org\nSubject: a\rb\n\nb\n", true},
      {"a field given twice that makes nothing", "Path: a\nPath: b\nFrom: a@example.org\n\nb\n",
       true},
      {"the empty head", "\nbody only\n", true},
      {"the empty head, CR LF", "\r\nbody only\r\n", true},
      {"a Content-Length", "From: a@example.org\nContent-Length: 3\n\nbody\n", true},
      {"a long folded field",
       "From: a@example.org\nX-Long: " + std::string(3000, 'x') + "\n " + std::string(3000, 'y') +
           "\nSubject: s\n\nb\n",
       true},
      {"Subject twice", "From: a@example.org\nSubject: one\nSubject: two\n\nb\n", false},
      {"From twice", "From: a@example.org\nFrom: b@example.org\n\nb\n", false},
      {"Date twice",
       "Date: Mon, 21 Dec 2026 19:12:44 +0100\nDate: 1 Jan 2000 00:00 GMT\nFrom: "
       "a@example.org\n\nb\n",
       false},
      {"Content-Type twice",
       "From: a@example.org\nContent-Type: text/plain\nContent-Type: text/html\n\n<b>b</b>\n",
       false},
      {"a blank before the colon", "From: a@example.org\nSubject : s\n\nb\n", false},
      {"a line that is no field", "From: a@example.org\nno colon here\nSubject: s\n\nb\n", false},
      {"an mbox From line first",
       "From news@example.org Mon Dec 21 19:12:44 2026\nFrom: a@example.org\n\nb\n", false},
      {"a folded line first", " Subject: s\nFrom: a@example.org\n\nb\n", false},
      {"a colon first", ": s\nFrom: a@example.org\n\nb\n", false},
      {"a NUL byte in the head", std::string("From: a@example.org\nX: a\0b\n\nb\n", 30), false},
      {"bytes above 127 in a name", "From: a@example.org\nX-Gr\xFC\xDF: a\n\nb\n", false},
      {"no empty line", "From: a@example.org\nSubject: s\n", false},
      {"no line end at the end of the head", "From: a@example.org\nSubject: s", false},
      {"no head at all", "Hello world, no header here\n\nthe text\n", false},
      {"a disposition", "From: a@example.org\nContent-Disposition: inline\n\nb\n", false},
      {"a text attachment",
       "From: a@example.org\nContent-Type: text/plain; name=a.txt\n"
       "Content-Disposition: attachment; filename=a.txt\n\nb\n",
       false},
  };
  // The case with a NUL in the head has its length of 30 given by hand. Whoever edits that text
  // must count again, or the string is cut short or reaches past the literal.
  for (const Case& c : cases) {
    Readings r = read_both(c.bytes);
    EXPECT_EQ("", r.difference) << c.name;
    // Checks both directions. Had only the difference been checked, a reader that refused
    // everything would pass, since parse_message then supplies GMime's reading.
    EXPECT_EQ(c.taken, r.taken) << c.name;
  }
  // These heads are longer than GMime reads at once, their lines end at every place of its buffer's
  // edge, and the fields that count come at the end.
  for (int pad = 0; pad < 12; ++pad) {
    // One step of pad makes each filler field a byte longer, so field i starts i bytes later than
    // before. Line ends thus slide over a fixed offset by different amounts, and CR LF shifts them
    // again and can put an edge between CR and LF.
    for (bool lf : {false, true}) {
      Article a = usual_article();
      a.lf = lf;
      std::vector<std::pair<std::string, std::string>> head;
      // With pad 0 and LF line ends the 160 filler fields take 3087 bytes, and each step of pad
      // adds 160. The remainder by 7 makes neighbouring lines differ in length, and the fold gives
      // each field a second line. For i = 0 and pad 0 the first line has no text after the colon.
      for (int i = 0; i < 160; ++i)
        head.emplace_back("X-Field-" + std::to_string(i), std::string(pad + i % 7, 'v') + "\n w");
      // The usual fields go behind the filler, so From, Subject and the others lie deep in the
      // head and the reader has to get through all the filler to find them.
      head.insert(head.end(), a.head.begin(), a.head.end());
      a.head = head;
      Readings r = read_both(a.bytes());
      EXPECT_EQ("", r.difference) << "padding " << pad;
      EXPECT_TRUE(r.taken) << "padding " << pad;
    }
  }
  // GMime is the one to refuse the empty message.
  Message m;
  // The empty string has no empty line to end a head, whereas a message that starts with a line
  // end has an empty head and is taken, as the table above shows.
  EXPECT_FALSE(read_plain_message("", &m));
}

// This test makes articles of one form of each field at random, over and over, and checks that what
// the reader takes of them reads as GMime reads it.
TEST(PlainMessageTest, MixedArticlesReadAsGMimeReadsThem) {
  // Entry f of this list belongs to entry f of names below. A field added to one must be added to
  // the other at the same place, as the loop runs over the size of this list and indexes both.
  const std::vector<std::vector<std::optional<std::string>>> values = {
      {"Hanna Woller <hwoller@example.org>", "hw@example.org (Hanna)", "\"W, H\" <h@example.org>",
       "=?utf-8?q?H=C3=A4nna?= <h@example.org>", "J\xF6rg <j@example.de>", std::nullopt},
      {"Mon, 21 Dec 2026 19:12:44 +0100", "21 Dec 26 19:12 EST", "Tue, 29 Feb 2028 01:02:03 -0930",
       "Mon, 21 Dec 2026 19:12:44 +0000 (UTC)", "garbage", std::nullopt},
      {"Re: plain", "=?iso-8859-1?q?Gr=FC=DFe?=",
       "Gr\xFC\xDF"
       "e",
       "fold\n here", std::nullopt},
      {"<a.1@x.example>", "<\"q\"@x.example>", "<a@[1.2.3.4]>", "noangle@x.example", std::nullopt},
      {"<r.1@x.example> <r.2@x.example>", "<r.1@x.example>\n <r.2@x.example>",
       "<r.1@x.example>,<r.2@x.example>", std::nullopt},
      {"text/plain; charset=utf-8", "text/plain; charset=iso-8859-1", "text/plain",
       "text/plain; charset=koi8-r; format=flowed", "text/html", std::nullopt},
      {"8bit", "7bit", "quoted-printable", "base64", std::nullopt},
  };
  const char* names[] = {"From",
                         "Date",
                         "Subject",
                         "Message-ID",
                         "References",
                         "Content-Type",
                         "Content-Transfer-Encoding"};
  // Bodies are drawn independently of the type and encoding, so a label often does not fit its
  // text, for example Latin-1 bytes called base64. Such mismatches are wanted, because they reach
  // decoding paths that well-formed articles do not.
  const std::vector<std::string> bodies = {kBody,
                                           "Gr\xC3\xBC\xC3\x9F"
                                           "e\n",
                                           "Gr\xFC\xDF"
                                           "e\n",
                                           "Gr=FC=DFe=\n aus=3D\n",
                                           "R3LDvMOfZQ0K\n",
                                           "",
                                           "a\rb\r\n"};
  // The fixed seed makes each run produce the same articles, so a failure can be repeated. The
  // unsigned type matters, as the multiplication is meant to wrap modulo 2^32, which is defined
  // for it and not for signed integers.
  std::uint32_t seed = 12345;
  // Returns a number from 0 to n - 1, so n must not be zero. The low eight bits are dropped
  // because they repeat after short periods in a generator of this kind; the lowest one merely
  // alternates. From 12345 the first state is 3554416254, shifted it is 13884438, and next(2)
  // gives 0, so the first article has LF line ends.
  auto next = [&seed](std::size_t n) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<std::size_t>((seed >> 8) % n);
  };
  int taken = 0;
  const int kArticles = 600;
  for (int i = 0; i < kArticles; ++i) {
    // An article takes nine draws in a fixed order: line ends, seven fields, body. Another draw or
    // a longer list of values changes the articles that follow, and with them the number taken.
    Article a = usual_article();
    a.lf = next(2) == 0;
    std::string what;
    for (std::size_t f = 0; f < values.size(); ++f) {
      const std::optional<std::string>& v = values[f][next(values[f].size())];
      a.set(names[f], v);
      // Collects the chosen values, as the label is the only record of which mixture failed.
      what += std::string(names[f]) + "=" + testing::PrintToString(v.value_or("(none)")) + " ";
    }
    a.body = bodies[next(bodies.size())];
    Readings r = read_both(a.bytes());
    EXPECT_EQ("", r.difference) << what << testing::PrintToString(a.body);
    // The count is needed because the comparison above also succeeds for articles that were
    // refused.
    taken += r.taken ? 1 : 0;
  }
  // Only text/html among the values sends an article to GMime whole.
  EXPECT_GT(taken, kArticles * 3 / 4);
}

}  // namespace
}  // namespace mime

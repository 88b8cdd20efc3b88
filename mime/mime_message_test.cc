// These tests take messages apart as servers hand them out. The header fields are decoded, the body
// comes out as readable UTF-8 text, and the parts that are not text are named.
#include "mime/mime_message.h"

#include <gtest/gtest.h>

#include <string>

#include "mime/html_text.h"
#include "testkit/testkit.h"

namespace mime {
namespace {

using testkit::crlf;

// The tests feed whole messages, written out as string literals, through parse_message and compare
// the fields of the Message that comes back; the last test calls html_to_text directly. This
// helper carries nearly all of the messages: it expects a return of 0 and prints the parser's
// error text when that fails. It uses EXPECT_EQ because a gtest ASSERT cannot stand in a function
// that returns a value, so a failed parse still hands its Message to the caller's checks. The call
// that must fail, with no bytes at all, goes to parse_message directly. The tests share constants
// but no changing state, so their order does not matter.
Message parsed(const std::string& bytes) {
  Message m;
  std::string error;
  EXPECT_EQ(0, parse_message(bytes, &m, &error)) << error;
  return m;
}

TEST(ParseMessageTest, HeaderFieldsAreDecodedToUtf8) {
  // The body literal is split after \xA4 because a hex escape takes every hex digit that follows,
  // and the "f" of "ft" would become part of it.
  Message m =
      parsed(crlf("Path: news.example.org!not-for-mail\n"
                  "From: =?ISO-8859-1?Q?J=F6rg_M=FCller?= <joerg.mueller@example.de>\n"
                  "Newsgroups: de.rec.kochen.brot,\n"
                  " de.rec.kochen.misc\n"
                  "Subject: =?UTF-8?B?U2F1ZXJ0ZWlnOiDDpMO2w7w=?= und\n"
                  " =?KOI8-R?Q?=F0=D2=C9=D7=C5=D4?=\n"
                  "Date: Mon, 21 Dec 2026 19:12:44 +0100\n"
                  "Message-ID: <starter.88@news.example.org>\n"
                  "References: <root.1@news.example.org>\n"
                  "\t<reply.2@news.example.org> <reply.3@news.example.org>\n"
                  "In-Reply-To: <reply.3@news.example.org> <other@x.example>\n"
                  "To: Hanna Woller <hwoller@example.org>, bob@example.org\n"
                  "Content-Type: text/plain; charset=utf-8\n"
                  "\n"
                  "Mein Sauerteig schl\xC3\xA4"
                  "ft.\n"));
  EXPECT_EQ("Jörg Müller", m.from_name);
  EXPECT_EQ("joerg.mueller@example.de", m.from_address);
  // The blank that starts the folded line survives unfolding, which removes only CR and LF, so
  // "und" and the KOI8-R word stay apart. The two encoded words have different charsets, so each
  // must be converted by its own.
  EXPECT_EQ("Sauerteig: äöü und Привет", m.subject);
  EXPECT_EQ("Mon, 21 Dec 2026 19:12:44 +0100", m.date);
  EXPECT_TRUE(m.has_date);
  // 2026-12-21 is day 20808 after the epoch, and 20808 * 86400 = 1797811200. The local time
  // 19:12:44 is 69164 seconds, less 3600 for +0100 leaves 65564, and the sum is 1797876764.
  EXPECT_EQ(1797876764, m.date_utc);  // 18:12:44 UTC
  EXPECT_EQ("<starter.88@news.example.org>", m.message_id);
  // The fold leaves a tab between the first two ids, and the result must have one blank there
  // instead.
  EXPECT_EQ("<root.1@news.example.org> <reply.2@news.example.org> <reply.3@news.example.org>",
            m.references);
  // The field holds two ids, and reading stops after the first.
  EXPECT_EQ("<reply.3@news.example.org>", m.in_reply_to);
  // The fold in the middle of the list leaves no trace, because CR, LF and the blank after them
  // are all dropped.
  EXPECT_EQ("de.rec.kochen.brot,de.rec.kochen.misc", m.newsgroups);
  EXPECT_EQ("Hanna Woller <hwoller@example.org>, bob@example.org", m.to);
  EXPECT_EQ("Mein Sauerteig schläft.\n", m.body);
  EXPECT_TRUE(m.others.empty());
}

TEST(ParseMessageTest, NamesWithCommasAndAddressesAlone) {
  // read_simple_from takes the first three forms itself: a quoted name whose comma must not split
  // the address, a name in a comment after the address, and a bare address that leaves the name
  // empty. It turns down the encoded word because of its "=?" and the group because of the colon
  // before the '<', so these two go to GMime's address parser. The group's own name must not end
  // up as the sender's name.
  struct Case {
    const char* from;
    const char* name;
    const char* address;
  } cases[] = {
      {"\"Smith, John\" <js@example.com>", "Smith, John", "js@example.com"},
      {"js@example.com (John Smith)", "John Smith", "js@example.com"},
      {"sfarrant@veq.example", "", "sfarrant@veq.example"},
      {"=?utf-8?q?=D0=98=D0=B2=D0=B0=D0=BD_=D0=9F=D0=B5=D1=82=D1=80=D0=BE=D0=B2?= "
       "<ivan@example.ru>",
       "Иван Петров", "ivan@example.ru"},
      {"Undisclosed: Ann <ann@example.org>;", "Ann", "ann@example.org"},
  };
  for (const Case& c : cases) {
    Message m = parsed("From: " + std::string(c.from) + "\nSubject: hi\n\nbody\n");
    EXPECT_EQ(c.name, m.from_name) << c.from;
    EXPECT_EQ(c.address, m.from_address) << c.from;
  }
}

TEST(ParseMessageTest, DateThatCannotBeReadIsKeptAsText) {
  // The first case is day 20809: 1797897600 + 28531 for 07:55:31 + 18000 for the zone -0500 =
  // 1797944131. A zone west of UTC adds to the time. In the fourth case "Foo" is no month, so the
  // out-of-range day and time never come to count in read_simple_date, and GMime's date function
  // gets the value next.
  struct Case {
    const char* header;  // the Date line, or none
    bool has_date;
    std::int64_t utc;
    const char* text;
  } cases[] = {
      {"Date: Tue, 22 Dec 2026 07:55:31 -0500\n", true, 1797944131,
       "Tue, 22 Dec 2026 07:55:31 -0500"},
      // Without a zone the time is taken as UTC.
      {"Date: Mon, 21 Dec 2026 19:02:11\n", true, 1797879731, "Mon, 21 Dec 2026 19:02:11"},
      {"Date: yesterday at noon\n", false, 0, "yesterday at noon"},
      {"Date: 32 Foo 2026 99:99:99 +0000\n", false, 0, "32 Foo 2026 99:99:99 +0000"},
      {"", false, 0, ""},
  };
  for (const Case& c : cases) {
    // The case's header goes in as it stands, so it must bring its own line end, and the empty
    // string leaves the Date field out altogether.
    Message m = parsed(std::string("From: a@example.org\n") + c.header + "Subject: s\n\nb\n");
    EXPECT_EQ(c.has_date, m.has_date) << c.header;
    // A date that cannot be read must leave date_utc at its initial 0, so a reader has to look at
    // has_date before using it.
    EXPECT_EQ(c.utc, m.date_utc) << c.header;
    EXPECT_EQ(c.text, m.date) << c.header;
  }
}

TEST(ParseMessageTest, TextBodiesAreDecodedFromTheirCharsets) {
  // The cases fix the order of the steps: transfer encoding first, then charset, then line ends.
  // The base64 cases show why, as their CR LF pairs appear only after decoding. Bytes that are not
  // valid UTF-8 are converted singly, so in "Gr\xFC\xC3\x9F" the FC becomes "ü" while C3 9F stays
  // "ß". A known charset behaves differently from an unknown one: FF under euc-jp becomes U+FFFD
  // (EF BF BD) and is not read as Windows-1252.
  struct Case {
    const char* name;
    // Holds whole header lines, each with its line end, or nothing for a message without a
    // Content-Type.
    const char* content_headers;
    const char* body;
    const char* expected;
  } cases[] = {
      {"utf-8 8bit", "Content-Type: text/plain; charset=UTF-8\nContent-Transfer-Encoding: 8bit\n",
       "Gr\xC3\xBC\xC3\x9F"
       "e aus K\xC3\xB6ln\n",
       "Grüße aus Köln\n"},
      {"latin-1 quoted-printable",
       "Content-Type: text/plain; charset=ISO-8859-1\nContent-Transfer-Encoding: "
       "quoted-printable\n",
       "Gr=FC=DFe aus K=F6ln, ein sehr langer Satz, der weich umbrochen wird, weil er l=\nang "
       "ist.\n",
       "Grüße aus Köln, ein sehr langer Satz, der weich umbrochen wird, weil er lang ist.\n"},
      {"latin-1 base64",
       "Content-Type: text/plain; charset=\"iso-8859-1\"\nContent-Transfer-Encoding: base64\n",
       "Q2Fm6SBjcuhtZQ0KbGlnbmUgZGV1eA0K\n", "Café crème\nligne deux\n"},
      {"windows-1252 quotes",
       "Content-Type: text/plain; charset=windows-1252\nContent-Transfer-Encoding: "
       "quoted-printable\n",
       "=93Sulking=94 =96 it costs =8020.\n", "“Sulking” – it costs €20.\n"},
      {"iso-8859-1 label with windows-1252 bytes",
       "Content-Type: text/plain; charset=iso-8859-1\nContent-Transfer-Encoding: 8bit\n",
       "it\x92s fine\n", "it’s fine\n"},
      {"koi8-r", "Content-Type: text/plain; charset=koi8-r\nContent-Transfer-Encoding: 8bit\n",
       "\xF0\xD2\xC9\xD7\xC5\xD4, \xED\xC9\xD2!\n", "Привет, Мир!\n"},
      {"no charset, utf-8 bytes", "", "na\xC3\xAFve\n", "naïve\n"},
      {"no charset, latin-1 bytes", "", "na\xEFve\n", "naïve\n"},
      {"unknown charset", "Content-Type: text/plain; charset=x-no-such-set\n", "na\xEFve\n",
       "naïve\n"},
      {"utf-8 label, one stray latin-1 byte", "Content-Type: text/plain; charset=utf-8\n",
       "Stra\xC3\x9F"
       "e, Gr\xFC\xC3\x9F"
       "e\n",
       "Straße, Grüße\n"},
      {"undefined byte of a known charset",
       "Content-Type: text/plain; charset=euc-jp\nContent-Transfer-Encoding: 8bit\n",
       "a\xFF"
       "b\n",
       "a\xEF\xBF\xBD"
       "b\n"},
      {"tabs, CR LF and a long line", "Content-Type: text/plain; charset=us-ascii\n",
       "\tstarter\tflour\r\n\t1\t2\r\n"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxx"
       "\r\n",
       "\tstarter\tflour\n\t1\t2\n"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxx"
       "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"
       "xxx"
       "\n"},
      {"base64 text with CR LF inside",
       "Content-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: base64\n",
       "b25lDQp0d28NCg==\n", "one\ntwo\n"},
  };
  for (const Case& c : cases) {
    // The "\n" after the content headers is the empty line that ends the head. The message does
    // not pass through crlf(), so a case decides its own line ends and can hold CR LF in the body
    // alone.
    Message m = parsed(std::string("From: a@example.org\nSubject: s\nMIME-Version: 1.0\n") +
                       c.content_headers + "\n" + c.body);
    EXPECT_EQ(c.expected, m.body) << c.name;
  }
}

// The line before the first "--alt" is a preamble, which MIME tells readers to ignore, so it must
// not turn up in the body. The line end before a boundary belongs to the boundary, so the text
// part itself ends at "granary."
constexpr char kAlternative[] =
    "From: Olga Terhune <oterhune@example.org>\n"
    "Subject: Rye workshop\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/alternative; boundary=\"alt\"\n"
    "\n"
    "This is a multi-part message in MIME format.\n"
    "--alt\n"
    "Content-Type: text/plain; charset=utf-8\n"
    "\n"
    "Saturday, 10:00 in the old granary.\n"
    "--alt\n"
    "Content-Type: text/html; charset=utf-8\n"
    "\n"
    "<p>Saturday, <b>10:00</b> in the old granary.</p>\n"
    "--alt--\n";

TEST(ParseMessageTest, AlternativeGivesItsPlainText) {
  Message m = parsed(crlf(kAlternative));
  EXPECT_EQ("Saturday, 10:00 in the old granary.\n", m.body);
  // The HTML part is another form of the same text, so it is neither shown nor named as an
  // attachment.
  EXPECT_TRUE(m.others.empty());
}

// The second text part is an attachment with a file name, so it is named and not shown, although
// it is text/plain. Its two names differ on purpose: the one from Content-Disposition wins over
// "wiring.txt", with its RFC 2231 percent escapes decoded. The PDF has neither a disposition nor a
// name and is still listed.
constexpr char kWithAttachment[] =
    "From: Klaus Brandt <kbrandt@example.org>\n"
    "Subject: Valve set photos\n"
    "MIME-Version: 1.0\n"
    "Content-Type: multipart/mixed; boundary=\"mix\"\n"
    "\n"
    "--mix\n"
    "Content-Type: text/plain; charset=iso-8859-1\n"
    "Content-Transfer-Encoding: quoted-printable\n"
    "\n"
    "Here is the transformer, as promised. Gr=FC=DFe, Klaus\n"
    "--mix\n"
    "Content-Type: image/png; name=\"trafo.png\"\n"
    "Content-Disposition: attachment; filename=\"trafo.png\"\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA\n"
    "60e6kgAAAABJRU5ErkJggg==\n"
    "--mix\n"
    "Content-Type: text/plain; charset=utf-8; name=\"wiring.txt\"\n"
    "Content-Disposition: attachment; filename*=utf-8''Schaltplan%20f%C3%BCr%20Klaus.txt\n"
    "\n"
    "L1 - fuse - primary\n"
    "--mix\n"
    "Content-Type: application/pdf\n"
    "Content-Transfer-Encoding: base64\n"
    "\n"
    "JVBERi0xLjQK\n"
    "--mix--\n";

TEST(ParseMessageTest, MixedShowsItsTextAndNamesTheOtherParts) {
  Message m = parsed(crlf(kWithAttachment));
  // The sizes count decoded bytes. The image has 96 base64 characters, which make 72 bytes less 2
  // for the padding, 70 in all; the PDF's 12 characters make 9. The text attachment counts 19
  // because the line end before the boundary is not part of it.
  EXPECT_EQ(
      "Here is the transformer, as promised. Grüße, Klaus\n"
      "\n"
      "[attachment: image/png, trafo.png, 70 bytes]\n"
      "[attachment: text/plain, Schaltplan für Klaus.txt, 19 bytes]\n"
      "[attachment: application/pdf, 9 bytes]\n",
      m.body);
  // This has to be an ASSERT, as the lines below index the vector and would read past its end if
  // parts were lacking.
  ASSERT_EQ(3u, m.others.size());
  EXPECT_EQ("image/png", m.others[0].type);
  EXPECT_EQ("trafo.png", m.others[0].file_name);
  EXPECT_EQ(70u, m.others[0].size);
  EXPECT_EQ("Schaltplan für Klaus.txt", m.others[1].file_name);
  EXPECT_EQ("", m.others[2].file_name);
  EXPECT_EQ(std::string::npos, m.body.find("iVBOR"));
}

// Quoted-printable must be undone before the HTML is read: "=3D" is the equals sign of the href,
// and a soft line break cuts the link's host in two. The title, style and script texts must all
// vanish, and the double blank in the heading shrinks to one.
TEST(ParseMessageTest, HtmlOnlyMailIsReadableText) {
  const std::string html_only =
      "From: Mill Shop <shop@osterferry.example>\n"
      "Subject: =?utf-8?q?Workshop_=E2=80=93_places_left?=\n"
      "MIME-Version: 1.0\n"
      "Content-Type: text/html; charset=\"utf-8\"\n"
      "Content-Transfer-Encoding: quoted-printable\n"
      "\n"
      "<!DOCTYPE html><html><head><title>Mill</title>\n"
      "<style>p { color: red; }</style></head>\n"
      "<body><h1>Rye  workshop</h1><p>Three places left &ndash; book <a href=3D\"https://o=\n"
      "sterferry.example/book\">here</a>.</p><ul><li>apron</li><li>tin &amp; lid</li></ul>\n"
      "<script>alert('x')</script><p>Line one<br>line two</p></body></html>\n";
  Message m = parsed(crlf(html_only));
  EXPECT_EQ(
      "Rye workshop\n"
      "\n"
      "Three places left – book here <https://osterferry.example/book>.\n"
      "\n"
      "* apron\n"
      "* tin & lid\n"
      "\n"
      "Line one\n"
      "line two\n",
      m.body);

  // An alternative without plain text gives its HTML, even inside a multipart/related with the
  // images it shows.
  Message related =
      parsed(crlf("From: a@example.org\nSubject: s\nMIME-Version: 1.0\n"
                  "Content-Type: multipart/alternative; boundary=a\n\n"
                  "--a\nContent-Type: multipart/related; boundary=r\n\n"
                  "--r\nContent-Type: text/html\n\n<div>Hello&nbsp;there</div>\n"
                  "--r\nContent-Type: image/gif; name=logo.gif\nContent-ID: <logo>\n"
                  "Content-Transfer-Encoding: base64\n\nR0lGODlhAQABAAAAACw=\n"
                  "--r--\n--a--\n"));
  // The 20 base64 characters with one padding sign make 15 - 1 = 14 bytes. The image is named even
  // though it belongs to the HTML that was chosen.
  EXPECT_EQ("Hello there\n\n[attachment: image/gif, logo.gif, 14 bytes]\n", related.body);
}

TEST(ParseMessageTest, ForwardedMessageShowsItsHeaderLinesAndText) {
  // The forwarded part is marked as an attachment but has no file name, so it is opened and not
  // just named. It is itself a multipart, so its own parts have to be walked in the same way as
  // those of the outer message.
  Message m =
      parsed(crlf("From: Olga Terhune <oterhune@example.org>\n"
                  "To: hwoller@example.org\n"
                  "Subject: Fwd: Rye workshop at the mill\n"
                  "MIME-Version: 1.0\n"
                  "Content-Type: multipart/mixed; boundary=\"f\"\n"
                  "\n"
                  "--f\n"
                  "Content-Type: text/plain\n"
                  "\n"
                  "Thought you would like this.\n"
                  "--f\n"
                  "Content-Type: message/rfc822\n"
                  "Content-Disposition: attachment\n"
                  "\n"
                  "From: millshop@osterferry.example\n"
                  "Date: Mon, 21 Dec 2026 10:00:00 +0000\n"
                  "Subject: =?iso-8859-1?q?Rye_workshop_=E0_la_mill?=\n"
                  "Content-Type: multipart/mixed; boundary=\"in\"\n"
                  "\n"
                  "--in\n"
                  "Content-Type: text/plain; charset=iso-8859-1\n"
                  "\n"
                  "Bring an apron and a tin.\n"
                  "--in\n"
                  "Content-Type: application/pdf; name=map.pdf\n"
                  "\n"
                  "%PDF\n"
                  "--in--\n"
                  "--f--\n"));
  // The forwarded message has no To field, so no empty "To:" line appears among its header lines.
  EXPECT_EQ(
      "Thought you would like this.\n"
      "\n"
      "-------- Original Message --------\n"
      "From: millshop@osterferry.example\n"
      "Date: Mon, 21 Dec 2026 10:00:00 +0000\n"
      "Subject: Rye workshop à la mill\n"
      "\n"
      "Bring an apron and a tin.\n"
      "\n"
      "[attachment: application/pdf, map.pdf, 4 bytes]\n",
      m.body);
  // The forwarded message's Subject goes into the body only and must not overwrite the outer one.
  EXPECT_EQ("Fwd: Rye workshop at the mill", m.subject);
}

TEST(ParseMessageTest, WhatGMimeCannotParseStillGivesItsBody) {
  // The first line has a blank where a field name would need its colon, so read_head turns the
  // message down. Everything before the empty line is lost, and the subject stays empty.
  Message m = parsed("Hello world, no header here\n\nthe text\nof the body\n");
  EXPECT_EQ("the text\nof the body\n", m.body);
  EXPECT_EQ("", m.subject);
  // With no empty line there is no head to cut off, so both lines are body, and their CR LF still
  // becomes LF.
  m = parsed("one line of text, no empty line\r\nand another\r\n");
  EXPECT_EQ("one line of text, no empty line\nand another\n", m.body);

  Message empty;
  std::string error;
  EXPECT_EQ(-1, parse_message("", &empty, &error));
  EXPECT_FALSE(error.empty());
}

TEST(ParseMessageTest, ControlBytesAreLeftForTheWriter) {
  // The length must be given because the literal holds a NUL, at which a plain C string would end.
  // The three lines have 16, 27 and 25 bytes, 68 together, so a change to the text needs a new
  // count.
  const std::string body(
      "nul \x00 and \x1a end\n"
      "==========================\n"
      "x/y #1, from z, 2 chars,\n",
      68);
  Message m = parsed("From: a@example.org\nSubject: s\n\n" + body);
  EXPECT_EQ(body, m.body);
}

TEST(HtmlToTextTest, TagsGoEntitiesAreDecoded) {
  // Entities are decoded once only, so "&amp;amp;" gives "&amp;", and an unknown one stays as
  // written. A link's target is left out when it equals the link's text or is a "#" fragment, and
  // "mailto:" is dropped. A '<' before a blank is text, and a '>' inside a quoted attribute does
  // not end the tag. An unclosed style swallows the rest, while an unclosed title ends at the body
  // tag or, without one, is kept as text.
  struct Case {
    const char* html;
    const char* text;
  } cases[] = {
      {"plain &lt;b&gt; &amp;amp; &quot;q&quot; &#233;&#xE9; &euro;&#8364; &unknown; a & b",
       "plain <b> &amp; \"q\" éé €€ &unknown; a & b\n"},
      {"<p>one</p><p>two</p>", "one\n\ntwo\n"},
      {"a<br>b<br/><br />c", "a\nb\n\nc\n"},
      {"<div>row one</div><div>row two</div>", "row one\nrow two\n"},
      {"  many   blanks\n and\tlines  ", "many blanks and lines\n"},
      {"<pre>  keep\n    this</pre>after", "  keep\n    this\n\nafter\n"},
      {"<table><tr><td>a<br></td><td>b</td></tr><tr><td>c</td></tr></table>", "a b\nc\n"},
      {"<ol><li>first<li>second</ol>", "* first\n* second\n"},
      {"<a href=\"https://x.example/\">https://x.example/</a> and "
       "<a href='mailto:a@x.example'>write</a> and <a href=\"#top\">top</a>",
       "https://x.example/ and write <a@x.example> and top\n"},
      {"<SCRIPT type=\"text/javascript\">if (a<b) x();</SCRIPT>after<!-- hidden <p> -->",
       "after\n"},
      {"<img src=\"x.png\" alt=\"a > b\">text", "text\n"},
      {"1 < 2 and 3 > 2", "1 < 2 and 3 > 2\n"},
      {"<style>unclosed", ""},
      {"<html><head><title>Left open<body><p>the text", "the text\n"},
      {"<title>no end, no body", "no end, no body\n"},
  };
  // Each result that is not empty ends in one LF, even when the HTML has none; an empty result
  // stays empty.
  for (const Case& c : cases) EXPECT_EQ(c.text, html_to_text(c.html)) << c.html;
}

}  // namespace
}  // namespace mime

// These tests check the view's text of a message: what the session filed is shown as it lies, a
// message filed as the internet sent it is decoded, and its attachments are listed.
#include "reader/view_text.h"

#include <gtest/gtest.h>

#include <string>

#include "testkit/testkit.h"

namespace reader {
namespace {

const std::string kHeader =
    "==========================\nc/t #7, from anna, 300 chars, Mon Dec 21 19:12:44 2026\n";
const std::string kRule = "--------------------------\n";

TEST(ViewText, WhatTheSessionFiledIsShownAsItLies) {
  // This message was decoded already, so a body line that looks like quoted-printable stays.
  const std::string filed = testkit::crlf(kHeader + "Subject: Prices\nFrom: Anna <a@x.org>\n" +
                                          kRule + "Caf=E9 costs 3=20euros.\n");
  ViewText view = view_text(filed, false);
  EXPECT_FALSE(view.decoded);
  EXPECT_EQ(view.text, filed);
  // This is an old capture whose body opens with ordinary words and a colon.
  const std::string old = testkit::crlf(kHeader + kRule + "Note: nothing here is MIME.\n\nBye\n");
  EXPECT_EQ(view_text(old, false).text, old);
  const std::string mail =
      testkit::crlf("From: a@x.org (Anna)\nSubject: Hi\n\nContent-Type: is just a word here\n");
  EXPECT_EQ(view_text(mail, true).text, mail);
}

TEST(ViewText, MimeMessagesAreDecodedWhereverTheirFieldsStand) {
  struct Case {
    const char* name;
    bool mail;
    std::string filed;
    std::string shown;
  };
  const Case cases[] = {
      {"fields of the head: quoted-printable Latin-1", false,
       kHeader +
           "Subject: =?ISO-8859-1?Q?K=F6ln?=\nMIME-Version: 1.0\n"
           "Content-Type: text/plain; charset=ISO-8859-1\n"
           "Content-Transfer-Encoding: quoted-printable\n" +
           kRule + "Gr=FC=DFe aus K=F6ln, sehr lange Zeile, die weich umbrochen=\n wurde.\n",
       kHeader + "Subject: K\xc3\xb6ln\n" + kRule +
           "Gr\xc3\xbc\xc3\x9f"
           "e aus K\xc3\xb6ln, sehr lange Zeile, die weich umbrochen wurde.\n"},
      {"fields opening the body of an old capture: base64 KOI8-R", false,
       kHeader + kRule +
           "From: Ivan <ivan@x.ru>\nSubject: =?KOI8-R?B?8NLJ18XU?=\nMIME-Version: 1.0\n"
           "Content-Type: text/plain; charset=KOI8-R\nContent-Transfer-Encoding: base64\n\n"
           "8NLJ18XUIQo=\n",
       kHeader + kRule +
           "From: Ivan <ivan@x.ru>\nSubject: \xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82\n\n" +
           "\xd0\x9f\xd1\x80\xd0\xb8\xd0\xb2\xd0\xb5\xd1\x82!\n"},
      {"a mail filed raw: a text and an attachment", true,
       "From: anna@x.org (Anna)\nSubject: Photo\nMIME-Version: 1.0\n"
       "Content-Type: multipart/mixed; boundary=\"b1\"\n\n--b1\n"
       "Content-Type: text/plain; charset=utf-8\n\nSee the photo.\n--b1\n"
       "Content-Type: image/png\nContent-Disposition: attachment; filename=\"sun.png\"\n"
       "Content-Transfer-Encoding: base64\n\niVBORw0KGgo=\n--b1--\n",
       "From: anna@x.org (Anna)\nSubject: Photo\n\nSee the photo.\n\n"
       "[attachment: image/png, sun.png, 8 bytes]\n\nAttachments (a saves one):\n"
       "  1  image/png, sun.png, 8 bytes\n"},
  };
  for (const Case& c : cases) {
    ViewText view = view_text(testkit::crlf(c.filed), c.mail);
    EXPECT_TRUE(view.decoded) << c.name;
    // The kit's own lines keep their CR LF, and the decoded text has LF.
    std::string shown = view.text;
    std::erase(shown, '\r');
    EXPECT_EQ(shown, c.shown) << c.name;
  }
  ViewText photo = view_text(testkit::crlf(cases[2].filed), true);
  ASSERT_EQ(photo.attachments.size(), 1u);
  EXPECT_EQ(photo.attachments[0].content, std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(photo.attachments[0].file_name, "sun.png");
}

}  // namespace
}  // namespace reader

// These tests read a reply as it goes out back through the same decoder the captures use, and every
// field and every body byte comes back as the writer wrote it.
#include "outbox/wire_form.h"

#include <gtest/gtest.h>

#include <string>

#include "mime/mime_message.h"

namespace {

using outbox::Reply;
using outbox::ReplyKind;
using outbox::WireMessage;

constexpr std::int64_t kNow = 1798999260;  // 2027-01-03 18:01:00 UTC
const std::string kFrom = "Hanna Wöller <hanna@example.invalid>";

// Reads the message back as a server gives it, with CR LF line ends.
mime::Message read_back(const WireMessage& wire) {
  std::string crlf;
  for (char c : wire.bytes) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  mime::Message m;
  std::string why;
  EXPECT_EQ(mime::parse_message(crlf, &m, &why), 0) << why;
  return m;
}

TEST(WireFormTest, AFollowUpComesBackAsWritten) {
  Reply r;
  r.kind = ReplyKind::kNews;
  r.message_id = "<1.corvane@example.invalid>";
  r.references = "<a@x> <b@x>";
  r.in_reply_to = "<b@x>";
  r.text =
      "Newsgroups: demo.kitchen, demo.garden\nSubject: Re: Grüße aus Köln\n"
      "Organization: Küche\nDate: not the writer's\n\n> quoted\n.\n.. two dots\n\tTabbed\n"
      "Grüße\n";
  WireMessage wire;
  std::string why;
  ASSERT_EQ(outbox::wire_form(r, kFrom, kNow, &wire, &why), 0) << why;
  EXPECT_EQ(wire.newsgroups, "demo.kitchen,demo.garden");
  EXPECT_TRUE(wire.recipients.empty());
  // Every byte of the header lines is ASCII, and the body is 8bit.
  const std::string head = wire.bytes.substr(0, wire.bytes.find("\n\n"));
  for (char c : head) EXPECT_LT(static_cast<unsigned char>(c), 0x80) << head;
  EXPECT_NE(head.find("Content-Transfer-Encoding: 8bit"), std::string::npos) << head;
  EXPECT_EQ(head.find("not the writer's"), std::string::npos) << head;
  EXPECT_EQ(head.find("In-Reply-To"), std::string::npos) << head;
  mime::Message m = read_back(wire);
  EXPECT_EQ(m.subject, "Re: Grüße aus Köln");
  EXPECT_EQ(m.from_name, "Hanna Wöller");
  EXPECT_EQ(m.from_address, "hanna@example.invalid");
  EXPECT_EQ(m.message_id, r.message_id);
  EXPECT_EQ(m.references, "<a@x> <b@x>");
  EXPECT_EQ(m.newsgroups, "demo.kitchen,demo.garden");
  EXPECT_EQ(m.body, "> quoted\n.\n.. two dots\n\tTabbed\nGrüße\n");
  EXPECT_NE(m.date.find("2027"), std::string::npos) << m.date;
}

TEST(WireFormTest, AMailWithALongLineGoesQuotedPrintableAndBccStaysHidden) {
  Reply r;
  r.kind = ReplyKind::kMail;
  r.message_id = "<2.corvane@example.invalid>";
  r.in_reply_to = "<m@x>";
  r.references = "<m@x>";
  const std::string long_line(3000, 'x');
  // A Latin-1 byte from an editor that wrote Latin-1 comes out as UTF-8.
  r.text =
      "To: Jörg Brandt <joerg@example.invalid>, b@example.invalid\nBcc: c@example.invalid\n"
      "Subject: hello\n\n.\n" +
      long_line + " end\nCaf\xe9\n=3D stays\n";
  WireMessage wire;
  std::string why;
  ASSERT_EQ(outbox::wire_form(r, kFrom, kNow, &wire, &why), 0) << why;
  EXPECT_EQ(wire.sender, "hanna@example.invalid");
  EXPECT_EQ(wire.recipients, (std::vector<std::string>{"joerg@example.invalid", "b@example.invalid",
                                                       "c@example.invalid"}));
  EXPECT_EQ(wire.bytes.find("c@example.invalid"), std::string::npos);
  // A long To line is folded between its addresses, never inside one.
  EXPECT_NE(wire.bytes.find("b@example.invalid"), std::string::npos) << wire.bytes.substr(0, 400);
  EXPECT_NE(wire.bytes.find("Content-Transfer-Encoding: quoted-printable"), std::string::npos);
  std::size_t longest = 0;
  std::size_t line = 0;
  for (char c : wire.bytes) line = c == '\n' ? (longest = std::max(longest, line), 0) : line + 1;
  EXPECT_LE(longest, 78u);
  mime::Message m = read_back(wire);
  EXPECT_EQ(m.body, ".\n" + long_line + " end\nCafé\n=3D stays\n");
  EXPECT_EQ(m.in_reply_to, "<m@x>");
  EXPECT_NE(m.to.find("Jörg Brandt <joerg@example.invalid>"), std::string::npos) << m.to;
}

TEST(WireFormTest, WhatCannotGoIsSaid) {
  struct Case {
    ReplyKind kind;
    std::string from;
    std::string text;
    std::string said;
  } cases[] = {
      {ReplyKind::kNews, "", "Newsgroups: a.b\nSubject: x\n\nbody\n", "FROM"},
      {ReplyKind::kNews, kFrom, "Subject: x\n\nbody\n", "Newsgroups"},
      {ReplyKind::kMail, kFrom, "Subject: x\n\nbody\n", "To, Cc or Bcc"},
      {ReplyKind::kMail, kFrom, "To: nobody\nSubject: x\n\nbody\n", "nobody"},
      {ReplyKind::kMail, "just a name", "To: a@x\n\nbody\n", "just a name"},
  };
  for (const Case& c : cases) {
    Reply r;
    r.kind = c.kind;
    r.message_id = "<3@x>";
    r.text = c.text;
    WireMessage wire;
    std::string why;
    EXPECT_NE(outbox::wire_form(r, c.from, kNow, &wire, &why), 0) << c.text;
    EXPECT_NE(why.find(c.said), std::string::npos) << why;
  }
}

}  // namespace

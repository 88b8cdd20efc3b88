// These tests read the addresses of a writer's header lines as GMime's parser reads them, and write
// one mailbox back as a header line names it.
#include "mime/addresses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mime {
namespace {

TEST(AddressesTest, EveryMailboxOfAListIsReadAndWhatIsNoAddressLeftOut) {
  struct Case {
    const char* value;
    std::vector<std::string> read;  // "name|address" each
  };
  const Case cases[] = {
      // The mail topic's sender line has the address, with the name in a comment.
      {"oterhune@example.org (Olga Terhune)", {"Olga Terhune|oterhune@example.org"}},
      {"a@example.org (O \\(the\\) T)", {"O (the) T|a@example.org"}},
      {"J\xc3\xb6rg M\xc3\xbcller <j@example.de>, bob@example.org",
       {"J\xc3\xb6rg M\xc3\xbcller|j@example.de", "|bob@example.org"}},
      {"=?ISO-8859-1?Q?J=F6rg?= <j@example.de>", {"J\xc3\xb6rg|j@example.de"}},
      {"friends: a@example.org, b@example.org;", {"|a@example.org", "|b@example.org"}},
      {"\"M\xc3\xbcller, J\xc3\xb6rg\" <j@example.de>,, ",
       {"M\xc3\xbcller, J\xc3\xb6rg|j@example.de"}},
      // A bare word is a mailbox without a domain; the writer's text decides what to do with it.
      {"bob", {"|bob"}},
      {"John Smith", {}},
      {"undisclosed-recipients:;", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> read;
    for (const Mailbox& m : parse_mailboxes(c.value)) read.push_back(m.name + "|" + m.address);
    EXPECT_EQ(read, c.read) << c.value;
  }
}

TEST(AddressesTest, AMailboxIsWrittenAsAHeaderLineNamesIt) {
  EXPECT_EQ(mailbox_text({"", "bob@example.org"}), "bob@example.org");
  EXPECT_EQ(mailbox_text({"Olga Terhune", "o@example.org"}), "Olga Terhune <o@example.org>");
  EXPECT_EQ(mailbox_text({"M\xc3\xbcller, J\xc3\xb6rg", "j@example.de"}),
            "\"M\xc3\xbcller, J\xc3\xb6rg\" <j@example.de>");
  EXPECT_EQ(mailbox_text({"O (the) T", "a@example.org"}), "\"O (the) T\" <a@example.org>");
  // What mailbox_text writes reads back as it was.
  std::vector<Mailbox> back = parse_mailboxes(mailbox_text({"Dr. No", "no@example.org"}));
  ASSERT_EQ(back.size(), 1u);
  EXPECT_EQ(back[0].name, "Dr. No");
  EXPECT_EQ(back[0].address, "no@example.org");
}

}  // namespace
}  // namespace mime

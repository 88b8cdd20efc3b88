#include "net/server_address.h"

#include <gtest/gtest.h>

namespace net {
namespace {

struct Good {
  const char* url;
  Protocol protocol;
  bool tls;
  const char* user;
  const char* host;
  int port;
  const char* shown;
};

TEST(ServerAddress, ParsesEveryFormWithTheSchemesDefaults) {
  const Good cases[] = {
      {"nntp://news.example.org", Protocol::kNntp, false, "", "news.example.org", 119,
       "news.example.org:119"},
      {"nntps://news.example.org", Protocol::kNntp, true, "", "news.example.org", 563,
       "news.example.org:563"},
      {"NNTPS://me@news.example.org:8563/", Protocol::kNntp, true, "me", "news.example.org", 8563,
       "news.example.org:8563"},
      {"nntp://127.0.0.1:1119", Protocol::kNntp, false, "", "127.0.0.1", 1119, "127.0.0.1:1119"},
      {"nntps://[::1]", Protocol::kNntp, true, "", "::1", 563, "[::1]:563"},
      {"nntp://u.ser@[fe80::1]:2000", Protocol::kNntp, false, "u.ser", "fe80::1", 2000,
       "[fe80::1]:2000"},
      {"imap://mail.example.org", Protocol::kImap, false, "", "mail.example.org", 143,
       "mail.example.org:143"},
      {"imaps://a@b@mail.example.org", Protocol::kImap, true, "a@b", "mail.example.org", 993,
       "mail.example.org:993"},
      {"smtp://mail.example.org", Protocol::kSmtp, false, "", "mail.example.org", 587,
       "mail.example.org:587"},
      {"smtps://mail.example.org", Protocol::kSmtp, true, "", "mail.example.org", 465,
       "mail.example.org:465"},
  };
  for (const Good& c : cases) {
    ServerAddress a;
    std::string error;
    ASSERT_EQ(parse_server_address(c.url, c.protocol, &a, &error), 0) << c.url << ": " << error;
    EXPECT_EQ(a.protocol, c.protocol) << c.url;
    EXPECT_EQ(a.implicit_tls, c.tls) << c.url;
    EXPECT_EQ(a.user, c.user) << c.url;
    EXPECT_EQ(a.host, c.host) << c.url;
    EXPECT_EQ(a.port, c.port) << c.url;
    EXPECT_EQ(a.shown(), c.shown) << c.url;
  }
}

TEST(ServerAddress, RefusesWhatIsNotAServerOfTheProtocolAndSaysWhy) {
  const struct {
    const char* url;
    Protocol protocol;
    const char* why;
  } cases[] = {
      {"news.example.org", Protocol::kNntp, "no scheme"},
      {"imap://mail.example.org", Protocol::kNntp, "unknown scheme \"imap\""},
      {"http://news.example.org", Protocol::kNntp, "unknown scheme \"http\""},
      {"nntp://", Protocol::kNntp, "no host"},
      {"nntp://me@", Protocol::kNntp, "no host"},
      {"nntp://@news.example.org", Protocol::kNntp, "an empty user name"},
      {"nntp://me:secret@news.example.org", Protocol::kNntp, "a password does not belong"},
      {"nntp://news.example.org:", Protocol::kNntp, "an empty port"},
      {"nntp://news.example.org:0", Protocol::kNntp, "from 1 to 65535"},
      {"nntp://news.example.org:65536", Protocol::kNntp, "from 1 to 65535"},
      {"nntp://news.example.org:99999999999999999999", Protocol::kNntp, "from 1 to 65535"},
      {"nntp://news.example.org:11x", Protocol::kNntp, "from 1 to 65535"},
      {"nntp://news.example.org/alt.test", Protocol::kNntp, "a path is not taken"},
      {"nntp://news example.org", Protocol::kNntp, "is not a host name"},
      {"nntp://[::1", Protocol::kNntp, "no closing ']'"},
      {"nntp://[news.example.org]", Protocol::kNntp, "not an IPv6 address"},
      {"nntp://[::1]x", Protocol::kNntp, "text after the address"},
      {"nntp://::1", Protocol::kNntp, "an IPv6 address goes in brackets"},
  };
  for (const auto& c : cases) {
    ServerAddress a;
    a.host = "untouched";
    std::string error;
    EXPECT_EQ(parse_server_address(c.url, c.protocol, &a, &error), -1) << c.url;
    EXPECT_NE(error.find(c.why), std::string::npos) << c.url << ": " << error;
    EXPECT_NE(error.find("://[user@]host[:port]"), std::string::npos) << error;
    EXPECT_EQ(a.host, "untouched") << c.url;
  }
}

}  // namespace
}  // namespace net

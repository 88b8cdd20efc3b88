// These tests run the NNTP client against a real INN on loopback (plain, STARTTLS, NNTPS). Small
// servers of the test's own do what INN will not do on demand: drop the connection in the middle of
// an article, or stop answering.
#include "net/nntp_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "net/client_test_fixture.h"
#include "platform/socket.h"
#include "testkit/news_server.h"
#include "testkit/testkit.h"

namespace net {
namespace {

using testkit::crlf;
using testkit::NewsServer;

// Returns the body of a fetched article, which follows its blank line.
std::string body_of(std::string_view article) {
  // The view points into memory that is valid only during the fetch callback, so the body is
  // copied into a string of its own. The search stops at the first blank line, and blank lines in
  // the body itself stay in it. For "S: x\r\n\r\nhi" it finds 4, and the copy starts at 8 with
  // "hi".
  std::size_t blank = article.find("\r\n\r\n");
  return blank == std::string_view::npos ? "" : std::string(article.substr(blank + 4));
}

// Returns a body with what NNTP must carry unchanged: lines that begin with dots (stuffed on the
// wire), a lone dot, tabs, a line of 26 '=' and a long line.
std::string tricky_body(std::size_t i) {
  // The body is written with LF ends; tests pass it through crlf() before they compare. It has
  // eight lines, a number the overview test checks, so a line added here must be counted there
  // too. `i` starts at 0 while article numbers start at 1, so article 3 carries tricky_body(2).
  return "Article " + std::to_string(i) + "\n.a line with a leading dot\n..two dots\n.\n" +
         "tab\there\n" + std::string(26, '=') + "\n" + std::string(3000, 'x') + "\nend\n";
}

// One server is started for the whole suite, because its members are static, while googletest
// makes a new fixture object, and so a new transcript, for each test. Groups stay on the server
// from one test to the next. Each test therefore uses group names of its own, which keeps its
// article numbers and counts predictable.
class NntpServerTest : public ::testing::Test {
 protected:
  // What goes wrong here is stored instead of reported, and SetUp turns it into a skip or a
  // failure for each test. A missing server fills skip_reason_ and leaves server_ null; a server
  // that is there but does not start fills start_error_.
  static void SetUpTestSuite() {
    std::string why;
    if (!NewsServer::available(&why)) {
      skip_reason_ = new std::string(why);
      return;
    }
    server_ = new NewsServer;
    std::string error;
    if (server_->start(&error) < 0) {
      start_error_ = new std::string(error);
    }
  }
  static void TearDownTestSuite() {
    // Deleting a null pointer does nothing, so this also works when the suite was skipped. The
    // pointers are set back to null because SetUp decides by them, and a repeated run in the same
    // process would otherwise read freed strings.
    delete server_;
    server_ = nullptr;
    delete skip_reason_;
    skip_reason_ = nullptr;
    delete start_error_;
    start_error_ = nullptr;
  }
  void SetUp() override {
    // The skip comes first and returns from SetUp, so a machine without the server gives skipped
    // tests and not failed ones. Below, *start_error_ is read only when the assertion fails, which
    // is just when the pointer is not null.
    if (skip_reason_ != nullptr) GTEST_SKIP() << *skip_reason_;
    ASSERT_EQ(start_error_, nullptr) << *start_error_;
  }

  // Makes a new group on the server and feeds `count` articles into it.
  std::string group_with(const std::string& name, std::size_t count, char status = 'y') {
    // The checks are EXPECT and not ASSERT because ASSERT needs a function that returns void. A
    // failure is therefore recorded, but the test goes on with the name. With a count of 0 nothing
    // is fed and the group stays empty.
    std::string error;
    EXPECT_EQ(server_->add_group(name, status, &error), 0) << error;
    if (count > 0) {
      EXPECT_EQ(server_->feed(
                    count, [&](std::size_t i) { return article(name, i); }, &error),
                0)
          << error;
    }
    return name;
  }
  static std::string message_id(const std::string& group, std::size_t i) {
    return "<" + std::to_string(i) + "." + group + "@test.invalid>";
  }
  static std::string article(const std::string& group, std::size_t i) {
    return NewsServer::article(group, message_id(group, i), "Subject " + std::to_string(i),
                               tricky_body(i));
  }

  NntpOptions options(int port, bool implicit_tls, bool trust = true) {
    // With `trust` false the server's certificate is not handed over, which is how the refusal
    // test gets a client that cannot verify it. The options hold a pointer to transcript_, which
    // outlives the clients because they are locals of the test body.
    return loopback_options<NntpOptions>(Protocol::kNntp, port, implicit_tls,
                                         trust ? server_->certificate() : "", &transcript_);
  }
  // Connects over STARTTLS on innd's port, the way most sessions go.
  void connect(NntpClient* client) {
    // A failed ASSERT here returns from this helper and not from the test that called it. The test
    // then carries on with an unconnected client and fails at its next step.
    NetError error;
    ASSERT_EQ(client->connect(options(server_->port(), false), &error), 0) << error.text;
  }

  // Every client connected with options() in a test writes to this one transcript, so a check on
  // it covers all the sessions up to that point. Its lines start with "> " for what was sent, "< "
  // for what was received and "* " for the client's own notes.
  RecordedTranscript transcript_;
  static NewsServer* server_;
  static std::string* skip_reason_;
  static std::string* start_error_;
};

// Static members that are not inline need one definition outside the class. They start as null,
// the state that SetUp reads as neither skipped nor failed.
NewsServer* NntpServerTest::server_ = nullptr;
std::string* NntpServerTest::skip_reason_ = nullptr;
std::string* NntpServerTest::start_error_ = nullptr;

TEST_F(NntpServerTest, ReadsOverEveryKindOfConnection) {
  std::string group = group_with("corvane.kinds", 3);
  const struct {
    const char* what;
    int port;
    bool implicit_tls;
    bool tls;
  } cases[] = {
      {"innd's port: MODE READER, then STARTTLS", server_->port(), false, true},
      {"NNTPS", server_->tls_port(), true, true},
      {"a reader whose STARTTLS fails (580)", server_->plain_port(), false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The checks at the end of the loop also look for lines that must be absent. Without the
    // clearing, the "> STARTTLS" of the first case would still be there and fail the NNTPS case.
    transcript_.lines.clear();
    NntpClient client;
    NetError error;
    ASSERT_EQ(client.connect(options(c.port, c.implicit_tls), &error), 0) << error.text;
    EXPECT_EQ(client.tls(), c.tls);
    // INN offers AUTHINFO to anyone, though it lets anyone read.
    EXPECT_TRUE(client.wants_logon());
    NntpGroup g;
    ASSERT_EQ(client.select_group(group, &g, &error), 0) << error.text;
    EXPECT_EQ(g.name, group);
    // The group is new and got three articles, so its numbers run from 1 to 3 with no gaps, and
    // the estimated count is exact.
    EXPECT_EQ(g.first, 1u);
    EXPECT_EQ(g.last, 3u);
    EXPECT_EQ(g.count, 3u);
    std::vector<std::uint64_t> got;
    ASSERT_EQ(client.fetch_articles(
                  {1, 2, 3},
                  [&](const NntpArticle& a) {
                    got.push_back(a.number);
                    EXPECT_EQ(a.code, 220);
                    // This compares the whole body after dot-stuffing is undone, with the number
                    // turned back into the index that built it: article 2 must equal
                    // tricky_body(1).
                    EXPECT_EQ(body_of(a.text), crlf(tricky_body(a.number - 1)));
                    return true;
                  },
                  &error),
              0)
        << error.text;
    EXPECT_EQ(got, (std::vector<std::uint64_t>{1, 2, 3}));
    client.quit();
    // The second call checks that quitting a connection already closed does no harm.
    client.quit();
    // STARTTLS is sent in both cases that begin in plain text, even to the reader that then
    // answers 580. The refusal note must appear for that reader alone, the one case with tls
    // false. MODE READER belongs to innd's own port; the other two ports lead to a reader
    // directly.
    EXPECT_EQ(transcript_.has("> STARTTLS"), !c.implicit_tls);
    EXPECT_EQ(transcript_.has("* STARTTLS refused: going on without TLS"), !c.tls);
    EXPECT_EQ(transcript_.has("> MODE READER"), c.port == server_->port());
    EXPECT_TRUE(transcript_.has("> ARTICLE 2"));
    EXPECT_TRUE(transcript_.has("> QUIT"));
    // Article bodies never go to the transcript.
    EXPECT_FALSE(transcript_.mentions("two dots"));
  }
}

TEST_F(NntpServerTest, RefusesACertificateItCannotTrustAndSaysHowToTrustIt) {
  const struct {
    const char* what;
    int port;
    bool implicit_tls;
  } cases[] = {
      {"STARTTLS", server_->port(), false},
      {"NNTPS", server_->tls_port(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NntpClient client;
    NetError error;
    // The last argument leaves the certificate out of the options, so the handshake has nothing to
    // verify it with, and connect must fail instead of going on without TLS.
    ASSERT_EQ(client.connect(options(c.port, c.implicit_tls, false), &error), -1);
    EXPECT_EQ(error.kind, NetErrorKind::kTls);
    std::string server = "127.0.0.1:" + std::to_string(c.port) + ": ";
    // rfind with a start position of 0 can match only at the very beginning, so this is a test for
    // a prefix: the message must open with the host and port before it says what was wrong.
    EXPECT_EQ(error.text.rfind(server, 0), 0u) << error.text;
    EXPECT_NE(error.text.find("self-signed and not trusted"), std::string::npos) << error.text;
    EXPECT_NE(error.text.find("set CA_FILE to the server's certificate or its CA in corvane.conf"),
              std::string::npos)
        << error.text;
    EXPECT_FALSE(client.tls());
  }
}

TEST_F(NntpServerTest, RefusesACertificateThatDoesNotNameTheHost) {
  // innd listens on ::1 too; the certificate names 127.0.0.1 and localhost.
  NntpOptions o = options(server_->port(), false);
  // Only the host changes. The certificate is still trusted and the port is the same, so the
  // mismatch of names is the one thing left that can fail the handshake.
  o.address.host = "::1";
  NntpClient client;
  NetError error;
  ASSERT_EQ(client.connect(o, &error), -1);
  // A machine without IPv6 never gets as far as the certificate, so that result skips the test.
  // The connect check above has to come first, as error.kind has a meaning only after a failure.
  if (error.kind == NetErrorKind::kUnreachable) GTEST_SKIP() << "no IPv6 loopback: " << error.text;
  EXPECT_EQ(error.kind, NetErrorKind::kTls) << error.text;
  // The address is in brackets in front of the port, where its colons would be ambiguous, and
  // without them in the sentence about the certificate below.
  EXPECT_EQ(error.text.rfind("[::1]:" + std::to_string(server_->port()) + ": ", 0), 0u)
      << error.text;
  EXPECT_NE(error.text.find("the server's certificate does not name ::1"), std::string::npos)
      << error.text;
}

TEST_F(NntpServerTest, LogsOnOnlyOverTlsAndNeverShowsThePassword) {
  {
    // Each block has its own client, so a logon in one session cannot help the next. All three
    // write to the same transcript, which the loop at the end of the test reads.
    NntpClient client;
    connect(&client);
    NetError error;
    EXPECT_EQ(client.log_on(NewsServer::kUser, NewsServer::kPassword, &error), 0) << error.text;
    EXPECT_TRUE(transcript_.has("> AUTHINFO USER tester"));
    EXPECT_TRUE(transcript_.has("> AUTHINFO PASS ****"));
    EXPECT_TRUE(transcript_.has("< 281 Authentication succeeded"));
  }
  {
    NntpClient client;
    connect(&client);
    NetError error;
    EXPECT_EQ(client.log_on(NewsServer::kUser, "wrong", &error), -1);
    EXPECT_EQ(error.kind, NetErrorKind::kLogonRefused);
    EXPECT_EQ(error.code, 481);
    EXPECT_NE(error.text.find("logon as tester refused: 481"), std::string::npos) << error.text;
    // The password tried here is the word "wrong", so the error text must not contain it, although
    // it does name the user.
    EXPECT_EQ(error.text.find("wrong"), std::string::npos) << error.text;
  }
  {
    NntpClient client;
    NetError error;
    ASSERT_EQ(client.connect(options(server_->plain_port(), false), &error), 0) << error.text;
    // The count is taken after connecting, so the comparison below sees just what log_on adds. An
    // unchanged size shows that the refusal happened before any command was written.
    std::size_t before = transcript_.lines.size();
    EXPECT_EQ(client.log_on(NewsServer::kUser, NewsServer::kPassword, &error), -1);
    EXPECT_EQ(error.kind, NetErrorKind::kPlainPassword);
    EXPECT_NE(error.text.find("the password is not sent"), std::string::npos) << error.text;
    // Not even the user name was sent.
    EXPECT_EQ(transcript_.lines.size(), before);
  }
  // This runs after the last session because it covers the lines of all of them, with the
  // accepted, the refused and the unsent password.
  for (const std::string& line : transcript_.lines) {
    EXPECT_EQ(line.find("secret"), std::string::npos) << line;
    EXPECT_EQ(line.find("wrong"), std::string::npos) << line;
  }
}

TEST_F(NntpServerTest, ListsTheGroupsAPatternMatches) {
  group_with("corvane.list.one", 2);
  group_with("corvane.list.two", 0, 'n');
  // This group does not match the pattern; it is there so that a list that ignored the pattern
  // would give three groups and fail the size check.
  group_with("corvane.other", 1);
  NntpClient client;
  connect(&client);
  std::vector<NntpGroup> groups;
  NetError error;
  ASSERT_EQ(client.list_groups(
                "corvane.list.*", [&](const NntpGroup& g) { groups.push_back(g); }, &error),
            0)
      << error.text;
  ASSERT_EQ(groups.size(), 2u);
  // The order in which the server lists its groups is not part of the contract, so they are sorted
  // by name before they are checked by position.
  std::sort(groups.begin(), groups.end(),
            [](const NntpGroup& a, const NntpGroup& b) { return a.name < b.name; });
  EXPECT_EQ(groups[0].name, "corvane.list.one");
  // LIST ACTIVE gives no count, so the client works it out from the range: 2 - 1 + 1 = 2 here, and
  // 0 for the empty group below.
  EXPECT_EQ(groups[0].count, 2u);
  EXPECT_EQ(groups[0].last, 2u);
  EXPECT_EQ(groups[0].status, 'y');
  EXPECT_EQ(groups[1].name, "corvane.list.two");
  EXPECT_EQ(groups[1].count, 0u);
  EXPECT_EQ(groups[1].status, 'n');
  EXPECT_TRUE(transcript_.has("> LIST ACTIVE corvane.list.*"));
}

TEST_F(NntpServerTest, AGroupTheServerDoesNotCarryIsNamed) {
  NntpClient client;
  connect(&client);
  NntpGroup g;
  NetError error;
  EXPECT_EQ(client.select_group("corvane.nowhere", &g, &error), -1);
  // A 411 has a kind of its own, so a caller can tell a missing group from a broken connection and
  // keep the session.
  EXPECT_EQ(error.kind, NetErrorKind::kNoSuchGroup);
  EXPECT_EQ(error.code, 411);
  EXPECT_NE(error.text.find("does not carry the group corvane.nowhere"), std::string::npos)
      << error.text;
  // The connection is still usable.
  EXPECT_EQ(client.list_groups(
                "corvane.nowhere", [](const NntpGroup&) {}, &error),
            0)
      << error.text;
}

TEST_F(NntpServerTest, FetchesTenThousandArticlesPipelinedEveryByteOfEach) {
  constexpr std::size_t kCount = 10000;
  std::string group = group_with("corvane.big", kCount);
  NntpClient client;
  connect(&client);
  NetError error;
  NntpGroup g;
  ASSERT_EQ(client.select_group(group, &g, &error), 0) << error.text;
  ASSERT_EQ(g.last, kCount);

  std::vector<std::uint64_t> numbers;
  // Mismatches are counted in the callback and checked once afterwards, so a fault that hits all
  // the articles gives one failure and not ten thousand.
  std::size_t bad_overview = 0;
  ASSERT_EQ(client.overview(
                g.first, g.last,
                [&](const NntpOverview& ov) {
                  // Number 1 belongs to index 0. The values compared below are computed again from
                  // the index, so a line that is lost, doubled or out of place shows up as a
                  // mismatch. The line count of 8 is that of tricky_body.
                  std::size_t i = ov.number - 1;
                  if (ov.message_id != message_id(group, i) ||
                      ov.subject != "Subject " + std::to_string(i) ||
                      ov.from != "Tester <tester@test.invalid>" || ov.bytes == 0 || ov.lines != 8) {
                    ++bad_overview;
                  }
                  numbers.push_back(ov.number);
                },
                &error),
            0)
      << error.text;
  EXPECT_EQ(bad_overview, 0u);
  ASSERT_EQ(numbers.size(), kCount);

  std::uint64_t expected = 1;
  std::size_t wrong = 0;
  ASSERT_EQ(client.fetch_articles(
                numbers,
                [&](const NntpArticle& a) {
                  // `expected` is raised in the first operand, which is evaluated whatever the
                  // others give, so it moves on by one for each callback. It ends at 10001 exactly
                  // when 10000 answers were given, and comparing it with a.number checks their
                  // order as well.
                  if (a.number != expected++ || a.code != 220 ||
                      body_of(a.text) != crlf(tricky_body(a.number - 1)) ||
                      a.text.find("Message-ID: " + message_id(group, a.number - 1) + "\r\n") ==
                          std::string_view::npos) {
                    ++wrong;
                  }
                  return true;
                },
                &error),
            0)
      << error.text;
  EXPECT_EQ(expected, kCount + 1);
  EXPECT_EQ(wrong, 0u);
  EXPECT_TRUE(transcript_.has("* 10000 overview lines"));
  EXPECT_TRUE(transcript_.has("* 10000 articles fetched, 0 gone"));
}

TEST_F(NntpServerTest, StopsWhenTheCallerSaysSoAndTheConnectionGoesOn) {
  std::string group = group_with("corvane.stop", 1000);
  NntpClient client;
  connect(&client);
  NetError error;
  // The numbers of the group are not needed here, and select_group takes a null pointer for them.
  ASSERT_EQ(client.select_group(group, nullptr, &error), 0) << error.text;
  std::vector<std::uint64_t> numbers;
  for (std::uint64_t n = 1; n <= 1000; ++n) numbers.push_back(n);
  int given = 0;
  // The counter is raised before it is compared, so calls 1 to 9 return true and the tenth returns
  // false. Exactly ten articles are given, though more commands may already be in flight; their
  // answers are read but not handed out.
  ASSERT_EQ(client.fetch_articles(
                numbers, [&](const NntpArticle&) { return ++given < 10; }, &error),
            0)
      << error.text;
  EXPECT_EQ(given, 10);
  // The answers in flight were read, so the next command gets its own answer.
  std::uint64_t got = 0;
  // The comma operator stores the number and then returns true. If an answer of the stopped fetch
  // were still unread, it would arrive here in place of article 999.
  ASSERT_EQ(client.fetch_articles(
                {999}, [&](const NntpArticle& a) { return got = a.number, true; }, &error),
            0)
      << error.text;
  EXPECT_EQ(got, 999u);
}

TEST_F(NntpServerTest, ArticlesCancelledOrEmptiedAfterTheOverviewComeAsGone) {
  std::string group = group_with("corvane.cancel", 5);
  NntpClient client;
  connect(&client);
  NetError error;
  ASSERT_EQ(client.select_group(group, nullptr, &error), 0) << error.text;
  std::vector<std::uint64_t> numbers;
  ASSERT_EQ(client.overview(
                1, 5, [&](const NntpOverview& ov) { numbers.push_back(ov.number); }, &error),
            0);
  ASSERT_EQ(numbers.size(), 5u);
  std::string said;
  // Index 2 is article number 3, the one the loop below expects to be gone. The overview was read
  // before this, so `numbers` still contains it, as it would for a reader working from an older
  // overview.
  ASSERT_EQ(server_->cancel(message_id(group, 2), &said), 0) << said;
  std::vector<std::pair<std::uint64_t, int>> got;
  // The lambda holds `got` by reference, so it can serve both fetches as long as `got` is cleared
  // between them. It also checks that text comes with a 220 and with no other code.
  auto record = [&](const NntpArticle& a) {
    got.emplace_back(a.number, a.code);
    EXPECT_EQ(a.text.empty(), a.code != 220);
    return true;
  };
  ASSERT_EQ(client.fetch_articles(numbers, record, &error), 0) << error.text;
  ASSERT_EQ(got.size(), 5u);
  for (const auto& [number, code] : got) {
    if (number == 3) {
      // Servers differ in which of the two codes they give for an article that has gone, so either
      // is accepted.
      EXPECT_TRUE(code == 423 || code == 430) << code;
    } else {
      EXPECT_EQ(code, 220) << number;
    }
  }
  EXPECT_TRUE(transcript_.has("* 4 articles fetched, 1 gone"));

  // The server empties the group, so its numbers start again and the old ones are gone.
  ASSERT_EQ(server_->empty_group(group, &said), 0) << said;
  NntpClient again;
  connect(&again);
  NntpGroup g;
  ASSERT_EQ(again.select_group(group, &g, &error), 0) << error.text;
  EXPECT_EQ(g.count, 0u);
  EXPECT_LT(g.last, 5u);
  got.clear();
  // The old numbers are asked for again. A missing article is an answer and not an error, so the
  // fetch returns 0 and still calls back once for each of the five.
  ASSERT_EQ(again.fetch_articles(numbers, record, &error), 0) << error.text;
  ASSERT_EQ(got.size(), 5u);
  for (const auto& [number, code] : got) EXPECT_TRUE(code == 423 || code == 430) << number;
  numbers.clear();
  // A range without articles must also count as success, with no lines given, whatever code the
  // server uses to say so.
  ASSERT_EQ(again.overview(
                1, 5, [&](const NntpOverview& ov) { numbers.push_back(ov.number); }, &error),
            0)
      << error.text;
  EXPECT_TRUE(numbers.empty());
}

TEST_F(NntpServerTest, PostsAndSaysWhyAPostIsRefused) {
  std::string open = group_with("corvane.post", 0);
  std::string closed = group_with("corvane.readonly", 0, 'n');
  NntpClient client;
  connect(&client);
  NetError error;
  // Before the logon the server takes no article.
  std::string first =
      NewsServer::article(open, "<p1@test.invalid>", "Hello", "a body\n.a dotted line\n..\nend\n");
  // This overload turns any answer but 240 into -1 with an error, and a 480 into kLogonRefused.
  // The overload with hooks returns 0 for the same 480 and leaves the code in its answer.
  ASSERT_EQ(client.post(first, &error), -1);
  EXPECT_EQ(error.code, 480);
  EXPECT_EQ(error.kind, NetErrorKind::kLogonRefused);
  EXPECT_NE(error.text.find("posting refused: 480"), std::string::npos) << error.text;
  EXPECT_TRUE(client.wants_logon());

  ASSERT_EQ(client.log_on(NewsServer::kUser, NewsServer::kPassword, &error), 0) << error.text;
  ASSERT_EQ(client.post(first, &error), 0) << error.text;
  // Both refusals come as 441 with the same kind, so the text is the only thing that tells them
  // apart. The first case needs the successful post above, since it sends the same Message-ID
  // again.
  const struct {
    const char* what;
    std::string article;
    const char* said;
  } refused[] = {
      {"the same Message-ID again", first, "Duplicate"},
      {"a group without posting",
       NewsServer::article(closed, "<p2@test.invalid>", "Hello", "body\n"), "not allowed"},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(client.post(r.article, &error), -1);
    EXPECT_EQ(error.code, 441);
    EXPECT_EQ(error.kind, NetErrorKind::kProtocol);
    EXPECT_NE(error.text.find(r.said), std::string::npos) << error.text;
  }
  // The article came in whole, with its dotted lines as they were written.
  NntpGroup g;
  ASSERT_EQ(client.select_group(open, &g, &error), 0) << error.text;
  // One article shows that the second try with the same Message-ID added nothing.
  ASSERT_EQ(g.count, 1u);
  std::string body;
  ASSERT_EQ(
      client.fetch_articles(
          {g.first}, [&](const NntpArticle& a) { return body = body_of(a.text), true; }, &error),
      0)
      << error.text;
  // On the wire ".a dotted line" goes as "..a dotted line" and ".." as "...". The body matches
  // only if one dot was added on sending and one taken off on reading, on each of those lines.
  EXPECT_EQ(body, "a body\r\n.a dotted line\r\n..\r\nend\r\n");
  EXPECT_FALSE(transcript_.mentions("dotted"));
}

// Returns a follow-up as the reader writes it: UTF-8, lines that begin with dots (stuffed on the
// wire), a lone dot, a tab and a long line.
std::string follow_up_body() {
  // The literal is split after \x9F because a hex escape takes in all the hex digits that follow,
  // and the "e" of the next word is one. Joined together, the two would be a single escape too
  // large for a char.
  return "Gr\xC3\xBC\xC3\x9F"
         "e aus K\xC3\xB6ln, \xE2\x82\xAC 5.\n.a line with a leading dot\n"
         "..two dots\n.\ntab\there\n" +
         std::string(3000, 'x') + "\nend\n";
}

// Returns the head lines of `article` (LF ends) that `fetched` (CR LF) lacks. Path is left out, as
// each server puts its own name before it.
std::vector<std::string> head_lines_lost(const std::string& article, std::string_view fetched) {
  std::vector<std::string> lost;
  // Adding 1 keeps the line feed of the last head line, so every line in `head` ends in one and
  // the loop always finds it. For "A: 1\nB: 2\n\nx" the search gives 9 and the head is the first
  // 10 characters. The article needs its blank line: npos + 1 wraps to 0 and leaves no lines to
  // compare.
  std::string head = article.substr(0, article.find("\n\n") + 1);
  for (std::size_t at = 0; at < head.size();) {
    std::size_t end = head.find('\n', at);
    std::string line = head.substr(at, end - at);
    // Each line is looked for anywhere in the fetched text, so a server may add head lines or
    // change their order without failing the check.
    if (line.rfind("Path: ", 0) != 0 && fetched.find(line + "\r\n") == std::string_view::npos) {
      lost.push_back(line);
    }
    at = end + 1;
  }
  return lost;
}

TEST_F(NntpServerTest, PostsAroundItsHooksAndTheArticleComesBackByteForByte) {
  std::string group = group_with("corvane.send", 0);
  NntpClient client;
  connect(&client);
  // A client in the middle of a POST cannot send another command, as the server would take it for
  // a line of the article. A second connection is needed to ask about the article at that moment.
  NntpClient watcher;
  connect(&watcher);
  NetError error;
  ASSERT_EQ(client.log_on(NewsServer::kUser, NewsServer::kPassword, &error), 0) << error.text;
  const std::string id = "<send.1@test.invalid>";
  // Starting from true means that the false expected below must have been set by the call.
  bool has = true;
  ASSERT_EQ(watcher.stat_article(id, &has, &error), 0) << error.text;
  EXPECT_FALSE(has);

  std::string article =
      NewsServer::article(group, id, "Re: caf\xC3\xA9", follow_up_body(),
                          "References: <parent@test.invalid>\nContent-Type: text/plain; "
                          "charset=UTF-8\nContent-Transfer-Encoding: 8bit\n");
  std::vector<std::string> calls;
  SendHooks hooks;
  // Returning 0 lets the post go on to its final dot. The result of the STAT is put into the
  // recorded name, so the one comparison of `calls` further down checks the order of the hooks and
  // the absence of the article together.
  hooks.before_end = [&] {
    // Everything but the final "." has gone, so the server has no such article yet.
    bool there = true;
    NetError e;
    EXPECT_EQ(watcher.stat_article(id, &there, &e), 0) << e.text;
    calls.push_back(there ? "before_end, the article there" : "before_end");
    return 0;
  };
  hooks.after_end = [&] { calls.push_back("after_end"); };
  NntpPostAnswer answer;
  ASSERT_EQ(client.post(article, hooks, &answer, &error), 0) << error.text;
  EXPECT_EQ(answer.code, 240) << answer.text;
  EXPECT_EQ(calls, (std::vector<std::string>{"before_end", "after_end"}));
  EXPECT_FALSE(nntp_already_has(answer));
  ASSERT_EQ(watcher.stat_article(id, &has, &error), 0) << error.text;
  EXPECT_TRUE(has);

  NntpGroup g;
  ASSERT_EQ(watcher.select_group(group, &g, &error), 0) << error.text;
  ASSERT_EQ(g.count, 1u);
  std::string fetched;
  // The text is copied into a string because the view ends with the callback, while the checks on
  // it come later.
  ASSERT_EQ(watcher.fetch_articles(
                {g.first}, [&](const NntpArticle& a) { return fetched = a.text, true; }, &error),
            0)
      << error.text;
  EXPECT_TRUE(body_of(fetched) == crlf(follow_up_body())) << fetched;
  EXPECT_EQ(head_lines_lost(article, fetched), std::vector<std::string>{}) << fetched;
  EXPECT_TRUE(transcript_.has("> POST"));
  // The transcript has the number of lines in place of the article. follow_up_body makes up seven
  // of them, so a change to it or to the head lines passed above changes this number.
  EXPECT_TRUE(transcript_.has("* (the article: 17 lines)"));
  EXPECT_TRUE(transcript_.has("> STAT " + id));
  EXPECT_FALSE(transcript_.mentions("leading dot"));
}

TEST_F(NntpServerTest, APostAnswersTheCallerActsOn) {
  std::string group = group_with("corvane.answers", 0);
  NntpClient client;
  connect(&client);
  NetError error;
  NntpPostAnswer answer;
  int hooked = 0;
  SendHooks hooks;
  // One counter serves both hooks, so a post that goes through adds 2 and one refused before the
  // article adds nothing. The comma expression counts and then returns the 0 that lets the post go
  // on.
  hooks.before_end = [&] { return ++hooked, 0; };
  hooks.after_end = [&] { ++hooked; };
  std::string article =
      NewsServer::article(group, "<answers.1@test.invalid>", "Hello", follow_up_body());

  // Before the logon the answer is 480 and the article is never sent; the caller logs on and tries
  // again.
  ASSERT_EQ(client.post(article, hooks, &answer, &error), 0) << error.text;
  EXPECT_EQ(answer.code, 480);
  EXPECT_EQ(hooked, 0);
  EXPECT_TRUE(client.wants_logon());
  ASSERT_EQ(client.log_on(NewsServer::kUser, NewsServer::kPassword, &error), 0) << error.text;
  ASSERT_EQ(client.post(article, hooks, &answer, &error), 0) << error.text;
  EXPECT_EQ(answer.code, 240) << answer.text;
  EXPECT_EQ(hooked, 2);

  const struct {
    const char* what;
    std::string article;
    bool already_there;
  } refused[] = {
      // A post tried again after a kill finds that the server has it already.
      {"the same Message-ID again", article, true},
      {"a group the server does not carry",
       NewsServer::article("corvane.nowhere", "<answers.2@test.invalid>", "Hello", "body\n"),
       false},
  };
  for (const auto& r : refused) {
    SCOPED_TRACE(r.what);
    // Empty hooks are allowed. Both refusals return 0, because the server did answer; -1 is kept
    // for a failed connection.
    ASSERT_EQ(client.post(r.article, {}, &answer, &error), 0) << error.text;
    EXPECT_EQ(answer.code, 441) << answer.text;
    EXPECT_EQ(nntp_already_has(answer), r.already_there) << answer.text;
  }
  NntpGroup g;
  ASSERT_EQ(client.select_group(group, &g, &error), 0) << error.text;
  EXPECT_EQ(g.count, 1u);
}

TEST_F(NntpServerTest, ABeforeEndThatSaysNoLeavesNothingPosted) {
  std::string group = group_with("corvane.stopped", 0);
  NntpClient client;
  connect(&client);
  NetError error;
  ASSERT_EQ(client.log_on(NewsServer::kUser, NewsServer::kPassword, &error), 0) << error.text;
  const std::string id = "<stopped.1@test.invalid>";
  bool after = false;
  SendHooks hooks;
  // Any result from before_end that is not 0 would be read as a stop only if the client treats it
  // so; the value tried here is 1.
  hooks.before_end = [] { return 1; };
  hooks.after_end = [&] { after = true; };
  NntpPostAnswer answer;
  EXPECT_EQ(client.post(NewsServer::article(group, id, "Hello", follow_up_body()), hooks, &answer,
                        &error),
            kSendStopped);
  EXPECT_FALSE(after);
  EXPECT_NE(error.text.find("stopped before the end of the article"), std::string::npos)
      << error.text;
  // The connection went with the article, and the server kept nothing of it.
  EXPECT_EQ(client.stat_article(id, nullptr, &error), -1);
  EXPECT_EQ(error.kind, NetErrorKind::kClosed);
  NntpClient watcher;
  connect(&watcher);
  bool has = true;
  ASSERT_EQ(watcher.stat_article(id, &has, &error), 0) << error.text;
  EXPECT_FALSE(has);
  NntpGroup g;
  ASSERT_EQ(watcher.select_group(group, &g, &error), 0) << error.text;
  EXPECT_EQ(g.count, 0u);
}

TEST(NntpAlreadyHas, TellsACopyTheServerHoldsFromOtherRefusals) {
  // Neither a search for "duplicate" nor one for a leading 435 is enough. A doubled head field
  // also says "Duplicate", and "4350 bytes too many" starts with the same three digits. A wrong
  // true would make a caller count an article as posted that the server never took.
  const struct {
    int code;
    const char* text;
    bool already_there;
  } cases[] = {
      {441, "435 Duplicate", true},  // INN, relaying innd
      {441, "435", true},
      {441, "Duplicate article", true},
      {441, "Article rejected: duplicate message-ID", true},
      {441, "Duplicate \"Subject\" header field", false},  // INN: a fault of the head
      {441, "Can't post to \"corvane.nowhere\"", false},
      {441, "4350 bytes too many", false},
      {240, "Article posted", false},
      {480, "Authentication required", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nntp_already_has({c.code, c.text}), c.already_there) << c.code << " " << c.text;
  }
}

// FakeServer is a server of the test's own on 127.0.0.1; `serve` gets the connection.
class FakeServer {
 public:
  template <typename Serve>
  explicit FakeServer(Serve serve) {
    platform::SocketError error;
    // Port 0 lets the system choose a free port, so tests do not collide. Listening starts before
    // the thread does, so port() is valid once the constructor returns, and a client may connect
    // before accept is reached.
    EXPECT_EQ(listener_.listen_loopback(0, &error), 0) << error.text;
    // The thread takes a single connection. When `serve` returns, `peer` goes out of scope and the
    // client sees the connection close. It is started in the constructor's body, after all the
    // members exist, because it uses listener_ and done_.
    thread_ = std::thread([this, serve] {
      platform::TcpSocket peer;
      platform::SocketError e;
      if (listener_.accept(&peer, 10000, &e) == 0) serve(peer, *this);
    });
  }
  ~FakeServer() {
    // The flag has to be set before the join: a `serve` that stays silent loops until done() is
    // true, and joining first would wait for it forever.
    done_ = true;
    thread_.join();
  }
  int port() const { return listener_.port(); }
  bool done() const { return done_; }

  static void say(platform::TcpSocket& peer, const std::string& text) {
    platform::SocketError e;
    // The result is ignored because a client may have gone by now; the test's own checks on the
    // client show what matters.
    peer.write_all(text.data(), text.size(), 5000, &e);
  }
  // Reads up to and including the `count`-th line feed.
  static std::string lines(platform::TcpSocket& peer, int count) {
    std::string got;
    char c;
    platform::SocketError e;
    // Reading a byte at a time keeps this from taking anything past the last line feed asked for,
    // so pipelined commands stay in the socket for the next call. On a timeout or a close it
    // returns what came so far.
    while (count > 0 && peer.read_some(&c, 1, 5000, &e) == 1) {
      got += c;
      if (c == '\n') --count;
    }
    return got;
  }

 private:
  platform::TcpListener listener_;
  std::thread thread_;
  // It is atomic because the test's thread sets it while the serving thread reads it.
  std::atomic<bool> done_{false};
};

std::string fake_article(int n) {
  // The second body line is stuffed, as on the wire, so a client that undoes it gives ".dot". The
  // line with the lone dot ends the answer and is no part of the article.
  return "220 " + std::to_string(n) + " <" + std::to_string(n) +
         "@fake>\r\nSubject: x\r\n\r\nbody " + std::to_string(n) + "\r\n..dot\r\n.\r\n";
}

// Greets, answers CAPABILITIES and GROUP like a reader, then gives three of the ten articles asked
// for and the head of a fourth.
void serve_three_and_a_half(platform::TcpSocket& peer, const FakeServer&) {
  FakeServer::say(peer, "200 fake ready\r\n");
  FakeServer::lines(peer, 1);
  // READER is in the list, so the client has no need of MODE READER, and STARTTLS is not, so it
  // stays in plain text. Either command would shift the fixed order of reads and answers that
  // follows.
  FakeServer::say(peer, "101 caps\r\nVERSION 2\r\nREADER\r\nOVER\r\n.\r\n");
  FakeServer::lines(peer, 1);
  FakeServer::say(peer, "211 10 1 10 fake.group\r\n");
  // All ten commands are awaited before the first answer goes out, so a client that waited for
  // each article before it asked for the next would get nothing here.
  FakeServer::lines(peer, 10);
  FakeServer::say(peer, fake_article(1) + fake_article(2) + fake_article(3) +
                            "220 4 <4@fake>\r\nSubject: x\r\n\r\nthe first half");
}

TEST(NntpClientFailures, ADroppedOrSilentConnectionKeepsTheWholeArticles) {
  const struct {
    const char* what;
    bool silent;  // stops answering instead of closing
    NetErrorKind kind;
    const char* said;
  } cases[] = {
      {"closed", false, NetErrorKind::kClosed, "the server closed the connection"},
      {"silent", true, NetErrorKind::kTimeout, "no answer within 300 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // In the silent case the loop keeps the socket open until the test is over; returning at once
    // would close it and turn a timeout into a closed connection. `c` can be held by reference
    // because the server is destroyed, and its thread joined, before the loop moves on.
    FakeServer server([&c](platform::TcpSocket& peer, const FakeServer& self) {
      serve_three_and_a_half(peer, self);
      while (c.silent && !self.done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    NntpOptions o;
    o.address.host = "127.0.0.1";
    o.address.port = server.port();
    // The timeout is short because the silent case waits for all of it, and its number appears in
    // the expected message.
    o.timeout_ms = 300;
    NntpClient client;
    NetError error;
    ASSERT_EQ(client.connect(o, &error), 0) << error.text;
    ASSERT_EQ(client.select_group("fake.group", nullptr, &error), 0) << error.text;
    std::vector<std::uint64_t> numbers = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    std::vector<std::string> bodies;
    EXPECT_EQ(client.fetch_articles(
                  numbers,
                  [&](const NntpArticle& a) {
                    bodies.push_back(body_of(a.text));
                    return true;
                  },
                  &error),
              -1);
    // The fourth article had a head and part of a body but no ending dot, so it must not be given
    // at all, not even as a shorter one.
    EXPECT_EQ(bodies, (std::vector<std::string>{"body 1\r\n.dot\r\n", "body 2\r\n.dot\r\n",
                                                "body 3\r\n.dot\r\n"}));
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.text, "127.0.0.1:" + std::to_string(server.port()) + ": " + c.said);
  }
}

// This server is from RFC 977's time: it has no CAPABILITIES and no OVER, only XOVER, and its
// overview lines are short or name their fields.
TEST(NntpClientOldServers, FallBackToModeReaderAndXover) {
  // It is declared before the server so that it is destroyed after it: the thread that writes to
  // it is joined in the server's destructor.
  std::string heard;
  FakeServer server([&heard](platform::TcpSocket& peer, const FakeServer&) {
    // The script is one answer for each command in turn: a greeting, 500 to CAPABILITIES, 200 to
    // MODE READER, 500 to OVER, the overview to XOVER and 205 to QUIT.
    FakeServer::say(peer, "201 old server\r\n");
    heard += FakeServer::lines(peer, 1);
    FakeServer::say(peer, "500 what?\r\n");
    heard += FakeServer::lines(peer, 1);
    FakeServer::say(peer, "200 reader\r\n");
    heard += FakeServer::lines(peer, 1);
    FakeServer::say(peer, "500 what?\r\n");
    heard += FakeServer::lines(peer, 1);
    FakeServer::say(peer,
                    "224 overview\r\n"
                    "7\tHello\tA <a@x>\tMon, 1 Jan 2024 00:00:00 +0000\t<7@x>\t<6@x>\t"
                    "Bytes: 1234\tLines: 12\tXref: x g:7\r\n"
                    "8\tShort\r\n"
                    "not a number\tx\r\n"
                    ".\r\n");
    heard += FakeServer::lines(peer, 1);
    FakeServer::say(peer, "205 bye\r\n");
  });
  NntpOptions o;
  o.address.host = "127.0.0.1";
  o.address.port = server.port();
  o.timeout_ms = 2000;
  NntpClient client;
  NetError error;
  ASSERT_EQ(client.connect(o, &error), 0) << error.text;
  // No AUTHINFO was offered and no 480 was seen, so there is no sign that a logon is wanted.
  EXPECT_FALSE(client.wants_logon());
  std::vector<NntpOverview> got;
  ASSERT_EQ(client.overview(
                7, 9, [&](const NntpOverview& ov) { got.push_back(ov); }, &error),
            0)
      << error.text;
  client.quit();
  EXPECT_EQ(heard, "CAPABILITIES\r\nMODE READER\r\nOVER 7-9\r\nXOVER 7-9\r\nQUIT\r\n");
  // Three lines were sent. The one that does not start with a number is dropped, without failing
  // the call or stopping the lines around it.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].number, 7u);
  EXPECT_EQ(got[0].subject, "Hello");
  EXPECT_EQ(got[0].from, "A <a@x>");
  EXPECT_EQ(got[0].date, "Mon, 1 Jan 2024 00:00:00 +0000");
  EXPECT_EQ(got[0].message_id, "<7@x>");
  EXPECT_EQ(got[0].references, "<6@x>");
  // The field came as "Bytes: 1234", so the name in front has to be skipped before the number is
  // read, and likewise for the lines.
  EXPECT_EQ(got[0].bytes, 1234u);
  EXPECT_EQ(got[0].lines, 12u);
  EXPECT_EQ(got[1].number, 8u);
  EXPECT_EQ(got[1].subject, "Short");
  // Article 8 had just a number and a subject. The fields missing from a short line keep their
  // defaults and do not take over those of the line before.
  EXPECT_EQ(got[1].message_id, "");
  EXPECT_EQ(got[1].bytes, 0u);
}

TEST(NntpClientFailures, SaysWhyNoConnectionCameAbout) {
  const struct {
    const char* what;
    bool listening;
    NetErrorKind kind;
    const char* said;
  } cases[] = {
      {"nothing listens", false, NetErrorKind::kUnreachable, "cannot connect: Connection refused"},
      {"no greeting", true, NetErrorKind::kTimeout, "no answer within 300 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A pointer is used because only one of the cases has a server; the other needs a port on
    // which nothing listens.
    std::unique_ptr<FakeServer> server;
    int port = platform::free_loopback_port();
    if (c.listening) {
      // The server accepts the connection and then says nothing, so connecting succeeds and the
      // wait for the greeting runs out.
      server = std::make_unique<FakeServer>([](platform::TcpSocket&, const FakeServer& self) {
        while (!self.done()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      });
      port = server->port();
    }
    NntpOptions o;
    o.address.host = "127.0.0.1";
    o.address.port = port;
    o.timeout_ms = 300;
    NntpClient client;
    NetError error;
    EXPECT_EQ(client.connect(o, &error), -1);
    EXPECT_EQ(error.kind, c.kind);
    EXPECT_EQ(error.text, "127.0.0.1:" + std::to_string(port) + ": " + c.said);
  }
}

TEST(NntpClientFailures, ATlsPortThatSpeaksPlainTextFailsAsTls) {
  FakeServer server([](platform::TcpSocket& peer, const FakeServer&) {
    FakeServer::say(peer, "200 plain text where TLS was expected\r\n");
  });
  NntpOptions o;
  o.address.host = "127.0.0.1";
  o.address.port = server.port();
  // The client therefore starts the handshake at once and reads the greeting as the server's TLS
  // answer, which it is not. The failure must be reported as kTls, so that the user looks at the
  // TLS setting of the address.
  o.address.implicit_tls = true;
  o.timeout_ms = 2000;
  NntpClient client;
  NetError error;
  EXPECT_EQ(client.connect(o, &error), -1);
  EXPECT_EQ(error.kind, NetErrorKind::kTls);
  EXPECT_NE(error.text.find("TLS failed"), std::string::npos) << error.text;
}

}  // namespace
}  // namespace net

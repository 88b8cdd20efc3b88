/*
 * Sends the session's posts and mails and turns each result into a CarriedReply: taken, refused by
 * the other side, or failed on the way. make_reply_carriers chooses the carriers. Those for news
 * and SMTP connect at first use and share that connection among their later replies; each makes
 * one attempt only, so after a failed or dropped connection its remaining replies fail at once.
 * The sendmail carrier holds no connection and runs the program for each mail.
 */
#include "session/reply_carriers.h"

#include <algorithm>
#include <string>

#include "net/nntp_client.h"
#include "net/smtp_client.h"
#include "session/credentials.h"

namespace session {
namespace {

void wipe(std::string* secret) { std::fill(secret->begin(), secret->end(), '\0'); }

// For a reply that got no verdict; a no from the server or the program is kRefused instead.
CarriedReply failed(const std::string& why) {
  CarriedReply r;
  r.outcome = CarriedReply::Outcome::kFailed;
  r.answer = why;
  return r;
}

// Carries posts to the news server over one connection for every post of the session, logged on
// when the URL names a user, the server asks for it, or a post is answered 480.
class NewsCarrier : public ReplyCarrier {
 public:
  explicit NewsCarrier(const SessionSettings& settings) : settings_(settings) {}
  // Runs also when no connection was made or a failure closed it already, so quit() has to bear
  // both.
  ~NewsCarrier() override { nntp_.quit(); }

  std::string name() const override { return "news server " + settings_.news.shown(); }

  CarriedReply carry(const outbox::WireMessage& message, const net::SendHooks& hooks) override {
    std::string why;
    if (!connect(&why)) return failed(why);
    net::NntpPostAnswer answer;
    net::NetError error;
    int posted = nntp_.post(message.bytes, hooks, &answer, &error);
    // Code 480 asks for a logon. The same bytes go again once after it; with logged_on_ set,
    // another 480 falls through and is reported as refused.
    if (posted == 0 && answer.code == 480 && !logged_on_) {
      if (!log_on(true, &why)) return failed(why);
      posted = nntp_.post(message.bytes, hooks, &answer, &error);
    }
    if (posted != 0) {
      // After a broken post it is unclear where the exchange stands, so the connection is dropped.
      // tried_ stays set, so later posts fail in connect() instead of reconnecting.
      connected_ = false;
      nntp_.quit();
      return failed(posted == net::kSendStopped ? "the post was stopped before its end"
                                                : error.text);
    }
    CarriedReply r;
    r.answer = std::to_string(answer.code) + " " + answer.text;
    // 240 says the post was received. An article the server has already counts as taken too, so a
    // post sent a second time does not end as refused.
    if (answer.code == 240 || net::nntp_already_has(answer)) {
      r.outcome = CarriedReply::Outcome::kTaken;
      if (answer.code != 240) r.answer += " (it had the post already)";
    } else {
      r.outcome = CarriedReply::Outcome::kRefused;
    }
    return r;
  }

  // Returns 1 or 0 as the server says, and -1 when it could not be asked. It shares connect() with
  // carry(), so it can use up the one attempt before a post goes.
  int has_message(const std::string& message_id) override {
    std::string why;
    if (!connect(&why)) return -1;
    bool has = false;
    net::NetError error;
    if (nntp_.stat_article(message_id, &has, &error) != 0) return -1;
    return has ? 1 : 0;
  }

 private:
  bool connect(std::string* why) {
    if (connected_) return true;
    if (tried_) {
      *why = "the connection to " + name() + " failed";
      return false;
    }
    tried_ = true;
    net::NntpOptions options;
    options.address = settings_.news;
    options.ca_file = settings_.ca_file;
    options.timeout_ms = settings_.timeout_ms;
    net::NetError error;
    if (nntp_.connect(options, &error) != 0) {
      *why = error.text;
      return false;
    }
    connected_ = true;
    // A user in the settings makes the logon a must. When only the server wants one, a missing
    // password does not end the connection, and an answer of 480 to a post brings the matter up
    // again.
    if ((!settings_.news.user.empty() || nntp_.wants_logon()) &&
        !log_on(!settings_.news.user.empty(), why)) {
      connected_ = false;
      nntp_.quit();
      return false;
    }
    return true;
  }

  // Returns true without a logon when none is needed and server_login gave no reason. logged_on_
  // then stays false, which lets carry() try again on 480. *why is filled in that case too, so go
  // by the result alone.
  bool log_on(bool needed, std::string* why) {
    Login login;
    std::string said;
    if (!server_login(settings_.news, "news server", needed, &login, &said)) {
      *why =
          said.empty() ? "the news server asks for a logon, and there is no password for it" : said;
      return !needed && said.empty();
    }
    net::NetError error;
    const bool ok = nntp_.log_on(login.user, login.password, &error) == 0;
    // Wiped before the result is acted on, so success and failure both pass here.
    wipe(&login.password);
    if (!ok) *why = error.text;
    logged_on_ = ok;
    return ok;
  }

  const SessionSettings& settings_;
  net::NntpClient nntp_;
  bool connected_ = false;
  bool tried_ = false;
  bool logged_on_ = false;
};

// Carries mail to the mail server of SMTP_SERVER over one connection for every mail of the session.
class SmtpCarrier : public ReplyCarrier {
 public:
  explicit SmtpCarrier(const SessionSettings& settings) : settings_(settings) {}
  ~SmtpCarrier() override { smtp_.quit(); }

  std::string name() const override { return "mail server " + settings_.smtp.shown(); }

  CarriedReply carry(const outbox::WireMessage& message, const net::SendHooks& hooks) override {
    std::string why;
    if (!connect(&why)) return failed(why);
    net::SmtpAnswer answer;
    net::NetError error;
    int sent =
        smtp_.send(message.sender, message.recipients, message.bytes, hooks, &answer, &error);
    if (sent != 0) {
      connected_ = false;
      smtp_.quit();
      return failed(sent == net::kSendStopped ? "the mail was stopped before its end" : error.text);
    }
    CarriedReply r;
    r.answer = std::to_string(answer.code) + " " + answer.text;
    // The server took the mail for some recipients, so it cannot go again, or the others would get
    // it twice.
    for (const net::SmtpRefusedRecipient& refused : answer.refused) {
      r.answer +=
          "; " + refused.address + " refused: " + std::to_string(refused.code) + " " + refused.text;
    }
    // Refused recipients do not decide the outcome: with `accepted` set the mail is kTaken, and
    // they are only named in the answer.
    r.outcome = answer.accepted ? CarriedReply::Outcome::kTaken : CarriedReply::Outcome::kRefused;
    return r;
  }

 private:
  bool connect(std::string* why) {
    if (connected_) return true;
    if (tried_) {
      *why = "the connection to " + name() + " failed";
      return false;
    }
    // Set before the login is looked up, so one that fails is not asked for again with the next
    // mail.
    tried_ = true;
    net::SmtpOptions options;
    options.address = settings_.smtp;
    options.ca_file = settings_.ca_file;
    options.timeout_ms = settings_.timeout_ms;
    Login login;
    if (!settings_.smtp.user.empty()) {
      std::string said;
      if (!server_login(settings_.smtp, "mail server", true, &login, &said)) {
        *why = said;
        return false;
      }
      options.user = login.user;
      options.password = login.password;
      // options holds its own copy of the password by now, which is wiped after the connect.
      wipe(&login.password);
    }
    net::NetError error;
    const bool ok = smtp_.connect(options, &error) == 0;
    wipe(&options.password);
    if (!ok) {
      *why = error.text;
      return false;
    }
    connected_ = true;
    return true;
  }

  const SessionSettings& settings_;
  net::SmtpClient smtp_;
  bool connected_ = false;
  bool tried_ = false;
};

// Carries mail through the sendmail program when no SMTP_SERVER is set.
class SendmailCarrier : public ReplyCarrier {
 public:
  explicit SendmailCarrier(const SessionSettings& settings) : program_(settings.sendmail) {}

  std::string name() const override { return "sendmail (" + program_ + ")"; }

  CarriedReply carry(const outbox::WireMessage& message, const net::SendHooks& hooks) override {
    net::SendmailAnswer answer;
    net::NetError error;
    int sent = net::send_with_sendmail(program_, message.bytes, hooks, &answer, &error);
    // Nonzero means there is no exit code to judge. A program that ran and ended with a code other
    // than 0 gives kRefused below.
    if (sent != 0) {
      return failed(sent == net::kSendStopped ? "the mail was stopped before the program ran"
                                              : error.text);
    }
    CarriedReply r;
    r.outcome =
        answer.exit_code == 0 ? CarriedReply::Outcome::kTaken : CarriedReply::Outcome::kRefused;
    r.answer = answer.exit_code == 0 ? "taken" : "exit code " + std::to_string(answer.exit_code);
    // Error output is preferred to normal output. Exit code 1 with "no route" there gives "exit
    // code 1: no route".
    const std::string said = !answer.err.empty() ? answer.err : answer.out;
    if (!said.empty()) r.answer += ": " + said;
    return r;
  }

 private:
  std::string program_;
};

}  // namespace

// `news` stays null when no news server is set, while `mail` is filled in both branches. The news
// and SMTP carriers keep a reference to `settings`, so it must outlive them.
ReplyCarriers make_reply_carriers(const SessionSettings& settings) {
  ReplyCarriers carriers;
  if (settings.has_news) carriers.news = std::make_unique<NewsCarrier>(settings);
  if (settings.has_smtp) {
    carriers.mail = std::make_unique<SmtpCarrier>(settings);
  } else {
    carriers.mail = std::make_unique<SendmailCarrier>(settings);
  }
  return carriers;
}

}  // namespace session

/*
 * Runs an SMTP receiver as a script-started server and reads back what it took through files in
 * that server's folder. start() settles the Maildir and hands the port, the TLS word and the
 * Maildir to the script. After that, hold() and held() deal with the receiver by the mere presence
 * of the files hold and held, and deliveries() joins the lines of deliveries.txt with the stored
 * messages.
 */
#include "testkit/smtp_server.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host_process.h"
#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace testkit {

namespace {

constexpr char kPython[] = "/usr/bin/python3";

const char* tls_word(SmtpServer::Tls tls) {
  switch (tls) {
    case SmtpServer::Tls::kStartTls:
      return "starttls";
    case SmtpServer::Tls::kImplicit:
      return "smtps";
    case SmtpServer::Tls::kNone:
      break;
  }
  return "none";
}

}  // namespace

bool SmtpServer::available(std::string* why) {
  platform::HostRun run;
  if (platform::run_host_program(kPython, {"python3", "-c", "import aiosmtpd"}, {kServerPath}, "",
                                 &run) != 0 ||
      run.exit_code != 0) {
    *why = "the SMTP test receiver needs aiosmtpd: sudo apt-get install python3-aiosmtpd";
    return false;
  }
  return true;
}

SmtpServer::SmtpServer(Tls tls) : tls_(tls), server_("smtp") {}

// The member server_ stops the receiver and removes the folder in its own destructor.
SmtpServer::~SmtpServer() = default;

::testing::AssertionResult SmtpServer::start(const std::string& maildir) {
  // This must be set before the script runs, as the lambda below reads it. The lambda can be
  // called again with another port when the first was taken.
  maildir_ = maildir.empty() ? dir() + "/Maildir" : maildir;
  ::testing::AssertionResult started = server_.start(
      "start-smtp.sh", 1,
      [this](const ScriptServer::Ports& ports) {
        return std::vector<std::string>{"PORT=" + std::to_string(ports[0]),
                                        std::string("TLS=") + tls_word(tls_),
                                        "MAILDIR=" + maildir_};
      },
      "smtp sink pid");
  if (!started) return started << "\nthe SMTP receiver did not start";
  port_ = server_.ports()[0];
  return started;
}

std::string SmtpServer::log() const { return ScratchWorld::read(dir() + "/sink.log"); }

void SmtpServer::hold(bool on) {
  std::string path = dir() + "/hold";
  if (on) {
    std::ofstream(path).put('\n');
  } else {
    std::error_code ec;
    fs::remove(path, ec);
  }
}

bool SmtpServer::held() const {
  std::error_code ec;
  return fs::exists(dir() + "/held", ec);
}

// Splits each line at its first two tabs. With the parts m1, ann and "bob eve", tab1 is 2 and tab2
// is 6, so the sender is substr(3, 3) and the rest splits at the blank into two recipients.
std::vector<SmtpServer::Delivery> SmtpServer::deliveries() const {
  std::vector<Delivery> found;
  std::istringstream lines(ScratchWorld::read(dir() + "/deliveries.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    std::size_t tab1 = line.find('\t');
    std::size_t tab2 = line.find('\t', tab1 + 1);
    if (tab1 == std::string::npos || tab2 == std::string::npos) continue;
    Delivery d;
    std::string name = line.substr(0, tab1);
    d.file = maildir_ + "/new/" + name;
    // A mail server that has seen the message has moved it to cur/.
    std::error_code ec;
    if (!fs::exists(d.file, ec)) {
      // The colon keeps m1 from matching m10:2,S. With the error code, a cur/ that cannot be
      // opened gives an empty loop, and d.file stays the path in new/.
      for (const auto& entry : fs::directory_iterator(maildir_ + "/cur", ec)) {
        if (entry.path().filename().string().rfind(name + ":", 0) == 0) d.file = entry.path();
      }
    }
    d.from = line.substr(tab1 + 1, tab2 - tab1 - 1);
    std::istringstream recipients(line.substr(tab2 + 1));
    for (std::string r; recipients >> r;) d.recipients.push_back(r);
    d.bytes = ScratchWorld::read(d.file);
    found.push_back(std::move(d));
  }
  return found;
}

}  // namespace testkit

#include "testkit/smtp_server.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/host_process.h"

namespace fs = std::filesystem;

namespace testkit {

namespace {

constexpr char kPython[] = "/usr/bin/python3";
constexpr char kShell[] = "/bin/sh";
constexpr char kPath[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
constexpr int kStartTries = 20;
// Ports below Linux's range for outgoing connections (32768 and up), so
// that a client's own port never takes one between the choice and the bind.
constexpr int kFirstPort = 20000;
constexpr int kLastPort = 32000;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool running(int pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
}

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
  dos::HostRun run;
  if (dos::run_host_program(kPython, {"python3", "-c", "import aiosmtpd"}, {kPath}, "", &run) !=
          0 ||
      run.exit_code != 0) {
    *why = "the SMTP test receiver needs aiosmtpd: sudo apt-get install python3-aiosmtpd";
    return false;
  }
  return true;
}

SmtpServer::SmtpServer(Tls tls) : tls_(tls) {
  std::random_device rd;
  std::ostringstream name;
  name << "corvane-smtp-" << std::hex << rd() << rd();
  dir_ = (fs::temp_directory_path() / name.str()).string();
}

SmtpServer::~SmtpServer() {
  if (pid_ > 0) {
    dos::HostRun run;
    dos::run_host_program(kShell, {"sh", "-c", "kill -TERM " + std::to_string(pid_)}, {kPath}, "",
                          &run);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (running(pid_) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

::testing::AssertionResult SmtpServer::start(const std::string& maildir) {
  maildir_ = maildir.empty() ? dir_ + "/Maildir" : maildir;
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> port(kFirstPort, kLastPort);
  std::string script = std::string(CORVANE_SOURCE_DIR_TEXT) + "/testkit/servers/start-smtp.sh";
  std::string said;
  for (int attempt = 0; attempt < kStartTries; ++attempt) {
    port_ = port(random);
    dos::HostRun run;
    std::vector<std::string> env = {kPath, "D=" + dir_, "PORT=" + std::to_string(port_),
                                    std::string("TLS=") + tls_word(tls_), "MAILDIR=" + maildir_};
    if (dos::run_host_program(kShell, {"sh", script}, env, "", &run) != 0) {
      return ::testing::AssertionFailure() << "could not run " << script;
    }
    said = run.out + run.err;
    if (run.exit_code == 0) {
      std::size_t at = run.out.find("smtp sink pid ");
      if (at != std::string::npos) pid_ = std::atoi(run.out.c_str() + at + 14);
      if (pid_ <= 0) return ::testing::AssertionFailure() << "no pid in: " << said;
      return ::testing::AssertionSuccess();
    }
    if (said.find("Address already in use") == std::string::npos) break;
  }
  return ::testing::AssertionFailure() << "the SMTP receiver did not start:\n" << said;
}

std::string SmtpServer::log() const { return read_file(dir_ + "/sink.log"); }

void SmtpServer::hold(bool on) {
  std::string path = dir_ + "/hold";
  if (on) {
    std::ofstream(path).put('\n');
  } else {
    std::error_code ec;
    fs::remove(path, ec);
  }
}

bool SmtpServer::held() const {
  std::error_code ec;
  return fs::exists(dir_ + "/held", ec);
}

std::vector<SmtpServer::Delivery> SmtpServer::deliveries() const {
  std::vector<Delivery> found;
  std::istringstream lines(read_file(dir_ + "/deliveries.txt"));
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
      for (const auto& entry : fs::directory_iterator(maildir_ + "/cur", ec)) {
        if (entry.path().filename().string().rfind(name + ":", 0) == 0) d.file = entry.path();
      }
    }
    d.from = line.substr(tab1 + 1, tab2 - tab1 - 1);
    std::istringstream recipients(line.substr(tab2 + 1));
    for (std::string r; recipients >> r;) d.recipients.push_back(r);
    d.bytes = read_file(d.file);
    found.push_back(std::move(d));
  }
  return found;
}

}  // namespace testkit

#include "testkit/mail_server.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/host_process.h"

namespace fs = std::filesystem;

namespace testkit {

namespace {

constexpr char kDovecot[] = "/usr/sbin/dovecot";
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

dos::HostRun shell(const std::string& command, const std::vector<std::string>& env = {}) {
  std::vector<std::string> full_env = env;
  full_env.emplace_back(kPath);
  dos::HostRun run;
  if (dos::run_host_program(kShell, {"sh", "-c", command}, full_env, "", &run) != 0) {
    run.exit_code = -1;
    run.err = "could not start " + std::string(kShell);
  }
  return run;
}

// A process as /proc/PID/stat gives it: its name and its parent. False
// when it is gone or a zombie.
bool process_status(int pid, std::string* name, int* parent) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  std::size_t open = stat.find('(');
  std::size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close < open) return false;
  std::istringstream rest(stat.substr(close + 1));
  char state = 0;
  int ppid = 0;
  if (!(rest >> state >> ppid) || state == 'Z') return false;
  if (name != nullptr) *name = stat.substr(open + 1, close - open - 1);
  if (parent != nullptr) *parent = ppid;
  return true;
}

}  // namespace

bool MailServer::installed() { return fs::exists(kDovecot); }

MailServer::MailServer(bool tls) : tls_(tls) {
  std::random_device rd;
  std::ostringstream name;
  name << "corvane-dovecot-" << std::hex << rd() << rd();
  dir_ = (fs::temp_directory_path() / name.str()).string();
}

MailServer::~MailServer() {
  if (master_pid_ > 0) {
    std::vector<int> all = processes("");
    signal({master_pid_}, "TERM");
    if (paused_) signal(all, "CONT");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (process_status(master_pid_, nullptr, nullptr) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::error_code ec;
  fs::remove_all(dir_, ec);
}

::testing::AssertionResult MailServer::start() {
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<int> port(kFirstPort, kLastPort);
  std::string script = std::string(CORVANE_SOURCE_DIR_TEXT) + "/testkit/servers/start-dovecot.sh";
  std::string said;
  for (int attempt = 0; attempt < kStartTries; ++attempt) {
    imap_port_ = port(random);
    imaps_port_ = tls_ ? port(random) : 0;
    if (imaps_port_ == imap_port_) continue;
    dos::HostRun run;
    std::vector<std::string> env = {kPath, "D=" + dir_, "IMAP=" + std::to_string(imap_port_),
                                    "IMAPS=" + std::to_string(imaps_port_),
                                    std::string("TLS=") + (tls_ ? "yes" : "no")};
    if (dos::run_host_program(kShell, {"sh", script}, env, "", &run) != 0) {
      return ::testing::AssertionFailure() << "could not run " << script;
    }
    said = run.out + run.err;
    if (run.exit_code == 0) {
      std::size_t at = run.out.find("dovecot pid ");
      if (at != std::string::npos) master_pid_ = std::atoi(run.out.c_str() + at + 12);
      if (master_pid_ <= 0) return ::testing::AssertionFailure() << "no master pid in: " << said;
      return ::testing::AssertionSuccess();
    }
    if (said.find("Address already in use") == std::string::npos) break;
  }
  return ::testing::AssertionFailure() << "Dovecot did not start:\n" << said << log();
}

std::string MailServer::log() const { return read_file(dir_ + "/dovecot.log"); }

std::string MailServer::folder_path(const std::string& folder) const {
  std::string maildir = dir_ + "/home/tester/Maildir";
  return folder == "INBOX" ? maildir : maildir + "/." + folder;
}

std::string MailServer::add_message(const std::string& bytes, const std::string& folder,
                                    const std::string& flags) {
  std::string path = folder_path(folder);
  if (!fs::exists(path + "/cur")) {
    for (const char* sub : {"/cur", "/new", "/tmp"}) fs::create_directories(path + sub);
    // The server runs as the Maildir's owner: the new folder must be theirs.
    shell("chown -R --reference=\"$M\" \"$F\"", {"M=" + folder_path("INBOX"), "F=" + path});
  }
  // Maildir's names: a time, a unique part, the host; the info after ":2,".
  // The unique part has a fixed width, so that the names sort in the order
  // the messages came, as the server numbers them.
  char unique[32];
  std::snprintf(unique, sizeof unique, "M%06dP1", ++next_message_);
  std::string name = std::string("1700000000.") + unique + ".corvane";
  std::string temporary = path + "/tmp/" + name;
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  // A delivery writes into tmp/ and renames, so the server never sees half a message.
  std::string final_path =
      flags.empty() ? path + "/new/" + name : path + "/cur/" + name + ":2," + flags;
  fs::rename(temporary, final_path);
  return name;
}

std::string MailServer::flags(const std::string& name, const std::string& folder) const {
  std::string path = folder_path(folder);
  std::error_code ec;
  if (fs::exists(path + "/new/" + name, ec)) return "";
  for (const auto& entry : fs::directory_iterator(path + "/cur", ec)) {
    std::string file = entry.path().filename().string();
    if (file == name) return "";
    if (file.rfind(name + ":2,", 0) == 0) return file.substr(name.size() + 3);
  }
  return "?";
}

std::vector<int> MailServer::processes(const std::string& name) const {
  // The server's processes: the master and everything below it.
  std::vector<std::pair<int, int>> table;  // pid, parent
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string file = entry.path().filename().string();
    if (file.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string comm;
    int parent = 0;
    if (!process_status(std::stoi(file), &comm, &parent)) continue;
    table.emplace_back(std::stoi(file), parent);
    names.push_back(comm);
  }
  std::vector<int> found;
  std::vector<int> tree = {master_pid_};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (std::size_t j = 0; j < table.size(); ++j) {
      if (table[j].second != tree[i]) continue;
      tree.push_back(table[j].first);
      if (name.empty() || names[j] == name) found.push_back(table[j].first);
    }
  }
  if (name.empty()) found.push_back(master_pid_);
  return found;
}

void MailServer::signal(const std::vector<int>& pids, const std::string& signal_name) const {
  if (pids.empty()) return;
  std::string command = "kill -" + signal_name;
  for (int pid : pids) command.append(1, ' ').append(std::to_string(pid));
  shell(command + " 2>/dev/null");
}

void MailServer::pause() {
  // The master first, so that it starts no new process meanwhile.
  signal({master_pid_}, "STOP");
  signal(processes(""), "STOP");
  paused_ = true;
}

void MailServer::resume() {
  signal(processes(""), "CONT");
  paused_ = false;
}

void MailServer::kill_sessions() { signal(processes("imap"), "KILL"); }

}  // namespace testkit

#include "testkit/mail_server.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "testkit/testkit.h"

namespace fs = std::filesystem;

namespace testkit {

namespace {

constexpr char kDovecot[] = "/usr/sbin/dovecot";

}  // namespace

bool MailServer::installed() { return fs::exists(kDovecot); }

MailServer::MailServer(bool tls) : tls_(tls), server_("dovecot") {}

MailServer::~MailServer() {
  if (paused_ && server_.pid() > 0) {
    // A stopped server hears its TERM only once it goes on.
    std::vector<int> all = processes("");
    send_signal({server_.pid()}, "TERM");
    send_signal(all, "CONT");
  }
  server_.stop();
}

::testing::AssertionResult MailServer::start() {
  ::testing::AssertionResult started = server_.start(
      "start-dovecot.sh", tls_ ? 2 : 1,
      [this](const ScriptServer::Ports& ports) {
        return std::vector<std::string>{"IMAP=" + std::to_string(ports[0]),
                                        "IMAPS=" + std::to_string(tls_ ? ports[1] : 0),
                                        std::string("TLS=") + (tls_ ? "yes" : "no")};
      },
      "dovecot pid");
  if (!started) return started << "\nDovecot did not start\n" << log();
  imap_port_ = server_.ports()[0];
  imaps_port_ = tls_ ? server_.ports()[1] : 0;
  return started;
}

std::string MailServer::log() const { return ScratchWorld::read(dir() + "/dovecot.log"); }

std::string MailServer::folder_path(const std::string& folder) const {
  std::string maildir = dir() + "/home/tester/Maildir";
  return folder == "INBOX" ? maildir : maildir + "/." + folder;
}

std::string MailServer::add_message(const std::string& bytes, const std::string& folder,
                                    const std::string& flags) {
  std::string path = folder_path(folder);
  if (!fs::exists(path + "/cur")) {
    for (const char* sub : {"/cur", "/new", "/tmp"}) fs::create_directories(path + sub);
    // The server runs as the Maildir's owner, so the new folder must be theirs.
    run_shell("chown -R --reference=\"$M\" \"$F\"", {"M=" + folder_path("INBOX"), "F=" + path});
  }
  // A Maildir name holds a time, a unique part and the host, with the info
  // after ":2,".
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
  // The server's processes are the master and everything below it.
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
  std::vector<int> tree = {server_.pid()};
  for (std::size_t i = 0; i < tree.size(); ++i) {
    for (std::size_t j = 0; j < table.size(); ++j) {
      if (table[j].second != tree[i]) continue;
      tree.push_back(table[j].first);
      if (name.empty() || names[j] == name) found.push_back(table[j].first);
    }
  }
  if (name.empty()) found.push_back(server_.pid());
  return found;
}

void MailServer::pause() {
  // The master stops first, so that it starts no new process meanwhile.
  send_signal({server_.pid()}, "STOP");
  send_signal(processes(""), "STOP");
  paused_ = true;
}

void MailServer::resume() {
  send_signal(processes(""), "CONT");
  paused_ = false;
}

void MailServer::kill_sessions() { send_signal(processes("imap"), "KILL"); }

}  // namespace testkit

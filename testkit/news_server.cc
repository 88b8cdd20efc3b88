/*
 * Runs a throwaway INN news server and fills it with articles. start() picks three ports and hands
 * them to a shell script through a ScriptServer, and stop() gives the same settings to the
 * matching stop script. Group changes and cancels run the ctlinnd program against the server's own
 * folder, while feed() talks to innd directly over a socket, so both need a successful start()
 * first.
 */
#include "testkit/news_server.h"

#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/host_process.h"
#include "platform/socket.h"
#include "testkit/script_server.h"

namespace testkit {
namespace {

namespace fs = std::filesystem;

constexpr const char* kInnBin = "/usr/lib/news/bin";
constexpr const char* kSetpriv = "/usr/bin/setpriv";
// Limits each connect, write and read by itself, not a whole feed.
constexpr int kFeedTimeoutMs = 30000;
// TAKETHIS answers come only after each article, so this many articles go out
// before their answers are read.
constexpr std::size_t kFeedBatch = 256;

// Holds a plain connection to innd and reads whole lines off it.
class FeedConnection {
 public:
  int open(int port, std::string* error) {
    platform::SocketError e;
    if (socket_.connect("127.0.0.1", port, kFeedTimeoutMs, &e) < 0) {
      *error = "cannot connect to innd: " + e.text;
      return -1;
    }
    return 0;
  }
  int send(const std::string& bytes, std::string* error) {
    platform::SocketError e;
    if (socket_.write_all(bytes.data(), bytes.size(), kFeedTimeoutMs, &e) < 0) {
      *error = "innd: " + e.text;
      return -1;
    }
    return 0;
  }
  // A block may hold many answers or part of one, so whatever follows the first LF stays in
  // buffer_ for later calls: one read of "239 a\r\n239 b\r\n" serves two calls, which give "239 a"
  // and "239 b".
  int line(std::string* out, std::string* error) {
    for (;;) {
      std::size_t lf = buffer_.find('\n');
      if (lf != std::string::npos) {
        *out = buffer_.substr(0, lf > 0 && buffer_[lf - 1] == '\r' ? lf - 1 : lf);
        buffer_.erase(0, lf + 1);
        return 0;
      }
      char block[16384];
      platform::SocketError e;
      long n = socket_.read_some(block, sizeof block, kFeedTimeoutMs, &e);
      if (n <= 0) {
        *error = "innd: " + (n == 0 ? std::string("closed the connection") : e.text);
        return -1;
      }
      buffer_.append(block, static_cast<std::size_t>(n));
    }
  }

 private:
  platform::TcpSocket socket_;
  std::string buffer_;
};

// Returns the Message-ID of a whole article's head, or "".
std::string message_id_of(const std::string& article) {
  std::size_t at = 0;
  while (at < article.size()) {
    std::size_t lf = article.find('\n', at);
    std::string_view line(article.data() + at,
                          (lf == std::string::npos ? article.size() : lf) - at);
    // The blank line ends the head, so a Message-ID quoted in the body is not taken.
    if (line.empty() || line == "\r") break;
    if (line.size() > 11 &&
        (line.substr(0, 11) == "Message-ID:" || line.substr(0, 11) == "Message-Id:")) {
      std::size_t open = line.find('<'), close = line.find('>');
      if (open != std::string_view::npos && close != std::string_view::npos) {
        return std::string(line.substr(open, close - open + 1));
      }
    }
    if (lf == std::string::npos) break;
    at = lf + 1;
  }
  return "";
}

// Appends the article as NNTP carries it: with CR LF line ends, dot-stuffed,
// and with the closing ".".
void append_stuffed(const std::string& article, std::string* out) {
  std::size_t at = 0;
  while (at < article.size()) {
    std::size_t lf = article.find('\n', at);
    std::size_t end = lf == std::string::npos ? article.size() : lf;
    std::size_t len = end - at;
    // Drops the CR of a CR LF source, since CR LF is added to every line below.
    if (len > 0 && article[end - 1] == '\r') --len;
    // A leading dot is doubled (".sig" goes out as "..sig"), or a body line of just "." would end
    // the article early and the rest would be read as commands.
    if (len > 0 && article[at] == '.') *out += '.';
    out->append(article, at, len);
    *out += "\r\n";
    at = end + 1;
  }
  *out += ".\r\n";
}

}  // namespace

bool NewsServer::available(std::string* why) {
  std::error_code ec;
  if (!fs::exists(std::string(kInnBin) + "/innd", ec) || !fs::exists(kSetpriv, ec)) {
    *why = "INN is not installed (sudo apt-get install inn2; see the README)";
    return false;
  }
  platform::HostRun id;
  if (platform::run_host_program("/usr/bin/id", {"id", "-u"}, {kServerPath}, "", &id) < 0 ||
      id.out != "0\n") {
    *why = "INN's test server runs innd as the news user, which needs root";
    return false;
  }
  return true;
}

NewsServer::~NewsServer() { stop(); }

std::vector<std::string> NewsServer::script_env() const {
  return {"R=", "PORT=" + std::to_string(port_), "TLSPORT=" + std::to_string(tls_port_),
          "PLAINPORT=" + std::to_string(plain_port_)};
}

int NewsServer::start(std::string* error) {
  stop();
  server_ = std::make_unique<ScriptServer>("inn");
  // innd's ports are free ones the system gives, because its start script
  // cannot tell a port taken meanwhile from another failure.
  port_ = platform::free_loopback_port();
  do {
    tls_port_ = platform::free_loopback_port();
  } while (tls_port_ == port_);
  do {
    plain_port_ = platform::free_loopback_port();
  } while (plain_port_ == port_ || plain_port_ == tls_port_);
  if (server_->run_script("start-inn.sh", script_env()) != 0) {
    *error = "start-inn.sh failed: " + server_->said();
    // *error is filled first, because stop() destroys server_ and with it the script's output.
    stop();
    return -1;
  }
  return 0;
}

void NewsServer::stop() {
  if (server_ == nullptr) return;
  // innd is stopped by ctlinnd, not by a signal, and the script knows how.
  server_->run_script("stop-inn.sh", script_env());
  // The stop script must run before this, because destroying the ScriptServer removes the folder
  // the script is given as D. No signal is sent here, as run_script() records no pid.
  server_.reset();
}

const std::string& NewsServer::folder() const {
  static const std::string kNone;
  return server_ != nullptr ? server_->folder() : kNone;
}

// Runs ctlinnd as the news user, with INNCONF naming this site's own configuration. args must hold
// at least the command, because a failure message uses args.front(); error may be null.
int NewsServer::ctlinnd(const std::vector<std::string>& args, std::string* error) {
  std::vector<std::string> argv = {
      "setpriv", "--reuid=news", "--regid=news", "--init-groups", std::string(kInnBin) + "/ctlinnd",
      "-s"};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::HostRun run;
  int rc = platform::run_host_program(
      kSetpriv, argv, {kServerPath, "INNCONF=" + folder() + "/etc/inn.conf"}, "", &run);
  if (rc < 0 || run.exit_code != 0) {
    if (error != nullptr) *error = "ctlinnd " + args.front() + ": " + run.out + run.err;
    return -1;
  }
  return 0;
}

int NewsServer::add_group(const std::string& name, char status, std::string* error) {
  return ctlinnd({"newgroup", name, std::string(1, status), kUser}, error);
}

int NewsServer::remove_group(const std::string& name, std::string* error) {
  return ctlinnd({"rmgroup", name}, error);
}

int NewsServer::empty_group(const std::string& name, std::string* error) {
  // The group comes back with status 'y' whatever it had before; if newgroup fails, it stays
  // removed.
  if (ctlinnd({"rmgroup", name}, error) < 0) return -1;
  return add_group(name, 'y', error);
}

int NewsServer::cancel(const std::string& message_id, std::string* error) {
  return ctlinnd({"cancel", message_id}, error);
}

int NewsServer::feed(std::size_t count, const std::function<std::string(std::size_t)>& make,
                     std::string* error) {
  FeedConnection innd;
  std::string line;
  // The greeting is read although its text is not looked at, or every later answer would be
  // matched with the wrong command.
  if (innd.open(port_, error) < 0 || innd.line(&line, error) < 0) return -1;
  if (innd.send("MODE STREAM\r\n", error) < 0 || innd.line(&line, error) < 0) return -1;
  if (line.compare(0, 3, "203") != 0) {
    *error = "innd refused MODE STREAM: " + line;
    return -1;
  }
  std::string batch;
  // With 600 articles the rounds cover 0-255, 256-511 and 512-599. The inner loop builds the batch
  // with i, and done moves only as answers come in.
  for (std::size_t done = 0; done < count;) {
    std::size_t end = std::min(count, done + kFeedBatch);
    batch.clear();
    for (std::size_t i = done; i < end; ++i) {
      std::string text = make(i);
      std::string id = message_id_of(text);
      // The current batch is dropped unsent, but earlier batches are already with innd.
      if (id.empty()) {
        *error = "article " + std::to_string(i) + " has no Message-ID";
        return -1;
      }
      batch += "TAKETHIS " + id + "\r\n";
      append_stuffed(text, &batch);
    }
    if (innd.send(batch, error) < 0) return -1;
    // Each TAKETHIS gets one answer line, in the order sent, so done is the number of the article
    // being answered. 239 means it was taken.
    for (; done < end; ++done) {
      if (innd.line(&line, error) < 0) return -1;
      if (line.compare(0, 3, "239") != 0) {
        *error = "innd refused article " + std::to_string(done) + ": " + line;
        return -1;
      }
    }
  }
  // By now each article has been accepted, so a failure here still returns 0, though it may set
  // *error.
  innd.send("QUIT\r\n", error);
  return 0;
}

std::string NewsServer::article(const std::string& newsgroups, const std::string& message_id,
                                const std::string& subject, const std::string& body,
                                const std::string& extra_head) {
  std::time_t now = std::time(nullptr);
  char date[64];
  std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", std::gmtime(&now));
  // The "\n" after extra_head makes the blank line that ends the head, so extra_head must end in a
  // line feed of its own, or the body would run into the head.
  return "Path: test.invalid!not-for-mail\n"
         "From: Tester <tester@test.invalid>\n"
         "Newsgroups: " +
         newsgroups + "\nSubject: " + subject + "\nMessage-ID: " + message_id + "\nDate: " + date +
         "\n" + extra_head + "\n" + body;
}

}  // namespace testkit

// Runs TARVO's connected session over the servers the configuration names, the groups joined, and
// an evening's fetch. It connects to the news server and the mail server, logs on, and captures
// what is new in every joined group and in the mail folder into work files in TRNEW, in the formats
// the tools read (capture_format.h), with the session's transcript. It gives back the marks that
// the captures advance to once they are whole under the cycle's journal.
#ifndef CORVANE_SESSION_CONNECTED_SESSION_H
#define CORVANE_SESSION_CONNECTED_SESSION_H

#include <cstdint>
#include <string>
#include <vector>

#include "net/server_address.h"
#include "session/cycle_journal.h"
#include "session/groups_file.h"
#include "session/message_ids.h"

namespace session {

// Holds what the configuration (or the environment, which wins) sets for a session.
struct SessionSettings {
  bool has_news = false;
  net::ServerAddress news;
  bool has_mail = false;
  net::ServerAddress mail;
  std::string ca_file;  // a host path
  std::string mail_folder = "INBOX";
  bool mark_mail_read = false;
  std::uint64_t first_articles = 100;  // what a first session takes of a newly joined group
  int timeout_ms = 60000;
  // These settings send the replies: the sender, and the mail's server or else its program.
  std::string from;
  bool has_smtp = false;
  net::ServerAddress smtp;
  std::string sendmail = "/usr/sbin/sendmail";  // a host path
  bool connected() const { return has_news || has_mail || has_smtp; }
};

// Reads NEWS_SERVER, MAIL_SERVER, CA_FILE, MAIL_FOLDER, MAIL_MARK_READ, NEWS_FIRST, NET_TIMEOUT,
// FROM, SMTP_SERVER and SENDMAIL. Returns 0, or -1 with a message in *error that names the setting
// and what it should be.
int read_session_settings(SessionSettings* settings, std::string* error);

// Names the work files of an evening in TRNEW, and the marks' next state in the home.
inline constexpr char kNewsWork[] = "NEWMESS.QVI";
inline constexpr char kMailWork[] = "NEWMAIL.QVI";
inline constexpr char kSessionWork[] = "SESSION.QVI";
// Holds the message-ids of the captures, which are added to home\MSGIDS.TXT once the captures are
// in.
inline constexpr char kIdsWork[] = "MSGIDS.QVI";

// Holds what an evening's fetch brought.
struct Evening {
  std::vector<IntakeNote> captures;      // work files complete on the disk: kind, size, hash, names
  GroupsState marks;                     // the state once the captures are whole
  std::vector<std::uint64_t> seen_uids;  // mail to mark read (MAIL_MARK_READ)
  // Keeps the mail server's login so that mail can be marked read without asking again; its
  // password is wiped when the evening ends.
  std::string mail_user;
  std::string mail_password;
  ~Evening();
  bool server_failed = false;  // a server failed or refused: the exit code says so
};

// Fetches the evening into work files of `new_dir` (NEWMESS.QVI when an article came, NEWMAIL.QVI
// when a mail came, SESSION.QVI with the transcript always) and writes the marks' next state to
// home\GROUPS.QVN, each complete and on the disk. Progress lines go to standard output on a
// terminal only, and the session's account of each group and folder goes to standard output. Each
// server's failure is one line on standard error naming the server and the cause; then
// server_failed is set, whatever came whole before is kept, and its marks advance. Returns 0, or -1
// with *error when a work file cannot be written (then no capture is usable).
int fetch_evening(const std::string& home, const std::string& new_dir,
                  const SessionSettings& settings, const GroupsState& groups, Evening* evening,
                  std::string* error);

// Marks the mail of the evening's seen_uids read on the mail server once it is filed
// (MAIL_MARK_READ), with the evening's login. A failure is reported on standard error.
void mark_mail_read(const SessionSettings& settings, const Evening& evening);

// Runs tarvo --groups [PATTERN], --join GROUP [CONF/TOPIC] [--all] and --leave GROUP, given the
// arguments after the program name. Returns the exit code.
int run_group_command(const std::vector<std::string>& args);

// Returns true for the arguments that run_group_command answers.
bool is_group_command(const std::vector<std::string>& args);

}  // namespace session

#endif

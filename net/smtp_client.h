// This file sends mail. SmtpClient is a client of a mail submission server (SMTP, RFC 5321;
// STARTTLS, RFC 3207; AUTH, RFC 4954) through libcurl, and send_with_sendmail is the sendmail
// interface (a program such as /usr/sbin/sendmail run with -t -oi, as mail readers run it) for a
// machine that has no server named.
//
// libcurl makes the connection, starts TLS (smtps:// from the start, or STARTTLS on smtp://, which
// is required before a password goes out), checks the certificate and logs on
// (CURLOPT_CONNECT_ONLY, as the IMAP client does). This client then sends MAIL FROM, RCPT TO, DATA
// and the message over that connection itself. libcurl's own upload cannot call after_end at the
// right moment. This was measured with libcurl 7.88.1 (Debian 12's GnuTLS build) against a server
// that logged every byte it got with the time: libcurl writes the final "\r\n.\r\n" itself once its
// read callback has returned 0, and none of our code runs between that write and the reading of the
// answer (its debug function shows neither that write nor anything else there). So before_end could
// be called from the read callback (returning CURL_READFUNC_ABORT there keeps the "." from going
// out), but after_end could not. libcurl's upload does dot-stuff (a line "." went out as ".."), but
// only after CR LF: a line after a bare line feed went out as it was, so a message would have to be
// in CR LF first and must not be stuffed twice. Besides, the upload names no recipient that was
// refused. Here the message is put in CR LF and dot-stuffed once (dot_stuffed), and each
// recipient's answer is kept.
#ifndef CORVANE_NET_SMTP_CLIENT_H
#define CORVANE_NET_SMTP_CLIENT_H

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "net/net_error.h"
#include "net/send_hooks.h"
#include "net/server_address.h"
#include "net/transcript.h"

namespace net {

struct SmtpOptions {
  ServerAddress address;  // smtps:// or smtp://
  std::string user;       // empty: no AUTH (and STARTTLS only when offered)
  std::string password;
  std::string ca_file;     // a certificate or CA file trusted besides the system's
  int timeout_ms = 60000;  // for the connection, the logon and every answer
  Transcript* transcript = nullptr;
  // `helo_name` is EHLO's name for this machine (a domain, or an address literal such as
  // "[127.0.0.1]"); when empty, the machine's host name is used.
  std::string helo_name;
};

// SmtpRefusedRecipient is a recipient the server refused at RCPT TO, with its answer.
struct SmtpRefusedRecipient {
  std::string address;
  int code = 0;
  std::string text;
};

// SmtpAnswer is the server's answer to one message.
struct SmtpAnswer {
  // `accepted` is true when the server took the message (2xx after its final ".") for every
  // recipient not in `refused`.
  bool accepted = false;
  // `code` is the answer that decided: the one to the message's end, or the refusal of MAIL FROM,
  // of DATA, or of the last recipient when none was taken.
  int code = 0;
  std::string text;  // after the code; the lines of a long answer joined by blanks
  std::vector<SmtpRefusedRecipient> refused;
};

class SmtpClient {
 public:
  SmtpClient();
  ~SmtpClient();
  SmtpClient(const SmtpClient&) = delete;
  SmtpClient& operator=(const SmtpClient&) = delete;

  // Connects, greets (EHLO), starts TLS (smtps://, or STARTTLS on smtp://, which is required with a
  // user and otherwise used when offered) and, with a user, logs on with AUTH; libcurl takes the
  // best mechanism offered, PLAIN or LOGIN from the usual servers. A server that offers no STARTTLS
  // to a user is refused with kPlainPassword, since the password is never sent in the clear; a
  // server that offers no AUTH at all is used without a logon, and the transcript says so. Returns
  // 0, or -1 with *error: kLogonRefused, kTls, kTimeout, kUnreachable or kNameNotFound as their
  // texts say.
  int connect(const SmtpOptions& options, NetError* error);
  bool tls() const;

  // Sends one message (head, blank line, body; LF or CR LF line ends) from `envelope_from` ("" for
  // the null sender) to `recipients`. It goes out with CR LF line ends and dot-stuffing and no
  // other byte changed; the caller must encode lines over 998 bytes. BODY=8BITMIME is asked for a
  // message with 8-bit bytes, and SMTPUTF8 for an address with them, where the server offers them.
  // The hooks are called around the final ".". Returns 0 with *answer for a transaction the server
  // answered (taken, or refused with each refused recipient named and whether anything was taken),
  // kSendStopped when before_end stopped it (the connection is dropped without the end), or -1 with
  // *error when the connection failed (the hooks that were called say how far it came). The
  // transcript gets the commands and the answers, never the message.
  int send(const std::string& envelope_from, const std::vector<std::string>& recipients,
           std::string_view message, const SendHooks& hooks, SmtpAnswer* answer, NetError* error);

  // Sends QUIT and closes the connection. It is safe to call more than once.
  void quit();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// SendmailAnswer is what a sendmail program said of a message.
struct SendmailAnswer {
  // `exit_code` is 0 when the program took the message; otherwise it is the program's code
  // (sysexits.h: 65 data, 67 no such user, 69 unavailable, 75 try again later, ...), or 128 + N
  // when signal N ended it.
  int exit_code = -1;
  std::string out;  // its standard output
  std::string err;  // its standard error
};

// Runs `program -t -oi` and waits for it. The program is a host path started without a shell, and
// the recipients come from the message's To, Cc and Bcc. The message goes on its standard input
// with LF line ends and no other byte changed, and its output and errors are collected; the break
// keys are its own while it runs. The message is in place whole before the program starts, so the
// program sees its end (and sends) only when it has all of it: before_end is called just before the
// program starts, and after_end once it runs. Returns 0 with *answer, kSendStopped when before_end
// stopped it (nothing was started), or -1 with *error (kUnreachable, its text naming the program)
// when the program cannot be started.
int send_with_sendmail(const std::string& program, std::string_view message, const SendHooks& hooks,
                       SendmailAnswer* answer, NetError* error);

}  // namespace net

#endif

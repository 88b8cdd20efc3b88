// Writes the session's captures in the formats the kit's tools read. An article of a news server
// becomes a conference message (the message file format, long layout), and a mail of an IMAP folder
// becomes a message of the mail capture that TRMAIL reads. Lines end in CR LF.
#ifndef CORVANE_SESSION_CAPTURE_FORMAT_H
#define CORVANE_SESSION_CAPTURE_FORMAT_H

#include <cstdint>
#include <string>

#include "mime/mime_message.h"

namespace session {

// Says where an article goes and what it answers.
struct NewsEntry {
  std::string conference;        // the kit's name of the group: at most 15 characters, no '/'
  std::string topic;             // at most 15 characters, no blank
  std::uint32_t number = 0;      // the article number
  std::uint32_t comment_to = 0;  // the number of the article it follows up in the group, or 0
};

// Writes the article as one message of the message file format:
//
//   ==========================                      (26 '=')
//   CONF/TOPIC #N, from AUTHOR, COUNT chars, Www Mmm dd hh:mm:ss yyyy
//   This is a comment to message P                  (when comment_to is set)
//   Subject: ...
//   From: Name <address>                            (when known)
//   Message-ID: <...>                               (when it has one)
//   References: <...> <...>                         (when there are any)
//   --------------------------                      (26 '-')
//   body
//
// AUTHOR is the kit's name of the writer (kit_author); COUNT is the number of bytes of the body
// with its CR LF line ends; the date is the article's, in local time, as the service wrote dates
// (asctime's form without its line end). An article whose Date cannot be read gets its Date text as
// it stands (control characters as blanks) cut to 24 bytes, the width of a date; one without a Date
// gets none, and the line ends in "chars,".
//
// The text never reads as more than one message, and never loses a line to the parser. A body line
// that the parser reads as a separator line (26 or 10 '=', or a long line whose last part of 1023
// characters is one) gets a blank at its end, whatever follows, so that it is no separator line and
// nothing after it can start a message, even once TRFILTER has dropped the lines between. A Ctrl-Z
// becomes the two characters ^Z, and a NUL becomes the two characters ^@. Every line ends in CR LF,
// the last one too, and an empty body is one empty line. The header fields are one line each
// (control characters become blanks) of at most 998 bytes (References keeps its first and its last
// message-ids). Without a comment line, the comment prefix in them gets a second blank
// ("comment  to"), because the parser takes the first line that holds it for the comment line. The
// conference and topic are written as given.
std::string news_message_text(const NewsEntry& entry, const mime::Message& article);

// Returns the kit's name of a writer: the display name, else the address's local part, made to fit
// the header line. The name has at most 15 characters (UTF-8 is cut at a character's start), no ','
// or '/', and no leading or trailing blank; it is "?" when nothing is left.
std::string kit_author(const mime::Message& message);

// Says where a mail goes.
struct MailEntry {
  std::uint32_t uid = 0;          // its number for the kit
  std::uint32_t in_reply_to = 0;  // the UID of the mail of the folder it answers, or 0
  std::string server;             // the host, for the kit's identifier lines
};

// Writes the mail as one message of the mail capture:
//
//   From: address (Name)                     (the address in lower case)
//   Date: ...                                (when the mail has one)
//   To: ...                                  (when the mail names any)
//   Newsgroups: ...                          (sent records, when it has any)
//   Message-ID: <the mail's own>             (when it has one)
//   References: ...                          (when it has any; else its In-Reply-To)
//   Sent: ...                                (sent records)
//   Message-Id: <uid.UID@SERVER>             (the kit's identifier: TRMAIL takes UID)
//   In-Reply-To: <uid.P@SERVER>              (when in_reply_to is set)
//   Subject: ...
//
//   body
//
// TRMAIL names the sender by the lower-case letters after "From: ", so the address is written in
// lower case. The header fields are one line each, as for articles. The UID must not be 0, which
// TRMAIL reads as no identifier. A body line that TRMAIL would take for a sender line ("From: ",
// "Resent-From: ") gets a '>' in front, so that a mail that quotes or forwards another stays one
// mail. The exception is the first such line after a forwarding marker ("-------- Original Message
// --------"), which TRMAIL keeps in the body. A marker that no sender line follows gets a '>' too
// (it would take in the next mail), and a kept sender line that ends the body gets an empty line
// after it (TRMAIL would end the mail before it). Ctrl-Z and NUL are written as above. With `sent`
// (the record of what was sent: the day, the server and its answer) the Newsgroups and Sent lines
// are written too.
std::string mail_message_text(const MailEntry& entry, const mime::Message& mail,
                              std::string_view sent = {});

}  // namespace session

#endif

// Declares the settings of TARVO's session on SETUPTR's form: the news server's
// URL, the mail server's URL, the URL of the server that takes the mail sent,
// one user name that goes into all three, and the sender of the replies. They
// are kept in the user's configuration file as NEWS_SERVER, MAIL_SERVER,
// SMTP_SERVER and FROM.
//
// A URL is scheme://[user@]host[:port]. Its user part runs to the last '@' (a
// user name may hold one, as a mail address does); an empty one
// (scheme://@host) names no user. A password never belongs in it: SETUPTR
// neither shows nor stores one.
#ifndef CORVANE_SETUPTR_SERVER_FIELDS_H
#define CORVANE_SETUPTR_SERVER_FIELDS_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/host_config.h"

namespace setuptr {

// A field without "://" gets these schemes, which use TLS from the start.
inline constexpr char kNewsTlsScheme[] = "nntps://";
inline constexpr char kMailTlsScheme[] = "imaps://";
inline constexpr char kSmtpTlsScheme[] = "smtps://";

// The fields of the form's pages for the configuration file.
struct ServerFields {
  std::string news;  // a URL or a host; empty for no news server
  std::string mail;  // a URL or a host; empty for no mail server
  std::string user;  // the user part of the URLs; empty for none
  std::string smtp;  // a URL or a host; empty: the sendmail program sends
  std::string from;  // the sender, "Your Name <you@example.org>"; may be empty
  // True when a URL read had a password, which the fields leave out.
  bool password_left_out = false;
};

// Returns the fields for the settings of a configuration file (empty ones when
// it names none). The user name is the user of the first URL named (news, mail,
// then the sending server). Each URL is shown without its user part when that
// user is the user name, and with it otherwise (an empty one as
// scheme://@host), so that storing the fields unchanged gives the same URLs.
// The sender is shown as the file holds it.
ServerFields server_fields(std::string_view news_url, std::string_view mail_url,
                           std::string_view smtp_url = {}, std::string_view from = {});

// Returns the URL a field stands for, or empty for an empty field. Blanks
// around it do not count; a field without "://" is a host and gets
// `tls_scheme`; a URL that names no user gets `user` as its user part (none
// when `user` is empty). A password typed into the URL or the user name is left
// out, and *password_left_out is set.
std::string server_url(std::string_view field, const char* tls_scheme, std::string_view user,
                       bool* password_left_out);

// Whether a sender can be stored as FROM: it must be one mail address, read as
// the replies' From is read when they are sent ("Your Name <you@example.org>"
// or "you@example.org"), in UTF-8. An empty one can be stored (it names no
// sender). Returns false with *why otherwise.
bool sender_taken(std::string_view from, std::string* why);

// Returns the settings the fields give: NEWS_SERVER, MAIL_SERVER, SMTP_SERVER
// and FROM, where an empty value takes its setting out. A sender that
// sender_taken refuses gives no FROM change, so the file's line stays as it is.
std::vector<platform::ConfigChange> server_changes(const ServerFields& fields,
                                                   bool* password_left_out);

// Stores the fields in the user's configuration file `path` (an empty path when
// there is none), whose reading gave `file`, and keeps every other line. It
// says on standard output what was stored or taken out, and why a sender is not
// stored. With no file, or one that is there but cannot be read, it writes
// nothing and says which settings to make in the environment instead. Returns
// 0, or -1 when the file cannot be written.
int store_servers(const ServerFields& fields, const std::string& path,
                  const platform::ConfigFile& file);

}  // namespace setuptr

#endif

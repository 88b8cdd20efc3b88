// The servers of TARVO's session on SETUPTR's form: the news server's URL,
// the mail server's URL and one user name that goes into both, kept in
// the user's configuration file as NEWS_SERVER and MAIL_SERVER.
//
// A URL is scheme://[user@]host[:port]. Its user part runs to the last '@'
// (a user name may hold one, as a mail address does). A password never
// belongs in it: SETUPTR neither shows nor stores one.
#ifndef CORVANE_SETUPTR_SERVER_FIELDS_H
#define CORVANE_SETUPTR_SERVER_FIELDS_H

#include <string>
#include <string_view>
#include <vector>

#include "platform/host_config.h"

namespace setuptr {

// What a field without "://" gets: TLS from the start.
inline constexpr char kNewsTlsScheme[] = "nntps://";
inline constexpr char kMailTlsScheme[] = "imaps://";

// The form's three server pages.
struct ServerFields {
  std::string news;  // a URL or a host; empty for no news server
  std::string mail;  // a URL or a host; empty for no mail server
  std::string user;  // the user part of both URLs; empty for none
  // A URL read had a password, which the fields leave out.
  bool password_left_out = false;
};

// The fields for the URLs of a configuration file (empty ones when it
// names none): the user name is the news server's user, or the mail
// server's when no news server is named; each URL is shown without its
// user part when that user is the user name, and with it otherwise, so
// that storing the fields unchanged gives the same URLs.
ServerFields server_fields(std::string_view news_url, std::string_view mail_url);

// The URL a field stands for, empty for an empty field. Blanks around it
// do not count; a field without "://" is a host and gets `tls_scheme`; a
// URL that names no user gets `user` as its user part (none when `user`
// is empty). A password typed into the URL or the user name is left out,
// and *password_left_out is set.
std::string server_url(std::string_view field, const char* tls_scheme, std::string_view user,
                       bool* password_left_out);

// The settings the fields give: NEWS_SERVER and MAIL_SERVER, an empty URL
// taking its setting out.
std::vector<dos::ConfigChange> server_changes(const ServerFields& fields, bool* password_left_out);

// Stores the fields in the user's configuration file `path` (an empty
// path when there is none), whose reading gave `file`, every other line
// kept; says on standard output what was stored or taken out. With no file,
// or one that is there but cannot be read, it writes nothing and says
// which settings to make in the environment instead. 0, or -1 when the
// file cannot be written.
int store_servers(const ServerFields& fields, const std::string& path, const dos::ConfigFile& file);

}  // namespace setuptr

#endif

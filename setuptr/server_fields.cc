#include "setuptr/server_fields.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mime/charset.h"
#include "mime/compose.h"

namespace setuptr {
namespace {

// The first lines of a configuration file that SETUPTR makes.
constexpr char kNewFileHeader[] =
    "# Corvane's setup, written by SETUPTR. Settings in the environment win\n"
    "# over these lines.\n";

std::string_view without_blanks(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// A URL, or a bare host, split at its user part.
struct UrlParts {
  std::string_view scheme;  // with its "://"; empty for a bare host
  bool has_user = false;    // an '@' is there
  std::string_view user;    // without the password
  bool has_password = false;
  std::string_view rest;  // host[:port] and what follows
};

UrlParts split_url(std::string_view url) {
  UrlParts parts;
  std::size_t separator = url.find("://");
  if (separator != std::string_view::npos) {
    parts.scheme = url.substr(0, separator + 3);
    url.remove_prefix(separator + 3);
  }
  std::size_t at = url.rfind('@');
  if (at == std::string_view::npos) {
    parts.rest = url;
    return parts;
  }
  parts.has_user = true;
  std::string_view user_info = url.substr(0, at);
  std::size_t colon = user_info.find(':');
  parts.user = user_info.substr(0, colon);
  parts.has_password = colon != std::string_view::npos;
  parts.rest = url.substr(at + 1);
  return parts;
}

std::string joined(std::string_view scheme, std::string_view user, std::string_view rest) {
  std::string url(scheme);
  if (!user.empty()) {
    url.append(user);
    url += '@';
  }
  url.append(rest);
  return url;
}

// Quotes a value as a shell takes it after NAME=: as it is when no character of
// it means something to the shell, else in single quotes (a sender holds blanks
// and angle brackets).
std::string shell_word(const std::string& value) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789@%+=:,./_-[]";
  if (value.find_first_not_of(kPlain) == std::string::npos) return value;
  std::string word = "'";
  for (char c : value) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}

// Returns the lines a shell would set, for the settings that have a value.
std::string setting_lines(const std::vector<platform::ConfigChange>& changes) {
  std::string lines;
  for (const auto& [name, value] : changes) {
    if (!value.empty()) lines += name + "=" + shell_word(value) + "\n";
  }
  return lines;
}

void tell_environment_instead(const std::string& lines) {
  std::printf("Set these variables in every shell that runs Corvane:\n\n%s\n", lines.c_str());
}

}  // namespace

ServerFields server_fields(std::string_view news_url, std::string_view mail_url,
                           std::string_view smtp_url, std::string_view from) {
  news_url = without_blanks(news_url);
  mail_url = without_blanks(mail_url);
  smtp_url = without_blanks(smtp_url);
  const UrlParts news = split_url(news_url);
  const UrlParts mail = split_url(mail_url);
  const UrlParts smtp = split_url(smtp_url);
  ServerFields fields;
  fields.password_left_out = news.has_password || mail.has_password || smtp.has_password;
  fields.user = std::string(!news_url.empty()   ? news.user
                            : !mail_url.empty() ? mail.user
                                                : smtp.user);
  auto shown = [&](const UrlParts& url) {
    if (url.user == fields.user) return joined(url.scheme, "", url.rest);
    // A URL without a user beside a user name keeps its empty user part,
    // or storing it would put the user name in.
    if (url.user.empty()) return std::string(url.scheme) + "@" + std::string(url.rest);
    return joined(url.scheme, url.user, url.rest);
  };
  if (!news_url.empty()) fields.news = shown(news);
  if (!mail_url.empty()) fields.mail = shown(mail);
  if (!smtp_url.empty()) fields.smtp = shown(smtp);
  fields.from = std::string(without_blanks(from));
  return fields;
}

bool sender_taken(std::string_view from, std::string* why) {
  from = without_blanks(from);
  if (from.empty()) return true;
  // The sending writes the From line in UTF-8, so other bytes (from a terminal
  // in another character set) would be read as other letters.
  if (mime::to_utf8(from, nullptr) != from) {
    *why = "the text is not UTF-8";
    return false;
  }
  std::string field;
  std::vector<std::string> addresses;
  if (!mime::address_field("From", from, &field, &addresses, why)) return false;
  if (addresses.size() > 1) {
    *why = "a reply has one sender, not " + std::to_string(addresses.size());
    return false;
  }
  return true;
}

std::string server_url(std::string_view field, const char* tls_scheme, std::string_view user,
                       bool* password_left_out) {
  field = without_blanks(field);
  if (field.empty()) return {};
  const UrlParts url = split_url(field);
  std::string_view name = without_blanks(user);
  if (std::size_t colon = name.find(':'); colon != std::string_view::npos) {
    name = name.substr(0, colon);
    *password_left_out = true;
  }
  if (url.has_password) *password_left_out = true;
  return joined(url.scheme.empty() ? std::string_view(tls_scheme) : url.scheme,
                url.has_user ? url.user : name, url.rest);
}

std::vector<platform::ConfigChange> server_changes(const ServerFields& fields,
                                                   bool* password_left_out) {
  std::vector<platform::ConfigChange> changes = {
      {platform::kNewsServerKey,
       server_url(fields.news, kNewsTlsScheme, fields.user, password_left_out)},
      {platform::kMailServerKey,
       server_url(fields.mail, kMailTlsScheme, fields.user, password_left_out)},
      {platform::kSmtpServerKey,
       server_url(fields.smtp, kSmtpTlsScheme, fields.user, password_left_out)},
  };
  std::string why;
  if (sender_taken(fields.from, &why))
    changes.emplace_back(platform::kFromKey, std::string(without_blanks(fields.from)));
  return changes;
}

int store_servers(const ServerFields& fields, const std::string& path,
                  const platform::ConfigFile& file) {
  bool password_left_out = fields.password_left_out;
  const std::vector<platform::ConfigChange> changes = server_changes(fields, &password_left_out);
  if (std::string why; !sender_taken(fields.from, &why)) {
    std::printf("SETUPTR: %s=%s is not stored: %s.\n", platform::kFromKey,
                std::string(without_blanks(fields.from)).c_str(), why.c_str());
  }
  if (password_left_out) {
    std::fprintf(stderr,
                 "SETUPTR: a password does not belong in a server's URL and is not stored:\n"
                 "put it in ~/.netrc (machine HOST login USER password PASS, mode 600), or\n"
                 "type it when Tarvo asks.\n");
  }
  const std::string lines = setting_lines(changes);
  if (path.empty()) {
    if (lines.empty()) return 0;
    std::printf(
        "SETUPTR: neither XDG_CONFIG_HOME nor HOME is set, so no configuration file keeps\n"
        "the servers.\n");
    tell_environment_instead(lines);
    return 0;
  }
  if (!file.found && !file.complaints.empty()) {
    // A file that is there but cannot be read is not written over unseen.
    std::printf("SETUPTR: cannot read %s and leaves it as it is.\n", path.c_str());
    std::fprintf(stderr, "%s\n", file.complaints.front().c_str());
    if (!lines.empty()) tell_environment_instead(lines);
    return -1;
  }
  // With no file and no server there is nothing to keep, and no file is made
  // for it.
  if (!file.found && lines.empty()) return 0;
  const std::string text =
      platform::config_text_with(file.found ? file.text : kNewFileHeader, changes);
  if ((!file.found || text != file.text) && platform::write_config_file(path, text) != 0) {
    std::printf("SETUPTR: could not write %s: %s\n", path.c_str(), std::strerror(errno));
    if (!lines.empty()) tell_environment_instead(lines);
    return -1;
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty()) {
      std::printf("SETUPTR: stored %s=%s in %s\n", name.c_str(), value.c_str(), path.c_str());
    } else if (file.value(name) != nullptr) {
      std::printf("SETUPTR: removed %s from %s\n", name.c_str(), path.c_str());
    }
    // The value itself is not shown: it may hold a password.
    if (std::getenv(name.c_str()) != nullptr) {
      std::fprintf(stderr, "SETUPTR: %s is set in the environment too, which wins over the file.\n",
                   name.c_str());
    }
  }
  return 0;
}

}  // namespace setuptr

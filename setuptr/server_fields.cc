#include "setuptr/server_fields.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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

// A URL, or a bare host, at its user part.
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

// The lines a shell would set, for the settings that have a value.
std::string setting_lines(const std::vector<dos::ConfigChange>& changes) {
  std::string lines;
  for (const auto& [name, value] : changes) {
    if (!value.empty()) lines += name + "=" + value + "\n";
  }
  return lines;
}

void tell_environment_instead(const std::string& lines) {
  std::printf("Set these variables in every shell that runs Corvane:\n\n%s\n", lines.c_str());
}

}  // namespace

ServerFields server_fields(std::string_view news_url, std::string_view mail_url) {
  news_url = without_blanks(news_url);
  mail_url = without_blanks(mail_url);
  const UrlParts news = split_url(news_url);
  const UrlParts mail = split_url(mail_url);
  ServerFields fields;
  fields.password_left_out = news.has_password || mail.has_password;
  fields.user = std::string(!news_url.empty() ? news.user : mail.user);
  auto shown = [&](const UrlParts& url) {
    return joined(url.scheme, url.user == fields.user ? "" : url.user, url.rest);
  };
  if (!news_url.empty()) fields.news = shown(news);
  if (!mail_url.empty()) fields.mail = shown(mail);
  return fields;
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

std::vector<dos::ConfigChange> server_changes(const ServerFields& fields, bool* password_left_out) {
  return {
      {dos::kNewsServerKey,
       server_url(fields.news, kNewsTlsScheme, fields.user, password_left_out)},
      {dos::kMailServerKey,
       server_url(fields.mail, kMailTlsScheme, fields.user, password_left_out)},
  };
}

int store_servers(const ServerFields& fields, const std::string& path,
                  const dos::ConfigFile& file) {
  bool password_left_out = fields.password_left_out;
  const std::vector<dos::ConfigChange> changes = server_changes(fields, &password_left_out);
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
  // No file and no server: nothing to keep, and no file is made for it.
  if (!file.found && lines.empty()) return 0;
  const std::string text = dos::config_text_with(file.found ? file.text : kNewFileHeader, changes);
  if ((!file.found || text != file.text) && dos::write_config_file(path, text) != 0) {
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

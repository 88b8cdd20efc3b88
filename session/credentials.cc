/*
 * Resolves a server's login in three layers and turns the outcome into a message the user can act
 * on. server_login calls find_login, which tries the user's .netrc before it prompts on the
 * terminal. The file's text is cut into a flat token list, and find_netrc_login walks that list
 * entry by entry. A file with too open a mode ends the search at once, without a prompt.
 */
#include "session/credentials.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/console.h"
#include "platform/permissions.h"
#include "platform/stream.h"
#include "shared/text_utils.h"

namespace session {
namespace {

// Splits a .netrc into tokens, with quotes and escapes undone.
std::vector<std::string> netrc_tokens(std::string_view text) {
  std::vector<std::string> tokens;
  std::size_t i = 0;
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (i < text.size()) {
    while (i < text.size() && blank(text[i])) ++i;
    if (i >= text.size()) break;
    std::string token;
    if (text[i] == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        token += text[i];
      }
      // Steps over the closing quote; after an unclosed quote i ends past the text, which the loop
      // conditions tolerate.
      ++i;
    } else {
      for (; i < text.size() && !blank(text[i]); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) ++i;
        token += text[i];
      }
    }
    // A macro runs to the first empty line, and none of it is a token.
    if (token == "macdef") {
      // Line ends may be LF or CRLF, so both forms of an empty line are sought and the earlier one
      // ends the macro. Without either, the macro takes the rest of the text.
      std::size_t end = text.find("\n\n", i);
      std::size_t crlf = text.find("\r\n\r\n", i);
      if (crlf != std::string_view::npos && (end == std::string_view::npos || crlf < end))
        end = crlf;
      i = end == std::string_view::npos ? text.size() : end;
      continue;
    }
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// Gives an empty path when HOME is unset or not absolute, and find_login then goes straight to the
// prompt.
std::string netrc_path() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') return {};
  return std::string(home) + "/.netrc";
}

// Asks for the password on the terminal with echo off.
bool ask_password(std::string_view host, std::string_view user, std::string* password) {
  if (!platform::input_is_terminal()) return false;
  // Pushes out pending output first, so that it appears before the prompt, which goes to standard
  // error.
  std::fflush(stdout);
  std::fprintf(stderr, "Password for %.*s@%.*s: ", static_cast<int>(user.size()), user.data(),
               static_cast<int>(host.size()), host.data());
  std::fflush(stderr);
  bool silenced = platform::set_input_echo(false);
  char line[1024];
  bool got = std::fgets(line, sizeof line, stdin) != nullptr;
  if (silenced) platform::set_input_echo(true);
  // The user's Enter was not echoed, so the line is ended here.
  std::fputc('\n', stderr);
  if (!got) return false;
  std::size_t length = std::strlen(line);
  while (length > 0 && (line[length - 1] == '\n' || line[length - 1] == '\r')) --length;
  password->assign(line, length);
  // What was typed is not left in the buffer.
  std::memset(line, 0, sizeof line);
  return true;
}

}  // namespace

bool find_netrc_login(std::string_view text, std::string_view host, std::string_view user,
                      Login* login) {
  std::vector<std::string> tokens = netrc_tokens(text);
  Login fallback;
  bool have_fallback = false;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    bool is_default = tokens[i] == "default";
    if (tokens[i] != "machine" && !is_default) continue;
    bool matches =
        is_default || (i + 1 < tokens.size() && shared::equal_ignoring_case(tokens[i + 1], host));
    Login entry;
    bool has_password = false;
    std::size_t j = is_default ? i + 1 : i + 2;
    // Keys and values are read in pairs, so an unknown key is passed over with its value, and a
    // password that reads "default" does not end the entry.
    for (; j + 1 < tokens.size() && tokens[j] != "machine" && tokens[j] != "default"; j += 2) {
      if (tokens[j] == "login") entry.user = tokens[j + 1];
      if (tokens[j] == "password") {
        entry.password = tokens[j + 1];
        has_password = true;
      }
    }
    // Resumes at the token that ended this entry: for "machine h login u password p machine", j
    // stops at 6, i becomes 5, and the loop's ++i lands on the next "machine".
    i = j - 1;
    // An entry that names no login suits any requested user; one without a password is passed
    // over, so a later entry for the same host can still match.
    if (!matches || !has_password || (!user.empty() && !entry.user.empty() && entry.user != user))
      continue;
    if (!is_default) {
      *login = entry;
      if (login->user.empty()) login->user = std::string(user);
      return true;
    }
    // The first usable default is only remembered, since a machine entry further down still takes
    // precedence.
    if (!have_fallback) {
      fallback = entry;
      have_fallback = true;
    }
  }
  if (!have_fallback) return false;
  *login = fallback;
  if (login->user.empty()) login->user = std::string(user);
  return true;
}

PasswordSource find_login(std::string_view host, std::string_view user, Login* login,
                          std::string* error) {
  const std::string path = netrc_path();
  platform::Stream file;
  if (!path.empty() && file.open_host_for_reading(path.c_str(), "rb") == 0) {
    // A password that others may read is no secret, so it is not used.
    int mode = platform::host_file_mode(path.c_str());
    // Any group or other permission bit refuses the file before it is read: 0644 & 077 leaves 044,
    // while 0600 leaves 0.
    if (mode >= 0 && (mode & 077) != 0) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "%04o", mode);
      *error = path + " may be read by others (mode " + octal +
               "): its passwords are not used. Make it yours alone: chmod 600 " + path;
      return PasswordSource::kRefused;
    }
    std::string text;
    char block[4096];
    for (std::size_t got; (got = file.read(block, sizeof block)) > 0;) text.append(block, got);
    // A read error counts as not found, so a partly read file never supplies a login.
    bool found = !file.error() && find_netrc_login(text, host, user, login);
    std::fill(text.begin(), text.end(), '\0');
    if (found) return PasswordSource::kNetrc;
  }
  if (user.empty()) return PasswordSource::kNone;
  login->user = std::string(user);
  return ask_password(host, user, &login->password) ? PasswordSource::kAsked
                                                    : PasswordSource::kNone;
}

bool server_login(const net::ServerAddress& server, const char* what, bool needed, Login* login,
                  std::string* said) {
  said->clear();
  std::string error;
  switch (find_login(server.host, server.user, login, &error)) {
    case PasswordSource::kNetrc:
    case PasswordSource::kAsked:
      return true;
    // A refusal is reported even when the login was not needed.
    case PasswordSource::kRefused:
      *said = std::string(what) + " " + server.shown() + ": " + error + ".";
      return false;
    case PasswordSource::kNone:
      if (needed) {
        std::string user = server.user.empty() ? "USER" : server.user;
        *said = std::string(what) + " " + server.shown() + ": no password for " + user + "@" +
                server.host + ". Put it in ~/.netrc (machine " + server.host + " login " + user +
                " password ...; chmod 600), or run tarvo on a terminal to be asked for it.";
      }
      return false;
  }
  return false;
}

}  // namespace session

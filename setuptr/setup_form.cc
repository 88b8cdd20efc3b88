#include "setuptr/setup_form.h"

#include <cstdio>

#include "platform/console.h"

namespace setuptr {

namespace {

constexpr int kCtrlC = 3;
constexpr char kClearScreen[] = "\x1b[H\x1b[2J";

enum PageNumber { kNamePage, kPhonePage, kLinePage, kNewsPage, kMailPage, kUserPage };

struct Page {
  const char* title;
  const char* label;
  const char* hint;     // its lines after the first begin with two blanks
  std::size_t longest;  // the longest string it takes; 0 for a list
};

const Page kPages[kFormPages] = {
    {"You", "Your VEQ name", "The user name that you log on to VEQ with.", kFormStringMax},
    {"Dialling", "Telephone number",
     "The number that Tarvo dials: your local Tymnet node's, or VEQ's own.", kFormStringMax},
    {"Line", "Line to VEQ", "Through the Tymnet network, or one of VEQ's direct lines.", 0},
    {"News server", "News server",
     "The news server's URL: nntps://host[:port] (TLS from the start) or\r\n"
     "  nntp://host[:port] (STARTTLS when the server offers it). A host alone is\r\n"
     "  taken as nntps://host. Empty: Tarvo fetches no news.",
     kFormUrlMax},
    {"Mail server", "Mail server",
     "The mail server's URL: imaps://host[:port] (TLS from the start) or\r\n"
     "  imap://host[:port] (STARTTLS when the server offers it). A host alone is\r\n"
     "  taken as imaps://host. Empty: Tarvo fetches no mail.",
     kFormUrlMax},
    {"User name", "User name",
     "The name that you log on to both servers with: it goes into both URLs.\r\n"
     "  Empty: none (news is read without logging on). The password is not kept\r\n"
     "  here: it comes from ~/.netrc, or Tarvo asks for it.",
     kFormStringMax},
};

// The string a page edits; null for the list of the line's page.
std::string* string_of(Settings& settings, ServerFields& servers, int page) {
  switch (page) {
    case kNamePage:
      return &settings.veq_name;
    case kPhonePage:
      return &settings.phone;
    case kNewsPage:
      return &servers.news;
    case kMailPage:
      return &servers.mail;
    case kUserPage:
      return &servers.user;
    default:
      return nullptr;
  }
}
const std::string* string_of(const Settings& settings, const ServerFields& servers, int page) {
  return string_of(const_cast<Settings&>(settings), const_cast<ServerFields&>(servers), page);
}

// Whether a typed character goes into the page's string.
bool takes_character(int page, int key) {
  if (key < ' ' || key >= 127) return false;
  if (page < kNewsPage) return true;
  // A URL and a user name hold no blank, and the user name no password
  // after a ':'.
  return key != ' ' && !(page == kUserPage && key == ':');
}

// The settings a server page will store, as lines of the screen.
std::string stored_lines(const ServerFields& servers, int page) {
  bool password_left_out = false;
  std::string lines;
  for (const auto& [name, value] : server_changes(servers, &password_left_out)) {
    if ((name == dos::kNewsServerKey && page == kMailPage) ||
        (name == dos::kMailServerKey && page == kNewsPage)) {
      continue;
    }
    lines += "  To be stored: " + (value.empty() ? "no " + name : name + "=" + value) + "\r\n";
  }
  return lines;
}

}  // namespace

bool SetupForm::take(int key) {
  switch (key) {
    case dos::kKeyEscape:
    case dos::kKeyEnd:
    case kCtrlC:
      return false;
    case dos::kKeyUp:
      page_ = (page_ + kFormPages - 1) % kFormPages;
      return true;
    case dos::kKeyDown:
    case dos::kKeyEnter:
      page_ = (page_ + 1) % kFormPages;
      return true;
    case dos::kKeyLeft:
    case dos::kKeyRight:
      if (string_of(settings_, servers_, page_) == nullptr)
        settings_.line = settings_.line == Line::tymnet ? Line::direct : Line::tymnet;
      return true;
    default:
      break;
  }
  std::string* text = string_of(settings_, servers_, page_);
  if (text == nullptr) return true;
  if (key == dos::kKeyBackspace) {
    if (!text->empty()) text->pop_back();
  } else if (takes_character(page_, key) && text->size() < kPages[page_].longest) {
    // A name, a number or a URL is plain text: control bytes and others are
    // not typed in.
    text->push_back(static_cast<char>(key));
  }
  return true;
}

std::string SetupForm::screen() const {
  const Page& page = kPages[page_];
  char head[96];
  std::snprintf(head, sizeof head, "SETUPTR - Corvane Setup: %-20s Page %d of %d\r\n\r\n",
                page.title, page_ + 1, kFormPages);
  std::string text = std::string(kClearScreen) + head + "  " + page.label + ": ";
  const std::string* value = string_of(settings_, servers_, page_);
  if (value != nullptr) {
    text += *value + "_";
  } else {
    text += settings_.line == Line::tymnet ? "[Tymnet]  Direct line " : " Tymnet  [Direct line]";
  }
  text += std::string("\r\n\r\n  ") + page.hint + "\r\n\r\n";
  if (page_ >= kNewsPage) text += stored_lines(servers_, page_) + "\r\n";
  text += value != nullptr
              ? "Type the text; <Backspace> takes a character back, <Enter> ends it.\r\n"
              : "<Left> and <Right> choose.\r\n";
  text += "<Up> and <Down> move from page to page; <Escape> leaves SETUP.\r\n";
  return text;
}

int save_answer(int key) {
  if (key == 'y' || key == 'Y') return 1;
  if (key == 'n' || key == 'N' || key == dos::kKeyEscape || key == kCtrlC || key == dos::kKeyEnd)
    return 0;
  return -1;
}

}  // namespace setuptr

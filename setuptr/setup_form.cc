#include "setuptr/setup_form.h"

#include <cstdio>
#include <string>

#include "platform/console.h"

namespace setuptr {

namespace {

constexpr int kCtrlC = 3;
// Terminal sequences: cursor to the top left, then erase the whole screen.
constexpr char kClearScreen[] = "\x1b[H\x1b[2J";

enum PageNumber {
  kNamePage,
  kPhonePage,
  kLinePage,
  kNewsPage,
  kMailPage,
  kSmtpPage,
  kUserPage,
  kFromPage
};

struct Page {
  const char* title;
  const char* label;
  const char* hint;     // its lines after the first begin with two blanks
  std::size_t longest;  // the longest string it takes, in characters; 0 for a list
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
    {"Server for sending mail", "Sending server",
     "The server that takes the mail you send: smtps://host[:port] (TLS from\r\n"
     "  the start, port 465) or smtp://host[:port] (STARTTLS, port 587). A host\r\n"
     "  alone is taken as smtps://host. Empty: the mail goes through the\r\n"
     "  sendmail program (SENDMAIL, /usr/sbin/sendmail when it is not set).",
     kFormUrlMax},
    {"User name", "User name",
     "The name that you log on to the three servers with: it goes into their\r\n"
     "  URLs (a URL with a user of its own keeps it; smtp://@host names none).\r\n"
     "  Empty: none (news is read without logging on). The password is not kept\r\n"
     "  here: it comes from ~/.netrc, or Tarvo asks for it.",
     kFormStringMax},
    {"Your name and address", "From",
     "Who you are in the replies you send: Your Name <you@example.org>.\r\n"
     "  Every reply needs it. Empty: none, and no reply can be sent.",
     kFormSenderMax},
};

// Returns the string a page edits, or null for the list of the line's page.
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
    case kSmtpPage:
      return &servers.smtp;
    case kUserPage:
      return &servers.user;
    case kFromPage:
      return &servers.from;
    default:
      return nullptr;
  }
}
const std::string* string_of(const Settings& settings, const ServerFields& servers, int page) {
  return string_of(const_cast<Settings&>(settings), const_cast<ServerFields&>(servers), page);
}

bool continues_character(char byte) { return (static_cast<unsigned char>(byte) & 0xc0) == 0x80; }

// Counts the characters of a string as UTF-8 sequences (they are ASCII on every
// page but the sender's).
std::size_t characters(const std::string& text) {
  std::size_t count = 0;
  for (char byte : text) count += !continues_character(byte);
  return count;
}

// Whether the last character of a string waits for more of its bytes.
bool ends_in_part_of_character(const std::string& text) {
  std::size_t lead = text.size();
  while (lead > 0 && continues_character(text[lead - 1])) --lead;
  if (lead == 0) return false;
  const unsigned char first = static_cast<unsigned char>(text[lead - 1]);
  const std::size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc0 ? 2 : 1;
  return text.size() - (lead - 1) < length;
}

// Whether a typed character goes into the page's string.
bool takes_character(int page, int key) {
  // A sender's name may be written in any script, and the terminal's UTF-8
  // comes byte by byte.
  if (page == kFromPage) return key >= ' ' && key != 127 && key <= 255;
  if (key < ' ' || key >= 127) return false;
  if (page < kNewsPage) return true;
  // A URL and a user name hold no blank, and the user name no password
  // after a ':'.
  return key != ' ' && !(page == kUserPage && key == ':');
}

// Whether a page stores the setting `name`; the user name goes into every
// server's URL.
bool page_stores(int page, const std::string& name) {
  switch (page) {
    case kNewsPage:
      return name == platform::kNewsServerKey;
    case kMailPage:
      return name == platform::kMailServerKey;
    case kSmtpPage:
      return name == platform::kSmtpServerKey;
    case kUserPage:
      return name != platform::kFromKey;
    case kFromPage:
      return name == platform::kFromKey;
    default:
      return false;
  }
}

// Returns the settings a page of the configuration file will store, as lines of
// the screen; a sender that cannot be stored says why.
std::string stored_lines(const ServerFields& servers, int page) {
  if (std::string why; page == kFromPage && !sender_taken(servers.from, &why))
    return "  Not to be stored: " + why + ".\r\n";
  bool password_left_out = false;
  std::string lines;
  for (const auto& [name, value] : server_changes(servers, &password_left_out)) {
    if (!page_stores(page, name)) continue;
    lines += "  To be stored: " + (value.empty() ? "no " + name : name + "=" + value) + "\r\n";
  }
  return lines;
}

}  // namespace

bool SetupForm::take(int key) {
  refused_ = false;
  const bool leaves_page =
      key == platform::kKeyUp || key == platform::kKeyDown || key == platform::kKeyEnter;
  // A sender that no server takes is not stored: the page says so and
  // waits for one that is.
  if (std::string why; leaves_page && page_ == kFromPage && !sender_taken(servers_.from, &why)) {
    refused_ = true;
    return true;
  }
  switch (key) {
    case platform::kKeyEscape:
    case platform::kKeyEnd:
    case kCtrlC:
      return false;
    case platform::kKeyUp:
      page_ = (page_ + kFormPages - 1) % kFormPages;
      return true;
    case platform::kKeyDown:
    case platform::kKeyEnter:
      page_ = (page_ + 1) % kFormPages;
      return true;
    case platform::kKeyLeft:
    case platform::kKeyRight:
      if (string_of(settings_, servers_, page_) == nullptr)
        settings_.line = settings_.line == Line::kTymnet ? Line::kDirect : Line::kTymnet;
      return true;
    default:
      break;
  }
  std::string* text = string_of(settings_, servers_, page_);
  if (text == nullptr) return true;
  if (key == platform::kKeyBackspace) {
    // A character of several bytes is taken back whole.
    while (!text->empty() && continues_character(text->back())) text->pop_back();
    if (!text->empty()) text->pop_back();
  } else if (takes_character(page_, key) && (continues_character(static_cast<char>(key))
                                                 ? ends_in_part_of_character(*text)
                                                 : characters(*text) < kPages[page_].longest)) {
    // No control byte is typed in, because a line of the files holds none.
    text->push_back(static_cast<char>(key));
  }
  return true;
}

std::string SetupForm::screen() const {
  const Page& page = kPages[page_];
  char head[96];
  std::snprintf(head, sizeof head, "SETUPTR - Corvane Setup: %-23s Page %d of %d\r\n\r\n",
                page.title, page_ + 1, kFormPages);
  std::string text = std::string(kClearScreen) + head + "  " + page.label + ": ";
  const std::string* value = string_of(settings_, servers_, page_);
  if (value != nullptr) {
    text += *value + "_";
  } else {
    text += settings_.line == Line::kTymnet ? "[Tymnet]  Direct line " : " Tymnet  [Direct line]";
  }
  text += std::string("\r\n\r\n  ") + page.hint + "\r\n\r\n";
  if (page_ >= kNewsPage) text += stored_lines(servers_, page_);
  if (refused_) text += "  The page is left once it holds a mail address, or nothing.\r\n";
  if (page_ >= kNewsPage) text += "\r\n";
  text += value != nullptr
              ? "Type the text; <Backspace> takes a character back, <Enter> ends it.\r\n"
              : "<Left> and <Right> choose.\r\n";
  text += "<Up> and <Down> move from page to page; <Escape> leaves SETUP.\r\n";
  return text;
}

int save_answer(int key) {
  if (key == 'y' || key == 'Y') return 1;
  if (key == 'n' || key == 'N' || key == platform::kKeyEscape || key == kCtrlC ||
      key == platform::kKeyEnd)
    return 0;
  return -1;
}

}  // namespace setuptr

/*
 * Holds the state of the three-page form and draws it as text, without reading keys or writing to
 * the terminal itself. The caller alternates screen and take until take returns false, then asks
 * the save question and passes keys to save_answer until one counts. Edits go to the form's own
 * copy of the settings, so leaving the form changes nothing for the caller.
 */
#include "setuptr/setup_form.h"

#include <cstdio>

#include "platform/console.h"

namespace setuptr {

namespace {

constexpr int kCtrlC = 3;
// Terminal sequences: cursor to the top left, then erase the whole screen.
constexpr char kClearScreen[] = "\x1b[H\x1b[2J";

struct Page {
  const char* title;
  const char* label;
  const char* hint;
};

// The order is tied to string_of, which treats pages 0 and 1 as strings and any other as the list.
const Page kPages[kFormPages] = {
    {"You", "Your VEQ name", "The user name that you log on to VEQ with."},
    {"Dialling", "Telephone number",
     "The number that Tarvo dials: your local Tymnet node's, or VEQ's own."},
    {"Line", "Line to VEQ", "Through the Tymnet network, or one of VEQ's direct lines."},
};

// The string a page edits; null for the list of the last page.
std::string* string_of(Settings& settings, int page) {
  if (page == 0) return &settings.veq_name;
  if (page == 1) return &settings.phone;
  return nullptr;
}
const std::string* string_of(const Settings& settings, int page) {
  // Casting const away is harmless here: the other overload only takes an address, and the result
  // is const again.
  return string_of(const_cast<Settings&>(settings), page);
}

}  // namespace

bool SetupForm::take(int key) {
  switch (key) {
    case dos::kKeyEscape:
    case dos::kKeyEnd:
    case kCtrlC:
      return false;
    case dos::kKeyUp:
      // Adding kFormPages first keeps the remainder from going negative: from page 0, (0 + 3 - 1)
      // % 3 gives 2.
      page_ = (page_ + kFormPages - 1) % kFormPages;
      return true;
    case dos::kKeyDown:
    case dos::kKeyEnter:
      page_ = (page_ + 1) % kFormPages;
      return true;
    case dos::kKeyLeft:
    case dos::kKeyRight:
      // With two choices, either arrow simply switches to the other one. On a string page the
      // arrows do nothing.
      if (string_of(settings_, page_) == nullptr)
        settings_.line = settings_.line == Line::tymnet ? Line::direct : Line::tymnet;
      return true;
    default:
      break;
  }
  std::string* text = string_of(settings_, page_);
  if (text == nullptr) return true;
  // A stored string longer than kFormStringMax is kept whole; it can be shortened but takes no new
  // characters until it is below the limit.
  if (key == dos::kKeyBackspace) {
    if (!text->empty()) text->pop_back();
  } else if (key >= ' ' && key < 127 && text->size() < kFormStringMax) {
    // A name or a number is plain text: control bytes and others are not typed in.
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
  const std::string* value = string_of(settings_, page_);
  if (value != nullptr) {
    text += *value + "_";
  } else {
    // Both texts are 22 characters wide, so only the brackets move when the choice changes.
    text += settings_.line == Line::tymnet ? "[Tymnet]  Direct line " : " Tymnet  [Direct line]";
  }
  text += std::string("\r\n\r\n  ") + page.hint + "\r\n\r\n";
  text += value != nullptr
              ? "Type the text; <Backspace> takes a character back, <Enter> ends it.\r\n"
              : "<Left> and <Right> choose.\r\n";
  text += "<Up> and <Down> move from page to page; <Escape> leaves SETUP.\r\n";
  return text;
}

int save_answer(int key) {
  if (key == 'y' || key == 'Y') return 1;
  // The end of the input has to count as an answer, or a caller that asks until it gets one would
  // never finish.
  if (key == 'n' || key == 'N' || key == dos::kKeyEscape || key == kCtrlC || key == dos::kKeyEnd)
    return 0;
  return -1;
}

}  // namespace setuptr

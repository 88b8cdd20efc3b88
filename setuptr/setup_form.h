// Declares SETUPTR's form, which has one parameter on each page: the three of
// SETUPTR.CFG, then those of TARVO's session (its three servers, the user name
// that goes into their URLs and the sender of the replies). Up and Down move
// from page to page (down from the last comes back to the first), Left and
// Right choose in a list, characters edit a string, Enter ends it, and Escape
// leaves. The sender's page can be left only with a sender that can be stored
// (or none).
#ifndef CORVANE_SETUPTR_SETUP_FORM_H
#define CORVANE_SETUPTR_SETUP_FORM_H

#include <string>

#include "setuptr/server_fields.h"
#include "setuptr/setup_settings.h"

namespace setuptr {

constexpr int kFormPages = 8;
// Longest string a page takes, in characters: for a server's URL, for the
// sender, and for any other.
constexpr std::size_t kFormUrlMax = 100;
constexpr std::size_t kFormSenderMax = 100;
constexpr std::size_t kFormStringMax = 40;

class SetupForm {
 public:
  explicit SetupForm(const Settings& settings, const ServerFields& servers = {})
      : settings_(settings), servers_(servers) {}
  // Takes one key (a character or a platform::kKey* value). Returns false once the
  // form is left (Escape, Ctrl-C or the end of the input).
  bool take(int key);
  // Returns the page shown, 0 to kFormPages - 1.
  int page() const { return page_; }
  const Settings& settings() const { return settings_; }
  const ServerFields& servers() const { return servers_; }
  // Returns the screen of the current page, from the terminal's top left.
  std::string screen() const;

 private:
  Settings settings_;
  ServerFields servers_;
  int page_ = 0;
  bool refused_ = false;  // the last key would have left a sender that is not stored
};

// The question after the form.
inline constexpr char kSaveQuestion[] = "\nSave your changes? Y)es or N)o ";
// Says what a key answers to it: 1 to save (y, Y), 0 not to (n, N, Escape,
// Ctrl-C, the end of the input), -1 for no answer (the question is asked on).
int save_answer(int key);

}  // namespace setuptr

#endif

// What both readers of a message (GMime's parser in mime_message.cc, the
// reader of plain articles in plain_message.cc) take from GMime's own
// functions, so that a field comes out the same whichever of them read it.
// Internal to mime/: it includes GMime's headers.
#ifndef CORVANE_MIME_GMIME_FIELDS_H
#define CORVANE_MIME_GMIME_FIELDS_H

#include <gmime/gmime.h>

#include <memory>
#include <string>
#include <vector>

#include "mime/mime_message.h"

namespace mime {

// Makes GMime's tables, once for the process.
void init_gmime();

// Owners of what GMime and GLib hand out, so that every way out frees it.
struct ObjectUnref {
  void operator()(void* object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
template <typename T>
using Object = std::unique_ptr<T, ObjectUnref>;

struct GFree {
  void operator()(void* p) const { g_free(p); }
};
using GText = std::unique_ptr<char, GFree>;

inline std::string text_of(const char* s) { return s != nullptr ? std::string(s) : std::string(); }

// A message-id as GMime gives it (without them), in its angle brackets.
std::string bracketed(const char* id);

// The message-ids of a References or In-Reply-To value (unfolded), each in
// its angle brackets; empty ones are left out.
std::vector<std::string> message_ids(const std::string& value);

// From the first mailbox of an address list (in a group, its first
// member): its decoded name and its address. Both stay empty without one.
void take_first_mailbox(InternetAddressList* list, Message* message);

// An address list as "Name <address>, ..."; empty for none.
std::string addresses(InternetAddressList* list);

// CR LF and a lone CR become LF.
std::string unix_lines(std::string text);

// A body that holds one text: its line feeds at the end made one.
void end_with_one_line_feed(std::string* text);

}  // namespace mime

#endif

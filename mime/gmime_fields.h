// Both readers of a message (GMime's parser in mime_message.cc, and the reader of plain articles in
// plain_message.cc) take these from GMime's own functions, so that a field comes out the same
// whichever of them read it. The header is internal to mime/, because it includes GMime's headers.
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

// These own what GMime and GLib hand out, so that every way out frees it.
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

// Returns a message-id in its angle brackets; GMime gives it without them.
std::string bracketed(const char* id);

// Returns the message-ids of a References or In-Reply-To value (unfolded), each in its angle
// brackets. Empty ones are left out.
std::vector<std::string> message_ids(const std::string& value);

// Takes the decoded name and the address from the first mailbox of an address list (in a group, its
// first member). Both stay empty when there is none.
void take_first_mailbox(InternetAddressList* list, Message* message);

// Returns an address list as "Name <address>, ...", or empty for none.
std::string addresses(InternetAddressList* list);

// Turns CR LF and a lone CR into LF.
std::string unix_lines(std::string text);

// Makes the line feeds at the end of a body that holds one text into one.
void end_with_one_line_feed(std::string* text);

}  // namespace mime

#endif

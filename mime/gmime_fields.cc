/*
 * Turns what GMime reads from header fields into plain strings, and evens out line ends. The
 * sender comes from a depth-first search of the address list, and message-ids get back their angle
 * brackets. Results are copied, so they outlive the GMime objects they came from.
 */
#include "mime/gmime_fields.h"

namespace mime {
namespace {

// GMimeReferences is no GObject, so g_object_unref cannot free it.
struct ReferencesFree {
  void operator()(GMimeReferences* refs) const {
    if (refs != nullptr) g_mime_references_free(refs);
  }
};
using References = std::unique_ptr<GMimeReferences, ReferencesFree>;

// The pointer is borrowed from the list and must not outlive it. An empty group is passed over for
// the next address, and groups are searched at most two levels deep.
InternetAddressMailbox* first_mailbox(InternetAddressList* list, int depth) {
  if (list == nullptr || depth > 2) return nullptr;
  int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) return INTERNET_ADDRESS_MAILBOX(address);
    if (INTERNET_ADDRESS_IS_GROUP(address)) {
      InternetAddressGroup* group = INTERNET_ADDRESS_GROUP(address);
      if (auto* m = first_mailbox(internet_address_group_get_members(group), depth + 1)) return m;
    }
  }
  return nullptr;
}

}  // namespace

void init_gmime() {
  // A function's static is set up once, even when several threads arrive together.
  static const bool ready = [] {
    g_mime_init();
    return true;
  }();
  (void)ready;
}

std::string bracketed(const char* id) {
  std::string out(1, '<');
  out.append(id).push_back('>');
  return out;
}

std::vector<std::string> message_ids(const std::string& value) {
  std::vector<std::string> ids;
  if (value.empty()) return ids;
  References refs(g_mime_references_parse(nullptr, value.c_str()));
  if (!refs) return ids;
  int count = g_mime_references_length(refs.get());
  for (int i = 0; i < count; ++i) {
    const char* id = g_mime_references_get_message_id(refs.get(), i);
    if (id != nullptr && *id != '\0') ids.push_back(bracketed(id));
  }
  return ids;
}

void take_first_mailbox(InternetAddressList* list, Message* message) {
  // Without a mailbox the message is left untouched.
  if (InternetAddressMailbox* from = first_mailbox(list, 0)) {
    message->from_name = text_of(internet_address_get_name(INTERNET_ADDRESS(from)));
    message->from_address = text_of(internet_address_mailbox_get_addr(from));
  }
}

std::string addresses(InternetAddressList* list) {
  if (list == nullptr || internet_address_list_length(list) == 0) return {};
  // FALSE asks for names as readable text, not as encoded words.
  GText text(internet_address_list_to_string(list, nullptr, FALSE));
  return text_of(text.get());
}

std::string unix_lines(std::string text) {
  std::size_t cr = text.find('\r');
  if (cr == std::string::npos) return text;
  // The text is rewritten in place, as put never passes i: "a\r\nb\rc" becomes "a\nb\nc", 6 bytes
  // cut to 5.
  std::size_t put = cr;
  for (std::size_t i = cr; i < text.size(); ++i) {
    if (text[i] == '\r') {
      text[put++] = '\n';
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      text[put++] = text[i];
    }
  }
  text.resize(put);
  return text;
}

void end_with_one_line_feed(std::string* text) {
  while (!text->empty() && text->back() == '\n') text->pop_back();
  // An empty text also gets its line feed here.
  text->push_back('\n');
}

}  // namespace mime

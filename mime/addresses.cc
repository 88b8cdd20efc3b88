/*
 * Converts between the text of an address field and a flat list of mailboxes, using GMime for both
 * directions. Reading walks the parsed list and descends into groups, so members appear in place
 * of their group; the results are copies that outlive GMime's objects.
 */
#include "mime/addresses.h"

#include "mime/gmime_fields.h"

namespace mime {
namespace {

void add_mailboxes(InternetAddressList* list, int depth, std::vector<Mailbox>* out) {
  // RFC 5322 allows no group inside a group, so two levels are read and no more.
  if (list == nullptr || depth > 2) return;
  const int count = internet_address_list_length(list);
  for (int i = 0; i < count; ++i) {
    InternetAddress* address = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_MAILBOX(address)) {
      const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(address));
      // A mailbox without an address is dropped, even if it has a name.
      if (addr == nullptr || *addr == '\0') continue;
      out->push_back(Mailbox{text_of(internet_address_get_name(address)), addr});
    } else if (INTERNET_ADDRESS_IS_GROUP(address)) {
      add_mailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(address)), depth + 1,
                    out);
    }
  }
}

}  // namespace

std::vector<Mailbox> parse_mailboxes(std::string_view value) {
  std::vector<Mailbox> mailboxes;
  if (value.empty()) return mailboxes;
  init_gmime();
  // The view may lack a terminator, which the parser needs.
  const std::string text(value);
  Object<InternetAddressList> list(internet_address_list_parse(nullptr, text.c_str()));
  // A failed parse gives a null list, which adds nothing.
  add_mailboxes(list.get(), 0, &mailboxes);
  return mailboxes;
}

std::string mailbox_text(const Mailbox& mailbox) {
  if (mailbox.name.empty()) return mailbox.address;
  init_gmime();
  Object<InternetAddress> address(
      internet_address_mailbox_new(mailbox.name.c_str(), mailbox.address.c_str()));
  // FALSE turns off header encoding.
  GText text(internet_address_to_string(address.get(), nullptr, FALSE));
  return text_of(text.get());
}

}  // namespace mime

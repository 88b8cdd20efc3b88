// These functions read the mailboxes of an address field (From, To, Cc, Bcc, which are RFC 5322's
// address lists) as GMime's parser reads them, so that a writer's reply can name whom it goes to.
#ifndef CORVANE_MIME_ADDRESSES_H
#define CORVANE_MIME_ADDRESSES_H

#include <string>
#include <string_view>
#include <vector>

namespace mime {

struct Mailbox {
  std::string name;  // the display name (or the comment after the address), decoded; may be empty
  std::string address;  // "alice@example.org" as it stands; a bare word has no '@'
};

// Returns every mailbox of an address list in order, the members of its groups included. What does
// not read as an address is left out.
std::vector<Mailbox> parse_mailboxes(std::string_view value);

// Writes one mailbox as a header line names it: "Name <address>", with the name quoted when it
// holds a character that has a meaning in an address list (a comma, a dot), or the address alone
// when there is no name. UTF-8 stays as it is.
std::string mailbox_text(const Mailbox& mailbox);

}  // namespace mime

#endif

// The mailboxes of an address field (From, To, Cc, Bcc: RFC 5322's address
// lists) as GMime's parser reads them, for a writer's reply that names
// whom it goes to.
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

// Every mailbox of an address list, the members of its groups among them,
// in their order; what does not read as an address is left out.
std::vector<Mailbox> parse_mailboxes(std::string_view value);

// One mailbox as a header line names it: "Name <address>", the name quoted
// when it holds what an address list gives a meaning to (a comma, a dot);
// the address alone when there is no name. UTF-8 stays as it is.
std::string mailbox_text(const Mailbox& mailbox);

}  // namespace mime

#endif

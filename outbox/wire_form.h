// wire_form makes a reply of the queue into the message that goes to a server: the writer's header
// lines with the kit's own (From, Date, Message-ID, References, In-Reply-To, the MIME lines),
// non-ASCII text in encoded words, the body in UTF-8 (8bit, or quoted-printable when a line is too
// long for the wire), and for mail the envelope.
#ifndef CORVANE_OUTBOX_WIRE_FORM_H
#define CORVANE_OUTBOX_WIRE_FORM_H

#include <cstdint>
#include <string>
#include <vector>

#include "outbox/reply_queue.h"

namespace outbox {

struct WireMessage {
  std::string bytes;   // head, blank line, body; LF line ends
  std::string sender;  // the From address alone (mail's envelope)
  std::vector<std::string>
      recipients;          // the To, Cc and Bcc addresses (mail); Bcc is left out of bytes
  std::string newsgroups;  // the groups (news), commas between, no blanks
};

// `from` is the sender as the FROM setting names them ("Name <address>"); a From line of the
// writer's text wins. `now` is the moment of sending. Returns 0, or -1 with *why when the reply
// cannot go as it is (no sender, no group, an address that does not read).
int wire_form(const Reply& reply, const std::string& from, std::int64_t now, WireMessage* out,
              std::string* why);

}  // namespace outbox

#endif

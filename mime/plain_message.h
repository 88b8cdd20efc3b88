// This reads the common article, one text/plain part, without GMime's parser. Its head is read
// here, and the fields that need decoding are handed to GMime's own functions one at a time.
// parse_message tries this reading first. A message it does not take goes through GMime whole, and
// one it takes comes out exactly as GMime's reading of it.
#ifndef CORVANE_MIME_PLAIN_MESSAGE_H
#define CORVANE_MIME_PLAIN_MESSAGE_H

#include <string_view>

#include "mime/mime_message.h"

namespace mime {

// Reads a message of one plain text (no Content-Type, or text/plain with
// plain parameters; transfer encoding none, 7bit, 8bit, binary,
// quoted-printable or base64; no Content-Disposition) whose head holds
// only well-formed fields, each of those that make a Message at most once,
// and ends at an empty line. Returns true with *message filled, or false for every other message
// and for one it cannot be sure of; then *message is unspecified and GMime must read the message.
bool read_plain_message(std::string_view bytes, Message* message);

// Does what parse_message does through GMime alone, without the reading above; the tests hold that
// reading against this one.
int parse_message_with_gmime(std::string_view bytes, Message* message, std::string* error);

// Returns the name of the first field in which two readings of a message differ ("from_name", ...,
// "others"), or null when they are the same.
const char* first_difference(const Message& a, const Message& b);

}  // namespace mime

#endif

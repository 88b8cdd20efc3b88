// The common article read without GMime's parser: one text/plain part, its
// head read here, the fields that need decoding handed to GMime's own
// functions one at a time. parse_message tries it first; a message it does
// not take goes through GMime whole, and one it takes comes out exactly as
// GMime's reading of it.
#ifndef CORVANE_MIME_PLAIN_MESSAGE_H
#define CORVANE_MIME_PLAIN_MESSAGE_H

#include <string_view>

#include "mime/mime_message.h"

namespace mime {

// Reads a message of one plain text (no Content-Type, or text/plain with
// plain parameters; transfer encoding none, 7bit, 8bit, binary,
// quoted-printable or base64; no Content-Disposition) whose head holds
// only well-formed fields, each of those that make a Message at most once,
// and ends at an empty line. True with *message filled; false for every
// other message, or one that it cannot be sure of (then *message is
// unspecified and GMime must read it).
bool read_plain_message(std::string_view bytes, Message* message);

// parse_message through GMime alone, without the reading above: what the
// tests hold that reading against.
int parse_message_with_gmime(std::string_view bytes, Message* message, std::string* error);

// The name of the first field in which two readings of a message differ
// ("from_name", ..., "others"), or null when they are the same.
const char* first_difference(const Message& a, const Message& b);

}  // namespace mime

#endif

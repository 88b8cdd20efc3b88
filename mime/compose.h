// These functions put messages together for sending: header fields in the form the internet carries
// them (RFC 2047 encoded words for text that is not ASCII, folded lines), addresses, dates and
// quoted-printable bodies. Lines end in LF; the protocols' clients make them CR LF.
#ifndef CORVANE_MIME_COMPOSE_H
#define CORVANE_MIME_COMPOSE_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mime {

// Returns "Name: value" for unstructured text (Subject, Organization ...), encoded where it is not
// ASCII and folded, without its line end.
std::string text_field(std::string_view name, std::string_view value);

// Reads an address list as the user wrote it ("Jörg Brandt <j@x>, b@x"). It puts the field (names
// encoded, folded) in *field and the bare addresses in *addresses. Returns false when the value
// holds no address, or a part that does not read as one (*why says which).
bool address_field(std::string_view name, std::string_view value, std::string* field,
                   std::vector<std::string>* addresses, std::string* why);

// Returns a moment (seconds since 1970) as a Date field's value in the local time zone: "Sun, 03
// Jan 2027 18:01:00 +0100".
std::string date_value(std::int64_t utc);

// Returns a body in quoted-printable, for a text whose lines are too long for the wire (LF line
// ends, each line at most 76 characters).
std::string quoted_printable(std::string_view body);

}  // namespace mime

#endif

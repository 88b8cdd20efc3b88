// Gives the columns a terminal uses for a character, as the C library measures
// it for the LC_CTYPE locale. The screen's curses library measures with the
// same call, so rows it lays out are drawn as they were measured.
#ifndef CORVANE_PLATFORM_CHAR_WIDTH_H
#define CORVANE_PLATFORM_CHAR_WIDTH_H

namespace platform {

// Returns 0 (a combining mark, a joiner), 1 or 2 (East Asian wide, emoji), or
// -1 when the library does not know the character as printable.
int char_columns(char32_t c);

}  // namespace platform

#endif

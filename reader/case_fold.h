// Text folded for a search that disregards case, the same in every
// locale: each letter as Unicode's full case folding gives it, so that
// "KÖLN" finds "Köln", "STRASSE" finds "Straße" and "ǅ" finds "Ǆ".
#ifndef CORVANE_READER_CASE_FOLD_H
#define CORVANE_READER_CASE_FOLD_H

#include <string>
#include <string_view>

namespace reader {

// The text with every character of UTF-8 folded (CaseFolding.txt's
// statuses C and F); a byte that is not part of a UTF-8 character stays
// as it is, and so does a line end, so that the folded text has the
// lines of the text in the same order.
std::string fold_case(std::string_view text);

// Appends the folded text to `out` (for a caller that folds in a buffer
// of its own).
void append_folded(std::string_view text, std::string* out);

}  // namespace reader

#endif

// Folds text for a search that disregards case, the same way in every locale: each letter becomes
// what Unicode's full case folding gives, so that "KÖLN" finds "Köln", "STRASSE" finds "Straße" and
// "ǅ" finds "Ǆ".
#ifndef CORVANE_READER_CASE_FOLD_H
#define CORVANE_READER_CASE_FOLD_H

#include <string>
#include <string_view>

namespace reader {

// Returns the text with every UTF-8 character folded (statuses C and F of CaseFolding.txt). A byte
// that is not part of a UTF-8 character stays as it is, and so does a line end, so the folded text
// has the same lines as the text, in the same order.
std::string fold_case(std::string_view text);

// Appends the folded text to `out`, for a caller that folds into a buffer of its own.
void append_folded(std::string_view text, std::string* out);

}  // namespace reader

#endif

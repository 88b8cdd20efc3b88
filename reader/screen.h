// Runs the full-screen reader on a terminal (ncurses) as a thin layer that draws what the browser
// lays out and hands it the keys.
#ifndef CORVANE_READER_SCREEN_H
#define CORVANE_READER_SCREEN_H

namespace reader {

class Library;

// Runs the reader until the user leaves it and gives the terminal back as it was. Returns the
// reading mode's exit code.
int run_screen(Library& library);

}  // namespace reader

#endif

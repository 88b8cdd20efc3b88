// Tarvo, the communications program of Corvane.
#ifndef CORVANE_TARVO_TARVO_H
#define CORVANE_TARVO_TARVO_H

namespace tarvo {

// Tarvo as a program; returns the exit code. This build says what it is
// and where it found the home directory, and ends.
int run_tarvo(int argc, const char* const* argv);

}  // namespace tarvo

#endif

/*
 * Prints a banner and the home directory named by TRDIR, or a note when it is unset, and returns
 * 0.
 */
#include "tarvo/tarvo.h"

#include <cstdio>
#include <cstdlib>

namespace tarvo {

int run_tarvo(int, const char* const*) {
  const char* home = std::getenv("TRDIR");
  std::printf("Tarvo - the communications program of Corvane.\n");
  std::printf("Home directory: %s\n", home ? home : "(TRDIR is not set)");
  std::printf("This version does not dial VEQ yet; it ends here.\n");
  return 0;
}

}  // namespace tarvo

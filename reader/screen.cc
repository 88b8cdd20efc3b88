#include "reader/screen.h"

#include <cstdio>

#include "reader/reader.h"

namespace reader {

int run_screen(Library&) {
  std::fputs("tarvo -r: the full-screen reader is not built yet; use --list or --show.\n", stderr);
  return kReaderRefused;
}

}  // namespace reader

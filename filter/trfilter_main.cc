// TRFILTER: not built yet.
#include <cstdio>

int main() {
  std::printf("TRFILTER: not built yet\n");
  return 1;
}

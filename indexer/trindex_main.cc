// TRINDEX: not built yet.
#include <cstdio>

int main() {
  std::printf("TRINDEX: not built yet\n");
  return 1;
}

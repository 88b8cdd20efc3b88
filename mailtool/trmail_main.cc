// TRMAIL: not built yet.
#include <cstdio>

int main() {
  std::printf("TRMAIL: not built yet\n");
  return 1;
}

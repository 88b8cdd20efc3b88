// TRCLEAN: not built yet.
#include <cstdio>

int main() {
  std::printf("TRCLEAN: not built yet\n");
  return 1;
}

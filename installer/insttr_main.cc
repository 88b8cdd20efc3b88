// INSTTR: not built yet.
#include <cstdio>

int main() {
  std::printf("INSTTR: not built yet\n");
  return 1;
}

// TRUPDATE: not built yet.
#include <cstdio>

int main() {
  std::printf("TRUPDATE: not built yet\n");
  return 1;
}

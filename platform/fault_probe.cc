// Makes four changes to the disk, for the tests of the kill switch:
//   fault_probe DIR   creates DIR\A.TXT, writes two blocks to it, and
//                     puts it in the place of DIR\B.TXT.
#include <string>

#include "platform/files.h"
#include "platform/stream.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  std::string a = std::string(argv[1]) + "\\A.TXT";
  std::string b = std::string(argv[1]) + "\\B.TXT";
  platform::Stream file;
  if (file.open(a.c_str(), "wb") != 0) return 3;  // change 1: created
  file.puts("first block.");
  if (file.flush() != 0) return 4;  // change 2
  file.puts("second block");
  if (file.close() != 0) return 5;                                  // change 3
  if (platform::replace_file(a.c_str(), b.c_str()) != 0) return 6;  // change 4
  return 0;
}

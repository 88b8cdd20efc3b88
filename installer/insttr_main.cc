// INSTTR: puts the Corvane system on a hard disk.
#include "installer/driver.h"

int main(int argc, char** argv) {
  installer::Installer installer;
  int exit_code = installer::run_installer_or_exit(installer, argc, argv);
  return exit_code;
}

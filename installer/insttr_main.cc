// INSTTR: puts the Corvane system on a hard disk.
#include "installer/driver.h"

int main(int argc, char** argv) { return insttr::run_installer(argc, argv); }

// SETUPTR: keeps the user's VEQ name in Corvane's settings.
#include "setuptr/setup_settings.h"

int main(int argc, char** argv) { return setuptr::run_setup(argc, argv); }

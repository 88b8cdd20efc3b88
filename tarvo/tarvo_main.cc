// TARVO: the communications program of Corvane.
#include "tarvo/tarvo.h"

int main(int argc, char** argv) { return tarvo::run_tarvo(argc, argv); }

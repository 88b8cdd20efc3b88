// TRINDEX: indexes a capture (direct mode) or the topic files of JOINED.TXT.
#include "indexer/trindex.h"

int main(int argc, char** argv) { indexer::run_trindex(argc, argv); }

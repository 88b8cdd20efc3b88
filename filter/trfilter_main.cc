// TRFILTER: filtered copies of the captures by the filter map.
#include "filter/filter_map.h"
#include "shared/tool_frame.h"

namespace {
filter::FilterMap filter_map;
}

int main(int, char** argv) {
  frame::start_frame(argv[0]);
  filter::Status status = filter::run_trfilter(&filter_map);
  frame::fatal_exit(status.code, status.second);
}

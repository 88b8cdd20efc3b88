// The reader's tests add this to the one test home: the built tools, the
// filter map and the distribution's pattern lists stand ready for file()
// to run TARVO's session over the sample captures.
#ifndef CORVANE_READER_SAMPLE_HOME_H
#define CORVANE_READER_SAMPLE_HOME_H

#include "testkit/test_home.h"

namespace reader {

// The home holds the built tools and the distribution's filter lists.
class SampleHome : public testkit::TestHome {
 public:
  SampleHome() { install_filter_lists(); }
};

}  // namespace reader

#endif

// TRFILTER drops the lines of the captures that the filter map's pattern lists name (mode d): those
// are the service's prompts and notices in what a dial-up session captured. A capture of a network
// session holds none of those, only the text of real messages, which may happen to match ("VEQ Ok:
// ..." in an article's body). Each such line gets a blank in front, so that the filter keeps it and
// no message loses a line.
#ifndef CORVANE_SESSION_FILTER_GUARD_H
#define CORVANE_SESSION_FILTER_GUARD_H

#include <memory>
#include <string>
#include <string_view>

#include "session/capture_kind.h"

namespace format {
struct FilterMap;
}

namespace session {

class FilterGuard {
 public:
  FilterGuard();
  ~FilterGuard();

  // Loads the filter map of the home (TRTOOLS\TRFILTER.TRD) and the drop list of each capture of
  // `new_dir`. A map that cannot be read guards nothing: TRFILTER says what is wrong with it when
  // the cycle runs it.
  void load(const std::string& home, const std::string& new_dir);

  // Puts a blank in front of every line of `text` (CR LF lines) from line `first_line` on (0 is the
  // first) that the capture's drop list names, and once more if the list still names it. A line
  // that it names even then stays as it is, and so does a line equal to `keep_as_is` (a message's
  // rule line). Returns how many lines were given a blank.
  int guard(CaptureKind kind, std::string* text, int first_line,
            std::string_view keep_as_is = {}) const;

 private:
  std::unique_ptr<format::FilterMap> map_;
  const void* drop_lists_[kCaptureKindCount] = {};
};

}  // namespace session

#endif

#include "platform/clock.h"

#include <time.h>

namespace dos {

bool local_time(std::int64_t utc, std::tm* local) {
  // localtime() looks at the zone's file again on every call; localtime_r
  // after one tzset does not.
  static const bool zone_read = (::tzset(), true);
  (void)zone_read;
  const time_t t = static_cast<time_t>(utc);
  return ::localtime_r(&t, local) != nullptr;
}

}  // namespace dos

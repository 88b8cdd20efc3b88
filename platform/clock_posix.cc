#include "platform/clock.h"

#include <time.h>

namespace platform {

bool local_time(std::int64_t utc, std::tm* local) {
  // localtime() looks at the zone's file again on every call; localtime_r
  // after one tzset does not.
  static const bool zone_read = (::tzset(), true);
  (void)zone_read;
  const time_t t = static_cast<time_t>(utc);
  return ::localtime_r(&t, local) != nullptr;
}

std::string now_text(const char* format, bool utc) {
  const time_t now = ::time(nullptr);
  std::tm moment{};
  const bool known = utc ? ::gmtime_r(&now, &moment) != nullptr : local_time(now, &moment);
  char text[64];
  if (!known || ::strftime(text, sizeof text, format, &moment) == 0) return "?";
  return text;
}

}  // namespace platform

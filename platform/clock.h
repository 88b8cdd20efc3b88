// The host's clock and time zone.
#ifndef CORVANE_PLATFORM_CLOCK_H
#define CORVANE_PLATFORM_CLOCK_H

#include <cstdint>
#include <ctime>
#include <string>

namespace dos {

// A moment (seconds since 1970, UTC) in the user's local time. The time
// zone is read once a process, not at every call. False when the moment
// has no local time.
bool local_time(std::int64_t utc, std::tm* local);

// Now, in local time (or with `utc` true in UTC), in strftime's `format`;
// "?" when there is no such time.
std::string now_text(const char* format, bool utc = false);

}  // namespace dos

#endif

// The host's clock and time zone.
#ifndef CORVANE_PLATFORM_CLOCK_H
#define CORVANE_PLATFORM_CLOCK_H

#include <cstdint>
#include <ctime>

namespace dos {

// A moment (seconds since 1970, UTC) in the user's local time. The time
// zone is read once a process, not at every call. False when the moment
// has no local time.
bool local_time(std::int64_t utc, std::tm* local);

}  // namespace dos

#endif

// Reads the host's clock and time zone.
#ifndef CORVANE_PLATFORM_CLOCK_H
#define CORVANE_PLATFORM_CLOCK_H

#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

// Converts a moment (seconds since 1970, UTC) to the user's local time. The
// time zone is read once per process, not at every call. Returns false when the
// moment has no local time.
bool local_time(std::int64_t utc, std::tm* local);

// Formats the current time, local (or UTC when `utc` is true), with strftime's
// `format`; returns "?" when there is no such time.
std::string now_text(const char* format, bool utc = false);

}  // namespace platform

#endif

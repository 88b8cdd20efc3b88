// Reports what the host tells of itself: its name, and random bytes.
#ifndef CORVANE_PLATFORM_HOST_INFO_H
#define CORVANE_PLATFORM_HOST_INFO_H

#include <cstddef>
#include <string>

namespace platform {

// Returns the host's name ("localhost" when it has none).
std::string host_name();

// Fills `data` with bytes from the system's random source. Returns 0, or -1
// with errno.
int random_bytes(void* data, std::size_t size);

}  // namespace platform

#endif

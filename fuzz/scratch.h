// Declares what the fuzz targets share: one scratch DOS world for the process
// (a temporary host folder as drives C and D, and TRDIR=C:\CORVANE with the
// home located), input files written onto it, and inputs cut into parts.
#ifndef CORVANE_FUZZ_SCRATCH_H
#define CORVANE_FUZZ_SCRATCH_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// Returns the home directory of the scratch world.
inline constexpr const char kHome[] = "C:\\CORVANE";

// Sets the scratch world up on the first call (drive table, TRDIR, home
// located, a few directories and files) and makes drive C current at its
// root, with every drive's current directory at its root, on every call.
// The folder is removed when the process ends normally.
void enter_scratch_world();

// Returns the host folder of the scratch world.
const std::string& scratch_root();

// Writes the bytes to a DOS path of the scratch world, replacing the file. It
// aborts when the scratch world cannot be written, because that is not a
// finding.
void write_dos_file(const char* dos_path, std::string_view bytes);

// Cuts an input at each "\n@@@@\n" into at most `max_parts` parts (the last
// part keeps any further markers).
std::vector<std::string_view> split_input(const std::uint8_t* data, std::size_t size,
                                          std::size_t max_parts);

// Returns a zero-terminated copy of a part.
std::string terminated(std::string_view part);

// Stops the process with a message, because a broken property is a finding.
[[noreturn]] void fail(const char* what);

}  // namespace fuzz

#endif

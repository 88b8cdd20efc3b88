// fetch_stamp: marks where a connected session's fetch and capture end and
// its processing cycle begins, for bench/fetch.sh.
//
//   fetch_stamp LOG PROGRAM [ARG ...]
//       appends "start SECONDS" to the host file LOG, then becomes PROGRAM
//       (exec, the same process) with the arguments given.
//   copied into TRTOOLS as TRFILTER.EXE, the first tool of the cycle:
//       appends "cycle SECONDS PEAK_KIB CPU_SECONDS" to the file
//       CORVANE_STAMP_LOG names, PEAK_KIB being the largest resident set
//       its parent (TARVO) has had so far and CPU_SECONDS the processor
//       time it has used (user and system), then becomes the built tool of
//       its name in the folder CORVANE_STAMP_TOOLS names, with the same
//       arguments.
//
// SECONDS is the monotonic clock, so that "cycle" less "start" is the time from
// TARVO's start to its first tool: the connection, the articles, and the
// capture made whole on the disk and brought in under the journal. Both roles
// exec rather than fork, so that the process tree and its measured peak are the
// session's own.
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// Returns the VmHWM of a process in KiB, or -1 when it cannot be read.
long peak_kib(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/status";
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, f) != nullptr) {
    if (std::strncmp(line, "VmHWM:", 6) == 0) kib = std::strtol(line + 6, nullptr, 10);
  }
  std::fclose(f);
  return kib;
}

// Returns the user and system time of a process in seconds, or -1 when it
// cannot be read.
double cpu_seconds(pid_t pid) {
  std::string path = "/proc/" + std::to_string(pid) + "/stat";
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (f == nullptr) return -1;
  char text[1024];
  std::size_t n = std::fread(text, 1, sizeof text - 1, f);
  std::fclose(f);
  text[n] = '\0';
  // The fields are counted after the program's name, which may hold blanks and
  // ')': state is the third field, and utime and stime are the 14th and 15th.
  const char* at = std::strrchr(text, ')');
  if (at == nullptr) return -1;
  unsigned long utime = 0, stime = 0;
  if (std::sscanf(at + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &utime, &stime) !=
      2) {
    return -1;
  }
  return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

bool append(const char* log, const std::string& line) {
  std::FILE* f = std::fopen(log, "a");
  if (f == nullptr) return false;
  bool ok = std::fputs(line.c_str(), f) >= 0;
  return std::fclose(f) == 0 && ok;
}

std::string upper_file_name(const char* path) {
  std::string file = path;
  std::size_t cut = file.find_last_of("\\/:");
  if (cut != std::string::npos) file = file.substr(cut + 1);
  for (char& c : file) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return file;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 1) return 127;
  const std::string file = upper_file_name(argv[0]);
  char figures[128];
  if (file.size() > 4 && file.compare(file.size() - 4, 4, ".EXE") == 0) {
    const char* log = std::getenv("CORVANE_STAMP_LOG");
    const char* tools = std::getenv("CORVANE_STAMP_TOOLS");
    if (log == nullptr || tools == nullptr) {
      std::fprintf(stderr, "fetch_stamp: CORVANE_STAMP_LOG and CORVANE_STAMP_TOOLS must be set\n");
      return 127;
    }
    std::snprintf(figures, sizeof figures, "cycle %.6f %ld %.2f\n", now(), peak_kib(getppid()),
                  cpu_seconds(getppid()));
    if (!append(log, figures)) {
      std::perror(log);
      return 127;
    }
    std::string program = std::string(tools) + "/" + file;
    execv(program.c_str(), argv);
    std::perror(program.c_str());
    return 127;
  }
  if (argc < 3) {
    std::fprintf(stderr, "usage: fetch_stamp LOG PROGRAM [ARG ...]\n");
    return 2;
  }
  std::snprintf(figures, sizeof figures, "start %.6f\n", now());
  if (!append(argv[1], figures)) {
    std::perror(argv[1]);
    return 127;
  }
  execv(argv[2], argv + 2);
  std::perror(argv[2]);
  return 127;
}

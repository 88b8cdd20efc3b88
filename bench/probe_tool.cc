// probe_tool: stands in for a tool of TRTOOLS for one evening of
// bench/evening.sh and measures it.
//
// Copied into TRTOOLS under a tool's name, it runs the built tool of that
// name from the folder that CORVANE_PROBE_TOOLS names, with the same
// arguments (argument 0 too), environment and standard streams, ends as the
// tool ended, and appends to the host file CORVANE_PROBE_LOG one line:
//
//   FILE SECONDS PEAK_KIB EXIT_CODE RCHAR WCHAR READ_BYTES WRITE_BYTES START END ARG...
//
// FILE is the tool's file name (TRINDEX.EXE). The four counts are the tool's
// bytes read and written through system calls and from and to the storage layer
// (/proc/PID/io), which the kernel adds to this process's own once it has
// waited for the tool. START and END are the seconds of the monotonic clock
// (CLOCK_MONOTONIC) at the tool's start and end, so that the time a cycle spends
// between its tools can be placed. The probe is compiled rather than a script, so it adds
// no reading, writing or memory of its own worth counting.
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct IoCounts {
  unsigned long long rchar = 0, wchar = 0, read_bytes = 0, write_bytes = 0;
};

IoCounts io_counts() {
  IoCounts c;
  std::FILE* f = std::fopen("/proc/self/io", "r");
  if (!f) return c;
  char name[64];
  unsigned long long value;
  while (std::fscanf(f, "%63[^:]: %llu\n", name, &value) == 2) {
    if (std::strcmp(name, "rchar") == 0) c.rchar = value;
    if (std::strcmp(name, "wchar") == 0) c.wchar = value;
    if (std::strcmp(name, "read_bytes") == 0) c.read_bytes = value;
    if (std::strcmp(name, "write_bytes") == 0) c.write_bytes = value;
  }
  std::fclose(f);
  return c;
}

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tools = std::getenv("CORVANE_PROBE_TOOLS");
  const char* log = std::getenv("CORVANE_PROBE_LOG");
  if (argc < 1 || tools == nullptr || log == nullptr) {
    std::fprintf(stderr, "probe_tool: CORVANE_PROBE_TOOLS and CORVANE_PROBE_LOG must be set\n");
    return 127;
  }
  // TARVO starts a tool by its DOS path.
  std::string file = argv[0];
  std::size_t cut = file.find_last_of("\\/:");
  if (cut != std::string::npos) file = file.substr(cut + 1);
  for (char& c : file) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  std::string program = std::string(tools) + "/" + file;

  IoCounts before = io_counts();
  double start = now();
  pid_t pid = fork();
  if (pid < 0) return 127;
  if (pid == 0) {
    execv(program.c_str(), argv);
    std::perror(program.c_str());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) < 0) return 127;
  double seconds = now() - start;
  IoCounts after = io_counts();
  int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);

  std::string line = file;
  char figures[320];
  std::snprintf(figures, sizeof figures, " %.4f %ld %d %llu %llu %llu %llu %.6f %.6f", seconds,
                usage.ru_maxrss, code, after.rchar - before.rchar, after.wchar - before.wchar,
                after.read_bytes - before.read_bytes, after.write_bytes - before.write_bytes, start,
                start + seconds);
  line += figures;
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  line += '\n';
  if (std::FILE* f = std::fopen(log, "a")) {
    std::fputs(line.c_str(), f);
    std::fclose(f);
  }
  return code;
}

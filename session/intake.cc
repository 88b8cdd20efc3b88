#include "session/intake.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/dos.h"

namespace session {

namespace {

constexpr std::size_t kCopyBlock = 1 << 20;

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using HostFile = std::unique_ptr<std::FILE, FileCloser>;

int kind_for_option(const std::string& arg, CaptureKind* kind) {
  if (arg == "-n") *kind = CaptureKind::messages;
  else if (arg == "-m") *kind = CaptureKind::mail;
  else if (arg == "-s") *kind = CaptureKind::session_log;
  else return -1;
  return 0;
}

// A directory opens for reading on the host; only a read tells.
int check_readable(const char* host_path) {
  HostFile file(std::fopen(host_path, "rb"));
  if (!file) return -1;
  std::fgetc(file.get());
  if (std::ferror(file.get())) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  return 0;
}

// Leaves the file positioned after the empty lines at its start.
int skip_leading_empty_lines(std::FILE* file) {
  long keep = 0;
  for (;;) {
    int c = std::fgetc(file);
    if (c == '\r') c = std::fgetc(file);
    if (c != '\n') break;
    keep = std::ftell(file);
  }
  if (std::ferror(file)) return -1;
  return std::fseek(file, keep, SEEK_SET);
}

void append_line(std::string* text, const std::string& line) {
  if (!text->empty()) *text += '\n';
  *text += line;
}

}  // namespace

const char kSessionUsage[] =
    "Usage: tarvo [-n FILE] [-m FILE] [-s FILE] [FILE ...]\n"
    "\n"
    "Brings captures into TRNEW under %TRDIR% and runs the processing cycle:\n"
    "TRFILTER, TRINDEX, TRUPDATE, TRMAIL, TRINDEX's missing-message report and\n"
    "TRCLEAN.\n"
    "\n"
    "  -n FILE   FILE holds conference messages   (TRNEW\\NEWMESS.TXT)\n"
    "  -m FILE   FILE holds mail                  (TRNEW\\NEWMAIL.TXT)\n"
    "  -s FILE   FILE is a session log            (TRNEW\\SESSION.TXT)\n"
    "  FILE      recognised by its content: conference messages when a separator\n"
    "            line is followed by a message header, mail when its first text\n"
    "            line begins \"From: \" or \"Resent-From: \", else a session log\n"
    "\n"
    "FILE is a path on this machine, as the shell gives it (not a DOS path).\n"
    "One capture of each kind at a time. Without FILE, the cycle runs over the\n"
    "captures that already wait in TRNEW.\n"
    "\n"
    "Exit codes: 0 done; 1 refused, nothing touched; 2 a tool stopped the cycle,\n"
    "every file left in place for a rerun; 55 TRDIR is not set.\n";

std::string dos_join(const std::string& dir, const std::string& name) {
  if (!dir.empty() && (dir.back() == '\\' || dir.back() == '/')) return dir + name;
  return dir + "\\" + name;
}

int parse_session_args(const std::vector<std::string>& args, SessionRequest* request,
                       std::string* error) {
  bool options_ended = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    CaptureRequest capture;
    if (!options_ended && arg.size() > 1 && arg[0] == '-') {
      if (arg == "--") {
        options_ended = true;
        continue;
      }
      if (arg == "-h" || arg == "--help") {
        request->help = true;
        continue;
      }
      if (kind_for_option(arg, &capture.kind) != 0) {
        *error = "Unknown option " + arg + ".";
        return -1;
      }
      if (i + 1 >= args.size()) {
        *error = "The option " + arg + " needs a FILE after it.";
        return -1;
      }
      capture.kind_given = true;
      capture.host_path = args[++i];
    } else {
      capture.host_path = arg;
    }
    request->captures.push_back(capture);
  }
  return 0;
}

int check_captures(const std::string& new_dir, std::vector<CaptureRequest>* captures,
                   std::string* error) {
  error->clear();
  bool readable_all = true;
  for (CaptureRequest& capture : *captures) {
    const char* path = capture.host_path.c_str();
    int result = capture.kind_given ? check_readable(path)
                                    : recognise_capture_file(path, &capture.kind);
    if (result != 0) {
      append_line(error, "Cannot read " + capture.host_path + ": " + std::strerror(errno) + ".");
      readable_all = false;
    }
  }
  // Kinds are known only once every file could be read.
  if (readable_all) {
    const CaptureRequest* first_of_kind[kCaptureKindCount] = {};
    for (const CaptureRequest& capture : *captures) {
      const CaptureRequest*& first = first_of_kind[static_cast<int>(capture.kind)];
      if (first != nullptr) {
        append_line(error, std::string("Two captures of ") + capture_kind_words(capture.kind) +
                               ": " + first->host_path + " and " + capture.host_path +
                               ". Bring in one of each kind at a time.");
        continue;
      }
      first = &capture;
      std::string waiting = dos_join(new_dir, capture_file_name(capture.kind));
      if (dos::path_exists(waiting.c_str())) {
        append_line(error, std::string("A capture of ") + capture_kind_words(capture.kind) +
                               " already waits in " + waiting + " (for " + capture.host_path +
                               "). Run tarvo without FILE to process it first.");
      }
    }
  }
  return error->empty() ? 0 : -1;
}

int copy_capture(const char* host_source, const char* dos_target, bool drop_leading_empty_lines) {
  HostFile source(std::fopen(host_source, "rb"));
  if (!source) return -1;
  if (drop_leading_empty_lines && skip_leading_empty_lines(source.get()) != 0) return -1;
  dos::Stream target;
  if (target.open(dos_target, "wb") != 0) return -1;

  std::vector<char> in(kCopyBlock);
  std::vector<char> out(2 * kCopyBlock);
  bool previous_was_cr = false;
  int failure = 0;
  for (;;) {
    std::size_t got = std::fread(in.data(), 1, in.size(), source.get());
    if (got == 0) {
      if (std::ferror(source.get())) failure = errno != 0 ? errno : EIO;
      break;
    }
    std::size_t out_len = 0;
    std::size_t start = 0;
    while (start < got) {
      const char* lf = static_cast<const char*>(std::memchr(in.data() + start, '\n', got - start));
      std::size_t stop = lf != nullptr ? static_cast<std::size_t>(lf - in.data()) : got;
      std::memcpy(out.data() + out_len, in.data() + start, stop - start);
      out_len += stop - start;
      if (lf == nullptr) break;
      bool has_cr = stop > 0 ? in[stop - 1] == '\r' : previous_was_cr;
      if (!has_cr) out[out_len++] = '\r';
      out[out_len++] = '\n';
      start = stop + 1;
    }
    previous_was_cr = in[got - 1] == '\r';
    if (target.write(out.data(), out_len) != out_len) {
      failure = errno != 0 ? errno : EIO;
      break;
    }
  }
  if (target.close() != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
  if (failure != 0) {
    dos::remove_file(dos_target);
    errno = failure;
    return -1;
  }
  return 0;
}

int bring_in_captures(const std::string& new_dir, const std::vector<CaptureRequest>& captures,
                      std::string* error) {
  std::vector<std::string> copied;
  for (const CaptureRequest& capture : captures) {
    std::string target = dos_join(new_dir, capture_file_name(capture.kind));
    std::printf("Bringing in %s: %s -> %s\n", capture_kind_words(capture.kind),
                capture.host_path.c_str(), target.c_str());
    std::fflush(stdout);
    if (copy_capture(capture.host_path.c_str(), target.c_str(),
                     capture.kind == CaptureKind::mail) != 0) {
      *error = "Cannot copy " + capture.host_path + " to " + target + ": " +
               std::strerror(errno) + ".";
      for (const std::string& done : copied) dos::remove_file(done.c_str());
      return -1;
    }
    copied.push_back(target);
  }
  return 0;
}

}  // namespace session

#include "session/intake.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/dos.h"

namespace session {

namespace {

// One mebibyte, so the buffers of this size live in vectors and not on the stack. Results must not
// depend on it: the code below handles a CR LF pair or a hash word that falls across two blocks.
constexpr std::size_t kCopyBlock = 1 << 20;
constexpr char kCtrlZ = '\x1a';

// Returns the option that names a kind on the command line.
const char* option_of(CaptureKind kind) {
  switch (kind) {
    case CaptureKind::kMessages:
      return "-n";
    case CaptureKind::kMail:
      return "-m";
    case CaptureKind::kSessionLog:
      return "-s";
  }
  return "";
}

// Returns the kind's words as a sentence names it.
std::string kind_named(const char* words) {
  return std::strcmp(words, capture_kind_words(CaptureKind::kSessionLog)) == 0
             ? std::string("a ") + words
             : std::string(words);
}

// Returns the refusal of a capture that holds what an earlier cycle filed.
std::string filed_already(const std::string& what, const FiledCapture& filed) {
  return what + " holds the same bytes as the capture of " + capture_kind_words(filed.kind) +
         " filed on " + filed.day + " (" + filed.source + "): it is not filed again.";
}

int kind_for_option(const std::string& arg, CaptureKind* kind) {
  if (arg == "-n")
    *kind = CaptureKind::kMessages;
  else if (arg == "-m")
    *kind = CaptureKind::kMail;
  else if (arg == "-s")
    *kind = CaptureKind::kSessionLog;
  else
    return -1;
  return 0;
}

int check_readable(const char* host_path) {
  platform::Stream file;
  if (file.open_host_for_reading(host_path, "rb") != 0) return -1;
  file.get_char();
  if (file.error()) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  return 0;
}

// Leaves the file positioned after the empty lines at its start.
int skip_leading_empty_lines(platform::Stream& file) {
  std::int64_t keep = 0;
  for (;;) {
    int c = file.get_char();
    if (c == '\r') c = file.get_char();
    if (c != '\n') break;
    keep = file.tell();
  }
  if (file.error()) return -1;
  return file.seek(keep, SEEK_SET);
}

// Returns true for the bytes of an empty line: line ends, blanks and tabs.
bool is_blank_byte(char c) { return c == '\r' || c == '\n' || c == ' ' || c == '\t'; }

// Says why a file given as a capture cannot be one: it is a directory, a file with nothing in it
// (brought in, it would only take the place of the capture archived last), or one that is not text.
// Returns an empty text when it may be a capture, and when it cannot be read, because the reading
// says why.
std::string unfit_capture(const std::string& host_path) {
  platform::FileStatus status;
  if (platform::host_file_status(host_path.c_str(), &status) == 0 &&
      (status.attributes & platform::kAttrDirectory) != 0) {
    return host_path + " is a directory, not a capture: give the file of the capture.";
  }
  platform::Stream file;
  if (file.open_host_for_reading(host_path.c_str(), "rb") != 0) return {};
  std::string block(kFirstBlock, '\0');
  block.resize(file.read(block.data(), block.size()));
  if (file.error()) return {};
  if (block.empty()) return host_path + " is empty: there is nothing in it to bring in.";
  if (const char* why = binary_look(block)) {
    return host_path + " is not text: " + why +
           ". A capture is the text that the communications program saved.";
  }
  // The file holds nothing but empty lines only while nothing else comes, so it is read on only
  // until then.
  while (std::all_of(block.begin(), block.end(), is_blank_byte)) {
    block.resize(kFirstBlock);
    block.resize(file.read(block.data(), block.size()));
    if (file.error()) return {};
    if (block.empty())
      return host_path + " holds nothing but empty lines: there is nothing in it to bring in.";
  }
  return {};
}

void append_line(std::string* text, const std::string& line) {
  // The newline goes between messages and not after the last, so several refusals can be gathered
  // in one string.
  if (!text->empty()) *text += '\n';
  *text += line;
}

}  // namespace

const char kSessionUsage[] =
    "Usage: tarvo [-n FILE] [-m FILE] [-s FILE] [FILE ...]\n"
    "       tarvo -h | --help | --version\n"
    "       tarvo -r [OPTION ...]   reads what was filed (tarvo -r --help)\n"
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
    "One capture of each kind at a time; a capture that is empty or not text,\n"
    "whose content contradicts its -n, -m or -s, or that holds the same bytes\n"
    "as the capture of its kind filed last, is refused. Without FILE, the\n"
    "cycle runs over the captures that already wait in TRNEW. Ctrl-C stops the\n"
    "cycle between two tools; run tarvo again without FILE to go on with it.\n"
    "\n"
    "Exit codes: 0 done; 1 refused, nothing touched; 2 a tool stopped the cycle,\n"
    "every file left in place for a rerun; 3 stopped by Ctrl-C, likewise;\n"
    "55 TRDIR is not set.\n"
    "\n"
    "The guides are in %TRDIR%\\TRSUPP: QVINTRO.TXT (introduction), QVQUIK.TXT\n"
    "(quick start), QVKEYS.TXT (keys), QVSUPP.TXT (support). See tarvo(1) and\n"
    "corvane(7).\n";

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
      if (arg == "--offline") {
        request->offline = true;
        continue;
      }
      if (kind_for_option(arg, &capture.kind) != 0) {
        *error = "unknown option " + arg;
        return -1;
      }
      if (i + 1 >= args.size()) {
        *error = "the option " + arg + " needs a FILE after it";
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

namespace {

// Reads each capture given and learns its kind, or checks the kind it was
// given as. It returns false when a capture is unfit or cannot be read:
// the kinds are then not all known.
bool read_capture_kinds(std::vector<CaptureRequest>* captures, std::string* error) {
  bool readable_all = true;
  for (CaptureRequest& capture : *captures) {
    const char* path = capture.host_path.c_str();
    CaptureKind looks = capture.kind;
    KindScanner scanned;
    if (std::string unfit = unfit_capture(capture.host_path); !unfit.empty()) {
      append_line(error, unfit);
      readable_all = false;
      continue;
    }
    if (check_readable(path) != 0 || recognise_capture_file(path, &looks, &scanned) != 0) {
      append_line(error, "Cannot read " + capture.host_path + ": " + std::strerror(errno) + ".");
      readable_all = false;
      continue;
    }
    if (!capture.kind_given) {
      capture.kind = looks;
    } else if (const char* seems = contradicted_kind(capture.kind, scanned)) {
      // A capture filed as what it is not would file nothing and take the place of the last
      // archived one of that kind.
      append_line(error, capture.host_path + " was given as " +
                             kind_named(capture_kind_words(capture.kind)) + " (" +
                             option_of(capture.kind) + "), but it looks like " + kind_named(seems) +
                             ". Give it with the right option, or alone to " +
                             "have its kind recognised.");
    }
  }
  return readable_all;
}

// Refuses a capture that is not new: one that is not of the stopped
// cycle's captures, one whose kind already waits in TRNEW, or one with the
// same bytes as a capture filed before.
void check_capture_is_new(CaptureRequest& capture, const std::string& new_dir,
                          const FiledRecord& filed, const std::vector<IntakeNote>* stopped_intake,
                          std::string* error) {
  // Measures what the capture holds once brought in, to compare with what the kit holds already (it
  // is measured only when there is something to compare).
  CaptureCopy measured;
  auto measure = [&]() {
    if (copy_capture(capture.host_path.c_str(), nullptr, capture.kind == CaptureKind::kMail,
                     &measured) == 0) {
      return true;
    }
    append_line(error, "Cannot read " + capture.host_path + ": " + std::strerror(errno) + ".");
    return false;
  };
  if (stopped_intake != nullptr) {
    if (!measure()) return;
    for (const IntakeNote& note : *stopped_intake) {
      if (note.kind == capture.kind && note.size == measured.size && note.hash == measured.hash) {
        capture.already_in = true;
      }
    }
    if (!capture.already_in) {
      append_line(error,
                  "A cycle stopped before it was finished, and " + capture.host_path +
                      " is not one of its captures. Run tarvo without FILE to finish that cycle "
                      "first, then bring this capture in.");
    }
    return;
  }
  std::string waiting = dos_join(new_dir, capture_file_name(capture.kind));
  if (platform::path_exists(waiting.c_str())) {
    append_line(error, std::string("A capture of ") + capture_kind_words(capture.kind) +
                           " already waits in " + waiting + " (for " + capture.host_path +
                           "). Run tarvo without FILE to process it first.");
    return;
  }
  // When nothing was filed there is nothing to compare with, so the capture is read once only.
  if (filed.captures().empty() || !measure()) return;
  if (const FiledCapture* same = filed.find(capture.kind, measured.size, measured.hash)) {
    append_line(error, filed_already(capture.host_path, *same));
  }
}

}  // namespace

int check_captures(const std::string& new_dir, const FiledRecord& filed,
                   std::vector<CaptureRequest>* captures,
                   const std::vector<IntakeNote>* stopped_intake, std::string* error) {
  error->clear();
  // Kinds are known only once every file could be read.
  if (!read_capture_kinds(captures, error)) return -1;
  const CaptureRequest* first_of_kind[kCaptureKindCount] = {};
  for (CaptureRequest& capture : *captures) {
    const CaptureRequest*& first = first_of_kind[static_cast<int>(capture.kind)];
    if (first != nullptr) {
      append_line(error, std::string("Two captures of ") + capture_kind_words(capture.kind) + ": " +
                             first->host_path + " and " + capture.host_path +
                             ". Bring in one of each kind at a time.");
      continue;
    }
    first = &capture;
    check_capture_is_new(capture, new_dir, filed, stopped_intake, error);
  }
  return error->empty() ? 0 : -1;
}

int check_waiting_captures(const std::string& new_dir, const FiledRecord& filed,
                           const std::vector<CaptureRequest>& captures,
                           std::vector<IntakeNote>* waiting, std::string* error) {
  error->clear();
  bool given[kCaptureKindCount] = {};
  for (const CaptureRequest& capture : captures) given[static_cast<int>(capture.kind)] = true;
  for (int k = 0; k < kCaptureKindCount; ++k) {
    CaptureKind kind = static_cast<CaptureKind>(k);
    std::string path = dos_join(new_dir, capture_file_name(kind));
    platform::Resolved resolved;
    if (given[k] || platform::resolve_path(path.c_str(), &resolved) != 0 || !resolved.exists)
      continue;
    CaptureCopy measured;
    if (copy_capture(resolved.host_path.c_str(), nullptr, kind == CaptureKind::kMail, &measured) !=
        0) {
      append_line(error, "Cannot read " + path + ": " + std::strerror(errno) + ".");
      continue;
    }
    if (const FiledCapture* same = filed.find(kind, measured.size, measured.hash)) {
      append_line(error, filed_already(path, *same) +
                             " Move it out of TRNEW (trclean archives it in TROLD), then run "
                             "tarvo again.");
      continue;
    }
    IntakeNote note;
    note.kind = kind;
    note.size = measured.size;
    note.hash = measured.hash;
    note.final_path = path;
    note.source = path;
    waiting->push_back(std::move(note));
  }
  return error->empty() ? 0 : -1;
}

std::vector<IntakeNote> plan_intake(const std::string& new_dir,
                                    const std::vector<CaptureRequest>& captures) {
  std::vector<IntakeNote> notes;
  bool given[kCaptureKindCount] = {};
  for (const CaptureRequest& capture : captures) {
    given[static_cast<int>(capture.kind)] = true;
    if (capture.already_in) continue;
    IntakeNote note;
    note.kind = capture.kind;
    note.final_path = dos_join(new_dir, capture_file_name(capture.kind));
    note.work = intake_work_name(note.final_path);
    note.source = capture.host_path;
    notes.push_back(std::move(note));
  }
  for (int k = 0; k < kCaptureKindCount; ++k) {
    CaptureKind kind = static_cast<CaptureKind>(k);
    std::string waiting = dos_join(new_dir, capture_file_name(kind));
    platform::Resolved resolved;
    if (given[k] || !capture_needs_copy(waiting.c_str()) ||
        platform::resolve_path(waiting.c_str(), &resolved) != 0) {
      continue;
    }
    IntakeNote note;
    note.kind = kind;
    note.final_path = waiting;
    note.work = intake_work_name(waiting);
    note.source = resolved.host_path;
    notes.push_back(std::move(note));
  }
  return notes;
}

int bring_in_captures(std::vector<IntakeNote>* notes, CycleJournal& journal, std::string* error) {
  if (notes->empty()) return 0;
  auto undo = [&](const std::string& why) {
    *error = why;
    for (const IntakeNote& note : *notes) platform::remove_file(note.work.c_str());
    journal.finish();
    return -1;
  };
  for (IntakeNote& note : *notes) {
    std::printf("Bringing in %s: %s -> %s\n", capture_kind_words(note.kind), note.source.c_str(),
                note.final_path.c_str());
    std::fflush(stdout);
    CaptureCopy copy;
    if (copy_capture(note.source.c_str(), note.work.c_str(), note.kind == CaptureKind::kMail,
                     &copy) != 0) {
      return undo("Cannot copy " + note.source + " to " + note.work + ": " + std::strerror(errno) +
                  ".");
    }
    note.size = copy.size;
    note.hash = copy.hash;
    note.end_marks = copy.end_marks;
    if (copy.end_marks > 0) {
      std::printf("  %ld end-of-file marks (Ctrl-Z) in it are written as %s.\n", copy.end_marks,
                  kEndMarkText);
    }
  }
  if (journal.note_taken(*notes) != 0) {
    return undo(std::string("Cannot write the cycle's journal: ") + std::strerror(errno) + ".");
  }
  for (const IntakeNote& note : *notes) {
    if (platform::replace_file(note.work.c_str(), note.final_path.c_str()) != 0) {
      *error = "Cannot put " + note.work + " in the place of " + note.final_path + ": " +
               std::strerror(errno) + ".";
      return -2;
    }
  }
  return 0;
}

// Feeds the state eight bytes at a time and carries up to seven leftover bytes to the next call.
// Adding 3 bytes and then 10 completes one word with the first 5 of the 10 and carries 5, just as
// one call with 13 bytes does.
void ByteHash::add(const char* data, std::size_t size) {
  constexpr std::uint64_t kMultiplier = 0xBF58476D1CE4E5B9ull;
  length_ += size;
  std::size_t i = 0;
  // Completes a word from the bytes carried over from the last block.
  while (carried_ != 0 && i < size) {
    carry_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i++])) << (8 * carried_);
    if (++carried_ == 8) {
      state_ = (state_ ^ carry_) * kMultiplier;
      state_ ^= state_ >> 31;
      carry_ = 0;
      carried_ = 0;
    }
  }
  // On arrival either nothing is carried or the input is used up, so whole words can be read
  // directly. memcpy is used because data + i need not be aligned.
  for (; i + 8 <= size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, data + i, sizeof word);
    // Words are read little-endian on every host, because the hash goes in the journal.
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    state_ = (state_ ^ word) * kMultiplier;
    state_ ^= state_ >> 31;
  }
  // At most seven bytes remain, and they go into an empty carry from the lowest byte up, matching
  // the little-endian words above.
  for (; i < size; ++i) {
    carry_ |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[i])) << (8 * carried_);
    ++carried_;
  }
}

std::uint64_t ByteHash::value() const {
  // The length is mixed in because trailing zero bytes do not change the carry: "a" and "a" plus a
  // zero byte would otherwise hash alike. Nothing is modified, so more bytes may be added
  // afterwards.
  std::uint64_t h = (state_ ^ carry_ ^ (length_ * 0x94D049BB133111EBull)) * 0xBF58476D1CE4E5B9ull;
  return h ^ (h >> 29);
}

namespace {

// A sink takes a capture's bytes as they are copied: it counts and hashes
// them, and writes them to the target when there is one. The first failed write is kept,
// and nothing more is written after it.
class CaptureSink {
 public:
  explicit CaptureSink(platform::Stream* target) : target_(target) {}

  void put(const char* bytes, std::size_t size) {
    if (size == 0 || failure_ != 0) return;
    hash_.add(bytes, size);
    made_.size += static_cast<std::int64_t>(size);
    last_byte_ = bytes[size - 1];
    if (target_ != nullptr && target_->write(bytes, size) != size)
      failure_ = errno != 0 ? errno : EIO;
  }

  // Puts a block read from the capture. Bytes go out in runs straight from
  // the block; a run ends only where a byte must change (a Ctrl-Z becomes
  // ^Z, and a line feed without its CR gets one).
  void put_block(const char* block, std::size_t got) {
    const char* end = block + got;
    const char* run = block;
    for (const char* mark = block;
         (mark = static_cast<const char*>(std::memchr(mark, kCtrlZ, end - mark))) != nullptr;
         ++mark) {
      // The line feeds before the mark go first, so that the runs stay in order.
      put_lines(block, run, mark);
      put(kEndMarkText, 2);
      ++made_.end_marks;
      run = mark + 1;
    }
    put_lines(block, run, end);
    previous_was_cr_ = end[-1] == '\r';
  }

  // A capture cut off inside its last line gets the line's end; filed without it, the next
  // evening's first message would run on in that line.
  void end_last_line() {
    if (failure_ != 0 || last_byte_ == '\n') return;
    static constexpr char kLineEnd[] = "\r\n";
    std::size_t add = last_byte_ == '\r' ? 1 : 2;
    const char* end = kLineEnd + (2 - add);
    hash_.add(end, add);
    made_.size += static_cast<std::int64_t>(add);
    if (target_ != nullptr && target_->write(end, add) != add) failure_ = errno != 0 ? errno : EIO;
  }

  void fail(int error) { failure_ = error; }
  int failure() const { return failure_; }
  CaptureCopy made() {
    made_.hash = hash_.value();
    return made_;
  }

 private:
  // Puts the bytes from `run` up to `stop` of `block`, with a CR before each
  // bare LF.
  void put_lines(const char* block, const char* run, const char* stop) {
    for (const char* lf = run; (lf = static_cast<const char*>(std::memchr(lf, '\n', stop - lf)));
         ++lf) {
      bool has_cr = lf > block ? lf[-1] == '\r' : previous_was_cr_;
      if (has_cr) continue;
      put(run, lf - run);
      put("\r", 1);
      run = lf;
    }
    put(run, stop - run);
  }

  platform::Stream* const target_;
  int failure_ = 0;
  ByteHash hash_;
  CaptureCopy made_;
  char last_byte_ = '\n';
  bool previous_was_cr_ = false;
};

}  // namespace

int copy_capture(const char* host_source, const char* dos_target, bool drop_leading_empty_lines,
                 CaptureCopy* copy) {
  platform::Stream source;
  if (source.open_host_for_reading(host_source, "rb") != 0) return -1;
  if (drop_leading_empty_lines && skip_leading_empty_lines(source) != 0) return -1;
  platform::Stream target;
  if (dos_target != nullptr && target.open(dos_target, "wbx") != 0) return -1;

  std::vector<char> in(kCopyBlock);
  CaptureSink sink(dos_target != nullptr ? &target : nullptr);
  while (sink.failure() == 0) {
    std::size_t got = source.read(in.data(), in.size());
    if (got == 0) {
      if (source.error()) sink.fail(errno != 0 ? errno : EIO);
      break;
    }
    sink.put_block(in.data(), got);
  }
  sink.end_last_line();
  int failure = sink.failure();
  if (dos_target != nullptr) {
    // The copy is whole and on the disk before the cycle's journal says so.
    if (failure == 0 && target.sync() != 0) failure = errno != 0 ? errno : EIO;
    if (target.close() != 0 && failure == 0) failure = errno != 0 ? errno : EIO;
    if (failure != 0) platform::remove_file(dos_target);
  }
  if (failure != 0) {
    errno = failure;
    return -1;
  }
  if (copy != nullptr) *copy = sink.made();
  return 0;
}

int measure_file(const char* dos_path, CaptureCopy* copy) {
  platform::Stream file;
  if (file.open(dos_path, "rb") != 0) return -1;
  std::vector<char> block(kCopyBlock);
  ByteHash hash;
  CaptureCopy made;
  for (std::size_t got; (got = file.read(block.data(), block.size())) > 0;) {
    hash.add(block.data(), got);
    made.size += static_cast<std::int64_t>(got);
  }
  if (file.error()) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  made.hash = hash.value();
  *copy = made;
  return 0;
}

bool capture_needs_copy(const char* dos_path) {
  platform::Stream file;
  if (file.open(dos_path, "rb") != 0) return false;
  std::vector<char> block(kCopyBlock);
  bool previous_was_cr = false;
  char last = '\n';  // an empty capture needs nothing
  for (std::size_t got; (got = file.read(block.data(), block.size())) > 0;) {
    if (std::memchr(block.data(), kCtrlZ, got) != nullptr) return true;
    for (const char* at = block.data();
         (at = static_cast<const char*>(
              std::memchr(at, '\n', got - static_cast<std::size_t>(at - block.data())))) != nullptr;
         ++at) {
      bool has_cr = at > block.data() ? at[-1] == '\r' : previous_was_cr;
      if (!has_cr) return true;
    }
    previous_was_cr = block[got - 1] == '\r';
    last = block[got - 1];
  }
  return last != '\n';
}

std::string intake_work_name(const std::string& final_path) {
  std::size_t dot = final_path.rfind('.');
  std::size_t slash = final_path.rfind('\\');
  // A dot before the last backslash belongs to a directory: "C:\TR.DIR\MAIL" becomes
  // "C:\TR.DIR\MAIL.QVI" and is not cut at "C:\TR". The work file stays in the directory of its
  // final name, so the later rename does not cross directories.
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
    return final_path + ".QVI";
  return final_path.substr(0, dot) + ".QVI";
}

}  // namespace session

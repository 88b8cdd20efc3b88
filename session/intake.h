// Brings captures into TRNEW: it reads the command line of a session, makes the checks before
// anything is touched, and copies each capture under the name the kit expects.
#ifndef CORVANE_SESSION_INTAKE_H
#define CORVANE_SESSION_INTAKE_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "session/capture_kind.h"
#include "session/cycle_journal.h"
#include "session/filed_record.h"
#include "shared/home_files.h"

namespace session {

// Names one capture to bring in: a host file and its kind. `kind_given` tells a kind named on the
// command line (-n, -m, -s) from one still to be recognised.
struct CaptureRequest {
  std::string host_path;
  CaptureKind kind = CaptureKind::kSessionLog;
  bool kind_given = false;
  // Set when the stopped cycle brought this very capture in already.
  bool already_in = false;
};

// Holds what the command line asks for.
struct SessionRequest {
  std::vector<CaptureRequest> captures;
  bool offline = false;  // --offline: no server, only what waits in TRNEW
};

// Returns the usage text of tarvo.
extern const char kSessionUsage[];

// Reads the arguments after the program name: "-n FILE", "-m FILE",
// "-s FILE", bare FILEs, and "--" before FILEs that begin with '-' (-h,
// --help and --version are answered before, by shared::handle_help_or_exit).
// Returns 0, or -1 for an unknown option or an option without its FILE,
// with what is wrong in *error as shared::usage_refusal takes it ("unknown
// option -x").
int parse_session_args(const std::vector<std::string>& args, SessionRequest* request,
                       std::string* error);

// Checks every capture before anything is touched: each file holds text
// (a directory, an empty file, one of nothing but empty lines and one that
// binary_look takes for a program are refused, whatever their kind) and
// can be read (a bare one is recognised by its content, which sets its
// kind; one given as a kind that its content contradicts is refused with
// what it looks like); no kind comes twice. Without a stopped cycle, no capture of that
// kind may already wait in `new_dir` (the DOS path of TRNEW), and none may
// hold the bytes of a capture of its kind that `filed` records: those were
// filed already (the refusal names the day they were). With the intake of
// a stopped cycle, each must be a capture that cycle brought in (it is
// marked already_in): the cycle is finished first. Returns 0, or -1 with a
// message in *error.
int check_captures(const std::string& new_dir, const FiledRecord& filed,
                   std::vector<CaptureRequest>* captures,
                   const std::vector<IntakeNote>* stopped_intake, std::string* error);

// Finds the captures that wait in `new_dir` (TRNEW) of the kinds that `captures` does not bring in,
// measured as they will come into the cycle (size and ByteHash; their final_path is the waiting
// file). A capture whose bytes `filed` records was filed already: it is refused, with what to do.
// Returns 0, or -1 with a message in *error.
int check_waiting_captures(const std::string& new_dir, const FiledRecord& filed,
                           const std::vector<CaptureRequest>& captures,
                           std::vector<IntakeNote>* waiting, std::string* error);

// Plans what comes into TRNEW: each capture not brought in already, and each capture that waits in
// TRNEW but holds bytes the tools do not read as text (capture_needs_copy), which comes in again
// from where it waits.
std::vector<IntakeNote> plan_intake(const std::string& new_dir,
                                    const std::vector<CaptureRequest>& captures);

// Brings the planned captures in, all or none, once the journal's start
// names them: each is copied to its work file in TRNEW (saying so on
// standard output), the journal notes them whole, and each then takes its
// name. Fills in each note's size, hash and marks. Returns 0; -1 with a
// message in *error when a copy failed (nothing came in; the journal is
// gone), -2 when a rename failed after the journal noted the copies whole
// (the next run completes them).
int bring_in_captures(std::vector<IntakeNote>* notes, CycleJournal& journal, std::string* error);

// Computes a 64-bit hash of a byte stream that is the same however the stream is cut into blocks;
// it is enough to tell one capture from another.
class ByteHash {
 public:
  void add(const char* data, std::size_t size);
  std::uint64_t value() const;

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
  std::uint64_t carry_ = 0;  // bytes of a word not yet complete
  int carried_ = 0;
  std::uint64_t length_ = 0;
};

// Describes what a copy of a capture wrote.
struct CaptureCopy {
  std::int64_t size = 0;   // bytes written
  std::uint64_t hash = 0;  // ByteHash of them
  long end_marks = 0;      // Ctrl-Z bytes written as ^Z
};

// Holds the two characters that an end-of-file mark (Ctrl-Z) of a capture becomes.
inline constexpr char kEndMarkText[] = "^Z";

// Copies a host file into a DOS path in large binary blocks. Line ends
// become CR LF (a lone LF gets its CR; CR LF stays as it is), as the tools
// expect of every capture, and each Ctrl-Z the two characters ^Z: the
// tools read text up to an end-of-file mark, and real text holds them. A
// last line without its line end gets one (a capture cut off in a line
// would otherwise run on into the next evening's filing). With
// `drop_leading_empty_lines` the empty lines before the first text are
// left out (TRMAIL needs the sender line first). The target is created
// fresh and put on the disk before the copy returns; a copy that fails is
// removed. With a null `dos_target` nothing is written: the copy is only
// measured. Fills *copy when given. Returns 0, or -1 with errno.
int copy_capture(const char* host_source, const char* dos_target, bool drop_leading_empty_lines,
                 CaptureCopy* copy = nullptr);

// Measures the size and ByteHash of a file's bytes as they are (a DOS path). Returns 0, or -1 with
// errno.
int measure_file(const char* dos_path, CaptureCopy* copy);

// Returns true when a capture waiting in TRNEW (a DOS path) holds an end-of-file mark or a line end
// without its CR, or ends inside a line: those are bytes the tools would not read as text. Returns
// false when it cannot be read.
bool capture_needs_copy(const char* dos_path);

// Returns the work file in which a capture comes into TRNEW before it takes its name (NEWMESS.TXT
// comes in as NEWMESS.QVI).
std::string intake_work_name(const std::string& final_path);

// The session joins its paths with the home's one join.
using shared::dos_join;

}  // namespace session

#endif

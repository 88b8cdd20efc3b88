// Keeps the record of the captures that finished cycles filed in home\FILED.LOG, one line for each
// capture, appended when its cycle is done. A capture given again, or found waiting in TRNEW, is
// refused when the record holds a capture of its kind with the same bytes, because those were filed
// once. A capture that was only archived (TRCLEAN run by hand, say) is not in the record and is
// filed when it is given.
//
// A line holds, separated by tabs: the day the cycle filed it
// (YYYY-MM-DD), its name in TRNEW (NEWMESS.TXT ...), its size and the
// ByteHash of its bytes as they came into TRNEW (hexadecimal), and where it
// came from. The record is written whole to a work file beside it
// (FILED.QVN) and put in its place in one step, so that it is always the
// old record or the new one.
#ifndef CORVANE_SESSION_FILED_RECORD_H
#define CORVANE_SESSION_FILED_RECORD_H

#include <cstdint>
#include <string>
#include <vector>

#include "session/capture_kind.h"
#include "shared/home_files.h"

namespace session {

// Describes one capture of the record.
struct FiledCapture {
  CaptureKind kind = CaptureKind::kSessionLog;
  std::int64_t size = 0;
  std::uint64_t hash = 0;
  std::string day;     // YYYY-MM-DD
  std::string source;  // the host path it came from, or its path in TRNEW
};

// Holds the record of a home directory (DOS path). A home without one has filed nothing that it
// knows of.
class FiledRecord {
 public:
  // Reads home\FILED.LOG. Returns 0 (with an empty record when there is none), or -1 with errno
  // when it is there but cannot be read.
  int load(const std::string& home);

  // Returns the capture of `kind` with these bytes that the record holds, or null.
  const FiledCapture* find(CaptureKind kind, std::int64_t size, std::uint64_t hash) const;

  // Adds the captures that the record does not hold yet and puts the new record in place, on the
  // disk. Returns 0, or -1 with errno.
  int add(const std::vector<FiledCapture>& captures);

  const std::vector<FiledCapture>& captures() const { return captures_; }

 private:
  std::string home_;
  std::string text_;  // the record's lines as they were read
  std::vector<FiledCapture> captures_;
};

// Returns today as the user's clock reads it, as YYYY-MM-DD.
std::string today();

}  // namespace session

#endif

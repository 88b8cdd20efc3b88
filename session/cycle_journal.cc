/*
 * Turns the progress of a cycle into tagged lines on disk and back into a CycleRecord. The note
 * functions build their lines as one text and hand it to write, which syncs it before returning.
 * On a later run, read_cycle_journal passes the whole lines to read_line, which picks the record's
 * field by the tag. Either start or resume must have opened the file before anything is noted.
 * Both sides share the tags and the order of the fields, so a change to one needs the same change
 * to the other.
 */
#include "session/cycle_journal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/dos.h"
#include "session/intake.h"
#include "shared/line_reader.h"

namespace session {
namespace {

// These letters are the format on disk: a journal left by a stopped cycle is read back by them,
// and a line with an unknown tag is ignored.
constexpr char kStartTag = 'S';
constexpr char kJoinedTag = 'J';
constexpr char kStartedTag = 'G';
constexpr char kIntakeTag = 'I';
constexpr char kWaitingTag = 'W';
constexpr char kHeldTag = 'H';
constexpr char kTakenTag = 'T';
constexpr char kMarksTag = 'K';
constexpr char kUpdateTag = 'U';
constexpr char kMergeTag = 'M';
constexpr char kOutputTag = 'O';
constexpr char kDoneTag = 'D';
constexpr char kAlreadyTag = 'F';
// These count the fields after the tag.
constexpr int kIntakeFields = 4;
constexpr int kHeldFields = 4;
constexpr int kWaitingFields = 4;

// Splits the fields of a line after its tag; the last field takes the rest of the line.
std::vector<std::string_view> fields_of(std::string_view line, int count) {
  std::vector<std::string_view> fields;
  // Skips the tag and its tab.
  std::size_t at = 2;
  // Stops one field short, so that the last may hold tabs itself: with a count of 2, F, 3 and a
  // path "a<tab>b" give "3" and "a<tab>b".
  while (static_cast<int>(fields.size()) + 1 < count) {
    std::size_t tab = line.find('\t', at);
    if (tab == std::string_view::npos) break;
    fields.push_back(line.substr(at, tab - at));
    at = tab + 1;
  }
  // A bare tag of one character gives no fields, while a tag and a tab give one empty field.
  if (at <= line.size()) fields.push_back(line.substr(at));
  return fields;
}

// Succeeds only if the whole text is a number in range. errno is cleared first because the
// conversion sets it only on failure. Hex goes through the unsigned conversion, since a hash may
// use all 64 bits: ffffffffffffffff is stored as -1 and becomes the same hash again when cast
// back. *value is written even on failure.
bool to_number(std::string_view text, long long* value, int base = 10) {
  std::string digits(text);
  char* end = nullptr;
  errno = 0;
  *value = base == 16 ? static_cast<long long>(std::strtoull(digits.c_str(), &end, 16))
                      : std::strtoll(digits.c_str(), &end, base);
  return !digits.empty() && *end == '\0' && errno == 0;
}

std::string hex(std::uint64_t value) {
  // Room for 16 digits and the closing null.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

// Reads a capture being brought in: its kind, work file, final path and source.
void read_intake_line(std::string_view line, CycleRecord* record) {
  auto f = fields_of(line, kIntakeFields);
  long long kind = 0;
  // The range is checked before the cast to CaptureKind, and a malformed line is dropped whole,
  // leaving no half-filled note.
  if (f.size() != kIntakeFields || !to_number(f[0], &kind) || kind < 0 || kind >= kCaptureKindCount)
    return;
  IntakeNote note;
  note.kind = static_cast<CaptureKind>(kind);
  note.work = std::string(f[1]);
  note.final_path = std::string(f[2]);
  note.source = std::string(f[3]);
  record->intake.push_back(std::move(note));
}

// Reads a capture that waited in TRNEW: its kind, size, hash and path.
void read_waiting_line(std::string_view line, CycleRecord* record) {
  auto f = fields_of(line, kWaitingFields);
  long long kind = 0;
  long long size = 0;
  long long hash = 0;
  if (f.size() != kWaitingFields || !to_number(f[0], &kind) || kind < 0 ||
      kind >= kCaptureKindCount || !to_number(f[1], &size) || !to_number(f[2], &hash, 16)) {
    return;
  }
  IntakeNote note;
  note.kind = static_cast<CaptureKind>(kind);
  note.size = size;
  note.hash = static_cast<std::uint64_t>(hash);
  note.final_path = std::string(f[3]);
  // A waiting capture is already in its place, so its source and its final path are the same.
  note.source = note.final_path;
  record->waiting.push_back(std::move(note));
}

// Reads what a capture brought in holds (its size, hash and end-of-file
// marks) into the intake notes of its kind.
void read_held_line(std::string_view line, CycleRecord* record) {
  auto f = fields_of(line, kHeldFields);
  long long kind = 0;
  long long size = 0;
  long long hash = 0;
  long long marks = 0;
  if (f.size() != kHeldFields || !to_number(f[0], &kind) || !to_number(f[1], &size) ||
      !to_number(f[2], &hash, 16) || !to_number(f[3], &marks)) {
    return;
  }
  for (IntakeNote& note : record->intake) {
    if (static_cast<long long>(note.kind) != kind) continue;
    note.size = size;
    note.hash = static_cast<std::uint64_t>(hash);
    note.end_marks = static_cast<long>(marks);
  }
}

void read_line(std::string_view line, CycleRecord* record) {
  // A tag stands alone or is followed by a tab; anything else is ignored.
  if (line.empty() || (line.size() > 1 && line[1] != '\t')) return;
  long long a = 0;
  long long b = 0;
  switch (line[0]) {
    case kStartTag: {
      auto f = fields_of(line, 2);
      if (f.size() == 2 && to_number(f[0], &a) && to_number(f[1], &b)) {
        record->log_size = a;
        record->missing_size = b;
      }
      break;
    }
    case kJoinedTag:
      if (line.size() >= 2) record->joined_before.emplace_back(line.substr(2));
      break;
    case kStartedTag:
      record->started = true;
      break;
    case kIntakeTag:
      read_intake_line(line, record);
      break;
    case kWaitingTag:
      read_waiting_line(line, record);
      break;
    case kHeldTag:
      read_held_line(line, record);
      break;
    case kTakenTag:
      record->taken = true;
      break;
    case kMarksTag:
      record->marks_pending = true;
      break;
    // A step started again adds a second entry, and begun_with picks the later one.
    case kUpdateTag: {
      auto f = fields_of(line, 2);
      if (f.size() == 2 && to_number(f[1], &a)) record->begun.emplace_back(std::string(f[0]), a);
      break;
    }
    // An M line carries no step name, so the name is supplied here and begun_with can look up the
    // merge like the other steps.
    case kMergeTag: {
      auto f = fields_of(line, 1);
      if (f.size() == 1 && to_number(f[0], &a)) record->begun.emplace_back(kStepMerge, a);
      break;
    }
    case kOutputTag:
      // A bare tag counts as an empty output line, and the line feed taken off by the reader is
      // put back.
      record->check_output.append(line.substr(line.size() >= 2 ? 2 : line.size()));
      record->check_output += '\n';
      break;
    case kAlreadyTag: {
      auto f = fields_of(line, 2);
      // The count comes first on disk so that the path can be the last field. A negative count is
      // refused, as the cast would make it a huge one.
      if (f.size() == 2 && to_number(f[0], &a) && a >= 0)
        record->already_filed.emplace_back(std::string(f[1]), static_cast<unsigned long>(a));
      break;
    }
    case kDoneTag:
      if (line.size() > 2) record->done.emplace(line.substr(2));
      break;
    default:
      break;
  }
}

// Writes a text's lines as O lines; a line feed inside never splits a record.
std::string output_lines(const std::string& output) {
  std::string lines;
  std::size_t at = 0;
  while (at < output.size()) {
    std::size_t lf = output.find('\n', at);
    std::size_t end = lf == std::string::npos ? output.size() : lf;
    lines += kOutputTag;
    lines += '\t';
    lines.append(output, at, end - at);
    lines += '\n';
    // Text after the last line feed still gets its O line, but a closing line feed adds no empty
    // one: "a\n\nb" gives three lines, "a\n" gives one.
    if (lf == std::string::npos) break;
    at = lf + 1;
  }
  return lines;
}

}  // namespace

std::int64_t CycleRecord::begun_with(const std::string& step) const {
  // -1 means the step never began, which differs from a file that was 0 bytes long when it did.
  std::int64_t size = -1;
  for (const auto& [name, value] : begun) {
    if (name == step) size = value;  // the last start counts
  }
  return size;
}

std::string cycle_journal_path(const std::string& home) {
  return dos_join(home, shared::kCycleJournalName);
}

int read_cycle_journal(const std::string& path, CycleRecord* record) {
  *record = CycleRecord{};
  platform::Stream file;
  if (file.open(path.c_str(), "rb") != 0) {
    // Reports no journal only if the path is really absent; any other failure to open is an error,
    // so an unreadable journal is not taken for a fresh start.
    if (errno == ENOENT && !platform::path_exists(path.c_str())) return 0;
    return -1;
  }
  shared::LineReader reader;
  while (reader.read(file)) {
    // Only whole lines count, because a kill may have cut the last one short.
    if (reader.whole()) read_line(reader.line().substr(0, reader.line().size() - 1), record);
  }
  // After a read error the record may hold the lines read so far, so it counts only when 1 is
  // returned.
  return file.error() ? -1 : 1;
}

// Returns 0 only after the sync, which lets the caller make the announced change knowing that the
// note is on disk.
int CycleJournal::write(const std::string& lines) {
  if (!file_.is_open()) {
    errno = EBADF;
    return -1;
  }
  file_.write(lines.data(), lines.size());
  if (file_.error() || file_.sync() != 0) return -1;
  return 0;
}

int CycleJournal::start(std::int64_t log_size, std::int64_t missing_size,
                        const std::vector<std::string>& joined_lines,
                        const std::vector<IntakeNote>& intake,
                        const std::vector<IntakeNote>& waiting) {
  // Exclusive creation fails if a journal exists, so the record of a stopped cycle is not
  // overwritten.
  if (file_.open(path_.c_str(), "wbx") != 0) return -1;
  std::string lines = std::string(1, kStartTag) + '\t' + std::to_string(log_size) + '\t' +
                      std::to_string(missing_size) + '\n';
  for (const std::string& line : joined_lines)
    lines += std::string(1, kJoinedTag) + '\t' + line + '\n';
  for (const IntakeNote& n : intake) {
    lines += std::string(1, kIntakeTag) + '\t' + std::to_string(static_cast<int>(n.kind)) + '\t' +
             n.work + '\t' + n.final_path + '\t' + n.source + '\n';
  }
  for (const IntakeNote& n : waiting) {
    lines += std::string(1, kWaitingTag) + '\t' + std::to_string(static_cast<int>(n.kind)) + '\t' +
             std::to_string(n.size) + '\t' + hex(n.hash) + '\t' + n.final_path + '\n';
  }
  lines += std::string(1, kStartedTag) + '\n';
  return write(lines);
}

// Append mode keeps the lines already there.
int CycleJournal::resume() { return file_.open(path_.c_str(), "ab"); }

int CycleJournal::note_taken(const std::vector<IntakeNote>& notes, bool marks) {
  std::string lines;
  for (const IntakeNote& n : notes) {
    lines += std::string(1, kHeldTag) + '\t' + std::to_string(static_cast<int>(n.kind)) + '\t' +
             std::to_string(n.size) + '\t' + hex(n.hash) + '\t' + std::to_string(n.end_marks) +
             '\n';
  }
  // K goes before T, so a write cut short cannot leave a T that lacks its K.
  if (marks) lines += std::string(1, kMarksTag) + '\n';
  return write(lines + kTakenTag + '\n');
}

// A size of 1200 for "update" is written as U, update, 1200; for the merge, as M, 1200.
int CycleJournal::note_begun(const char* step, std::int64_t size) {
  if (std::strcmp(step, kStepMerge) == 0) {
    return write(std::string(1, kMergeTag) + '\t' + std::to_string(size) + '\n');
  }
  return write(std::string(1, kUpdateTag) + '\t' + step + '\t' + std::to_string(size) + '\n');
}

int CycleJournal::note_check_output(const std::string& output) {
  // D comes last, so the step counts as done only if its output lines were written before it.
  return write(output_lines(output) + kDoneTag + '\t' + kStepCheck + '\n');
}

int CycleJournal::note_filed(
    const char* step, const std::vector<std::pair<std::string, unsigned long>>& already_filed) {
  std::string lines;
  // With nothing already filed, only the D line is written.
  for (const auto& [path, count] : already_filed)
    lines += std::string(1, kAlreadyTag) + '\t' + std::to_string(count) + '\t' + path + '\n';
  return write(lines + kDoneTag + '\t' + step + '\n');
}

int CycleJournal::note_done(const char* step) {
  return write(std::string(1, kDoneTag) + '\t' + step + '\n');
}

// Works whether or not the journal was opened here. If the removal fails, the journal stays and
// the next read finds it.
int CycleJournal::finish() {
  if (file_.is_open()) file_.close();
  return platform::remove_file(path_.c_str());
}

}  // namespace session

// This target runs the JOINED.TXT reader over any file. It loads the list,
// looks up each path that the input names, adds every topic not found (as
// TRUPDATE does for a new topic), and writes the new list and reads it again:
// it must hold as many lines as the table, sorted by the conference/topic
// field. TRINDEX's list mode reads the same file for its topic files, with the
// lookup texts as its selection file.
//
// The input parts are JOINED.TXT, then one conference/topic text or topic file
// path for each lookup.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "format/index_record.h"
#include "format/joined_line.h"
#include "format/topic_map.h"
#include "fuzz/scratch.h"
#include "indexer/trindex.h"
#include "platform/dos.h"
#include "shared/paths.h"
#include "shared/tool_frame.h"
#include "updater/joined_list.h"

namespace {

constexpr std::size_t kMaxLookups = 16;
constexpr char kSelectionFile[] = "C:\\CORVANE\\TRNEW\\SELECT.TXT";

// Returns the topic files TRINDEX would index: at most one for each line, never
// the mail folder's, in upper case, each a path of at most 64 characters (never
// cut).
void check_topic_files(bool with_selection) {
  std::vector<std::string> lines;
  if (format::read_joined_file(shared::joined_path(), &lines) < 0)
    fuzz::fail("cannot read JOINED.TXT");
  platform::Stream selection;
  if (with_selection && selection.open(kSelectionFile, "r") != 0)
    fuzz::fail("cannot open the selection file");
  const std::string home = shared::locate_home();
  std::size_t given = 0;
  indexer::TopicFileList topic_files(lines, with_selection ? &selection : nullptr, home);
  while (const char* path = topic_files.next()) {
    if (++given > lines.size()) fuzz::fail("more topic files than lines");
    std::size_t length = std::strlen(path);
    if (length == 0 || length > 64) fuzz::fail("topic file path empty or over 64 characters");
    bool in_some_line = false;
    for (const std::string& line : lines)
      in_some_line = in_some_line || line.find(path) != std::string::npos;
    if (!in_some_line) {
      // The paths are upper-cased, so they are compared that way; a cut path
      // would be found in no line.
      for (const std::string& line : lines) {
        std::string upper = line;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        in_some_line = in_some_line || upper.find(path) != std::string::npos;
      }
      if (!in_some_line) fuzz::fail("a topic file path that no line holds");
    }
    if (format::is_mail_topic_file(path, home)) fuzz::fail("the mail topic given to index");
    for (const char* p = path; *p != '\0'; ++p) {
      if (*p >= 'a' && *p <= 'z') fuzz::fail("topic file path not in upper case");
    }
  }
}

void check_record(const updater::JoinedRecord* r) {
  if (strnlen(r->conference, sizeof r->conference) >= sizeof r->conference ||
      strnlen(r->topic, sizeof r->topic) >= sizeof r->topic ||
      strnlen(r->path, sizeof r->path) >= sizeof r->path) {
    fuzz::fail("a record field is not terminated within its size");
  }
  if (std::strcmp(r->fopen_mode, "wb") != 0 && std::strcmp(r->fopen_mode, "ab") != 0) {
    fuzz::fail("fopen mode is neither wb nor ab");
  }
}

// Returns the descriptor TRINDEX would write for a conference/topic text; a
// text that is not a conference/topic gives its own bytes as the path.
format::MessageRecord descriptor_for(const std::string& text) {
  format::MessageRecord d = {};
  std::size_t slash = text.find('/');
  std::string conference = text.substr(0, slash);
  std::string topic = slash == std::string::npos ? "" : text.substr(slash + 1);
  std::snprintf(d.conference, sizeof d.conference, "%s", conference.c_str());
  std::snprintf(d.topic, sizeof d.topic, "%s", topic.c_str());
  const char* path = shared::topic_path(text.c_str(), 0);
  std::snprintf(d.topic_path, sizeof d.topic_path, "%s", path[0] != '\0' ? path : text.c_str());
  return d;
}

void check_written_file(const updater::JoinedList& list) {
  // The list is read whole, as every reader of the list reads it, so an
  // end-of-file mark in a line is kept and written back like any other byte.
  const std::string written = list.temporary_path();
  platform::Stream in;
  if (in.open(written.c_str(), "rb") != 0) fuzz::fail("the new list missing once written");
  std::string bytes;
  char chunk[1024];
  for (std::size_t got; (got = in.read(chunk, sizeof chunk)) > 0;) bytes.append(chunk, got);
  if (!bytes.empty() && bytes.back() != '\n') fuzz::fail("the new list ends without a line end");
  std::vector<std::string> lines;
  if (format::read_joined_file(written.c_str(), &lines) < 0) fuzz::fail("new list unreadable");
  if (lines.size() != list.lines().size()) {
    fuzz::fail("the new list holds another number of lines than the table");
  }
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (std::strncmp(lines[i - 1].c_str(), lines[i].c_str(), format::kTopicFieldWidth) > 0) {
      fuzz::fail("the new list is not sorted by its conference/topic field");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::enter_scratch_world();
  std::vector<std::string_view> parts = fuzz::split_input(data, size, kMaxLookups + 1);
  fuzz::write_dos_file(shared::joined_path(), parts[0]);
  std::string selection;
  for (std::size_t i = 1; i < parts.size(); ++i) (selection += parts[i]) += '\n';
  fuzz::write_dos_file(kSelectionFile, selection);
  check_topic_files(false);
  check_topic_files(true);

  updater::JoinedList list;
  int loaded = list.load(shared::joined_path());
  if (loaded < 0) fuzz::fail("a readable JOINED.TXT did not load");
  if (loaded != static_cast<int>(list.lines().size()) || list.changes() != 0) {
    fuzz::fail("load result is not the table's line count");
  }

  int added = 0;
  for (std::size_t i = 1; i < parts.size(); ++i) {
    std::string text(parts[i].substr(0, parts[i].find('\0')));
    if (const updater::JoinedRecord* r = list.find(text.c_str())) {
      check_record(r);
      continue;
    }
    // Header lines never hold a line end or a Ctrl-Z (text mode ends the
    // capture there), so no topic of TRUPDATE's can.
    if (text.find_first_of("\n\x1a") != std::string::npos) continue;
    format::MessageRecord d = descriptor_for(text);
    const updater::JoinedRecord* r = list.add(d);
    // The list takes any number of topics; only memory could refuse one.
    if (r == nullptr) fuzz::fail("an addition failed");
    check_record(r);
    if (std::strcmp(r->fopen_mode, "ab") != 0 || std::strcmp(r->path, d.topic_path) != 0) {
      fuzz::fail("an added record is not the descriptor's topic, appended");
    }
    ++added;
  }
  if (list.changes() != added || static_cast<int>(list.lines().size()) != loaded + added) {
    fuzz::fail("change count or line count does not follow the additions");
  }
  updater::Written written = list.write();
  if (written != (added > 0 ? updater::Written::kWritten : updater::Written::kNothing)) {
    fuzz::fail("the new list was not written as the additions ask");
  }
  if (added > 0) check_written_file(list);
  return 0;
}

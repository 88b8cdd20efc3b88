// This target runs the DOS path routines over any path text, on a scratch world
// with drives C and D: split_path and join_path, replace_path_parts, fold_name,
// topic_path (with and without making the conference directory) and
// qualify_path.
//
// The input parts are the path; a directory to make current on C first; a
// conference/topic text; and a new directory, name and extension for
// replace_path_parts. Output buffers are heap blocks of their documented size,
// so a write past them is caught.
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/scratch.h"
#include "platform/dos.h"
#include "shared/paths.h"

namespace {

std::string part(const std::vector<std::string_view>& parts, std::size_t i) {
  if (i >= parts.size()) return {};
  std::string_view p = parts[i];
  return std::string(p.substr(0, p.find('\0')));
}

void check_parts(const shared::PathParts& p) {
  if (strnlen(p.dir, sizeof p.dir) > static_cast<std::size_t>(shared::kDirMax) ||
      strnlen(p.name, sizeof p.name) > static_cast<std::size_t>(shared::kNameMax) ||
      strnlen(p.ext, sizeof p.ext) > static_cast<std::size_t>(shared::kExtMax)) {
    fuzz::fail("split_path filled a part past its limit");
  }
}

// Returns the current drive and the current directory of C and D.
std::string dos_state() {
  char c[platform::kMaxDosPath + 1] = {};
  char d[platform::kMaxDosPath + 1] = {};
  platform::get_current_dir('C', c, sizeof c);
  platform::get_current_dir('D', d, sizeof d);
  return std::string(1, static_cast<char>(platform::current_drive())) + "|" + c + "|" + d;
}

void check_split_and_join(const std::string& path) {
  shared::PathParts parts;
  shared::split_path(path.c_str(), &parts);
  check_parts(parts);
  auto joined = std::make_unique<char[]>(shared::kJoinedMax);
  if (shared::join_path(&parts, joined.get()) != joined.get())
    fuzz::fail("join_path returned another buffer");

  // A joined path is its own split: joining what it splits into gives it back
  // (it has at most one backslash in a row and fits every field).
  std::string once = joined.get();
  if (once.size() > static_cast<std::size_t>(shared::kPathMax) || once.empty() ||
      once.back() == '\\')
    return;
  // A name cut short may now name a directory, which splits as one.
  platform::FileStatus status;
  if (platform::file_status(once.c_str(), &status) == 0 &&
      (status.attributes & platform::kAttrDirectory) != 0)
    return;
  shared::PathParts again;
  shared::split_path(once.c_str(), &again);
  check_parts(again);
  auto rejoined = std::make_unique<char[]>(shared::kJoinedMax);
  shared::join_path(&again, rejoined.get());
  // Runs of separators are written as they stand, except at the start.
  bool plain = once.find('/') == std::string::npos && once.find("\\\\") == std::string::npos;
  if (plain && once != rejoined.get()) {
    fuzz::fail("a joined path does not split and join to itself");
  }
}

void check_replace(const std::string& path, const std::vector<std::string_view>& parts) {
  const char* qvx = shared::replace_path_parts(path.c_str(), nullptr, nullptr, "QVX");
  if (qvx != nullptr && std::strlen(qvx) >= static_cast<std::size_t>(shared::kJoinedMax)) {
    fuzz::fail("replace_path_parts result too long");
  }
  std::string dir = part(parts, 3), name = part(parts, 4), ext = part(parts, 5);
  std::string name_before = name;
  const char* other = shared::replace_path_parts(
      path.c_str(), parts.size() > 3 ? dir.c_str() : nullptr,
      parts.size() > 4 ? name.data() : nullptr, parts.size() > 5 ? ext.c_str() : nullptr);
  if (other != nullptr && std::strlen(other) >= static_cast<std::size_t>(shared::kJoinedMax)) {
    fuzz::fail("replace_path_parts result too long");
  }
  if (name != name_before) fuzz::fail("replace_path_parts changed the caller's name");
}

void check_topic(const std::string& text) {
  auto folded = std::make_unique<char[]>(shared::kTopicNameMax + 1);
  const char* f = shared::fold_name(text.c_str(), folded.get());
  if (text.size() <= static_cast<std::size_t>(shared::kTopicNameMax)) {
    if (f != folded.get() || std::strlen(f) > static_cast<std::size_t>(shared::kNameMax) + 1) {
      fuzz::fail("fold_name gave a name longer than 9 characters");
    }
  } else if (f != text.c_str()) {
    fuzz::fail("fold_name of a long name is not the name itself");
  }

  std::string first = shared::topic_path(text.c_str(), 0);
  std::string conference_dir = first.substr(0, first.rfind('\\'));
  bool existed = !first.empty() && platform::path_exists(conference_dir.c_str());
  std::string made = shared::topic_path(text.c_str(), 1);
  if (first != made) fuzz::fail("topic_path differs with the create flag");
  if (first.empty()) return;
  // Thousands of conference directories would slow every later lookup.
  struct Tidy {
    const std::string& dir;
    bool keep;
    ~Tidy() {
      if (!keep) platform::remove_dir(dir.c_str());
    }
  } tidy{conference_dir, existed};
  if (first.size() > static_cast<std::size_t>(shared::kTopicPathMax))
    fuzz::fail("topic path over 64 characters");
  // A topic path is home \ conference \ topic.TXT, in upper case, with nothing
  // that leaves the home.
  const std::string home = std::string(fuzz::kHome) + "\\";
  if (first.compare(0, home.size(), home) != 0) fuzz::fail("topic path outside the home directory");
  std::string rest = first.substr(home.size());
  std::size_t cut = rest.find('\\');
  if (cut == 0 || cut == std::string::npos || rest.find('\\', cut + 1) != std::string::npos ||
      rest.find('/') != std::string::npos || rest.find("..") != std::string::npos ||
      rest.size() < cut + 6 || rest.compare(rest.size() - 4, 4, ".TXT") != 0 || cut > 9 ||
      rest.size() - cut - 1 - 4 > 9 || rest.size() - cut - 1 - 4 == 0) {
    fuzz::fail("topic path is not home\\CONFERENCE\\TOPIC.TXT");
  }
  for (char c : first) {
    if (std::islower(static_cast<unsigned char>(c))) fuzz::fail("topic path not in upper case");
  }
  if (!platform::path_exists(first.substr(0, home.size() + cut).c_str())) {
    fuzz::fail("topic_path did not make the conference directory");
  }
}

void check_qualify(const std::string& path) {
  std::string before = dos_state();
  auto out = std::make_unique<char[]>(shared::kQualifiedMax);
  char* full = shared::qualify_path(path.c_str(), out.get());
  if (dos_state() != before) fuzz::fail("qualify_path left another current drive or directory");
  if (full == nullptr) return;
  if (full != out.get()) fuzz::fail("qualify_path returned another buffer");
  std::string text = full;
  if (text.size() < 3 || text[1] != ':' || text[2] != '\\')
    fuzz::fail("qualified path has no drive and root");
  for (char c : text) {
    if (std::islower(static_cast<unsigned char>(c))) fuzz::fail("qualified path not in upper case");
  }
  if (!platform::path_exists(text.c_str())) fuzz::fail("qualified path names nothing");
  // Two names of one file give one text, and the full name is such a name.
  auto again = std::make_unique<char[]>(shared::kQualifiedMax);
  char* second = shared::qualify_path(text.c_str(), again.get());
  if (second == nullptr || text != second)
    fuzz::fail("the qualified path does not qualify to itself");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::enter_scratch_world();
  std::vector<std::string_view> parts = fuzz::split_input(data, size, 6);
  std::string path = part(parts, 0);
  if (parts.size() > 1) platform::change_dir(part(parts, 1).c_str());

  check_split_and_join(path);
  check_replace(path, parts);
  check_topic(parts.size() > 2 ? part(parts, 2) : path);
  check_qualify(path);
  return 0;
}

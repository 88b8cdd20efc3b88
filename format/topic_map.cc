/*
 * Gives conference topics their file paths so that a new topic gets a path no other holds. The
 * constructor fills the map and the set of taken paths from the joined lines. path_for answers
 * from that map and turns to new_path only for an unknown topic; new_path merely picks a path, and
 * path_for records it in both containers. Numbers go out in the order topics are first asked for,
 * so a different order can give different paths.
 */
#include "format/topic_map.h"

#include <array>

#include "format/joined_line.h"
#include "shared/home_files.h"
#include "shared/paths.h"
#include "shared/text_utils.h"

namespace format {
namespace {

// These are the kit's own folders below the home directory.
constexpr std::array<const char*, 4> kKitFolders = {shared::kNewDir, shared::kOldDir,
                                                    shared::kSupportDir, shared::kToolsDir};
constexpr char kTopicExtension[] = ".TXT";
// This is far more alternates than any conference has topics of one folded
// name.
constexpr int kMostAlternates = 99999;

// Returns the name with the number k in place of its last characters, within 8
// characters.
std::string alternate(const std::string& name, int k) {
  // The digits replace only as much as the limit requires: PYTH-DEV with 1 becomes PYTH-DE1, while
  // the shorter GAMES becomes GAMES1.
  std::string digits = std::to_string(k);
  std::size_t keep = static_cast<std::size_t>(shared::kNameMax) - digits.size();
  return name.substr(0, keep < name.size() ? keep : name.size()) + digits;
}

bool is_device(const std::string& name) {
  char scratch[shared::kTopicNameMax + 1];
  // The length is tested first because scratch has room for kTopicNameMax characters and the
  // terminator only.
  return name.size() <= static_cast<std::size_t>(shared::kTopicNameMax) &&
         shared::is_device_name(name.c_str(), scratch) != nullptr;
}

}  // namespace

TopicMap::TopicMap(const std::vector<std::string>& joined_lines) {
  for (const std::string& line : joined_lines) {
    format::LineFields fields;
    if (format::parse_line(line, &fields) != format::LineParse::kRecord) continue;
    paths_.emplace(fields.topic_name(), fields.path);  // the first line of a topic counts
    // The path of a repeated topic is reserved too, although the map ignores it.
    taken_.insert(shared::upper(fields.path));
  }
}

bool TopicMap::knows(std::string_view conference, std::string_view topic) const {
  return paths_.contains(std::string(conference) + '/' + std::string(topic));
}

const std::string& TopicMap::path_for(std::string_view conference, std::string_view topic,
                                      Refusal* why) {
  if (why != nullptr) *why = Refusal::kNone;
  // The null test matters before the first answer, when the empty remembered names would match an
  // empty question.
  if (last_path_ != nullptr && conference == last_conference_ && topic == last_topic_) {
    return *last_path_;
  }
  std::string name = std::string(conference) + '/' + std::string(topic);
  auto known = paths_.find(name);
  if (known == paths_.end()) {
    Refusal refusal = Refusal::kNone;
    std::string path = new_path(name, &refusal);
    if (path.empty()) {
      if (why != nullptr) *why = refusal;
      return no_path_;
    }
    // This must come before the next statement, which moves the path away.
    taken_.insert(shared::upper(path));
    known = paths_.emplace(std::move(name), std::move(path)).first;
  }
  last_conference_.assign(conference);
  last_topic_.assign(topic);
  // The pointer survives later insertions, since an unordered_map does not move its elements when
  // it rehashes and no entry is erased.
  last_path_ = &known->second;
  return known->second;
}

// Paths are compared without case but topics with it, so games/games and Games/games are two
// topics that need two files.
bool TopicMap::taken(const std::string& path) const { return taken_.contains(shared::upper(path)); }

std::string TopicMap::new_path(const std::string& name, Refusal* why) {
  std::string folded = shared::topic_path(name.c_str(), 0);
  std::size_t last = folded.rfind('\\');
  std::size_t dot = folded.rfind('.');
  // A separator at position 0 is refused because last - 1 would wrap around below; a dot before
  // the separator belongs to a folder.
  if (folded.empty() || last == std::string::npos || last == 0 || dot == std::string::npos ||
      dot < last) {
    *why = Refusal::kNoPath;
    return {};
  }
  std::size_t before = folded.rfind('\\', last - 1);
  std::size_t folder_start = before == std::string::npos ? 0 : before + 1;
  std::string prefix = folded.substr(0, folder_start);
  std::string folder = folded.substr(folder_start, last - folder_start);
  std::string file = folded.substr(last + 1, dot - last - 1);

  // The kit's folders belong to the kit, and the mail folder belongs to the
  // mail topic.
  auto reserved = [&](const std::string& candidate) {
    for (const char* kit : kKitFolders) {
      if (candidate == kit) return true;
    }
    // The slash makes the whole conference name count, not just its beginning.
    return candidate == mail_folder() && name.rfind(std::string(kMailConference) + '/', 0) != 0;
  };
  for (int k = 1; reserved(folder) || is_device(folder); ++k) {
    if (k > kMostAlternates) {
      *why = Refusal::kNoFreeName;
      return {};
    }
    // Each try starts from the folded folder, so numbers do not pile up: YOURMAI1 is followed by
    // YOURMAI2.
    folder = alternate(folded.substr(folder_start, last - folder_start), k);
  }

  auto compose = [&](const std::string& base) {
    return prefix + folder + '\\' + base + kTopicExtension;
  };
  std::string path = compose(file);
  // Another name is never shorter: a path too long stays too long.
  if (path.size() > format::kPathMax) {
    *why = Refusal::kNoPath;
    return {};
  }
  // The length is tested again because a number can lengthen a short name.
  for (int k = 1; taken(path) || path.size() > format::kPathMax; ++k) {
    if (k > kMostAlternates) {
      *why = Refusal::kNoFreeName;
      return {};
    }
    std::string candidate = alternate(file, k);
    // A device name leaves the path as it was, still refused, so the loop goes on: after COM come
    // COM1 and COM2, both skipped, then COM3.
    if (!is_device(candidate)) path = compose(candidate);
  }
  return path;
}

std::string mail_folder() {
  char folded[shared::kTopicNameMax + 1];
  return shared::upper(shared::fold_name(kMailConference, folded));
}

bool is_mail_topic_file(std::string_view path, std::string_view home) {
  std::string file = shared::upper(path);
  for (char& c : file) {
    if (c == '/') c = '\\';
  }
  std::string below = shared::upper(home);
  if (below.empty() || below.back() != '\\') below += '\\';
  if (file.rfind(below, 0) != 0) return false;
  // The closing backslash keeps YOURMAIL1 from passing as YOURMAIL.
  return file.compare(below.size(), mail_folder().size() + 1, mail_folder() + '\\') == 0;
}

}  // namespace format

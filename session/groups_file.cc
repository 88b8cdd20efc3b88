#include "session/groups_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos.h"
#include "session/intake.h"
#include "shared/line_reader.h"
#include "shared/text_utils.h"

namespace session {
namespace {

constexpr std::size_t kNameMax = 15;

std::vector<std::string_view> tab_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  for (;;) {
    std::size_t tab = line.find('\t');
    fields.push_back(line.substr(0, tab));
    if (tab == std::string_view::npos) return fields;
    line.remove_prefix(tab + 1);
  }
}

// Cuts a UTF-8 text to at most `bytes` bytes, never inside a character.
std::string cut_utf8(std::string_view text, std::size_t bytes) {
  if (text.size() <= bytes) return std::string(text);
  std::size_t end = bytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

}  // namespace

bool NumberRanges::contains(std::uint64_t n) const {
  auto at = std::upper_bound(ranges_.begin(), ranges_.end(), n,
                             [](std::uint64_t v, const auto& r) { return v < r.first; });
  return at != ranges_.begin() && std::prev(at)->second >= n;
}

void NumberRanges::add(std::uint64_t n) {
  if (contains(n)) return;
  auto at = std::upper_bound(ranges_.begin(), ranges_.end(), n,
                             [](std::uint64_t v, const auto& r) { return v < r.first; });
  at = ranges_.insert(at, {n, n});
  // Joins the range before and the range after when they touch.
  if (at != ranges_.begin() && std::prev(at)->second + 1 == n) {
    std::prev(at)->second = n;
    at = std::prev(ranges_.erase(at));
  }
  if (std::next(at) != ranges_.end() && std::next(at)->first == at->second + 1) {
    at->second = std::next(at)->second;
    ranges_.erase(std::next(at));
  }
}

std::string NumberRanges::text() const {
  if (ranges_.empty()) return "-";
  std::string text;
  for (const auto& [from, to] : ranges_) {
    if (!text.empty()) text += ',';
    text += std::to_string(from);
    if (to != from) {
      text += '-';
      text += std::to_string(to);
    }
  }
  return text;
}

bool NumberRanges::parse(std::string_view text, NumberRanges* ranges) {
  *ranges = NumberRanges{};
  if (text == "-") return true;
  if (text.empty()) return false;
  while (!text.empty()) {
    std::size_t comma = text.find(',');
    std::string_view part = text.substr(0, comma);
    std::size_t dash = part.find('-');
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    if (!shared::read_number(part.substr(0, dash), &from)) return false;
    to = from;
    if (dash != std::string_view::npos &&
        (!shared::read_number(part.substr(dash + 1), &to) || to < from))
      return false;
    if (!ranges->ranges_.empty() && from <= ranges->ranges_.back().second) return false;
    ranges->ranges_.emplace_back(from, to);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return true;
}

JoinedGroup* GroupsState::find(std::string_view group) {
  for (JoinedGroup& g : groups) {
    if (g.group == group) return &g;
  }
  return nullptr;
}

const JoinedGroup* GroupsState::find_topic(std::string_view conference,
                                           std::string_view topic) const {
  for (const JoinedGroup& g : groups) {
    if (g.conference == conference && g.topic == topic) return &g;
  }
  return nullptr;
}

MailFolderState* GroupsState::folder(std::string_view server, std::string_view name) {
  for (MailFolderState& f : folders) {
    if (f.server == server && f.folder == name) return &f;
  }
  return nullptr;
}

namespace {

// Reads one line of the file, its fields split at tabs, into the state:
// the news server (S), a joined group (G), a mail folder's marks (M) or
// the offset of the requests taken (R). It returns false when the line
// does not read.
bool read_state_line(const std::vector<std::string_view>& f, GroupsState* state) {
  bool ok = false;
  if (f[0] == "S" && f.size() == 2) {
    state->news_server = std::string(f[1]);
    ok = true;
  } else if (f[0] == "G" && f.size() == 5) {
    JoinedGroup g;
    g.group = std::string(f[1]);
    std::size_t slash = f[2].find('/');
    if (slash != std::string_view::npos) {
      g.conference = std::string(f[2].substr(0, slash));
      g.topic = std::string(f[2].substr(slash + 1));
    }
    if (f[3] == "new") {
      g.start = JoinedGroup::Start::kNewest;
      ok = true;
    } else if (f[3] == "all") {
      g.start = JoinedGroup::Start::kAll;
      ok = true;
    } else {
      g.start = JoinedGroup::Start::kAfterLast;
      ok = shared::read_number(f[3], &g.last);
    }
    std::string why;
    ok = ok && NumberRanges::parse(f[4], &g.gone) && !g.group.empty() &&
         valid_topic_name(g.conference, g.topic, &why);
    if (ok) state->groups.push_back(std::move(g));
  } else if (f[0] == "M" && f.size() == 5) {
    MailFolderState m;
    m.server = std::string(f[1]);
    m.folder = std::string(f[2]);
    ok = shared::read_number(f[3], &m.uid_validity) && shared::read_number(f[4], &m.last_uid);
    if (ok) state->folders.push_back(std::move(m));
  } else if (f[0] == "R" && f.size() == 2) {
    std::uint64_t offset = 0;
    ok = shared::read_number(f[1], &offset);
    state->missing_offset = static_cast<std::int64_t>(offset);
  }
  return ok;
}

}  // namespace

int read_groups_file(const std::string& home, GroupsState* state, std::string* error) {
  *state = GroupsState{};
  const std::string path = dos_join(home, shared::kGroupsName);
  platform::Stream file;
  if (file.open(path.c_str(), "rb") != 0) {
    if (!platform::path_exists(path.c_str())) return 0;
    *error = path + " cannot be read: " + std::strerror(errno) + ".";
    return -1;
  }
  shared::LineReader reader;
  unsigned number = 0;
  while (reader.read(file)) {
    ++number;
    std::string_view line = reader.line();
    if (reader.whole()) line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    if (line[0] == '#') {
      if (state->groups.empty() && state->folders.empty()) state->comments.emplace_back(line);
      continue;
    }
    bool ok = read_state_line(tab_fields(line), state);
    if (!ok) {
      *error = path + ":" + std::to_string(number) +
               ": this line does not read: " + std::string(line) +
               " (mend it or remove it, then run tarvo again).";
      return -1;
    }
  }
  if (file.error()) {
    *error = path + " cannot be read: " + std::strerror(errno) + ".";
    return -1;
  }
  return 0;
}

std::string groups_file_text(const GroupsState& state) {
  std::string text;
  if (state.comments.empty()) {
    text +=
        "# The news groups and mail folders of Corvane's sessions (tarvo --join, --leave):\r\n"
        "# each group's conference/topic, the last article captured and the ones gone.\r\n";
  }
  for (const std::string& c : state.comments) text += c + "\r\n";
  if (!state.news_server.empty()) text += "S\t" + state.news_server + "\r\n";
  for (const JoinedGroup& g : state.groups) {
    std::string last = g.start == JoinedGroup::Start::kNewest ? "new"
                       : g.start == JoinedGroup::Start::kAll  ? "all"
                                                              : std::to_string(g.last);
    text += "G\t" + g.group + "\t" + g.topic_name() + "\t" + last + "\t" + g.gone.text() + "\r\n";
  }
  for (const MailFolderState& m : state.folders) {
    text += "M\t" + m.server + "\t" + m.folder + "\t" + std::to_string(m.uid_validity) + "\t" +
            std::to_string(m.last_uid) + "\r\n";
  }
  if (state.missing_offset > 0) text += "R\t" + std::to_string(state.missing_offset) + "\r\n";
  return text;
}

int write_groups_work(const std::string& home, const GroupsState& state) {
  const std::string work = dos_join(home, shared::kGroupsWork);
  const std::string text = groups_file_text(state);
  platform::Stream file;
  if (file.open(work.c_str(), "wbx") != 0) return -1;
  if (file.finish_writing(file.write(text.data(), text.size()) == text.size()) != 0) {
    int error = errno;
    platform::remove_file(work.c_str());
    errno = error;
    return -1;
  }
  return 0;
}

int put_groups_in_place(const std::string& home) {
  const std::string work = dos_join(home, shared::kGroupsWork);
  if (!platform::path_exists(work.c_str())) return 0;
  return platform::replace_file(work.c_str(), dos_join(home, shared::kGroupsName).c_str());
}

int write_groups_file(const std::string& home, const GroupsState& state) {
  if (write_groups_work(home, state) != 0) return -1;
  if (put_groups_in_place(home) != 0) {
    int error = errno;
    platform::remove_file(dos_join(home, shared::kGroupsWork).c_str());
    errno = error;
    return -1;
  }
  return 0;
}

bool valid_topic_name(std::string_view conference, std::string_view topic, std::string* error) {
  if (conference.empty() || conference.size() > kNameMax ||
      conference.find('/') != std::string_view::npos) {
    *error =
        "the conference \"" + std::string(conference) + "\" must be 1 to 15 characters without '/'";
    return false;
  }
  if (topic.empty() || topic.size() > kNameMax ||
      topic.find_first_of(" \t\r\n") != std::string_view::npos) {
    *error = "the topic \"" + std::string(topic) + "\" must be 1 to 15 characters without blanks";
    return false;
  }
  return true;
}

std::pair<std::string, std::string> topic_for_group(
    std::string_view group, const std::vector<std::pair<std::string, std::string>>& taken) {
  std::size_t dot = group.rfind('.');
  std::string conference;
  std::string topic;
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == group.size()) {
    conference = std::string(group);
    topic = std::string(group);
  } else {
    conference = std::string(group.substr(0, dot));
    topic = std::string(group.substr(dot + 1));
  }
  // The conference's earlier parts are cut to their first letters, one by one, until it fits.
  for (std::size_t from = 0; conference.size() > kNameMax;) {
    std::size_t next = conference.find('.', from);
    if (next == std::string::npos || next + 1 >= conference.size()) break;
    if (next > from + 1) conference.erase(from + 1, next - from - 1);
    from += 2;
  }
  conference = cut_utf8(conference, kNameMax);
  topic = cut_utf8(topic, kNameMax);
  for (char& c : conference) {
    if (c == '/') c = '.';
  }
  for (char& c : topic) {
    if (c == ' ' || c == '\t') c = '_';
  }
  auto is_taken = [&](const std::string& t) {
    return std::find(taken.begin(), taken.end(), std::pair{conference, t}) != taken.end();
  };
  if (!is_taken(topic)) return {conference, topic};
  for (int n = 2;; ++n) {
    std::string suffix = std::to_string(n);
    std::string numbered = cut_utf8(topic, kNameMax - suffix.size()) + suffix;
    if (!is_taken(numbered)) return {conference, numbered};
  }
}

}  // namespace session

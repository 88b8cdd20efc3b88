#include "session/filed_record.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

#include "platform/clock.h"
#include "platform/dos.h"
#include "session/intake.h"
#include "shared/line_reader.h"

namespace session {
namespace {

constexpr int kFields = 5;

// Splits the line into its tab-separated fields; the last field takes the rest of the line.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  while (static_cast<int>(fields.size()) + 1 < kFields) {
    std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) break;
    fields.push_back(line.substr(0, tab));
    line.remove_prefix(tab + 1);
  }
  fields.push_back(line);
  return fields;
}

bool kind_of_name(std::string_view name, CaptureKind* kind) {
  for (int k = 0; k < kCaptureKindCount; ++k) {
    if (name == capture_file_name(static_cast<CaptureKind>(k))) {
      *kind = static_cast<CaptureKind>(k);
      return true;
    }
  }
  return false;
}

bool parse_line(std::string_view line, FiledCapture* capture) {
  std::vector<std::string_view> f = split_fields(line);
  if (static_cast<int>(f.size()) != kFields || !kind_of_name(f[1], &capture->kind)) return false;
  std::string size(f[2]);
  std::string hash(f[3]);
  char* end = nullptr;
  capture->size = std::strtoll(size.c_str(), &end, 10);
  if (size.empty() || *end != '\0' || capture->size < 0) return false;
  capture->hash = std::strtoull(hash.c_str(), &end, 16);
  if (hash.empty() || *end != '\0') return false;
  capture->day = std::string(f[0]);
  capture->source = std::string(f[4]);
  return true;
}

std::string format_line(const FiledCapture& c) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(c.hash));
  return c.day + '\t' + capture_file_name(c.kind) + '\t' + std::to_string(c.size) + '\t' + hash +
         '\t' + c.source + '\n';
}

}  // namespace

std::string today() { return platform::now_text("%Y-%m-%d"); }

int FiledRecord::load(const std::string& home) {
  home_ = home;
  text_.clear();
  captures_.clear();
  const std::string path = dos_join(home, shared::kFiledRecordName);
  platform::Stream file;
  if (file.open(path.c_str(), "rb") != 0) {
    if (!platform::path_exists(path.c_str())) return 0;
    return -1;
  }
  shared::LineReader reader;
  while (reader.read(file)) {
    std::string_view line = reader.line();
    text_.append(line);
    if (!reader.whole()) {
      text_ += '\n';
      continue;
    }
    line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    FiledCapture capture;
    if (parse_line(line, &capture)) captures_.push_back(std::move(capture));
  }
  return file.error() ? -1 : 0;
}

const FiledCapture* FiledRecord::find(CaptureKind kind, std::int64_t size,
                                      std::uint64_t hash) const {
  for (const FiledCapture& c : captures_) {
    if (c.kind == kind && c.size == size && c.hash == hash) return &c;
  }
  return nullptr;
}

int FiledRecord::add(const std::vector<FiledCapture>& captures) {
  std::vector<FiledCapture> added;
  std::string lines;
  for (const FiledCapture& c : captures) {
    bool known = find(c.kind, c.size, c.hash) != nullptr;
    for (const FiledCapture& a : added)
      known |= a.kind == c.kind && a.size == c.size && a.hash == c.hash;
    if (known) continue;
    lines += format_line(c);
    added.push_back(c);
  }
  if (added.empty()) return 0;
  const std::string work = dos_join(home_, shared::kFiledRecordWork);
  platform::Stream file;
  if (file.open(work.c_str(), "wbx") != 0) return -1;
  file.write(text_.data(), text_.size());
  file.write(lines.data(), lines.size());
  bool written = !file.error() && file.sync() == 0;
  int error = errno;
  written = file.close() == 0 && written;
  if (!written || platform::replace_file(work.c_str(),
                                         dos_join(home_, shared::kFiledRecordName).c_str()) != 0) {
    if (written) error = errno;
    platform::remove_file(work.c_str());
    errno = error;
    return -1;
  }
  text_ += lines;
  captures_.insert(captures_.end(), added.begin(), added.end());
  return 0;
}

}  // namespace session

#include "mailtool/mail_index.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/dos.h"
#include "shared/joined_line.h"
#include "shared/paths.h"
#include "shared/text_utils.h"
#include "shared/home_lock.h"
#include "shared/tool_frame.h"
#include "shared/topic_map.h"

namespace mail {

const HeaderSet kHeaderSets[2] = {
    {"From: ", "Message-Id: ", "In-Reply-To: ", "Subject: "},
    {"Resent-From: ", "Resent-Message-Id: ", "In-Reply-To: ", "Subject: "},
};

namespace {

constexpr std::string_view kForwardingMarker = "-------- Original Message --------\n";
using topics::kMailConference;
using topics::kMailTopic;
constexpr char kIndexText[] = "Index: %s\n";
constexpr char kTopicTooLongText[] = "ERROR: Mail topic path too long under: %s.\n";
constexpr char kNameTooLongText[] = "ERROR: Name too long for its index: %s.\n";
constexpr char kTooManyLinesText[] =
    "ERROR: Message too long for its index, not indexed: %s #%lu.\n";
constexpr std::uint32_t kLineCountMax = 0xFFFF;

bool begins_with(std::string_view line, const char* prefix) {
  return line.substr(0, std::strlen(prefix)) == prefix;
}

// The lower-case letters after the line's first blank, at most 14.
bool copy_sender_name(std::string_view line, char* name) {
  std::size_t blank = line.find(' ');
  if (blank == std::string_view::npos) return false;
  int n = 0;
  for (std::size_t i = blank + 1; i < line.size() && n < kSenderNameMax; ++i) {
    char c = line[i];
    if (c < 'a' || c > 'z') break;
    name[n++] = c;
  }
  name[n] = '\0';
  return true;
}

Status stop(unsigned short code, int second) { return {code, static_cast<short>(second)}; }

Status write_failure(const char* index_name) {
  int error = errno;
  return stop(frame::report_write_failure(index_name) ? kStatusDiskFull : kStatusIndexWrite, error);
}

}  // namespace

int sender_kind(std::string_view line) {
  if (begins_with(line, kHeaderSets[kPlainSet].sender)) return kPlainSet;
  if (begins_with(line, kHeaderSets[kResentSet].sender)) return kResentSet;
  return -1;
}

std::uint32_t mail_number(std::string_view line, const char* prefix) {
  if (!begins_with(line, prefix)) return 0;
  line = line.substr(0, line.find('@'));
  std::size_t dot = line.find('.');
  if (dot == std::string_view::npos) return 0;
  std::size_t i = dot + 1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  bool negative = false;
  if (i < line.size() && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
  std::uint32_t value = 0;
  for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i) {
    value = value * 10 + static_cast<std::uint32_t>(line[i] - '0');
  }
  return negative ? 0u - value : value;
}

std::int32_t scan_mail_message(dos::Stream& capture, std::int32_t offset,
                               index_file::IndexEntry* entry, LineReader& reader) {
  *entry = {};
  if (capture.seek(offset, 0) != 0) return kNoMessage;
  entry->start = static_cast<std::int32_t>(capture.tell());
  // Lines as TRUPDATE counts them when it files the message: a long line in
  // parts, its line feed counted as one character.
  std::size_t lines = 0;
  auto count_line = [&] { lines += text::line_parts(reader.line().size()); };

  if (!reader.read(capture)) return kNoMessage;
  count_line();
  int kind = sender_kind(reader.line());
  if (kind < 0) return kNoMessage;
  const HeaderSet& set = kHeaderSets[kind];
  if (!copy_sender_name(reader.line(), entry->author)) return kNoBlank;

  do {
    if (!reader.read(capture)) return kNoIdentifier;
    count_line();
    entry->number = mail_number(reader.line(), set.identifier);
  } while (entry->number == 0);

  entry->comment_to = 0;
  for (;;) {
    if (!reader.read(capture)) return kNoSubject;
    count_line();
    if (begins_with(reader.line(), set.subject)) break;
    entry->comment_to = mail_number(reader.line(), set.reply);
  }

  // The message ends before the next sender line. After a forwarding
  // marker one sender line is body text; the end is then held before it,
  // so that a second sender line right after it ends the message before
  // both and neither counts for this message.
  bool marker = false;
  bool held = false;
  std::int64_t end = 0;
  std::size_t lines_at_end = 0;
  for (;;) {
    if (!held) {
      end = capture.tell();
      lines_at_end = lines;
    }
    held = false;
    if (!reader.read(capture)) {
      end = capture.tell();
      lines_at_end = lines;
      break;
    }
    count_line();
    if (sender_kind(reader.line()) < 0) {
      if (reader.line() == kForwardingMarker) marker = true;
      continue;
    }
    if (marker) {
      marker = false;
      held = true;
      continue;
    }
    capture.seek(end, 0);
    break;
  }
  // A count cut to 16 bits would file only part of the message.
  entry->line_count = lines_at_end > kLineCountMax ? 0 : static_cast<std::uint16_t>(lines_at_end);
  entry->length = static_cast<std::int32_t>(end - entry->start);
  return static_cast<std::int32_t>(end);
}

bool make_mail_form(IndexForm* form) {
  *form = {};
  form->full = true;
  // The mail topic's file as JOINED.TXT records it, as TRUPDATE checks it.
  std::vector<std::string> joined_lines;
  joined::read_joined_file(frame::joined_path(), &joined_lines);
  topics::TopicMap map(joined_lines);
  std::string path = map.path_for(kMailConference, kMailTopic);
  if (path.empty() || path.size() >= index_file::kTopicPathField) return false;
  index_file::MessageRecord& d = form->descriptor;
  std::memcpy(d.topic_path, path.data(), path.size());
  std::strcpy(d.conference, kMailConference);
  std::strcpy(d.topic, kMailTopic);
  d.char_count = 0;
  return true;
}

int write_mail_entry(const index_file::IndexEntry& entry, dos::Stream& index,
                     const IndexForm& form) {
  if (!form.full) return index_file::write_entry(index, entry) == 0 ? 1 : 0;
  index_file::MessageRecord record = form.descriptor;
  std::memcpy(record.author, entry.author, sizeof record.author);
  record.author[sizeof record.author - 1] = '\0';
  record.number = entry.number;
  record.comment_to = entry.comment_to;
  record.start = entry.start;
  record.line_count = entry.line_count;
  return index_file::write_descriptor(index, record) == 0 ? 1 : 0;
}

Status run_trmail_or_exit(int argc, char** argv) {
  if (argc < 2) return stop(kStatusNoArgument, -1);
  const char* home = frame::locate_home();
  if (frame::ToolStatus refused = frame::refuse_during_unfinished_cycle(home); refused.failed())
    return stop(refused.code, refused.second);

  char* name = argv[1];
  IndexForm form;
  if (name[0] == '-' || name[0] == '/') {
    ++name;
    // The path goes into every descriptor: a cut one would send the mail
    // into another file.
    if (!make_mail_form(&form)) {
      std::printf(kTopicTooLongText, home);
      return stop(kStatusTopicPath, -1);
    }
  }

  dos::Stream capture;
  if (capture.open(name, "r") != 0) return stop(kStatusCaptureOpen, errno);
  LineReader reader;
  errno = 0;
  if (!reader.read(capture)) {
    int error = errno;
    capture.close();
    return stop(kStatusCaptureOpen, error);
  }
  if (sender_kind(reader.line()) < 0) return stop(kStatusNoSenderLine, -1);
  capture.rewind();

  text::upper_case(name);
  std::printf(kIndexText, name);

  const char* replaced = paths::replace_path_parts(name, nullptr, nullptr, paths::kIndexExtension);
  if (replaced == nullptr) {
    std::printf(kNameTooLongText, name);
    return stop(kStatusIndexOpen, -1);
  }
  char index_name[paths::kJoinedMax];
  std::snprintf(index_name, sizeof index_name, "%s", replaced);
  // A new index each run, never one written through a link in its place.
  dos::Stream index;
  if (index.open(index_name, "w+bx") != 0) {
    int error = errno;
    capture.close();
    return stop(kStatusIndexOpen, error);
  }

  const std::int64_t record_size =
      static_cast<std::int64_t>(form.full ? index_file::kDescriptorSize : index_file::kEntrySize);
  std::int64_t written = 0;
  std::int32_t offset = 0;
  for (;;) {
    index_file::IndexEntry entry;
    std::int32_t next = scan_mail_message(capture, offset, &entry, reader);
    if (next == kNoMessage) break;
    if (next < 0) return stop(kStatusBadMessage, next);
    offset = next;
    if (entry.line_count == 0) {
      std::printf(kTooManyLinesText, entry.author, static_cast<unsigned long>(entry.number));
      continue;
    }
    if (write_mail_entry(entry, index, form) != 1) return write_failure(index_name);
    written += record_size;
  }
  // Entries of an earlier, longer index would follow the new ones as if
  // they belonged to this capture.
  if (index.truncate(written) != 0 || index.close() != 0) return write_failure(index_name);
  capture.close();
  if (text::text_after_end_mark(name)) std::printf(frame::kTextAfterEndMarkText, name);
  return {};
}

}  // namespace mail

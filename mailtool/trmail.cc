#include "mailtool/trmail.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "format/joined_line.h"
#include "format/topic_map.h"
#include "platform/dos.h"
#include "shared/home_lock.h"
#include "shared/paths.h"
#include "shared/text_utils.h"
#include "shared/tool_frame.h"

namespace mail {

namespace {

using topics::kMailConference;
using topics::kMailTopic;
constexpr char kIndexText[] = "Index: %s\n";
constexpr char kTopicTooLongText[] = "ERROR: Mail topic path too long under: %s.\n";
constexpr char kNameTooLongText[] = "ERROR: Name too long for its index: %s.\n";
constexpr char kTooManyLinesText[] =
    "ERROR: Message too long for its index, not indexed: %s #%lu.\n";

frame::ToolStatus write_failure(const char* index_name) {
  int error = errno;
  return frame::stop_with(
      frame::report_write_failure(index_name) ? kStatusDiskFull : kStatusIndexWrite, error);
}

}  // namespace

bool make_mail_form(IndexForm* form) {
  *form = {};
  form->full = true;
  // The mail topic's file is taken as JOINED.TXT records it, because TRUPDATE
  // checks it so.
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

namespace {

// Scans the capture's mails into the index, each as an entry or a
// descriptor; a mail too long for its record is named and left out.
frame::ToolStatus write_mail_index(dos::Stream& capture, LineReader& reader, dos::Stream& index,
                                   const char* index_name, const IndexForm& form) {
  const std::int64_t record_size =
      static_cast<std::int64_t>(form.full ? index_file::kDescriptorSize : index_file::kEntrySize);
  std::int64_t written = 0;
  std::int32_t offset = 0;
  for (;;) {
    index_file::IndexEntry entry;
    std::int32_t next = scan_mail_message(capture, offset, &entry, reader);
    if (next == kNoMessage) break;
    if (next < 0) return frame::stop_with(kStatusBadMessage, next);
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
  return {};
}

}  // namespace

frame::ToolStatus run_trmail_or_exit(int argc, char** argv) {
  if (argc < 2) return frame::stop_with(kStatusNoArgument, -1);
  const char* home = frame::locate_home();
  if (frame::ToolStatus refused = frame::refuse_during_unfinished_cycle(home); refused.failed())
    return frame::stop_with(refused.code, refused.second);

  char* name = argv[1];
  IndexForm form;
  if (name[0] == '-' || name[0] == '/') {
    ++name;
    // The path goes into every descriptor, and a cut one would send the mail
    // into another file.
    if (!make_mail_form(&form)) {
      std::printf(kTopicTooLongText, home);
      return frame::stop_with(kStatusTopicPath, -1);
    }
  }

  dos::Stream capture;
  if (capture.open(name, "r") != 0) return frame::stop_with(kStatusCaptureOpen, errno);
  LineReader reader;
  errno = 0;
  if (!reader.read(capture)) {
    int error = errno;
    capture.close();
    return frame::stop_with(kStatusCaptureOpen, error);
  }
  if (sender_kind(reader.line()) < 0) return frame::stop_with(kStatusNoSenderLine, -1);
  capture.rewind();

  text::upper_case(name);
  std::printf(kIndexText, name);

  const char* replaced = paths::replace_path_parts(name, nullptr, nullptr, paths::kIndexExtension);
  if (replaced == nullptr) {
    std::printf(kNameTooLongText, name);
    return frame::stop_with(kStatusIndexOpen, -1);
  }
  char index_name[paths::kJoinedMax];
  std::snprintf(index_name, sizeof index_name, "%s", replaced);
  // Each run creates a new index file rather than writing through a link that
  // stands in its place.
  dos::Stream index;
  if (index.open(index_name, "w+bx") != 0) {
    int error = errno;
    capture.close();
    return frame::stop_with(kStatusIndexOpen, error);
  }

  if (frame::ToolStatus status = write_mail_index(capture, reader, index, index_name, form);
      status.failed()) {
    return status;
  }
  capture.close();
  if (text::text_after_end_mark(name)) std::printf(frame::kTextAfterEndMarkText, name);
  return {};
}

}  // namespace mail

/*
 * Turns a mail capture into an index beside it, one fixed-size record for each message it can
 * index. The run first settles the form: plain entries, or descriptors whose topic fields are
 * filled once and copied for each message. It checks that the capture's first line is a sender
 * line, rewinds, and only then opens the index, so a capture that fails the check gets no index.
 * The scan carries an offset from message to message, with the same line reader that served the
 * check. Failures come back as a status code with a second number, such as errno.
 */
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

namespace mailtool {

namespace {

using format::kMailConference;
using format::kMailTopic;
constexpr char kIndexText[] = "Index: %s\n";
constexpr char kTopicTooLongText[] = "ERROR: Mail topic path too long under: %s.\n";
constexpr char kNameTooLongText[] = "ERROR: Name too long for its index: %s.\n";
constexpr char kTooManyLinesText[] =
    "ERROR: Message too long for its index, not indexed: %s #%lu.\n";

shared::ToolStatus write_failure(const char* index_name) {
  // errno is saved first, because the report below may change it before the status is built.
  int error = errno;
  return shared::stop_with(
      shared::report_write_failure(index_name) ? kStatusDiskFull : kStatusIndexWrite, error);
}

}  // namespace

bool make_mail_form(IndexForm* form) {
  *form = {};
  form->full = true;
  // The mail topic's file is taken as JOINED.TXT records it, because TRUPDATE
  // checks it so.
  std::vector<std::string> joined_lines;
  format::read_joined_file(shared::joined_path(), &joined_lines);
  format::TopicMap map(joined_lines);
  std::string path = map.path_for(kMailConference, kMailTopic);
  // A path must leave at least one byte of its field free: the copy below brings no terminator and
  // relies on the zero left by the reset of the form.
  if (path.empty() || path.size() >= format::kTopicPathField) return false;
  format::MessageRecord& d = form->descriptor;
  std::memcpy(d.topic_path, path.data(), path.size());
  std::strcpy(d.conference, kMailConference);
  std::strcpy(d.topic, kMailTopic);
  d.char_count = 0;
  return true;
}

int write_mail_entry(const format::IndexEntry& entry, platform::Stream& index,
                     const IndexForm& form) {
  // A result of 0 from the writer means success and is turned into a count of one record.
  if (!form.full) return format::write_entry(index, entry) == 0 ? 1 : 0;
  // The form stays untouched, so each message starts from the same topic fields.
  format::MessageRecord record = form.descriptor;
  std::memcpy(record.author, entry.author, sizeof record.author);
  // An author that fills the whole field loses its last character to the terminator.
  record.author[sizeof record.author - 1] = '\0';
  record.number = entry.number;
  record.comment_to = entry.comment_to;
  record.start = entry.start;
  record.line_count = entry.line_count;
  return format::write_descriptor(index, record) == 0 ? 1 : 0;
}

namespace {

// Scans the capture's mails into the index, each as an entry or a
// descriptor; a mail too long for its record is named and left out.
shared::ToolStatus write_mail_index(platform::Stream& capture, shared::LineReader& reader,
                                    platform::Stream& index, const char* index_name,
                                    const IndexForm& form) {
  const std::int64_t record_size =
      static_cast<std::int64_t>(form.full ? format::kDescriptorSize : format::kEntrySize);
  // Counts the bytes of good records, and the index is cut to this length: three descriptors of
  // 132 bytes give 396. A message left out adds nothing.
  std::int64_t written = 0;
  std::int32_t offset = 0;
  for (;;) {
    format::IndexEntry entry;
    std::int32_t next = scan_mail_message(capture, offset, &entry, reader);
    // The end of the capture is tested before the errors, so it can't be taken for one. Other
    // negative results become the status's second number, such as -2 for a sender line without a
    // blank.
    if (next == format::kNoMessage) break;
    if (next < 0) return shared::stop_with(kStatusBadMessage, next);
    // The offset moves on before a message can be skipped; otherwise the loop would scan the same
    // message forever.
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

shared::ToolStatus run_trmail_or_exit(int argc, char** argv) {
  if (argc < 2) return shared::stop_with(kStatusNoArgument, -1);
  const char* home = shared::locate_home();
  if (shared::ToolStatus refused = shared::refuse_during_unfinished_cycle(home); refused.failed())
    return shared::stop_with(refused.code, refused.second);

  char* name = argv[1];
  IndexForm form;
  if (name[0] == '-' || name[0] == '/') {
    ++name;
    // The path goes into every descriptor, and a cut one would send the mail
    // into another file.
    if (!make_mail_form(&form)) {
      std::printf(kTopicTooLongText, home);
      return shared::stop_with(kStatusTopicPath, -1);
    }
  }

  platform::Stream capture;
  if (capture.open(name, "r") != 0) return shared::stop_with(kStatusCaptureOpen, errno);
  shared::LineReader reader;
  // With errno cleared, an empty capture can't report an error left over from an earlier call.
  errno = 0;
  if (!reader.read(capture)) {
    int error = errno;
    capture.close();
    return shared::stop_with(kStatusCaptureOpen, error);
  }
  if (format::sender_kind(reader.line()) < 0) return shared::stop_with(kStatusNoSenderLine, -1);
  // The check has used up the first line, and the scan starts at offset 0 and needs it again.
  capture.rewind();

  // The capture is already open under the name as given; the index name is built from the
  // upper-cased one.
  shared::upper_case(name);
  std::printf(kIndexText, name);

  const char* replaced =
      shared::replace_path_parts(name, nullptr, nullptr, shared::kIndexExtension);
  if (replaced == nullptr) {
    std::printf(kNameTooLongText, name);
    return shared::stop_with(kStatusIndexOpen, -1);
  }
  char index_name[shared::kJoinedMax];
  std::snprintf(index_name, sizeof index_name, "%s", replaced);
  // Each run creates a new index file rather than writing through a link that
  // stands in its place.
  platform::Stream index;
  if (index.open(index_name, "w+bx") != 0) {
    int error = errno;
    capture.close();
    return shared::stop_with(kStatusIndexOpen, error);
  }

  if (shared::ToolStatus status = write_mail_index(capture, reader, index, index_name, form);
      status.failed()) {
    return status;
  }
  capture.close();
  // This is only a notice: the index is complete by now and the run still succeeds.
  if (shared::text_after_end_mark(name)) std::printf(shared::kTextAfterEndMarkText, name);
  return {};
}

}  // namespace mailtool

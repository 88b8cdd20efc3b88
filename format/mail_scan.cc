#include "format/mail_scan.h"

#include <cstring>

#include "platform/stream.h"
#include "shared/text_utils.h"

namespace format {

const HeaderSet kHeaderSets[2] = {
    {"From: ", "Message-Id: ", "In-Reply-To: ", "Subject: "},
    {"Resent-From: ", "Resent-Message-Id: ", "In-Reply-To: ", "Subject: "},
};

namespace {

constexpr std::string_view kForwardingMarker = "-------- Original Message --------\n";
constexpr std::uint32_t kLineCountMax = 0xFFFF;

bool begins_with(std::string_view line, const char* prefix) {
  return line.substr(0, std::strlen(prefix)) == prefix;
}

// Copies the lower-case letters after the line's first blank, at most 14 of
// them.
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

// This scan stays whole because it reads a mail's parts in their order,
// each loop going on from the line where the one before stopped.
std::int32_t scan_mail_message(platform::Stream& capture, std::int32_t offset,
                               format::IndexEntry* entry, LineReader& reader) {
  *entry = {};
  if (capture.seek(offset, 0) != 0) return kNoMessage;
  entry->start = static_cast<std::int32_t>(capture.tell());
  // Lines are counted as TRUPDATE counts them when it files the message: a long
  // line counts in parts, and its line feed counts as one character.
  std::size_t lines = 0;
  auto count_line = [&] { lines += shared::line_parts(reader.line().size()); };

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

}  // namespace format

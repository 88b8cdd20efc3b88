#include "format/index_record.h"

#include <cstring>

#include "platform/stream.h"

namespace format {
namespace {

void put_u16(unsigned char* p, std::uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void put_u32(unsigned char* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint16_t get_u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t get_u32(const unsigned char* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// A text field read from disk may lack its zero; keep the record's copy
// terminated so that readers can use it as a string.
void get_text(char* dst, const unsigned char* src, std::size_t size) {
  std::memcpy(dst, src, size);
  dst[size - 1] = '\0';
}

}  // namespace

void encode_descriptor(const MessageRecord& r, unsigned char out[kDescriptorSize]) {
  std::memset(out, 0, kDescriptorSize);
  std::memcpy(out + 0, r.topic_path, kTopicPathField);
  std::memcpy(out + 65, r.conference, kNameField);
  std::memcpy(out + 81, r.topic, kNameField);
  std::memcpy(out + 97, r.author, kNameField);
  put_u32(out + 114, r.number);
  put_u32(out + 118, r.char_count);
  put_u32(out + 122, r.comment_to);
  put_u32(out + 126, static_cast<std::uint32_t>(r.start));
  put_u16(out + 130, r.line_count);
}

void decode_descriptor(const unsigned char in[kDescriptorSize], MessageRecord* r) {
  *r = {};
  get_text(r->topic_path, in + 0, kTopicPathField);
  get_text(r->conference, in + 65, kNameField);
  get_text(r->topic, in + 81, kNameField);
  get_text(r->author, in + 97, kNameField);
  r->number = get_u32(in + 114);
  r->char_count = get_u32(in + 118);
  r->comment_to = get_u32(in + 122);
  r->start = static_cast<std::int32_t>(get_u32(in + 126));
  r->line_count = get_u16(in + 130);
}

void encode_entry(const IndexEntry& e, unsigned char out[kEntrySize]) {
  std::memcpy(out + 0, e.author, kNameField);
  put_u32(out + 16, e.number);
  put_u32(out + 20, e.comment_to);
  put_u32(out + 24, static_cast<std::uint32_t>(e.start));
  put_u32(out + 28, static_cast<std::uint32_t>(e.length));
  put_u16(out + 32, e.line_count);
}

void decode_entry(const unsigned char in[kEntrySize], IndexEntry* e) {
  std::memcpy(e->author, in + 0, kNameField);
  e->number = get_u32(in + 16);
  e->comment_to = get_u32(in + 20);
  e->start = static_cast<std::int32_t>(get_u32(in + 24));
  e->length = static_cast<std::int32_t>(get_u32(in + 28));
  e->line_count = get_u16(in + 32);
}

int write_descriptor(platform::Stream& file, const MessageRecord& record) {
  unsigned char buf[kDescriptorSize];
  encode_descriptor(record, buf);
  return file.write(buf, sizeof buf) == sizeof buf ? 0 : -1;
}

int read_descriptor(platform::Stream& file, MessageRecord* record) {
  unsigned char buf[kDescriptorSize];
  if (file.read(buf, sizeof buf) != sizeof buf) return -1;
  decode_descriptor(buf, record);
  return 0;
}

int write_entry(platform::Stream& file, const IndexEntry& entry) {
  unsigned char buf[kEntrySize];
  encode_entry(entry, buf);
  return file.write(buf, sizeof buf) == sizeof buf ? 0 : -1;
}

int read_entry(platform::Stream& file, IndexEntry* entry) {
  unsigned char buf[kEntrySize];
  if (file.read(buf, sizeof buf) != sizeof buf) return -1;
  decode_entry(buf, entry);
  return 0;
}

}  // namespace format

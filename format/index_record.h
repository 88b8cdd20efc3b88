// An index file holds one of two record kinds, little-endian and with no file
// header: the 132-byte message descriptor (direct mode of TRINDEX, full mode of
// TRMAIL; TRUPDATE reads it) and the 34-byte index entry (list mode of TRINDEX,
// plain mode of TRMAIL). Records are written field by field.
#ifndef CORVANE_FORMAT_INDEX_RECORD_H
#define CORVANE_FORMAT_INDEX_RECORD_H

#include <cstddef>
#include <cstdint>

namespace platform {
class Stream;
}

namespace format {

constexpr std::size_t kDescriptorSize = 132;
constexpr std::size_t kEntrySize = 34;
constexpr std::size_t kTopicPathField = 65;  // at most 64 characters
constexpr std::size_t kNameField = 16;       // at most 15 characters

// The message record is what the parser delivers and what a descriptor holds.
// Texts are zero-terminated within their fields, and every byte that no field
// fills is 0 (clear the record with `= {}` before filling it).
struct MessageRecord {
  char topic_path[kTopicPathField];  // +0
  char conference[kNameField];       // +65
  char topic[kNameField];            // +81
  char author[kNameField];           // +97 (+113 is a padding byte, 0)
  std::uint32_t number;              // +114
  std::uint32_t char_count;          // +118
  std::uint32_t comment_to;          // +122
  std::int32_t start;                // +126
  std::uint16_t line_count;          // +130
};

// An index entry stores `author` as its 16 bytes, as given: the indexer fills
// the rest with '?', and TRMAIL leaves what is there.
struct IndexEntry {
  char author[kNameField];   // +0
  std::uint32_t number;      // +16
  std::uint32_t comment_to;  // +20
  std::int32_t start;        // +24
  std::int32_t length;       // +28
  std::uint16_t line_count;  // +32
};

void encode_descriptor(const MessageRecord& record, unsigned char out[kDescriptorSize]);
void decode_descriptor(const unsigned char in[kDescriptorSize], MessageRecord* record);
void encode_entry(const IndexEntry& entry, unsigned char out[kEntrySize]);
void decode_entry(const unsigned char in[kEntrySize], IndexEntry* entry);

// These write or read one record at the stream's position. A write returns 0
// when the whole record was written and -1 otherwise; a read returns 0, or -1
// on a short read.
int write_descriptor(platform::Stream& file, const MessageRecord& record);
int read_descriptor(platform::Stream& file, MessageRecord* record);
int write_entry(platform::Stream& file, const IndexEntry& entry);
int read_entry(platform::Stream& file, IndexEntry* entry);

}  // namespace format

#endif

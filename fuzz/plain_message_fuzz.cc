// This target reads a message with the reader of plain articles and with GMime
// alone: every message the reader takes must come out field by field as GMime
// reads it, and parse_message must give GMime's reading in every case.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/scratch.h"
#include "mime/mime_message.h"
#include "mime/plain_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  mime::Message gmime;
  std::string error;
  int read = mime::parse_message_with_gmime(bytes, &gmime, &error);
  mime::Message plain;
  if (mime::read_plain_message(bytes, &plain)) {
    if (read != 0) fuzz::fail("the plain reader took a message that GMime refuses");
    if (const char* field = mime::first_difference(plain, gmime)) {
      std::string what = std::string("the plain reader and GMime differ in ") + field;
      fuzz::fail(what.c_str());
    }
  }
  mime::Message got;
  if (mime::parse_message(bytes, &got, &error) != read)
    fuzz::fail("parse_message and GMime answer otherwise");
  if (read == 0) {
    if (const char* field = mime::first_difference(got, gmime)) {
      std::string what = std::string("parse_message and GMime differ in ") + field;
      fuzz::fail(what.c_str());
    }
  }
  return 0;
}

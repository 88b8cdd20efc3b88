// This target runs the mail scanner over any mail capture: scan_mail_message
// goes from message to message and checks what every message it delivers must
// satisfy, then TRMAIL runs whole over the same capture in plain and in full
// mode.
//
// A first byte '-' asks for full mode first; either way the capture is the
// whole input.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "format/mail_scan.h"
#include "fuzz/scratch.h"
#include "mailtool/trmail.h"
#include "platform/dos.h"

namespace {

constexpr char kCapture[] = "C:\\CORVANE\\TRNEW\\NEWMAIL.QVF";

void scan_all(std::string_view capture) {
  platform::Stream file;
  if (file.open(kCapture, "r") != 0) fuzz::fail("cannot open the capture");
  std::int64_t end = static_cast<std::int64_t>(capture.size());
  if (std::size_t z = capture.find('\x1a'); z != std::string_view::npos)
    end = static_cast<std::int64_t>(z);

  shared::LineReader reader;
  std::int32_t offset = 0;
  for (;;) {
    format::IndexEntry entry;
    std::int32_t next = format::scan_mail_message(file, offset, &entry, reader);
    if (next == format::kNoMessage) return;
    if (next == format::kNoBlank || next == format::kNoIdentifier || next == format::kNoSubject)
      return;
    if (next < 0) fuzz::fail("unknown scan result");
    if (entry.start != offset) fuzz::fail("entry's offset is not where the scan started");
    if (next <= offset || next > end) fuzz::fail("next message does not start after this one");
    if (entry.length != next - offset) fuzz::fail("length is not the distance to the next message");
    if (entry.number == 0) fuzz::fail("a message without a non-zero number");
    if (entry.line_count < 3) fuzz::fail("a message of fewer than three lines");
    std::size_t name_length = strnlen(entry.author, sizeof entry.author);
    if (name_length > static_cast<std::size_t>(format::kSenderNameMax))
      fuzz::fail("sender name too long");
    for (std::size_t i = 0; i < name_length; ++i) {
      if (entry.author[i] < 'a' || entry.author[i] > 'z')
        fuzz::fail("sender name holds a non-letter");
    }
    offset = next;
  }
}

void run_tool(bool full) {
  char name[] = "-C:\\corvane\\trnew\\newmail.qvf";
  char program[] = "TRMAIL";
  char* argv[] = {program, full ? name : name + 1, nullptr};
  shared::ToolStatus status = mailtool::run_trmail_or_exit(2, argv);
  if (status.code != 0 && status.code != mailtool::kStatusNoSenderLine &&
      status.code != mailtool::kStatusCaptureOpen && status.code != mailtool::kStatusBadMessage) {
    fuzz::fail("TRMAIL ended with a status that this capture cannot cause");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::enter_scratch_world();
  std::string_view capture(reinterpret_cast<const char*>(data), size);
  fuzz::write_dos_file(kCapture, capture);
  scan_all(capture);
  bool full_first = size > 0 && data[0] == '-';
  run_tool(full_first);
  run_tool(!full_first);
  return 0;
}

// This target takes an article or a mail as a server might hand it out, has
// GMime take it apart and writes it in the capture formats, then reads it back
// with the kit's own readers: the message file parser must find exactly one
// message with the fields written, and TRMAIL's scanner exactly one mail.
//
// The first byte picks the entry: bit 0 asks for a comment-to number and bit 1
// for a reply number. The message is the rest of the input.
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "format/mail_scan.h"
#include "format/message_file.h"
#include "fuzz/scratch.h"
#include "mime/mime_message.h"
#include "platform/dos.h"
#include "session/capture_format.h"

namespace {

constexpr char kNews[] = "C:\\CORVANE\\TRNEW\\NEWMESS.QVF";
constexpr char kMail[] = "C:\\CORVANE\\TRNEW\\NEWMAIL.QVF";

void check_news(const session::NewsEntry& entry, const mime::Message& article) {
  const std::string text = session::news_message_text(entry, article);
  fuzz::write_dos_file(kNews, text);
  platform::Stream file;
  if (file.open(kNews, "r") != 0) fuzz::fail("cannot open the news capture");
  format::MessageParser parser;
  if (parser.detect_layout(file) != format::kLongLayout)
    fuzz::fail("the news capture does not start with a separator line");
  if (parser.parse_message(file, 0, format::kLongLayout) != format::kRunsToEnd)
    fuzz::fail("the article is not one message that runs to the end");
  const format::MessageRecord& r = parser.record();
  if (static_cast<std::size_t>(parser.message_length()) != text.size())
    fuzz::fail("the message is not the whole text");
  if (entry.conference != r.conference || entry.topic != r.topic || r.number != entry.number ||
      r.comment_to != entry.comment_to) {
    fuzz::fail("the header fields read back otherwise");
  }
  if (session::kit_author(article) != r.author) fuzz::fail("the author reads back otherwise");
  // The rule line must be a whole line, because a header field may end in
  // dashes.
  const std::string rule = "\r\n--------------------------\r\n";
  std::size_t body = text.find(rule);
  if (body == std::string::npos || r.char_count != text.size() - body - rule.size())
    fuzz::fail("the count is not the body's bytes");
}

void check_mail(const session::MailEntry& entry, const mime::Message& mail) {
  // A second mail after it must be found as a mail of its own.
  mime::Message next;
  next.from_address = "carol@example.org";
  next.body = "next\n";
  const std::string text = session::mail_message_text(entry, mail);
  const std::string capture = text + session::mail_message_text({entry.uid + 1, 0, "h"}, next);
  fuzz::write_dos_file(kMail, capture);
  platform::Stream file;
  if (file.open(kMail, "r") != 0) fuzz::fail("cannot open the mail capture");
  shared::LineReader reader;
  format::IndexEntry e;
  std::int32_t end = format::scan_mail_message(file, 0, &e, reader);
  if (end != static_cast<std::int32_t>(text.size())) fuzz::fail("the mail is not one mail");
  if (e.number != entry.uid || e.comment_to != entry.in_reply_to)
    fuzz::fail("the mail's numbers read back otherwise");
  if (format::scan_mail_message(file, end, &e, reader) !=
          static_cast<std::int32_t>(capture.size()) ||
      e.number != entry.uid + 1 || std::strcmp(e.author, "carol") != 0) {
    fuzz::fail("the next mail is not found after it");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  fuzz::enter_scratch_world();
  std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
  mime::Message message;
  std::string error;
  if (mime::parse_message(bytes, &message, &error) != 0) return 0;
  check_news({"rec.food", "sourdough", 4711, (data[0] & 1) != 0 ? 12u : 0u}, message);
  check_mail({7, (data[0] & 2) != 0 ? 5u : 0u, "imap.example.org"}, message);
  return 0;
}

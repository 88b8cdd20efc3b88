// Names the three kinds of capture that a session brings into TRNEW and their file names there, and
// recognises a capture by its content.
#ifndef CORVANE_SESSION_CAPTURE_KIND_H
#define CORVANE_SESSION_CAPTURE_KIND_H

#include <cstddef>
#include <string_view>

namespace session {

enum class CaptureKind { kMessages, kMail, kSessionLog };

constexpr int kCaptureKindCount = 3;

// Returns the capture's file name in TRNEW: NEWMESS.TXT, NEWMAIL.TXT or SESSION.TXT.
const char* capture_file_name(CaptureKind kind);

// Says in words what the kind holds ("conference messages", "mail", "session log").
const char* capture_kind_words(CaptureKind kind);

// Returns true for a separator line of either layout: 26 or 10 '=' followed by CR LF or by LF
// alone. `length` counts the line end.
bool is_separator_text(const char* line, std::size_t length);

// Returns true for a line that begins with "From: " or "Resent-From: ", the sender lines of a mail
// capture.
bool is_sender_text(const char* line, std::size_t length);

// Returns true for a line that holds nothing but its line end (LF or CR LF).
bool is_empty_text(const char* line, std::size_t length);

// Decides a capture's kind from its lines, fed in order, each with its line end. A line longer than
// the message parser's 1023 characters is fed in parts, as the parser reads it. The kind is
// conference messages when a separator line is directly followed by a header line that the parser
// reads; otherwise it is mail when the first non-empty line is a sender line; otherwise it is a
// session log.
class KindScanner {
 public:
  // Takes the next line. Returns true once the kind is certain (messages);
  // later lines change nothing.
  bool feed(const char* line, std::size_t length);
  // Returns the kind after the last line fed.
  CaptureKind kind() const;
  // Returns true when the first non-empty line is a sender line, as TRMAIL needs.
  bool starts_as_mail() const { return first_line_is_sender_; }

 private:
  bool messages_ = false;
  bool after_separator_ = false;
  bool first_line_seen_ = false;
  bool first_line_is_sender_ = false;
};

// Recognises the kind of the capture in a host file (a host path, as the
// user's shell gives it), reading it until the kind is certain. Returns 0,
// or -1 with errno when the file cannot be opened or read.
int recognise_capture_file(const char* host_path, CaptureKind* kind,
                           KindScanner* scanned = nullptr);

// Holds how many bytes a capture is first judged by (binary_look).
inline constexpr std::size_t kFirstBlock = 4096;

// Says why a file's first bytes (its first kFirstBlock bytes, or all it holds) show it is not a
// capture, as a clause ("it looks like a program (ELF)", "it looks like compressed data (gzip):
// unpack it first", or a quarter or more of NUL bytes). Returns null when it may be one.
const char* binary_look(std::string_view first_block);

// Says what a capture looks like (from the scanner that read it) when that contradicts the kind it
// was given as (-n, -m, -s), or returns null when it does not. A contradiction is a capture that
// holds conference messages, or begins as mail (a mail may quote a message), and was given as
// another kind. A text of neither kind contradicts nothing.
const char* contradicted_kind(CaptureKind given, const KindScanner& scanned);

}  // namespace session

#endif

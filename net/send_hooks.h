// Sending a message over NNTP, SMTP and the sendmail interface shares these: the hooks that let the
// caller note on its disk how far a send came, and the message's text as each of them carries it.
#ifndef CORVANE_NET_SEND_HOOKS_H
#define CORVANE_NET_SEND_HOOKS_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace net {

// The hooks are called around the last bytes of a message, so that the caller can note on its disk
// how far a send came. before_end is called just before the end of the message goes out (the final
// "." for NNTP and SMTP, the end of its input for sendmail); a non-zero return stops the send
// there, and the server never takes the message. after_end is called once the end has gone out,
// before the answer is read. Either may be empty.
struct SendHooks {
  std::function<int()> before_end;
  std::function<void()> after_end;
};

// A send returns this when before_end stopped it. The end never went out, the connection is closed
// (a server drops a message whose end it never saw) or the program was never started, and nothing
// was taken.
constexpr int kSendStopped = -2;

// Returns the message as NNTP and SMTP carry it (RFC 3977 3.1.1, RFC 5321 4.5.2). Every line is
// ended by CR LF (a line feed alone, or CR LF, ends a line, and a last line without one gets it),
// and a "." is put before each line that begins with one; no other byte changes. The final "." is
// not part of it. *lines, when not null, gets the number of lines.
std::string dot_stuffed(std::string_view message, std::size_t* lines = nullptr);

// Returns the message as a sendmail program reads it: CR LF line ends become line feeds, and no
// other byte changes (with -oi, a line of a single "." is text).
std::string with_lf_ends(std::string_view message);

}  // namespace net

#endif

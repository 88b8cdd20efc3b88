// What sending a message shares over NNTP, SMTP and the sendmail
// interface: the hooks that let the caller note on its disk how far a send
// came, and the message's text as each of them carries it.
#ifndef CORVANE_NET_SEND_HOOKS_H
#define CORVANE_NET_SEND_HOOKS_H

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace net {

// Called around the last bytes of a message, so that the caller can note
// on its disk how far a send came: before_end just before the end of the
// message (NNTP and SMTP: the final ".", sendmail: the end of its input)
// goes out; a non-zero return stops the send there, the server never
// taking the message. after_end once the end has gone out, before the
// answer is read. Either may be empty.
struct SendHooks {
  std::function<int()> before_end;
  std::function<void()> after_end;
};

// What a send returns when before_end stopped it: the end never went out,
// the connection is closed (a server drops a message whose end it never
// saw) or the program was never started, and nothing was taken.
constexpr int kSendStopped = -2;

// The message as NNTP and SMTP carry it (RFC 3977 3.1.1, RFC 5321
// 4.5.2): every line ended by CR LF (a line feed alone, or CR LF, ends a
// line; a last line without one gets it) and a "." put before each line
// that begins with one; no other byte changes. The final "." is not part
// of it. *lines (when not null) gets the number of lines.
std::string dot_stuffed(std::string_view message, std::size_t* lines = nullptr);

// The message as a sendmail program reads it: CR LF line ends made line
// feeds; no other byte changes (-oi: a line of a single "." is text).
std::string with_lf_ends(std::string_view message);

}  // namespace net

#endif

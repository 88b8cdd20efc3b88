// Transcript is the session's transcript, SESSION.TXT. It records what each server said and what
// was sent to it, but never a password or a message body. The NNTP and IMAP clients write to it
// through this interface; the session gives them one.
#ifndef CORVANE_NET_TRANSCRIPT_H
#define CORVANE_NET_TRANSCRIPT_H

#include <string_view>

namespace net {

class Transcript {
 public:
  virtual ~Transcript() = default;
  // Records a line sent (`sent` true) or received, without its line end. A line that carries a
  // password is given with the password replaced by "****".
  virtual void line(bool sent, std::string_view text) = 0;
  // Records a line of the session's own ("Connected to ...", counts).
  virtual void note(std::string_view text) = 0;
};

}  // namespace net

#endif

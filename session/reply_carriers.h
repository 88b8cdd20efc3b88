// The carriers of the replies (send_replies.h) that a session's settings
// name: the news server for news; SMTP_SERVER, else the sendmail program,
// for mail. Each connects when its first reply goes, and logs on as the
// fetch does (the password from ~/.netrc, or asked on a terminal).
#ifndef CORVANE_SESSION_REPLY_CARRIERS_H
#define CORVANE_SESSION_REPLY_CARRIERS_H

#include "session/connected_session.h"
#include "session/send_replies.h"

namespace session {

ReplyCarriers make_reply_carriers(const SessionSettings& settings);

}  // namespace session

#endif

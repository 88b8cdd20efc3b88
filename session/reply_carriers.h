// Builds the carriers of the replies (send_replies.h) that a session's settings name: the news
// server for news, and SMTP_SERVER or else the sendmail program for mail. Each connects when its
// first reply goes, and logs on as the fetch does (the password comes from ~/.netrc, or is asked
// for on a terminal).
#ifndef CORVANE_SESSION_REPLY_CARRIERS_H
#define CORVANE_SESSION_REPLY_CARRIERS_H

#include "session/connected_session.h"
#include "session/send_replies.h"

namespace session {

ReplyCarriers make_reply_carriers(const SessionSettings& settings);

}  // namespace session

#endif

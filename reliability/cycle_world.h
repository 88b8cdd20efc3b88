// The tests that run whole cycles of TARVO use the one test home with an
// archive of earlier evenings in it and an evening's captures beside it,
// and compare the home that each leaves with the home of one
// uninterrupted cycle.
#ifndef CORVANE_RELIABILITY_CYCLE_WORLD_H
#define CORVANE_RELIABILITY_CYCLE_WORLD_H

#include <string>
#include <utility>
#include <vector>

#include "testkit/test_home.h"
#include "testkit/test_messages.h"
#include "testkit/testkit.h"

namespace reliability {

// Drive C of a scratch world holds C:\CORVANE installed (folders, the built
// tools, the filter map and its lists) with an archive of earlier
// evenings, and the captures of this evening outside the home.
class CycleWorld : public testkit::TestHome {
 public:
  CycleWorld() { write_archive(); }

  // Makes the home again from nothing, as it was before the evening.
  void install() {
    TestHome::install();
    write_archive();
  }

  // Writes the captures of the evening outside the home and returns the
  // arguments that name them (host paths).
  std::vector<std::string> write_captures() const {
    write("evening/messages.cap", messages_capture());
    write("evening/mail.cap", mail_capture());
    write("evening/session.cap", "CONNECT 9600\r\nVEQ Ok: bye\r\nNO CARRIER\r\n");
    return {"-n", host("evening/messages.cap"), "-m", host("evening/mail.cap"),
            "-s", host("evening/session.cap")};
  }

  // Returns the archive of earlier evenings: two topics are filed, and one
  // of them is rewritten whenever it is filed into.
  static std::vector<std::pair<std::string, std::string>> home_files() {
    using testkit::joined_line;
    using testkit::message;
    return {
        {"TRTOOLS/TRFILTER.TRD", testkit::kFilterMap},
        {"TRSUPP/VEQ.DEL", "VEQ Ok:*\r\n--More--??\r\n"},
        {"TRSUPP/KEEPLIST.FIL", "CONNECT*\r\n"},
        {"JOINED.TXT", joined_line("boats/charts", 'e', "C:\\CORVANE\\BOATS\\CHARTS.TXT") +
                           joined_line("games/games", 'o', "C:\\CORVANE\\GAMES\\GAMES.TXT")},
        {"BOATS/CHARTS.TXT",
         message("boats/charts", 1, "old one\r\n") + message("boats/charts", 2, "old two\r\n")},
        {"GAMES/GAMES.TXT", message("games/games", 10, "old ten\r\n")},
        {"NEW_MESS.LOG",
         "boats/charts                    000001 N\r\n"
         "boats/charts                    000002 N\r\n"
         "games/games                     000010 N\r\n"},
        {"MISSING.TXT", "Join boats/charts\r\nFile 0\r\n"},
    };
  }

  // Returns an evening's conference messages: a session notice with an
  // underline comes before them, the numbers go on from the archive, and
  // they hold a message out of order, a gap, a repeat, a new topic whose
  // name folds onto a joined one's, a conference named like a folder of the
  // kit, and prompts the filter drops.
  static std::string messages_capture() {
    using testkit::message;
    return "VEQ Ok: read new\r\nService notice\r\n==========\r\nThe service is up.\r\n" +
           message("boats/charts", 4, "four\r\n--More--\r\nstill four\r\n") +
           message("boats/charts", 3, "three\r\n") + message("games/games", 11, "eleven\r\n") +
           message("games/a/games", 1, "a first\r\n") +
           message("boats/charts", 6, "six, after a gap\r\n") +
           message("trnew/newmess", 5, "a conference\r\n") +
           message("games/games", 11, "eleven again\r\n") +
           message("boats/engines", 1, std::string(300, 'e') + "\r\n");
  }

  // Returns the evening's mail: three messages, one of them a reply.
  static std::string mail_capture() {
    using testkit::mail_message;
    return mail_message("bob", 101, "At noon?\r\n") + mail_message("carol", 102, "Yes.\r\n", 101) +
           mail_message(
               "dave", 103,
               "-------- Original Message --------\r\nFrom: eve@veq.example\r\nquoted\r\n");
  }

 private:
  // Writes the archive's files into the home.
  void write_archive() const {
    for (const auto& [path, bytes] : home_files()) write("CORVANE/" + path, bytes);
  }
};

}  // namespace reliability

#endif

// Says where a saved message goes and in which form. A name with a drive letter or a backslash is a
// DOS path (C:\SAVED.TXT); any other name is a host path: absolute, under the home with "~/", else
// relative to the folder the reader was started in. The raw form is the message's bytes as the
// topic file holds them. The mbox form is what mail readers open: a "From " line, header lines, LF
// line ends, one more ">" before body lines that begin with "From " (after any ">"), and an empty
// line after the message.
#ifndef CORVANE_READER_MBOX_H
#define CORVANE_READER_MBOX_H

#include <string>
#include <string_view>

namespace reader {

struct SaveTarget {
  bool dos = false;  // a DOS path: written through the drive table
  std::string path;  // the DOS path, or the absolute host path
};

// `started_in` is the folder the reader was started in, and `home` is $HOME.
SaveTarget save_target(const std::string& typed, const std::string& started_in,
                       const std::string& home);

// Holds what the mbox form says of a message besides its text.
struct MboxFacts {
  bool mail = false;    // the text is a mail: its own header lines stand
  std::string author;   // the writer, for the "From " line
  std::string when;     // asctime's form ("Tue Dec 22 07:55:31 2026")
  std::string subject;  // a conference message's (for its Subject line)
  std::string topic;    // conference/topic #N, for a conference message
};

// Returns the message in mbox form. A conference message's text starts with its separator line,
// which the mbox form leaves out.
std::string mbox_message(std::string_view text, const MboxFacts& facts);

// Returns the asctime form of a conference header's date when its line ends in one ("... 121 chars,
// Tue Dec 22 07:55:31 2026"); else "".
std::string header_asctime(std::string_view header_line);

}  // namespace reader

#endif

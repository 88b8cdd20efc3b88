// Reads and writes the kit's configuration file, so that a setup lasts from one
// shell to the next: the drive table (TRDRIVES), the home directory (TRDIR),
// and the servers of TARVO's session and how it uses them (kConfigKeys).
//
// The user's file is $XDG_CONFIG_HOME/corvane/corvane.conf, or
// $HOME/.config/corvane/corvane.conf; with neither variable set there is no
// user file. The system's file (/etc/corvane/corvane.conf, fixed when the
// kit is built) stands below it. A variable in the environment always wins;
// then the user's file; then the system's.
//
// The format is one NAME=VALUE per line, where NAME is one of kConfigKeys;
// blanks around the name and the value do not count, nor does one pair of
// quotes around the value. Empty lines and lines whose first non-blank is '#'
// are comments. Any other line (no '=', another name, an empty value) is
// ignored with a note on standard error naming the file and the line; the rest
// of the file still counts. When a name is given twice, the later line wins.
#ifndef CORVANE_PLATFORM_HOST_CONFIG_H
#define CORVANE_PLATFORM_HOST_CONFIG_H

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

inline constexpr char kDrivesVariable[] = "TRDRIVES";
inline constexpr char kHomeVariable[] = "TRDIR";
// These configure TARVO's session: its servers (URLs), what it trusts, and how
// long it waits.
inline constexpr char kNewsServerKey[] = "NEWS_SERVER";
inline constexpr char kMailServerKey[] = "MAIL_SERVER";
inline constexpr char kSmtpServerKey[] = "SMTP_SERVER";
inline constexpr char kCaFileKey[] = "CA_FILE";
inline constexpr char kMailFolderKey[] = "MAIL_FOLDER";
inline constexpr char kMarkMailReadKey[] = "MAIL_MARK_READ";
inline constexpr char kFirstArticlesKey[] = "NEWS_FIRST";
inline constexpr char kTimeoutKey[] = "NET_TIMEOUT";
inline constexpr char kFromKey[] = "FROM";
inline constexpr char kSendmailKey[] = "SENDMAIL";

// Lists every name a configuration file sets.
inline constexpr const char* kConfigKeys[] = {
    kDrivesVariable,   kHomeVariable, kNewsServerKey, kMailServerKey,
    kSmtpServerKey,    kCaFileKey,    kMailFolderKey, kMarkMailReadKey,
    kFirstArticlesKey, kTimeoutKey,   kFromKey,       kSendmailKey,
};

// Holds the settings of one configuration file.
struct ConfigFile {
  bool found = false;  // the file exists and was read
  bool has_drives = false;
  std::string drives;
  bool has_home = false;
  std::string home;
  // Maps every setting of the file by its name, TRDRIVES and TRDIR too.
  std::vector<std::pair<std::string, std::string>> values;
  // Returns the value of `name`, or null.
  const std::string* value(std::string_view name) const;
  // Holds "FILE:LINE: why" for each line ignored, or the reason a file that is
  // there cannot be read.
  std::vector<std::string> complaints;
  // Holds the file's bytes as read (read_config_file only).
  std::string text;
};

// Parses the text of a configuration file; `name` heads the complaints.
ConfigFile parse_config_text(std::string_view text, const std::string& name);

// Names one setting to write into a configuration file: (name, value).
using ConfigChange = std::pair<std::string, std::string>;

// Returns the text of a configuration file with these settings made. Each line
// that names one of them (with a value or without) is rewritten in place with
// its line end, or taken out with its line end when the value is empty. A name
// that no line names is added at the end (in the order given) unless its value
// is empty. Every other line stays as it is, in its order.
std::string config_text_with(std::string_view text, const std::vector<ConfigChange>& changes);

// Does the same with TRDRIVES and TRDIR, as INSTTR sets them.
std::string config_text_with(std::string_view text, const std::string& drives,
                             const std::string& home);

// Reads and parses a host file; found is false when the file does not exist.
ConfigFile read_config_file(const std::string& host_path);

// Returns the system's file, as the kit was built.
const char* system_config_path();

// Returns the user's file, or an empty text when neither XDG_CONFIG_HOME nor
// HOME is set (an empty or relative value counts as not set).
std::string user_config_path();

// Says where a setting was found.
enum class SettingSource { kNone, kEnvironment, kUserFile, kSystemFile };

// Returns the value of a setting (one of kConfigKeys) from the two files: the
// user's first, then the system's. Complaints are added to `complaints` when it
// is given.
SettingSource config_setting(const char* name, const std::string& user_path,
                             const std::string& system_path, std::string* value,
                             std::vector<std::string>* complaints = nullptr);

// Returns the value a program uses: the environment's, else the files'. The
// files' complaints go to standard error once per process.
SettingSource setting(const char* name, std::string* value);

// Writes a configuration file whole: to a new file beside it, synced, then
// renamed into its place; missing folders are made (0700, as XDG asks). A file
// that is there keeps its permissions; a symbolic link stays, and the file it
// points to is the one replaced. Returns 0, or -1 with errno (the file is left
// as it was).
int write_config_file(const std::string& host_path, const std::string& text);

}  // namespace platform

#endif

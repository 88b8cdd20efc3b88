#include "setuptr/setup_settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/console.h"
#include "platform/dos.h"
#include "platform/host_config.h"
#include "setuptr/server_fields.h"
#include "setuptr/setup_form.h"
#include "shared/home_files.h"
#include "shared/line_reader.h"
#include "shared/tool_frame.h"

namespace setuptr {

namespace {

// Reading and storing share these keys, so a changed key would no longer match the files already
// written.
constexpr char kNameKey[] = "VEQ_NAME";
constexpr char kPhoneKey[] = "PHONE";
constexpr char kLineKey[] = "LINE";
constexpr char kDialCommand[] = "DIAL ";
// What Tymnet asks before anything else; only its logon script waits for it.
constexpr char kTymnetPrompt[] = "please log in:";

// Hands each line of a text file (a DOS path) to `take`, without its line end.
// Returns 0, or -1 with errno.
template <typename Take>
int for_each_line(const char* file_name, Take take) {
  platform::Stream in;
  if (in.open(file_name, "r") != 0) return -1;
  shared::LineReader reader;
  while (reader.read(in)) {
    std::string_view line = reader.line();
    if (reader.whole()) line.remove_suffix(1);
    take(line);
  }
  if (in.error()) {
    if (errno == 0) errno = EIO;
    return -1;
  }
  return 0;
}

}  // namespace

const char kSetupUsage[] =
    "Usage: setuptr VEQ_NAME:NAME\n"
    "       setuptr -h | --help | --version\n"
    "\n"
    "Keeps Corvane's settings in %TRDIR%\\TRSUPP\\SETUPTR.CFG: your VEQ name,\n"
    "the telephone number that is dialled and the line (Tymnet or direct); and\n"
    "Tarvo's, in the configuration file (~/.config/corvane/corvane.conf): the\n"
    "servers NEWS_SERVER, MAIL_SERVER and SMTP_SERVER with your user name in\n"
    "them, and FROM, your name and address in the replies you send.\n"
    "Over a terminal it shows them on a form of eight pages, filled with NAME\n"
    "and what the files (or the logon script) held: <Up> and <Down> move from\n"
    "page to page, <Left> and <Right> choose the line, <Enter> ends a string,\n"
    "<Escape> leaves and Y saves. A setting left empty is taken out of the\n"
    "file; a FROM that is no mail address is not taken.\n"
    "From a pipe or a script it shows no form, stores NAME with the other\n"
    "settings as they were and changes no setting of the configuration file.\n"
    "An empty NAME keeps the name the file holds.\n"
    "INSTTR runs it at the end of an installation. See setuptr(1) and\n"
    "corvane(7).\n";

const char* line_value(Line line) { return line == Line::kDirect ? "DIRECT" : "TYMNET"; }

Line line_of_value(const std::string& value) {
  return value == "DIRECT" ? Line::kDirect : Line::kTymnet;
}

// The first matching argument wins. The result points into argv, and a prefix with nothing after
// it gives an empty string, not null, so it still counts as a name given.
const char* veq_name_argument(int argc, const char* const* argv) {
  const std::size_t prefix = std::strlen(kNamePrefix);
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], kNamePrefix, prefix) == 0) return argv[i] + prefix;
  }
  return nullptr;
}

bool settings_file_name(const char* home, char* out) {
  const std::string name =
      shared::dos_join(shared::dos_join(home, shared::kSupportDir), shared::kSettingsName);
  int n = std::snprintf(out, kSettingsNameMax + 1, "%s", name.c_str());
  return n >= 0 && static_cast<std::size_t>(n) <= kSettingsNameMax;
}

int read_settings(const char* file_name, Settings* settings) {
  // Work goes on in a copy, so a read that fails halfway leaves the caller's settings whole. Keys
  // absent from the file keep the values passed in.
  Settings read = *settings;
  int result = for_each_line(file_name, [&](std::string_view line) {
    // The split is at the first equals sign, so "PHONE=1=2" gives the value "1=2". Blanks are not
    // trimmed, and of repeated keys the last one counts.
    std::size_t equals = line.find('=');
    if (line.starts_with(';') || equals == std::string_view::npos) return;
    std::string_view key = line.substr(0, equals);
    std::string value(line.substr(equals + 1));
    if (key == kNameKey) {
      read.veq_name = value;
    } else if (key == kPhoneKey) {
      read.phone = value;
    } else if (key == kLineKey) {
      read.line = line_of_value(value);
    }
  });
  if (result == 0) *settings = read;
  return result;
}

void read_logon_script(const char* script_name, Settings* settings) {
  bool dial_seen = false;
  bool tymnet = false;
  std::string phone;
  int result = for_each_line(script_name, [&](std::string_view line) {
    if (!dial_seen && line.starts_with(kDialCommand)) {
      dial_seen = true;
      phone = std::string(line.substr(std::strlen(kDialCommand)));
    }
    if (line.find(kTymnetPrompt) != std::string_view::npos) tymnet = true;
  });
  if (result != 0 || !dial_seen) return;
  settings->phone = phone;
  settings->line = tymnet ? Line::kTymnet : Line::kDirect;
}

int store_settings(const char* file_name, const Settings& settings) {
  platform::Stream out;
  if (out.open(file_name, "w") != 0) return -1;
  out.puts("; Corvane settings, written by SETUPTR\n");
  out.printf("%s=%s\n", kNameKey, settings.veq_name.c_str());
  out.printf("%s=%s\n", kPhoneKey, settings.phone.c_str());
  out.printf("%s=%s\n", kLineKey, line_value(settings.line));
  bool written = !out.error();
  int saved = errno;
  if (out.close() != 0) return -1;
  if (!written) {
    errno = saved;
    return -1;
  }
  return 0;
}

namespace {

// Runs the form over the terminal. Returns true when the user chose to save.
bool edit_on_form(platform::RawKeys& keys, Settings* settings, ServerFields* servers) {
  SetupForm form(*settings, *servers);
  do {
    std::string screen = form.screen();
    std::fwrite(screen.data(), 1, screen.size(), stdout);
    std::fflush(stdout);
  } while (form.take(keys.read()));
  std::printf("%s", kSaveQuestion);
  std::fflush(stdout);
  int answer;
  while ((answer = save_answer(keys.read())) < 0) {
  }
  std::printf("%c\r\n", answer == 1 ? 'Y' : 'N');
  if (answer == 1) {
    *settings = form.settings();
    *servers = form.servers();
  }
  return answer == 1;
}

}  // namespace

int run_setup(int argc, const char* const* argv) {
  const char* name = veq_name_argument(argc, argv);
  if (name == nullptr) {
    std::printf("Usage: setuptr VEQ_NAME:<your VEQ user name>\n");
    return kExitNoName;
  }
  const shared::HomeSetting setting = shared::read_home_setting();
  const char* home = setting.value.c_str();
  if (home[0] == '\0') {
    std::printf("SETUPTR: TRDIR is not set; cannot find the Corvane directory.\n");
    return kExitNoHome;
  }
  char file_name[kSettingsNameMax + 1];
  if (!settings_file_name(home, file_name)) {
    std::printf("SETUPTR: TRDIR is too long: %s\n", home);
    return kExitNotWritten;
  }
  // The name comes from what the file held, else from what the logon script
  // tells; a name given wins.
  Settings settings;
  if (read_settings(file_name, &settings) != 0 || settings.phone.empty()) {
    std::string script =
        shared::dos_join(shared::dos_join(home, shared::kSupportDir), shared::kLogonScriptName);
    read_logon_script(script.c_str(), &settings);
  }
  // An empty name means none was given (INSTTR had no logon question to ask),
  // so the stored name stays.
  if (name[0] != '\0') settings.veq_name = name;

  // The servers and the sender are read as the user's configuration file names
  // them.
  const std::string config_path = platform::user_config_path();
  const platform::ConfigFile config = platform::read_config_file(config_path);
  auto value = [&](const char* name) {
    const std::string* v = config.value(name);
    return v != nullptr ? std::string_view(*v) : std::string_view();
  };
  ServerFields servers =
      server_fields(value(platform::kNewsServerKey), value(platform::kMailServerKey),
                    value(platform::kSmtpServerKey), value(platform::kFromKey));

  // Only the form changes the configuration file; a pipe (INSTTR's scripted
  // install) leaves it as it is.
  bool servers_edited = false;
  if (platform::output_is_terminal()) {
    platform::RawKeys keys;
    if (keys.active()) {
      if (!edit_on_form(keys, &settings, &servers)) {
        std::printf("SETUPTR: nothing changed in %s\n", file_name);
        if (!config_path.empty())
          std::printf("SETUPTR: nothing changed in %s\n", config_path.c_str());
        return kExitStored;
      }
      servers_edited = true;
    }
  }
  if (store_settings(file_name, settings) != 0) {
    std::printf("SETUPTR: could not write %s: %s\n", file_name, std::strerror(errno));
    return kExitNotWritten;
  }
  std::printf("SETUPTR: stored VEQ_NAME=%s in %s\n", settings.veq_name.c_str(), file_name);
  if (servers_edited && store_servers(servers, config_path, config) != 0) return kExitNotWritten;
  return kExitStored;
}

}  // namespace setuptr

#include "reader/reader.h"

#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>

#include "platform/dos.h"
#include "platform/host_config.h"
#include "reader/library.h"
#include "reader/safe_text.h"
#include "reader/screen.h"
#include "shared/home_check.h"
#include "shared/program_help.h"

namespace reader {

const char kReaderUsage[] =
    "Usage: tarvo -r                      the full-screen reader (h in it lists its keys)\n"
    "       tarvo -r -h | --help | --version\n"
    "       tarvo -r --list               every topic: messages, unread, how it is read\n"
    "       tarvo -r --show CONF/TOPIC [NUMBER|LAST]\n"
    "                                     one message, or the topic's unread ones\n"
    "       tarvo -r --search TEXT        the messages that hold TEXT (any case)\n"
    "       tarvo -r --mark-read CONF/TOPIC [NUMBER]\n"
    "                                     one message, or the whole topic, read\n"
    "TRDIR (or the configuration file) names the home directory; the read marks are\n"
    "kept in TRMARKS.TXT there.\n";

namespace {

constexpr char kLast[] = "LAST";

void complain(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "tarvo -r: %s\n", text.c_str());
}

int usage_error(const std::string& text) {
  std::fflush(stdout);
  std::fputs(help::usage_refusal("tarvo -r", text, kReaderUsage).c_str(), stderr);
  return kReaderRefused;
}

bool read_number(const std::string& text, std::uint32_t* number) {
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), *number);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

void write_out(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stdout); }

int topic_or_complain(Library& library, const std::string& name) {
  int topic = library.find_topic(name);
  if (topic < 0) complain("no topic " + name + " in " + library.home() + "\\JOINED.TXT");
  return topic;
}

// The place of NUMBER (or LAST) in the topic, or kNotFound after a complaint.
std::size_t place_of(TopicMessages& messages, const std::string& which) {
  if (which == kLast) {
    if (messages.size() == 0) complain(messages.topic().name + " holds no message");
    return messages.size() == 0 ? TopicMessages::kNotFound : messages.size() - 1;
  }
  std::uint32_t number = 0;
  std::size_t place =
      read_number(which, &number) ? messages.find(number) : TopicMessages::kNotFound;
  if (place == TopicMessages::kNotFound)
    complain("no message " + which + " in " + messages.topic().name);
  return place;
}

// The messages of the topic an argument names; null after saying why.
TopicMessages* messages_or_complain(Library& library, const std::string& name, int* topic) {
  *topic = topic_or_complain(library, name);
  if (*topic < 0) return nullptr;
  std::string error;
  TopicMessages* messages = library.messages(static_cast<std::size_t>(*topic), &error);
  if (messages == nullptr) complain(error);
  return messages;
}

int show(Library& library, const std::vector<std::string>& args) {
  int topic = -1;
  TopicMessages* messages = messages_or_complain(library, args[1], &topic);
  if (messages == nullptr) return kReaderRefused;
  std::string error;
  if (messages->source() == TopicSource::kParsed && !messages->topic().mail)
    complain(messages->topic().name +
             " has no current index (TRINDEX makes it): read by the message parser.");
  std::vector<std::size_t> places;
  if (args.size() > 2) {
    std::size_t place = place_of(*messages, args[2]);
    if (place == TopicMessages::kNotFound) return kReaderRefused;
    places.push_back(place);
  } else {
    MessageRef ref;
    for (std::size_t i = 0; i < messages->size(); ++i) {
      if (messages->at(i, &ref) && !library.is_read(static_cast<std::size_t>(topic), ref.number))
        places.push_back(i);
    }
  }
  MessageRef ref;
  std::string text;
  for (std::size_t place : places) {
    if (!messages->at(place, &ref) || messages->read_text(ref, &text, &error) != 0) {
      complain(error.empty() ? "cannot read the index of " + messages->topic().path : error);
      return kReaderRefused;
    }
    write_out(safe_text(text));
  }
  return kReaderDone;
}

int mark_read(Library& library, const std::vector<std::string>& args) {
  int topic = -1;
  TopicMessages* messages = messages_or_complain(library, args[1], &topic);
  if (messages == nullptr) return kReaderRefused;
  std::string error;
  int result = 0;
  if (args.size() > 2) {
    std::size_t place = place_of(*messages, args[2]);
    MessageRef ref;
    if (place == TopicMessages::kNotFound || !messages->at(place, &ref)) return kReaderRefused;
    result = library.mark(static_cast<std::size_t>(topic), ref.number, true, &error);
  } else {
    result = library.mark_topic_read(static_cast<std::size_t>(topic), &error);
  }
  if (result != 0) {
    complain(error);
    return kReaderRefused;
  }
  write_out(library.list_line(static_cast<std::size_t>(topic)));
  return kReaderDone;
}

int search(Library& library, const std::string& text) {
  for (const SearchHit& hit : library.search(text, -1)) {
    char number[16];
    std::snprintf(number, sizeof number, "%06lu", static_cast<unsigned long>(hit.number));
    std::string name = library.topics()[hit.topic].name;
    if (name.size() < 31) name.resize(31, ' ');
    std::string line = hit.line;
    std::size_t first = line.find_first_not_of(" \t");
    line = first == std::string::npos ? std::string() : line.substr(first);
    write_out(name + ' ' + number + ' ' + safe_line(line) + '\n');
  }
  return kReaderDone;
}

}  // namespace

int run_reader(const std::vector<std::string>& args) {
  std::setlocale(LC_ALL, "");
  const std::string option = args.empty() ? std::string() : args[0];
  if (option == "--help" || option == "-h") {
    std::fputs(kReaderUsage, stdout);
    return kReaderDone;
  }
  if (option == "--version") {
    std::fputs(help::version_line("tarvo").c_str(), stdout);
    return kReaderDone;
  }
  const bool known = option.empty() || option == "--list" || option == "--show" ||
                     option == "--search" || option == "--mark-read";
  if (!known) return usage_error("unknown option " + option);
  const std::size_t most = option == "--list"     ? 1
                           : option == "--search" ? 2
                           : option.empty()       ? 0
                                                  : 3;
  const std::size_t least = option == "--list" || option.empty() ? most : 2;
  if (args.size() < least || args.size() > most)
    return usage_error(option.empty() ? "unexpected arguments" : "wrong arguments to " + option);

  frame::tell_drive_table_notes();
  // The home as every program of the kit takes it: the environment's
  // TRDIR, else the configuration file's.
  std::string configured;
  dos::setting(dos::kHomeVariable, &configured);
  const char* value = configured.c_str();
  if (*value == '\0') {
    std::fflush(stdout);
    std::fputs(frame::missing_home_hint().c_str(), stderr);
    return kReaderNoHome;
  }
  const std::string home = frame::normal_home(value);
  if (home.size() > static_cast<std::size_t>(frame::kHomeMax)) {
    complain(std::string("TRDIR (") + value + ") is longer than the " +
             std::to_string(frame::kHomeMax) + " characters that the tools hold.");
    return kReaderNoHome;
  }
  // A home that is not there, or cannot be read, would show as one where
  // nothing was filed: it is said as the cycle says it.
  if (std::string trouble = frame::home_trouble(home, frame::HomeUse::kRead); !trouble.empty()) {
    complain(trouble);
    return kReaderRefused;
  }
  Library library;
  std::string error;
  if (library.open(home, &error) != 0) {
    complain(error);
    return kReaderRefused;
  }
  if (option == "--list") {
    for (std::size_t t = 0; t < library.topics().size(); ++t) write_out(library.list_line(t));
    return kReaderDone;
  }
  if (option == "--show") return show(library, args);
  if (option == "--search") return search(library, args[1]);
  if (option == "--mark-read") return mark_read(library, args);
  return run_screen(library);
}

}  // namespace reader

// This target runs TRFILTER over any filter map, pattern lists and captures: it
// reads the map and loads its lists, then every rule writes its filtered copy.
//
// The input parts are the map (TRTOOLS\TRFILTER.TRD), then VEQ.DEL and
// KEEPLIST.FIL in TRSUPP, then NEWMESS.TXT, NEWMAIL.TXT and SESSION.TXT in
// TRNEW; a part that is absent leaves its file missing. When the map's rules
// name only those three captures, each once, every filtered copy is compared
// with one made here from the capture by the filter's rules: whole lines,
// however long; the new-messages preamble dropped up to the first separator
// line that a header line follows (as sscanf reads the header format); mode d
// dropping and mode p keeping the lines that a pattern matches (a wildcard
// pattern over the whole line, any other as a substring).
//
// The wildcard match steps back only to its latest '*', so a pattern with many
// of them against a long line costs no more than their lengths' product.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "filter/trfilter.h"
#include "format/filter_map.h"
#include "fuzz/scratch.h"
#include "platform/dos.h"
#include "shared/message_header.h"
#include "shared/text_utils.h"

namespace {

const char* const kFiles[] = {
    "C:\\CORVANE\\TRTOOLS\\TRFILTER.TRD", "C:\\CORVANE\\TRSUPP\\VEQ.DEL",
    "C:\\CORVANE\\TRSUPP\\KEEPLIST.FIL",  "C:\\CORVANE\\TRNEW\\NEWMESS.TXT",
    "C:\\CORVANE\\TRNEW\\NEWMAIL.TXT",    "C:\\CORVANE\\TRNEW\\SESSION.TXT",
};
constexpr std::size_t kFileCount = sizeof kFiles / sizeof kFiles[0];
constexpr std::size_t kFirstCapture = 3;
const char* const kOutputs[] = {"C:\\CORVANE\\TRNEW\\NEWMESS.QVF",
                                "C:\\CORVANE\\TRNEW\\NEWMAIL.QVF",
                                "C:\\CORVANE\\TRNEW\\SESSION.QVF"};

std::string read_dos_file(const char* path, bool* found) {
  platform::Stream in;
  *found = in.open(path, "rb") == 0;
  std::string bytes;
  if (!*found) return bytes;
  char block[4096];
  std::size_t n;
  while ((n = in.read(block, sizeof block)) > 0) bytes.append(block, n);
  return bytes;
}

bool matches(std::string_view line, const char* pattern) {
  if (std::strpbrk(pattern, "*?") != nullptr) {
    std::string text(line);  // compared as a string: up to a NUL byte
    return shared::wildcard_match(text.c_str(), pattern) == 1;
  }
  return line.find(pattern) != std::string_view::npos;
}

bool is_separator(std::string_view chunk) {
  return chunk == "==========================\r\n" || chunk == "==========\r\n";
}

bool is_header(std::string_view chunk) {
  std::string text(chunk);
  char conference[16], topic[16], author[16];
  unsigned long number;
  unsigned count;
  return std::sscanf(text.c_str(), shared::kHeaderFormat, conference, topic, &number, author,
                     &count) == 5;
}

std::string filtered_copy(const std::string& capture, const char* list_name, bool drop,
                          bool preamble) {
  shared::LineArray lines;
  int count = shared::load_lines(list_name, lines, 200, true);
  if (count < 0) fuzz::fail("a list that loaded for the tool does not load again");
  std::string out;
  auto put = [&](std::string_view chunk) {
    bool listed = false;
    for (int i = 0; i < count && !listed; ++i) listed = matches(chunk, lines[i]);
    if (listed != drop) out.append(chunk);
  };
  std::string_view separator;  // in the preamble: the chunk before, when a separator
  std::size_t at = 0;
  while (at < capture.size()) {
    std::size_t end = capture.find('\n', at);
    end = end == std::string::npos ? capture.size() : end + 1;
    std::string_view chunk(capture.data() + at, end - at);
    at = end;
    if (preamble) {
      if (separator.empty() || !is_header(chunk)) {
        separator = is_separator(chunk) ? chunk : std::string_view();
        continue;
      }
      preamble = false;
      put(separator);
    }
    put(chunk);
  }
  return out;
}

// Returns the rules of a map whose every rule names one of the three captures,
// by its exact path, at most once each: capture index, list name and mode
// letter.
struct PlainRule {
  std::size_t capture;
  std::string list;
  char mode;
};

bool plain_rules(const format::FilterMap& map, std::vector<PlainRule>* rules) {
  bool seen[3] = {};
  for (int r = 0; r < map.rule_count; ++r) {
    const format::FilterRule& rule = map.rules[r];
    std::size_t c = 0;
    while (c < 3 && std::strcmp(rule.source, kFiles[kFirstCapture + c]) != 0) ++c;
    if (c == 3 || seen[c]) return false;
    seen[c] = true;
    rules->push_back({c, rule.list_name, rule.keep == format::keep_unless_listed ? 'd' : 'p'});
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::enter_scratch_world();
  std::vector<std::string_view> parts = fuzz::split_input(data, size, kFileCount);
  for (std::size_t i = 0; i < kFileCount; ++i) {
    if (i < parts.size()) {
      fuzz::write_dos_file(kFiles[i], parts[i]);
    } else {
      platform::remove_file(kFiles[i]);
    }
  }
  for (const char* output : kOutputs) platform::remove_file(output);

  auto map = std::make_unique<format::FilterMap>();
  shared::ToolStatus status = filter::run_trfilter(map.get());
  switch (status.code) {
    case 0:
    case filter::kStatusMapLine:
    case filter::kStatusListLoad:
    case filter::kStatusMode:
    case filter::kStatusOutputCreate:
      break;
    default:
      fuzz::fail("TRFILTER ended with a status that this input cannot cause");
  }
  if (status.code != 0) return 0;

  std::vector<PlainRule> rules;
  if (!plain_rules(*map, &rules)) return 0;
  for (const PlainRule& rule : rules) {
    bool source_found = false, output_found = false;
    std::string source = read_dos_file(kFiles[kFirstCapture + rule.capture], &source_found);
    std::string output = read_dos_file(kOutputs[rule.capture], &output_found);
    if (source_found != output_found)
      fuzz::fail("a filtered copy without its capture, or none for one");
    if (!source_found) continue;
    bool preamble = rule.capture == 0;  // NEWMESS
    if (output != filtered_copy(source, rule.list.c_str(), rule.mode == 'd', preamble)) {
      fuzz::fail("filtered copy differs from the filter's rules");
    }
  }
  return 0;
}

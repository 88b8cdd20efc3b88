/*
 * Keeps replies as numbered files in a queue folder under the home, turning each into prefixed kit
 * lines plus the writer's text and back again. Queuing picks a number above the highest in use,
 * writes the bytes to a work file and renames that to its TXT name; a rewrite does the same over
 * an existing TXT file. Listing and dropping both go through the single-reply reader, so they
 * agree on what counts as a reply. The functions share no memory, only the folder, and the lock is
 * taken by a separate call that rewriting and dropping do not make themselves.
 */
#include "outbox/reply_queue.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/clock.h"
#include "platform/dos.h"
#include "platform/host_info.h"
#include "platform/permissions.h"
#include "shared/home_files.h"
#include "shared/text_utils.h"

namespace outbox {
namespace {

// The same prefix is written and looked for on reading, so changing it makes files already queued
// unreadable.
constexpr std::string_view kKitPrefix = "X-Corvane-";
constexpr char kNamePattern[] = "R*.TXT";
// The digit count, the last number and the %07lu in name_of must change together. R and seven
// digits fill the eight characters a DOS base name may have.
constexpr int kNameDigits = 7;
constexpr unsigned long kLastNumber = 9999999;

std::string queue_dir(const std::string& home) {
  return shared::dos_join(home, shared::kRepliesDir);
}

std::string reply_path(const std::string& home, const std::string& name) {
  return shared::dos_join(queue_dir(home), name);
}

// The text comes from errno as it stands at the call, so call this before any cleanup that could
// change errno.
std::string reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Returns the number of a queue name such as "R0000012.TXT" (any extension), or 0.
unsigned long number_of(std::string_view name) {
  // Zero doubles as "not a queue name", so R0000000.TXT is refused as well. Numbering therefore
  // starts at 1.
  if (name.size() < 1 + kNameDigits || (name[0] != 'R' && name[0] != 'r')) return 0;
  unsigned long n = 0;
  for (int i = 1; i <= kNameDigits; ++i) {
    char c = name[static_cast<std::size_t>(i)];
    if (c < '0' || c > '9') return 0;
    n = n * 10 + static_cast<unsigned long>(c - '0');
  }
  // The eighth character after R must be a dot or the end: R0000012.QVN gives 12, while
  // R00000123.TXT gives 0.
  return name.size() == 1 + kNameDigits || name[1 + kNameDigits] == '.' ? n : 0;
}

std::string name_of(unsigned long number, const char* extension) {
  char name[32];
  std::snprintf(name, sizeof name, "R%07lu.%s", number, extension);
  return name;
}

// Keeps a value on one line, since a line end in it would start a line of its own.
std::string one_line(std::string_view value) {
  // Each CR or LF becomes one space, so a CR LF pair leaves two.
  std::string line(value);
  for (char& c : line) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return line;
}

std::string now_text() { return platform::now_text("%Y-%m-%d %H:%M"); }

// Writes `bytes` to a new file, owner-only from its first moment, and puts it on the disk. Returns
// 0, or -1 with errno (the file is removed).
int write_new_file(const std::string& path, const std::string& bytes) {
  // Nothing is removed when creation fails, because the file at this path may be another writer's.
  if (platform::create_owner_only(path.c_str()) != 0) return -1;
  platform::Stream file;
  const bool opened = file.open(path.c_str(), "wb") == 0;
  // A failed open or a short write is passed on as false, so finish_writing is told that the file
  // is not whole.
  if (file.finish_writing(opened && file.write(bytes.data(), bytes.size()) == bytes.size()) != 0) {
    // Removing the file can change errno, and callers build their message from the first failure.
    int error = errno;
    platform::remove_file(path.c_str());
    errno = error;
    return -1;
  }
  return 0;
}

// Returns the largest number any file of the queue folder has.
unsigned long highest_number(const std::string& home) {
  unsigned long highest = 0;
  platform::DirectorySearch search;
  platform::FoundFile found;
  // The pattern takes in work files too, so a number that is still being written counts as used. A
  // folder without queue names gives 0, which makes the first reply number 1.
  const std::string pattern = shared::dos_join(queue_dir(home), "R*.*");
  for (bool more = search.find_first(pattern.c_str(), 0, &found); more;
       more = search.find_next(&found)) {
    highest = std::max(highest, number_of(found.name));
  }
  return highest;
}

// The reply's kind and text must already be in queued->reply, since the recipients and subject are
// read from them.
void fill_listing(const std::string& home, const std::string& name, std::int64_t size,
                  QueuedReply* queued) {
  queued->name = name;
  queued->path = reply_path(home, name);
  queued->size = size;
  const std::string& text = queued->reply.text;
  if (queued->reply.kind == ReplyKind::kNews) {
    queued->to = text_header(text, "Newsgroups");
  } else {
    queued->to = text_header(text, "To");
    std::string cc = text_header(text, "Cc");
    // The comma goes in only when there is a To value, so a mail with Cc alone lists just the Cc
    // addresses.
    if (!cc.empty()) queued->to += (queued->to.empty() ? "" : ", ") + cc;
  }
  queued->subject = text_header(text, "Subject");
}

}  // namespace

std::string new_message_id(const std::string& from_address) {
  std::string domain;
  std::size_t at = from_address.rfind('@');
  if (at != std::string::npos) {
    for (char c : from_address.substr(at + 1)) {
      // Only characters a domain holds are taken, so an address in angle brackets ends there.
      if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
          c == '-') {
        domain += c;
      } else {
        break;
      }
    }
  }
  if (domain.empty()) domain = platform::host_name();
  unsigned char random[8] = {};
  if (platform::random_bytes(random, sizeof random) != 0) {
    // Without the random source, the clock and the process tell ids apart.
    std::uint64_t t = static_cast<std::uint64_t>(std::clock()) ^
                      (static_cast<std::uint64_t>(std::time(nullptr)) << 20);
    // Both sides are eight bytes, so the fallback fills the whole array.
    std::memcpy(random, &t, sizeof random);
  }
  std::string id(1, '<');
  id.append(platform::now_text("%Y%m%d%H%M%S", true)).append(1, '.');
  static const char kHex[] = "0123456789abcdef";
  for (unsigned char b : random) {
    // The high half of the byte goes first, so 0xa7 becomes "a7" and the eight bytes give sixteen
    // digits.
    id += kHex[b >> 4];
    id += kHex[b & 15];
  }
  return id + ".corvane@" + domain + ">";
}

std::string text_header(const std::string& text, const std::string& name) {
  std::string value;
  bool in_field = false;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + at, end - at);
    // For a last line without LF this lands one past the end of the text, which ends the loop.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A blank line closes the headers, so a "Subject:" in the body is never matched.
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      // The folded line keeps its leading blanks: "a long" followed by "  subject" gives "a long
      // subject".
      if (in_field) value += std::string(line);
      continue;
    }
    // The next unfolded line ends the value, so the first field of that name wins even if it is
    // empty.
    if (in_field) return value;
    std::size_t colon = line.find(':');
    if (colon != std::string_view::npos &&
        shared::equal_ignoring_case(line.substr(0, colon), name)) {
      in_field = true;
      std::string_view v = line.substr(colon + 1);
      while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
      value = std::string(v);
    }
  }
  return value;
}

std::string reply_file_text(const Reply& reply) {
  std::string bytes;
  auto kit = [&](const char* name, const std::string& value) {
    // Empty fields are left out, and reading gives them back as empty because the reply is reset
    // first. Kind is never empty, so it is always written.
    if (value.empty()) return;
    bytes.append(kKitPrefix).append(name).append(": ").append(one_line(value)).append("\n");
  };
  kit("Kind", reply.kind == ReplyKind::kNews ? "news" : "mail");
  kit("Message-ID", reply.message_id);
  kit("References", reply.references);
  kit("In-Reply-To", reply.in_reply_to);
  kit("Answers", reply.answers);
  kit("Queued", reply.queued);
  kit("Refused", reply.refused);
  kit("Uncertain", reply.uncertain);
  // The text follows as it was written, with LF line ends.
  for (char c : reply.text) {
    if (c != '\r') bytes += c;
  }
  // The added LF means a text without a final line end comes back one character longer: "Hi." is
  // read back as "Hi." and LF.
  if (!bytes.empty() && bytes.back() != '\n') bytes += '\n';
  return bytes;
}

// Returns false for a damaged kit line, an unknown kind, or a missing kind or message id. The
// reply may be partly filled by then, so callers must not use it after a failure.
bool read_reply_file_text(const std::string& bytes, Reply* reply) {
  *reply = Reply{};
  std::size_t at = 0;
  bool kind_seen = false;
  // Only the unbroken run of prefixed lines at the top is the kit's. Once another line has come, a
  // later line with the prefix stays in the text.
  while (at < bytes.size() && std::string_view(bytes).substr(at).starts_with(kKitPrefix)) {
    std::size_t end = bytes.find('\n', at);
    // Kit lines are written with an LF, so one without it means the file was cut short.
    if (end == std::string::npos) return false;
    std::string_view line(bytes.data() + at + kKitPrefix.size(), end - at - kKitPrefix.size());
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::size_t colon = line.find(": ");
    if (colon == std::string_view::npos) return false;
    std::string_view name = line.substr(0, colon);
    std::string value(line.substr(colon + 2));
    if (name == "Kind") {
      if (value != "news" && value != "mail") return false;
      reply->kind = value == "news" ? ReplyKind::kNews : ReplyKind::kMail;
      kind_seen = true;
    } else if (name == "Message-ID") {
      reply->message_id = value;
    } else if (name == "References") {
      reply->references = value;
    } else if (name == "In-Reply-To") {
      reply->in_reply_to = value;
    } else if (name == "Answers") {
      reply->answers = value;
    } else if (name == "Queued") {
      reply->queued = value;
    } else if (name == "Refused") {
      reply->refused = value;
    } else if (name == "Uncertain") {
      reply->uncertain = value;
    }
    // A field of a later version is passed over.
  }
  if (!kind_seen || reply->message_id.empty()) return false;
  reply->text = bytes.substr(at);
  return true;
}

int queue_reply(const std::string& home, const Reply& reply, QueuedReply* queued,
                std::string* error) {
  const std::string dir = queue_dir(home);
  // The second look covers another process making the folder between the first look and make_dir.
  if (!platform::path_exists(dir.c_str()) && platform::make_dir(dir.c_str()) != 0 &&
      !platform::path_exists(dir.c_str())) {
    *error = reason("Cannot make the queue folder", dir);
    return -1;
  }
  Reply kept = reply;
  // An empty address has no domain, so the id ends in the host's name.
  if (kept.message_id.empty()) kept.message_id = new_message_id("");
  if (kept.queued.empty()) kept.queued = now_text();
  const std::string bytes = reply_file_text(kept);
  // The writer takes the next number whose work file it makes first; another writer at the same
  // moment gets the one after.
  for (unsigned long n = highest_number(home) + 1; n <= kLastNumber; ++n) {
    const std::string work = reply_path(home, name_of(n, "QVN"));
    const std::string name = name_of(n, "TXT");
    const std::string path = reply_path(home, name);
    // Another writer may have finished this number since the folder was searched.
    if (platform::path_exists(path.c_str())) continue;
    if (write_new_file(work, bytes) != 0) {
      // EACCES with the work file present is taken as another writer holding the number, so the
      // next is tried. Any other failure ends the call.
      if (errno == EACCES && platform::path_exists(work.c_str())) continue;
      *error = reason("Cannot write", work);
      return -1;
    }
    if (platform::rename_file(work.c_str(), path.c_str()) != 0) {
      // The removal and the look at the path can both change errno, so the rename's error is kept
      // for the test and the message.
      int failed = errno;
      platform::remove_file(work.c_str());
      if (failed == EACCES && platform::path_exists(path.c_str())) continue;
      errno = failed;
      *error = reason("Cannot put the reply in its place", path);
      return -1;
    }
    // The caller gets the copy with the id and queued time filled in, not the reply as it was
    // passed.
    queued->reply = kept;
    fill_listing(home, name, static_cast<std::int64_t>(bytes.size()), queued);
    return 0;
  }
  // No call has failed here, so errno is set by hand to give reason() something to say.
  errno = ENOSPC;
  *error = reason("No name is left in the queue folder", dir);
  return -1;
}

int read_reply(const std::string& home, const std::string& name, QueuedReply* reply,
               std::string* error) {
  std::string file_name = name;
  unsigned long n = number_of(name);
  if (n == 0) {
    // "12" names R0000012.TXT.
    char* end = nullptr;
    // The whole argument must be digits up to the last number: "12x" stops at the x and is
    // refused, and so are "0" and 10000000.
    n = std::strtoul(name.c_str(), &end, 10);
    if (name.empty() || *end != '\0' || n == 0 || n > kLastNumber) {
      *error = "No reply is called " + name + " (tarvo -r --replies lists them).";
      return -1;
    }
  }
  // The name is built anew from the number, so "12", "r0000012.txt" and "R0000012.QVN" all lead to
  // R0000012.TXT.
  file_name = name_of(n, "TXT");
  const std::string path = reply_path(home, file_name);
  platform::Stream file;
  if (file.open(path.c_str(), "rb") != 0) {
    *error = errno == ENOENT ? "No reply " + file_name + " is waiting in " + queue_dir(home) + "."
                             : reason("Cannot read", path);
    return -1;
  }
  std::string bytes;
  char block[1 << 14];
  for (std::size_t got; (got = file.read(block, sizeof block)) > 0;) bytes.append(block, got);
  // A read of 0 bytes ends the loop on an error as well as at the end of the file, so the two are
  // told apart here.
  if (file.error()) {
    *error = reason("Cannot read", path);
    return -1;
  }
  if (!read_reply_file_text(bytes, &reply->reply)) {
    *error = path + " is no reply of the queue (its first lines are not the kit's).";
    return -1;
  }
  // This comes after the parse because it reads the parsed text. The size is the whole file's, kit
  // lines included.
  fill_listing(home, file_name, static_cast<std::int64_t>(bytes.size()), reply);
  return 0;
}

int list_replies(const std::string& home, std::vector<QueuedReply>* replies,
                 std::vector<std::string>* unreadable, std::string* error) {
  replies->clear();
  const std::string dir = queue_dir(home);
  if (!platform::path_exists(dir.c_str())) return 0;
  // A folder that cannot be listed would look empty.
  if (platform::folder_access(dir.c_str(), false) != 0) {
    *error = reason("Cannot read the queue folder", dir);
    return -1;
  }
  platform::DirectorySearch search;
  platform::FoundFile found;
  const std::string pattern = shared::dos_join(dir, kNamePattern);
  for (bool more = search.find_first(pattern.c_str(), 0, &found); more;
       more = search.find_next(&found)) {
    // The pattern also matches names such as README.TXT, which are passed over without being
    // reported.
    if (number_of(found.name) == 0) continue;
    QueuedReply reply;
    std::string why;
    if (read_reply(home, found.name, &reply, &why) != 0) {
      // One bad file does not fail the listing. Callers that do not want the reasons pass null.
      if (unreadable != nullptr) unreadable->push_back(why);
      continue;
    }
    replies->push_back(std::move(reply));
  }
  return 0;
}

// The name must be a queue name, as queue_reply or read_reply filled it in. Hold the queue's lock
// here, since two rewrites of one reply share a work file and the second would remove the first's.
int rewrite_reply(const std::string& home, const QueuedReply& reply, std::string* error) {
  const unsigned long n = number_of(reply.name);
  const std::string path = reply_path(home, reply.name);
  // The extension differs from queue_reply's QVN, so clearing a leftover cannot hit the work file
  // of a reply being queued.
  const std::string work = reply_path(home, name_of(n, "QVW"));
  // Without this look, a reply dropped in the meantime could come back into the queue.
  if (!platform::path_exists(path.c_str())) {
    *error = "No reply " + reply.name + " is waiting in " + queue_dir(home) + ".";
    return -1;
  }
  // A work file a stopped writer left is of no use to anyone.
  if (platform::path_exists(work.c_str())) platform::remove_file(work.c_str());
  if (write_new_file(work, reply_file_text(reply.reply)) != 0) {
    *error = reason("Cannot write", work);
    return -1;
  }
  if (platform::replace_file(work.c_str(), path.c_str()) != 0) {
    *error = reason("Cannot put the reply in its place", path);
    // The message is built before the removal, which could change errno.
    platform::remove_file(work.c_str());
    return -1;
  }
  return 0;
}

int lock_queue(const std::string& home, bool wait, platform::FileLock* lock, std::string* error) {
  const std::string dir = queue_dir(home);
  // The lock file lies in the queue folder, so the folder has to exist even when nothing was ever
  // queued.
  if (!platform::path_exists(dir.c_str()) && platform::make_dir(dir.c_str()) != 0 &&
      !platform::path_exists(dir.c_str())) {
    *error = reason("Cannot make the queue folder", dir);
    return -1;
  }
  const std::string path = shared::dos_join(dir, shared::kQueueLockName);
  int taken = lock->acquire(path.c_str(), wait);
  // A result of 0 leaves *error untouched, so callers must test for it apart from a failure.
  if (taken < 0) *error = reason("Cannot lock the queue", path);
  return taken;
}

int drop_reply(const std::string& home, const std::string& name, std::string* error) {
  QueuedReply reply;
  // Reading first turns a short name such as "1" into the full path, and means that a file which
  // does not parse as a reply is left in place.
  if (read_reply(home, name, &reply, error) != 0) return -1;
  if (platform::remove_file(reply.path.c_str()) != 0) {
    *error = reason("Cannot remove", reply.path);
    return -1;
  }
  return 0;
}

}  // namespace outbox

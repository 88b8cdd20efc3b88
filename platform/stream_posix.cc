#include "platform/stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "platform/fault.h"
#include "platform/host_file.h"

namespace platform {

namespace {

// This is only the starting size: grow() can double a stream's block, so buffer arithmetic must
// use capacity_.
constexpr std::size_t kBlockSize = 64 * 1024;
constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kPrintfStackBuffer = 1024;

}  // namespace

// The parsed form of an fopen mode. attach() acts on read, write, append and text alone; create,
// truncate and fresh matter only where open() makes the file.
struct Stream::Mode {
  bool read = false;
  bool write = false;
  bool create = false;
  bool truncate = false;
  bool append = false;
  bool fresh = false;
  bool text = true;
};

struct StreamRegistry {
  static Stream* head;

  // This is fopen's grammar: r, w or a, then at most one '+' and one of 'b' or
  // 't' in either order ("rb+", "r+b"); DOS's run-time also takes 't' for text.
  // An 'x' after w makes the file fresh (see Stream::open).
  static bool parse(const char* text, Stream::Mode& m) {
    if (text == nullptr) return false;
    bool plus = false, binary = false, text_letter = false, fresh = false;
    // Testing *text first keeps an empty mode string from being read past its terminator; it then
    // falls to the default case below and is refused.
    for (const char* p = text + 1; *text && *p; ++p) {
      if (*p == '+' && !plus) {
        plus = true;
      } else if (*p == 'b' && !binary && !text_letter) {
        binary = true;
      } else if (*p == 't' && !binary && !text_letter) {
        text_letter = true;
      } else if (*p == 'x' && !fresh && text[0] == 'w') {
        fresh = true;
      } else {
        return false;
      }
    }
    // Example: "w+xb" sets read, write, create, truncate and fresh, and clears text.
    m = Stream::Mode{};
    switch (text[0]) {
      case 'r':
        m.read = true;
        m.write = plus;
        break;
      case 'w':
        m.write = true;
        m.read = plus;
        m.create = m.truncate = true;
        break;
      case 'a':
        m.write = true;
        m.read = plus;
        m.create = m.append = true;
        break;
      default:
        return false;
    }
    m.text = !binary;
    m.fresh = fresh;
    return true;
  }

  // Failures are not reported here; a stream that cannot be written keeps its output pending.
  // flush_writes never changes the list, so walking it meanwhile is sound.
  static void flush_all() {
    for (Stream* s = head; s != nullptr; s = s->next_) {
      if (s->write_len_ > 0) s->flush_writes();
    }
  }
};

Stream* StreamRegistry::head = nullptr;

void flush_all_streams() { StreamRegistry::flush_all(); }

Stream::Stream(Stream&& other) noexcept { move_from(other); }

// The old file is closed before its fields are overwritten, otherwise its descriptor, buffer and
// list entry would be lost. A closed stream owns no buffer, so it needs no clean-up.
Stream& Stream::operator=(Stream&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) {
      int saved = errno;
      close();
      errno = saved;
    }
    move_from(other);
  }
  return *this;
}

Stream::~Stream() {
  if (fd_ >= 0) {
    // A caller may be about to report errno from an earlier failure.
    int saved = errno;
    close();
    errno = saved;
  }
}

// Frees and unlinks nothing: the caller must already have released the buffer and list entry or
// handed them to another stream.
void Stream::reset_fields() noexcept {
  fd_ = -1;
  text_ = readable_ = writable_ = append_ = false;
  error_ = eof_ = at_ctrl_z_ = false;
  buffer_ = nullptr;
  capacity_ = read_pos_ = read_end_ = write_len_ = 0;
  file_pos_ = 0;
  host_pos_ = -1;
  prev_ = next_ = nullptr;
}

// Takes over the other stream's place in the list as well as its buffer. The neighbours, or head
// when there is no predecessor, still point at the old object and must be redirected before it is
// reset. This stream must own nothing on entry.
void Stream::move_from(Stream& other) noexcept {
  fd_ = other.fd_;
  text_ = other.text_;
  readable_ = other.readable_;
  writable_ = other.writable_;
  append_ = other.append_;
  error_ = other.error_;
  eof_ = other.eof_;
  at_ctrl_z_ = other.at_ctrl_z_;
  buffer_ = other.buffer_;
  capacity_ = other.capacity_;
  read_pos_ = other.read_pos_;
  read_end_ = other.read_end_;
  write_len_ = other.write_len_;
  file_pos_ = other.file_pos_;
  host_pos_ = other.host_pos_;
  prev_ = other.prev_;
  next_ = other.next_;
  if (fd_ >= 0) {
    if (prev_ != nullptr) {
      prev_->next_ = this;
    } else {
      StreamRegistry::head = this;
    }
    if (next_ != nullptr) next_->prev_ = this;
  }
  other.reset_fields();
}

// The hook is installed with the first stream opened. Since exit() runs handlers in reverse order
// of registration, a static Stream constructed before that is still alive when the hook walks the
// list, and one constructed later has already closed and unlinked itself.
void Stream::link() {
  static bool exit_hook_installed = false;
  if (!exit_hook_installed) {
    // The C run-time's exit() flushes every open stream; tools that end
    // through exit() deep in a call chain rely on it.
    std::atexit([] { flush_all_streams(); });
    exit_hook_installed = true;
  }
  prev_ = nullptr;
  next_ = StreamRegistry::head;
  if (next_ != nullptr) next_->prev_ = this;
  StreamRegistry::head = this;
}

void Stream::unlink() {
  if (prev_ != nullptr) {
    prev_->next_ = next_;
  } else if (StreamRegistry::head == this) {
    StreamRegistry::head = next_;
  }
  if (next_ != nullptr) next_->prev_ = prev_;
  prev_ = next_ = nullptr;
}

// A stream is on the list exactly while fd_ is valid, so unlinking has to come before the fields
// are reset. The descriptor itself is not closed here.
void Stream::release() {
  if (fd_ >= 0) unlink();
  delete[] buffer_;
  reset_fields();
}

// Everything that can fail happens before the first field is set, so on failure the stream stays
// closed and the descriptor still belongs to the caller. Any earlier file must be closed first,
// since its fields would be overwritten.
int Stream::adopt(int host_fd, const Mode& mode) {
  char* block = new (std::nothrow) char[kBlockSize];
  if (block == nullptr) {
    errno = ENOMEM;
    return -1;
  }
  // O_APPEND makes the host place each write at the current end, even if another process has
  // extended the file. The flag belongs to the open file description, so duplicates of the
  // descriptor get it too.
  if (mode.append) {
    int flags = fcntl(host_fd, F_GETFL);
    if (flags < 0 || fcntl(host_fd, F_SETFL, flags | O_APPEND) < 0) {
      int saved = errno;
      delete[] block;
      errno = saved;
      return -1;
    }
  }
  // Counting starts where the descriptor stands: one adopted at offset 100 makes tell() return
  // 100.
  off_t at = lseek(host_fd, 0, SEEK_CUR);
  fd_ = host_fd;
  text_ = mode.text;
  readable_ = mode.read;
  writable_ = mode.write;
  append_ = mode.append;
  buffer_ = block;
  capacity_ = kBlockSize;
  // A pipe has no offset; counting from 0 keeps tell() meaningful.
  file_pos_ = host_pos_ = at < 0 ? 0 : at;
  link();
  return 0;
}

int Stream::open(const char* path, const char* mode) {
  Mode m;
  if (!StreamRegistry::parse(mode, m)) {
    errno = EINVAL;
    return -1;
  }
  if (path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  // Mode and path are checked first, so a bad argument leaves the current file open; a failure
  // after this point leaves the stream closed.
  if (fd_ >= 0) close();
  int fd = m.fresh ? internal::create_fresh_dos_file(path, m.read)
                   : internal::open_dos_file(path, m.read, m.write, m.create, m.truncate);
  return adopt_or_close(fd, m);
}

int Stream::adopt_or_close(int host_fd, const Mode& mode) {
  if (host_fd < 0) return -1;
  if (adopt(host_fd, mode) < 0) {
    int saved = errno;
    ::close(host_fd);
    errno = saved;
    return -1;
  }
  return 0;
}

int Stream::open_host_for_reading(const char* host_path, const char* mode) {
  Mode m;
  // Refusing m.write rules out "r+" as well as every w and a mode.
  if (!StreamRegistry::parse(mode, m) || m.write) {
    errno = EINVAL;
    return -1;
  }
  if (host_path == nullptr) {
    errno = ENOENT;
    return -1;
  }
  if (fd_ >= 0) close();
  int fd = ::open(host_path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  struct stat st;
  // A directory opens on the host; DOS refuses it.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    errno = EACCES;
    return -1;
  }
  return adopt_or_close(fd, m);
}

int Stream::attach(int host_fd, const char* mode) {
  Mode m;
  if (!StreamRegistry::parse(mode, m)) {
    errno = EINVAL;
    return -1;
  }
  if (host_fd < 0) {
    errno = EBADF;
    return -1;
  }
  if (fd_ >= 0) close();
  // Calls adopt directly, not adopt_or_close, because on failure the descriptor must remain open
  // for the caller.
  return adopt(host_fd, m);
}

int Stream::close() {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  int result = 0;
  int saved = 0;
  if (flush_writes() < 0) {
    result = -1;
    saved = errno;
  }
  // The ::close call stands first in the condition so that it runs even after a failed flush; the
  // flush's errno is then the one kept. Output that could not be written is discarded by
  // release().
  if (::close(fd_) < 0 && result == 0) {
    result = -1;
    saved = errno;
  }
  release();
  if (result < 0) errno = saved;
  return result;
}

bool Stream::seek_host(std::int64_t offset) {
  // This shortcut is also what makes pipes work: they cannot seek, but with purely sequential use
  // both offsets advance together and lseek is not reached.
  if (host_pos_ == offset) return true;
  if (lseek(fd_, offset, SEEK_SET) < 0) {
    host_pos_ = -1;
    return false;
  }
  host_pos_ = offset;
  return true;
}

void Stream::drop_read_ahead() {
  // Keeps tell() unchanged: file_pos_ 1000 with read_pos_ 24 becomes 1024 with 0. host_pos_ stays
  // further on, so the next transfer seeks back.
  file_pos_ += static_cast<std::int64_t>(read_pos_);
  read_pos_ = read_end_ = 0;
  at_ctrl_z_ = false;
}

// The block must have room beyond the unread bytes, or a zero-length read would look like the end
// of the file; take() calls with at most one byte left, and view_lines() grows a full block first.
// Indexes and pointers into the buffer are stale afterwards.
int Stream::fill() {
  if (at_ctrl_z_) {
    eof_ = true;
    return 0;
  }
  // Example: with file_pos_ 0, read_pos_ 65535 and read_end_ 65536, one byte moves to the front,
  // file_pos_ becomes 65535 and reading resumes at offset 65536.
  std::size_t keep = read_end_ - read_pos_;
  if (keep > 0 && read_pos_ > 0) std::memmove(buffer_, buffer_ + read_pos_, keep);
  file_pos_ += static_cast<std::int64_t>(read_pos_);
  read_pos_ = 0;
  read_end_ = keep;
  std::int64_t at = file_pos_ + static_cast<std::int64_t>(keep);
  if (!seek_host(at)) {
    error_ = true;
    return -1;
  }
  ssize_t n;
  do {
    n = ::read(fd_, buffer_ + keep, capacity_ - keep);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    // The descriptor's offset is uncertain after a failed read, so the next transfer is made to
    // seek.
    host_pos_ = -1;
    error_ = true;
    return -1;
  }
  if (n == 0) {
    eof_ = true;
    return 0;
  }
  host_pos_ = at + n;
  read_end_ = keep + static_cast<std::size_t>(n);
  if (text_) {
    // DOS text files end at the first Ctrl-Z, whatever follows it.
    const void* z = std::memchr(buffer_ + keep, kCtrlZ, static_cast<std::size_t>(n));
    if (z != nullptr) {
      // Cutting read_end_ at the mark hides it and all that follows. Only new bytes are searched,
      // as the kept ones were checked when they arrived. If the mark comes first among the new
      // bytes, 0 is returned although kept bytes may still be unread.
      read_end_ = static_cast<std::size_t>(static_cast<const char*>(z) - buffer_);
      at_ctrl_z_ = true;
      if (read_end_ == keep) {
        eof_ = true;
        return 0;
      }
    }
  }
  return static_cast<int>(read_end_ - keep);
}

int Stream::flush_writes() {
  if (write_len_ == 0) return 0;
  if (append_) {
    off_t end = lseek(fd_, 0, SEEK_END);
    // Appended data lands at the end whatever file_pos_ said, so the position is corrected first.
    // A failing lseek, as on a pipe, is tolerated and counting goes on from the old value.
    if (end >= 0) file_pos_ = host_pos_ = end;
  } else if (!seek_host(file_pos_)) {
    error_ = true;
    return -1;
  }
  std::size_t done = 0;
  bool failed = false;
  while (done < write_len_) {
    std::size_t size = write_len_ - done;
    // A write chosen to be the last before a kill goes out half written.
    bool last = internal::count_change();
    // A single byte is not halved, as that would leave nothing to write.
    if (last && size > 1) size /= 2;
    ssize_t n = ::write(fd_, buffer_ + done, size);
    if (last) internal::kill_self();
    if (n < 0) {
      if (errno == EINTR) continue;
      failed = true;
      break;
    }
    // Without this a write that accepts nothing would repeat forever; it is reported as a full
    // disk.
    if (n == 0) {
      errno = ENOSPC;
      failed = true;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Counts the written part even on failure, so the rest keeps its right offset. Example: 100
  // bytes pending at 500 with 40 written leave file_pos_ 540 and write_len_ 60, and tell() still
  // gives 600.
  file_pos_ += static_cast<std::int64_t>(done);
  if (failed) {
    // The unwritten rest stays pending, so a later flush or close fails
    // again (or succeeds once there is room) instead of losing it quietly.
    int saved = errno;
    std::memmove(buffer_, buffer_ + done, write_len_ - done);
    write_len_ -= done;
    host_pos_ = -1;
    error_ = true;
    errno = saved;
    return -1;
  }
  host_pos_ = file_pos_;
  write_len_ = 0;
  return 0;
}

int Stream::begin_write() {
  if (fd_ < 0 || !writable_) {
    errno = EBADF;
    error_ = true;
    return -1;
  }
  // This is lenient where C asks for a seek between reading and writing: the
  // read-ahead is dropped and writing starts at the logical position.
  if (read_end_ > 0 || read_pos_ > 0 || at_ctrl_z_) drop_read_ahead();
  // Only with nothing pending may file_pos_ move to the end, as it is the offset of buffer_[0];
  // doing so lets tell() answer correctly before the flush.
  if (append_ && write_len_ == 0) {
    off_t end = lseek(fd_, 0, SEEK_END);
    if (end >= 0) file_pos_ = host_pos_ = end;
  }
  return 0;
}

int Stream::begin_read() {
  if (fd_ < 0 || !readable_) {
    errno = EBADF;
    error_ = true;
    return -1;
  }
  // Flushing leaves the block empty with file_pos_ just after the written bytes, which is where
  // fill() will then read.
  if (write_len_ > 0) return flush_writes();
  return 0;
}

// This loop stays whole because a CR at the end of one block is judged by
// the first byte of the next, and every read of the kit goes through it.
std::size_t Stream::take(char* dst, std::size_t room, bool line, bool& failed) {
  std::size_t stored = 0;
  bool tail_final = false;  // a CR left at the end is known to be followed by nothing
  while (stored < room) {
    std::size_t avail = read_end_ - read_pos_;
    const char* raw = buffer_ + read_pos_;
    // A CR at the end of the block may be the first half of a CR LF, so the
    // next block is looked at before deciding.
    if (avail == 0 || (text_ && avail == 1 && raw[0] == '\r' && !tail_final)) {
      int r = fill();
      if (r < 0) {
        failed = true;
        break;
      }
      if (r == 0) {
        if (avail == 0) break;
        tail_final = true;
      }
      // fill() has moved the unread bytes, so raw and avail must be computed again.
      continue;
    }
    std::size_t want = room - stored;
    if (!text_) {
      std::size_t n = std::min(avail, want);
      const void* lf = line ? std::memchr(raw, '\n', n) : nullptr;
      if (lf != nullptr) n = static_cast<std::size_t>(static_cast<const char*>(lf) - raw) + 1;
      std::memcpy(dst + stored, raw, n);
      stored += n;
      read_pos_ += n;
      if (lf != nullptr) break;
      continue;
    }
    // One byte beyond the room is looked at, because a CR LF there still yields
    // a '\n' that fits.
    std::size_t span = std::min(avail, want + 1);
    const char* lf = static_cast<const char*>(std::memchr(raw, '\n', span));
    // Example with "abc\r\n": for want 4, five bytes are looked at, "abc\n" is stored and all five
    // are consumed. For want 3, no line feed is in view, "abc" is stored and the next call yields
    // "\n".
    if (lf != nullptr) {
      std::size_t i = static_cast<std::size_t>(lf - raw);
      bool crlf = i > 0 && raw[i - 1] == '\r';
      std::size_t plain = crlf ? i - 1 : i;
      if (plain + 1 <= want) {
        std::memcpy(dst + stored, raw, plain);
        dst[stored + plain] = '\n';
        stored += plain + 1;
        read_pos_ += i + 1;
        if (line) break;
        continue;
      }
      // Reached only when a bare LF lies just beyond the room; it stays unread for the next call.
      std::memcpy(dst + stored, raw, want);
      stored += want;
      read_pos_ += want;
      break;
    }
    // The byte after the room was seen and is not LF, so a CR in the last place is a lone one and
    // can be handed out.
    if (span > want) {
      std::memcpy(dst + stored, raw, want);
      stored += want;
      read_pos_ += want;
      break;
    }
    std::size_t n = avail;
    // A final CR is held back until the next byte is known. At least one other byte precedes it,
    // since a single CR was dealt with above, so the loop still advances.
    if (raw[n - 1] == '\r' && !tail_final) --n;
    std::memcpy(dst + stored, raw, n);
    stored += n;
    read_pos_ += n;
  }
  return stored;
}

// Positions are indexes, so they stay right in the new block. On failure the old block is
// untouched. The larger size lasts until the stream is closed.
bool Stream::grow() {
  std::size_t bigger = capacity_ * 2;
  char* block = new (std::nothrow) char[bigger];
  if (block == nullptr) return false;
  std::memcpy(block, buffer_, capacity_);
  delete[] buffer_;
  buffer_ = block;
  capacity_ = bigger;
  return true;
}

// Returns the next line, or with `all` every whole line the buffer holds, as a
// view up to the first (or the last) line feed. The buffer grows for a line
// longer than it.
int Stream::view_lines(std::string_view* lines, bool all) {
  if (begin_read() < 0) return -1;
  // Counted from read_pos_, so it stays right when fill() moves the unread bytes, and a long line
  // is not searched again from its start after each refill.
  std::size_t scanned = 0;  // unread bytes already looked at for a line feed
  for (;;) {
    const char* raw = buffer_ + read_pos_;
    std::size_t avail = read_end_ - read_pos_;
    if (avail > scanned) {
      // With `all`, the last line feed bounds the view: from "a\nb\nc" it returns "a\nb\n" and
      // leaves "c" for the next call.
      const void* lf = all ? memrchr(raw + scanned, '\n', avail - scanned)
                           : std::memchr(raw + scanned, '\n', avail - scanned);
      if (lf != nullptr) {
        std::size_t n = static_cast<std::size_t>(static_cast<const char*>(lf) - raw) + 1;
        *lines = std::string_view(raw, n);
        read_pos_ += n;
        return 1;
      }
      scanned = avail;
    }
    // A line as long as the whole buffer needs a larger one.
    if (read_pos_ == 0 && read_end_ == capacity_ && !grow()) {
      errno = ENOMEM;
      error_ = true;
      return -1;
    }
    int got = fill();
    if (got < 0) return -1;
    if (got == 0) {
      // What remains is a last line without a line feed. eof() is already true when it is handed
      // out, so readers should go by the return value; the next call returns 0.
      avail = read_end_ - read_pos_;
      if (avail == 0) return 0;
      *lines = std::string_view(buffer_ + read_pos_, avail);
      read_pos_ += avail;
      return 1;
    }
  }
}

int Stream::next_line(std::string_view* line) { return view_lines(line, false); }

int Stream::next_lines(std::string_view* lines) { return view_lines(lines, true); }

int Stream::read_line(char* buf, int size) {
  if (buf == nullptr || size <= 0) {
    errno = EINVAL;
    return -1;
  }
  if (begin_read() < 0) {
    buf[0] = '\0';
    return -1;
  }
  bool failed = false;
  // One byte is kept for the terminator, so size 80 gives at most 79 bytes. On an error the bytes
  // taken so far are in buf, terminated, though -1 is returned.
  std::size_t n = take(buf, static_cast<std::size_t>(size) - 1, true, failed);
  buf[n] = '\0';
  if (failed) return -1;
  return static_cast<int>(n);
}

char* Stream::gets(char* buf, int size) {
  // With room for the terminator alone, read_line would return 0, which below would pass for the
  // end of the file; this gives an empty string and reads nothing.
  if (size == 1 && buf != nullptr && fd_ >= 0) {
    buf[0] = '\0';
    return buf;
  }
  return read_line(buf, size) > 0 ? buf : nullptr;
}

int Stream::get_char() {
  // Unread bytes prove that the stream is open and readable, so the checks can be skipped. A CR in
  // text mode takes the long way because it may begin a CR LF.
  if (write_len_ == 0 && read_pos_ < read_end_ && (!text_ || buffer_[read_pos_] != '\r')) {
    return static_cast<unsigned char>(buffer_[read_pos_++]);
  }
  if (begin_read() < 0) return -1;
  char c;
  bool failed = false;
  if (take(&c, 1, false, failed) != 1) return -1;
  return static_cast<unsigned char>(c);
}

std::size_t Stream::read(void* buf, std::size_t size) {
  if (size == 0) return 0;
  if (begin_read() < 0) return 0;
  bool failed = false;
  return take(static_cast<char*>(buf), size, false, failed);
}

// A full block is written only when another byte arrives: 65536 bytes put into an empty block of
// that size stay pending, and the next one causes the flush. The count returned is of bytes
// accepted, not of bytes already in the file.
std::size_t Stream::put_bytes(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    if (write_len_ == capacity_ && flush_writes() < 0) break;
    std::size_t n = std::min(capacity_ - write_len_, size - done);
    std::memcpy(buffer_ + write_len_, data + done, n);
    write_len_ += n;
    done += n;
  }
  return done;
}

// In text mode the count is of the caller's bytes: "ab\n" returns 3 but adds 4 to the file. A line
// feed counts only once both CR and LF are accepted, and a CR already before it is kept, giving CR
// CR LF.
std::size_t Stream::write(const void* data, std::size_t size) {
  if (size == 0) return 0;
  if (begin_write() < 0) return 0;
  const char* p = static_cast<const char*>(data);
  if (!text_) return put_bytes(p, size);
  std::size_t done = 0;
  while (done < size) {
    const char* lf = static_cast<const char*>(std::memchr(p + done, '\n', size - done));
    std::size_t plain = lf != nullptr ? static_cast<std::size_t>(lf - (p + done)) : size - done;
    std::size_t n = put_bytes(p + done, plain);
    done += n;
    if (n < plain || lf == nullptr) break;
    if (put_bytes("\r\n", 2) < 2) break;
    ++done;
  }
  return done;
}

int Stream::puts(const char* text) {
  std::size_t n = std::strlen(text);
  return write(text, n) == n ? 0 : -1;
}

int Stream::put_char(int c) {
  char byte = static_cast<char>(c);
  // Pending output shows that begin_write() has already checked the stream and dropped the
  // read-ahead. A line feed in text mode must go through write() to gain its CR.
  if (write_len_ > 0 && write_len_ < capacity_ && (!text_ || byte != '\n')) {
    buffer_[write_len_++] = byte;
    return static_cast<unsigned char>(byte);
  }
  return write(&byte, 1) == 1 ? static_cast<unsigned char>(byte) : -1;
}

int Stream::printf(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  int n = vprintf(format, args);
  va_end(args);
  return n;
}

int Stream::vprintf(const char* format, std::va_list args) {
  char local[kPrintfStackBuffer];
  std::va_list again;
  // The first vsnprintf uses up args, so a second pass for long output needs its own copy.
  va_copy(again, args);
  int n = std::vsnprintf(local, sizeof local, format, args);
  if (n < 0) {
    va_end(again);
    error_ = true;
    return -1;
  }
  const char* out = local;
  std::unique_ptr<char[]> heap;
  // The result needs a terminator too: 1023 characters fit the local array, 1024 go to the heap.
  if (static_cast<std::size_t>(n) >= sizeof local) {
    heap.reset(new (std::nothrow) char[static_cast<std::size_t>(n) + 1]);
    if (!heap) {
      va_end(again);
      errno = ENOMEM;
      error_ = true;
      return -1;
    }
    std::vsnprintf(heap.get(), static_cast<std::size_t>(n) + 1, format, again);
    out = heap.get();
  }
  va_end(again);
  if (n == 0) return 0;
  return write(out, static_cast<std::size_t>(n)) == static_cast<std::size_t>(n) ? n : -1;
}

std::int64_t Stream::tell() {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  // At least one of the two counts is zero. Both are in file bytes, so reading the line "ab\r\n"
  // in text mode returns three characters but advances this by 4.
  return file_pos_ + static_cast<std::int64_t>(read_pos_ + write_len_);
}

// Sets only the stream's own position; the descriptor moves at the next fill or flush, so an
// offset the host refuses shows up as an error there.
int Stream::seek(std::int64_t offset, int whence) {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  std::int64_t base;
  switch (whence) {
    case SEEK_SET:
      base = 0;
      break;
    case SEEK_CUR:
      base = tell();
      break;
    case SEEK_END:
      base = length();
      if (base < 0) return -1;
      break;
    default:
      errno = EINVAL;
      return -1;
  }
  std::int64_t target = base + offset;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  eof_ = false;
  if (write_len_ > 0) {
    // Record writers seek to where they already are; that costs no write.
    if (target == tell()) return 0;
    if (flush_writes() < 0) return -1;
  }
  // Parsers seek back a line at a time, so a target inside the block keeps the
  // block.
  if (read_end_ > 0 && target >= file_pos_ &&
      target <= file_pos_ + static_cast<std::int64_t>(read_end_)) {
    // Example: with file_pos_ 65536 and read_end_ 1000, target 66000 gives read_pos_ 464.
    // at_ctrl_z_ stays set because the block still ends at the mark.
    read_pos_ = static_cast<std::size_t>(target - file_pos_);
    return 0;
  }
  // The target lies outside the block, possibly beyond a Ctrl-Z, so both the bytes and the mark
  // are forgotten.
  read_pos_ = read_end_ = 0;
  at_ctrl_z_ = false;
  file_pos_ = target;
  return 0;
}

void Stream::rewind() {
  seek(0, SEEK_SET);
  error_ = false;
  eof_ = false;
}

std::int64_t Stream::length() {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  struct stat st;
  if (fstat(fd_, &st) < 0) return -1;
  std::int64_t size = st.st_size;
  // Pending output may reach past the size on disk: 300 bytes pending at 900 in a 1000-byte file
  // give 1200, while 50 leave it at 1000.
  if (write_len_ > 0) size = std::max(size, file_pos_ + static_cast<std::int64_t>(write_len_));
  return size;
}

int Stream::truncate(std::int64_t size) {
  if (fd_ < 0 || !writable_) {
    errno = EBADF;
    return -1;
  }
  if (size < 0) {
    errno = EINVAL;
    return -1;
  }
  // Pending bytes go out before the cut, otherwise a later flush could lengthen the file again.
  // Read-ahead is dropped because it may hold bytes that are cut off. The position stays, even if
  // it is now past the end.
  if (flush_writes() < 0) return -1;
  drop_read_ahead();
  if (ftruncate(fd_, size) < 0) return -1;
  internal::changed();
  return 0;
}

int Stream::flush() {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  if (write_len_ > 0) return flush_writes();
  // DOS's fflush on an input stream forgets the read-ahead.
  drop_read_ahead();
  return 0;
}

int Stream::sync() {
  // fsync covers only what the host has been given, so the buffer must be written first.
  if (flush() < 0) return -1;
  // Devices and pipes cannot be synced, because there is nothing to put on a
  // disk.
  if (fsync(fd_) < 0 && errno != EINVAL && errno != EROFS) return -1;
  return 0;
}

int Stream::finish_writing(bool written) {
  bool ok = written && sync() == 0;
  int error = errno;
  if (close() != 0 && ok) {
    ok = false;
    error = errno;
  }
  errno = error;
  return ok ? 0 : -1;
}

}  // namespace platform

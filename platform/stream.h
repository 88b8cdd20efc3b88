// Provides buffered file streams that behave like the DOS C run-time library's.
//
// Modes are those of fopen: r w a r+ w+ a+, each with or without b. Text
// mode (no b) turns CR LF into LF when reading and ends the file at the
// first Ctrl-Z (1Ah); when writing it turns LF into CR LF. Positions (tell,
// seek, length) are byte offsets in the file in both modes. "a" and "a+"
// always write at the end. errno carries DOS's numbers (2, 12, 13, 24, 28).
//
// Streams read and write in large blocks and find line ends with memchr, so
// a line costs no system call. Every open stream is flushed when the
// program ends through exit(), as the C run-time does, even when its owner
// never got to close it.
#ifndef CORVANE_PLATFORM_STREAM_H
#define CORVANE_PLATFORM_STREAM_H

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

class Stream {
 public:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  Stream(Stream&& other) noexcept;
  Stream& operator=(Stream&& other) noexcept;
  // Closes the stream (flushing it); errors on the way are ignored.
  ~Stream();

  // Opens a DOS path with an fopen mode. A new file is created with its
  // name in upper case; a file created under a .EXE or .COM name gets the
  // host's execute bits. Opening a read-only file for writing fails with
  // errno 13. An 'x' in a "w" mode ("wbx", "w+x") creates the file fresh:
  // a file or symbolic link of that name is removed first, never followed,
  // and the new one is made exclusively (the tools' work files). Returns 0,
  // or -1 with errno.
  int open(const char* path, const char* mode);
  // Opens a host file for reading (a path as the user's shell gives it, not a
  // DOS path: a file the user names on a command line) with a reading fopen
  // mode. A directory is refused (errno 13). Returns 0, or -1 with errno.
  int open_host_for_reading(const char* host_path, const char* mode);
  // Adopts an open host descriptor with an fopen mode (the stream closes it).
  // Returns 0, or -1 (errno EINVAL) for a bad mode; on failure the descriptor
  // stays the caller's.
  int attach(int host_fd, const char* mode);
  bool is_open() const { return fd_ >= 0; }

  // Flushes and closes. Returns 0, or -1 (EOF) when the flush or the close
  // failed.
  int close();

  // Works as fgets: reads up to size-1 bytes, stopping after a line feed, and
  // terminates them with a zero byte. Returns buf, or nullptr at the end of the
  // file (nothing read) or on an error.
  char* gets(char* buf, int size);
  // Works as gets, but returns the number of bytes stored (a line may hold zero
  // bytes), 0 at the end of the file, and -1 on an error.
  int read_line(char* buf, int size);
  // Returns the next line as it lies in the file, up to and including its line
  // feed (the last line of a file may lack it), without a copy: it is a view of
  // the stream's own buffer, valid until the next operation on the stream. Text
  // mode hands out the raw bytes too (CR LF is not turned into LF) but still
  // ends the file at its first Ctrl-Z. The buffer grows for a line longer than
  // it. Returns 1 with a line, 0 at the end of the file, or -1 on an error
  // (errno).
  int next_line(std::string_view* line);
  // Works as next_line, but returns every whole line the buffer holds at once
  // (at least one, however long), for a reader that goes through a block of
  // lines.
  int next_lines(std::string_view* lines);
  // Works as fgetc: returns the next byte (0..255), or -1 at the end of the
  // file or on an error.
  int get_char();
  // Works as fread of bytes: returns the number of bytes read.
  std::size_t read(void* buf, std::size_t size);

  // Works as fputs: returns 0, or -1 with the error indicator set.
  int puts(const char* text);
  // Works as fwrite: returns the number of bytes accepted, fewer on an error.
  std::size_t write(const void* data, std::size_t size);
  // Works as fputc: returns the byte, or -1.
  int put_char(int c);
  // Works as fprintf: returns the number of characters, or a negative number on
  // an error.
  int printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int vprintf(const char* format, std::va_list args);

  // Works as ftell: returns the byte offset of the next byte to read or write,
  // or -1 on an error.
  std::int64_t tell();
  // Works as fseek with SEEK_SET (0), SEEK_CUR (1) or SEEK_END (2), and clears
  // the end-of-file indicator. Returns 0 or -1.
  int seek(std::int64_t offset, int whence);
  // Seeks to 0 and clears the error and end-of-file indicators.
  void rewind();
  // Works as filelength: returns the file's length in bytes (pending writes
  // included), or -1 on an error.
  std::int64_t length();
  // Works as chsize: cuts or extends the file to `size` bytes. Returns 0 or -1.
  int truncate(std::int64_t size);

  // Works as fflush: returns 0, or -1 with the error indicator set.
  int flush();
  // Flushes and asks the host to put the data on the disk (fsync).
  int sync();
  // Ends the writing of a file that must be whole on the disk: when `written`
  // says every write went well, it syncs, then closes. Returns 0, or -1 with
  // the errno of the first thing that failed (the caller's, when not written).
  int finish_writing(bool written);

  bool error() const { return error_; }
  bool is_text() const { return text_; }
  bool eof() const { return eof_; }
  // Marks where a text-mode read stopped at the file's first Ctrl-Z: tell() is
  // the mark's offset, and the bytes from there on were never handed out.
  bool ended_at_mark() const { return eof_ && at_ctrl_z_; }
  void clear_error() {
    error_ = false;
    eof_ = false;
  }

 private:
  friend struct StreamRegistry;
  struct Mode;
  int adopt(int host_fd, const Mode& mode);           // takes the descriptor over
  int adopt_or_close(int host_fd, const Mode& mode);  // adopt, else the descriptor is closed
  int fill();  // refills the read buffer keeping unread bytes; >0, 0 at eof, -1
  int view_lines(std::string_view* lines, bool all);  // next_line, next_lines
  bool grow();                                        // doubles the buffer, keeping what it holds
  int flush_writes();                                 // writes the pending output
  int begin_write();                                  // switches to writing; drops read-ahead
  int begin_read();                                   // switches to reading; flushes writes
  void drop_read_ahead();               // forgets buffered input, keeping the position
  bool seek_host(std::int64_t offset);  // moves the descriptor's offset
  // Hands out up to `room` translated bytes, stopping after '\n' when
  // `line`; `failed` tells a read error from the end of the file.
  std::size_t take(char* dst, std::size_t room, bool line, bool& failed);
  // Appends bytes to the pending output, flushing full blocks.
  std::size_t put_bytes(const char* data, std::size_t size);
  void release();  // frees the buffer, unregisters
  void reset_fields() noexcept;
  void move_from(Stream& other) noexcept;
  void link();
  void unlink();

  int fd_ = -1;
  bool text_ = false;
  bool readable_ = false;
  bool writable_ = false;
  bool append_ = false;
  bool error_ = false;
  bool eof_ = false;
  bool at_ctrl_z_ = false;  // text mode met Ctrl-Z: the file ends at read_end_

  char* buffer_ = nullptr;  // one block used for reading or for writing
  std::size_t capacity_ = 0;
  std::size_t read_pos_ = 0;    // next byte to hand out
  std::size_t read_end_ = 0;    // end of the bytes read ahead
  std::size_t write_len_ = 0;   // pending output bytes
  std::int64_t file_pos_ = 0;   // file offset of buffer_[0]
  std::int64_t host_pos_ = -1;  // the descriptor's offset, -1 when unknown
  Stream* prev_ = nullptr;      // registry of open streams (flushed at exit)
  Stream* next_ = nullptr;
};

// Flushes every open stream (as exit() does for them); callers use it before
// the process is replaced by another program.
void flush_all_streams();

}  // namespace platform

#endif

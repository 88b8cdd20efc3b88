// Follows the cycles that run while the reader is open by looking at the stamps of the home's files
// that a cycle changes (JOINED.TXT, the check's state TRINDEX.QVS, NEW_MESS.LOG and the read marks
// of another reader) and of each topic's file and index. A DOS path is resolved once, and each
// later look costs one stat a file, so the reader can look on every key.
#ifndef CORVANE_READER_TOPIC_WATCH_H
#define CORVANE_READER_TOPIC_WATCH_H

#include <string>

#include "platform/file_stamp.h"

namespace reader {

// Holds one file and its stamp as it was last looked at.
class WatchedFile {
 public:
  // Resolves the DOS path and takes the stamp now.
  void watch(const std::string& dos_path);
  // Returns the stamp now without keeping it.
  platform::FileStamp look() const;
  // Returns true when the stamp differs from the one kept, and keeps the new one.
  bool changed();
  const platform::FileStamp& stamp() const { return stamp_; }

 private:
  std::string dos_path_;
  std::string host_path_;
  platform::FileStamp stamp_;
};

// Says what changed in the home since the last look.
struct HomeChanges {
  bool joined = false;  // JOINED.TXT
  bool state = false;   // the check's state
  bool log = false;     // NEW_MESS.LOG
  bool marks = false;   // TRMARKS.TXT
  bool any() const { return joined || state || log || marks; }
};

class HomeWatch {
 public:
  void watch(const std::string& home);
  HomeChanges look();
  // Keeps the read marks' stamp as it is now, after this reader's own save.
  void marks_saved() { marks_.changed(); }
  // Returns true when the read marks changed since the last look because another reader saved, and
  // keeps the new stamp.
  bool marks_changed() { return marks_.changed(); }

 private:
  WatchedFile joined_, state_, log_, marks_;
};

// Holds a topic's file and index as they stand.
struct TopicStamp {
  platform::FileStamp file;
  platform::FileStamp index;
  bool operator==(const TopicStamp&) const = default;
};

// Holds the host paths of a topic's file and index, resolved once.
class TopicFiles {
 public:
  void watch(const std::string& topic_path);
  TopicStamp look() const { return TopicStamp{file_.look(), index_.look()}; }

 private:
  WatchedFile file_, index_;
};

}  // namespace reader

#endif

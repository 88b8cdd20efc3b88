// How the reader follows the cycles that run while it is open: the home's
// files that a cycle changes (JOINED.TXT, the check's state TRINDEX.QVS,
// NEW_MESS.LOG and the read marks of another reader) and each topic's file
// and index, looked at by their stamps. A DOS path is resolved once; each
// look after is one stat a file, so the reader can look on every key.
#ifndef CORVANE_READER_TOPIC_WATCH_H
#define CORVANE_READER_TOPIC_WATCH_H

#include <string>

#include "platform/file_stamp.h"

namespace reader {

// One file and its stamp as it was last looked at.
class WatchedFile {
 public:
  // Resolves the DOS path and takes the stamp now.
  void watch(const std::string& dos_path);
  // The stamp now, without keeping it.
  dos::FileStamp look() const;
  // True when the stamp differs from the one kept; the new one is kept.
  bool changed();
  const dos::FileStamp& stamp() const { return stamp_; }

 private:
  std::string dos_path_;
  std::string host_path_;
  dos::FileStamp stamp_;
};

// What changed in the home since the last look.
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
  // Keeps the read marks' stamp as it is now (after this reader's own save).
  void marks_saved() { marks_.changed(); }
  // True when the read marks changed since the last look (another reader
  // saved), the new stamp kept.
  bool marks_changed() { return marks_.changed(); }

 private:
  WatchedFile joined_, state_, log_, marks_;
};

// A topic's file and index as they stand.
struct TopicStamp {
  dos::FileStamp file;
  dos::FileStamp index;
  bool operator==(const TopicStamp&) const = default;
};

// The host paths of a topic's file and index, resolved once.
class TopicFiles {
 public:
  void watch(const std::string& topic_path);
  TopicStamp look() const { return TopicStamp{file_.look(), index_.look()}; }

 private:
  WatchedFile file_, index_;
};

}  // namespace reader

#endif

// Knows what a topic file holds already, so that a message that was filed
// before (the same number, the same bytes as TRUPDATE files them) is not filed
// again. A service that sends the same messages twice, or a capture given again
// with a line added, then adds nothing to the topic file, NEW_MESS.LOG or the
// check's report. A message whose bytes differ is filed, and the check keeps
// the later copy.
//
// A topic's messages are found through the index of entries beside it
// (extension QVX), sorted by number. A conference topic uses the index the
// check made, read as it stands. The mail topic, which the check does not
// index, uses one that TRUPDATE keeps itself as it files mail; TRMAIL's scanner
// makes it once from the topic file when it is missing. An index that no longer
// fits its file can only miss a message: every message it names is compared
// byte for byte before it counts as filed. Messages filed after the last check
// (by a run of TRUPDATE without one) are not in the index and are filed again,
// as they always were.
#ifndef CORVANE_UPDATER_FILED_MESSAGES_H
#define CORVANE_UPDATER_FILED_MESSAGES_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "format/index_record.h"
#include "platform/stream.h"

namespace shared {
class RunJournal;
}

namespace updater {

class FiledMessages {
 public:
  // Takes the topic file `path` (a DOS path) as it was before the run. `mail`
  // is set for the mail topic, whose index this object keeps.
  FiledMessages(std::string path, bool mail, std::size_t id);
  FiledMessages(const FiledMessages&) = delete;
  FiledMessages& operator=(const FiledMessages&) = delete;

  std::size_t id() const { return id_; }

  // False when the topic file cannot hold a message numbered `number`, because
  // its index knows none so high.
  bool may_hold(std::uint32_t number);

  // True when the topic file holds a message numbered `number` whose bytes
  // are `bytes`.
  bool holds(std::uint32_t number, std::string_view bytes);

  // For the mail topic, notes for its index a mail of `bytes.size()` bytes
  // filed at `offset` of the topic file.
  void note_filed(const format::MessageRecord& descriptor, std::int64_t offset,
                  std::string_view bytes);

  // Writes the mail topic's index with the mail filed in this run, noting it in
  // the journal first. The index is appended to when every new number is above
  // the old ones; otherwise it is written whole to a work file that takes its
  // place at the commit. Returns 0, or -1 with errno set and *failed naming the
  // file.
  int write_index(shared::RunJournal& journal, std::string* failed);
  // Returns the files write_index wrote, which must be put on the disk before
  // the commit.
  const std::vector<std::string>& written() const { return written_; }

 private:
  void open();
  bool compare_at(const format::IndexEntry& entry, std::string_view bytes);
  bool scan_mail_topic();

  void load_entries();

  const std::string path_;
  const bool mail_;
  const std::size_t id_;
  bool opened_ = false;
  std::string index_path_;
  platform::Stream index_;
  // True when the index file is whole and may grow at its end, or when there is
  // none and the topic file is empty.
  bool appendable_ = false;
  std::int64_t entries_ = 0;       // entries known, in the file or held
  std::uint32_t last_number_ = 0;  // the highest number of them
  bool loaded_ = false;            // entries_held_ holds them all, sorted by number
  std::vector<format::IndexEntry> entries_held_;
  platform::Stream topic_;                 // opened for the comparisons
  std::string compared_;                   // bytes read back for one
  std::vector<format::IndexEntry> filed_;  // mail filed in this run, in filing order
  std::vector<std::string> written_;
};

}  // namespace updater

#endif

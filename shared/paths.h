// Handles DOS paths: split, join, other parts, and the topic file of a
// conference topic.
#ifndef CORVANE_SHARED_PATHS_H
#define CORVANE_SHARED_PATHS_H

namespace shared {

constexpr int kPathMax = 65;  // longest path that is split
constexpr int kDirMax = 64;
constexpr int kNameMax = 8;
constexpr int kExtMax = 3;
constexpr int kJoinedMax = 80;     // room for any joined parts
constexpr int kQualifiedMax = 80;  // qualify_path's buffer: 79 and the zero
constexpr int kTopicNameMax = 15;  // longest conference or topic name
constexpr int kTopicPathMax = 64;  // longest topic file path (descriptor field)

// These are the extensions of the files the kit keeps beside a capture or a
// topic file.
inline constexpr const char kIndexExtension[] = "QVX";        // its index of messages
inline constexpr const char kUpdatedListExtension[] = "QVU";  // a capture's updated topics
inline constexpr const char kWorkExtension[] = "QVW";         // a rewritten topic's new text
inline constexpr const char kRecordWorkExtension[] = "QVN";   // a record's next version
inline constexpr const char kFilteredExtension[] = "QVF";     // a capture's filtered copy
inline constexpr const char kRewriteExtension[] = "QVT";      // the check's rewrite of a topic
inline constexpr const char kTailExtension[] =
    "QVO";  // a topic's old tail, while the check rewrites it

struct PathParts {
  char drive = 0;              // letter, 0 = none
  char dir[kDirMax + 1] = {};  // no trailing '\' except the root "\"
  char name[kNameMax + 1] = {};
  char ext[kExtMax + 1] = {};
};

// Splits a path into its parts ('\' and '/' both separate directories).
// All parts are empty for a null path or one longer than 65 characters.
// A path naming an existing directory is taken as that directory.
void split_path(const char* path, PathParts* parts);

// Joins parts into `out` (kJoinedMax bytes) and returns it.
char* join_path(const PathParts* parts, char* out);

// Returns the path with a new directory, name and/or extension (each may be
// null), in a static buffer that the next call overwrites. Returns null when a
// new part is too long, or when the path cannot be split (over 65 characters).
const char* replace_path_parts(const char* path, const char* new_dir, const char* new_name,
                               const char* new_ext);

// Returns the topic file path of "conference/topic" (upper case, in a static
// buffer), creating the conference directory when `create` is set. Before the
// home directory is located it returns the argument itself. It returns an empty
// text on failure: no '/', an empty name or one longer than 15 characters, a
// path longer than kTopicPathMax, or a conference directory that cannot be
// created.
const char* topic_path(const char* conference_topic, int create);

// Folds a name to DOS's 8 characters (the first 4 and the last 4), and appends
// '_' to a device name. Returns `out` (16 bytes), or the name itself when it is
// longer than 15 characters.
const char* fold_name(const char* name, char* out);

// Returns the name when it is a DOS device name (whole name, any case), else
// null. `scratch` holds 16 bytes.
const char* is_device_name(const char* name, char* scratch);

// Writes the full upper-case path (drive, directory from the root, name) of an
// existing file or directory into `out` (kQualifiedMax bytes), or returns null.
// The current drive and directories are as before afterwards.
char* qualify_path(const char* path, char* out);

// Makes a drive current. Returns 0 when it is current afterwards, else -1.
int select_drive(int letter);

}  // namespace shared

#endif

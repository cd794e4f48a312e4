// A file that replaces another only once it is complete.
//
// The lists a run writes are read by the BBS (and downloaded by callers)
// while the next run writes their successors. So a list is written under a
// temporary name in the folder of its final name and renamed over it only
// when it is complete; any other end leaves the previous file as it was.
// docs/run.md describes the names and the rules for users.
//
// The temporary name is the final file name followed by
// ".<pid>.<8 hex digits>.zantoria-tmp": unique per writer (two runs may
// write the same list at once; the last rename wins) and recognisable, so
// that the leftovers of a killed process can be found. While a temporary
// file is written its writer holds an open-file-description write lock on
// it (F_OFD_SETLK); a temporary file that nobody holds a lock on belongs to
// a process that is gone, and the next writer of the same final name
// removes it.
#ifndef ZANTORIA_PLATFORM_REPLACEMENT_FILE_H_
#define ZANTORIA_PLATFORM_REPLACEMENT_FILE_H_

#include <string>
#include <string_view>

namespace zantoria {

// The suffix that marks the temporary files.
inline constexpr std::string_view kReplacementSuffix = ".zantoria-tmp";

// True when `entry` (a file name without directory) is a temporary name of
// the final file name `final_name`.
bool IsReplacementNameOf(std::string_view entry, std::string_view final_name);

// Where a file written for the Linux path `path` really goes: the file a
// symbolic link points to when `path` is one (so that the link stays), else
// `path` itself.
std::string ReplacementTarget(const std::string& path);

// Removes the temporary files of `final_path` (a Linux path) in its folder
// that no process holds a lock on. The number removed.
int RemoveStaleReplacements(const std::string& final_path);

// Creates a new temporary file for `final_path` (a Linux path) in its
// folder, write-locked, with the permissions (and, where allowed, the owner)
// of the file it will replace when there is one. The descriptor (and the
// name in `temp_path`), or -errno (also when the file to replace may not be
// written).
int CreateReplacement(const std::string& final_path, std::string& temp_path);

// Renames `temp_path` over `final_path` and syncs the folder, so that the
// new name survives a crash. 0 or -errno.
// REQUIRES: the temporary file's data has been synced.
int PublishReplacement(const std::string& temp_path, const std::string& final_path);

}  // namespace zantoria

#endif  // ZANTORIA_PLATFORM_REPLACEMENT_FILE_H_

// Files that the host writes (config.cfg, screenshots): whole or not at all.
#pragma once

#include <string>

namespace ostrevin_host {

/// Whether a save locks its folder: not at all, itself, or under a lock the
/// caller holds.
enum class FolderLocking { None, Take, Held };

/// Writes `contents` as the file `path`, so that whoever reads it sees the
/// file before or the whole new one, never a part:
/// - a symbolic link is followed to the file it names (the link stays);
/// - the text goes to a temporary file of this save's own in the same
///   folder, is flushed to disk, takes the mode of the file it replaces
///   (a new file gets the usual mode less the umask), is renamed over the
///   file, and the folder is flushed;
/// - with FolderLocking::Take, the save holds a lock on the folder
///   (saveFolderOf), so that the saves of processes sharing it never
///   overlap, and removes the temporary files of this file that crashed
///   saves left; with FolderLocking::Held the caller holds that lock
///   already (a second lock would wait on the first), and the leftovers
///   are removed all the same;
/// - a device (no regular file) is written in place; a FIFO or a socket
///   is refused at once ("it is a FIFO, not a file"), never waited on.
/// Every write and close is checked. False, with "cannot write PATH:
/// REASON", when anything failed; then the file is as it was and no
/// temporary file is left.
bool writeFileAtomically(const std::string& path, const std::string& contents, std::string* error,
                         FolderLocking locking = FolderLocking::None);

/// The folder whose lock a save of `path` takes: the folder of the file it
/// names once every symbolic link is followed (`path`'s own when a link
/// cannot be followed).
std::string saveFolderOf(const std::string& path);

/// The system's text for the error number `error` ("No space left on
/// device"), as the saves' messages give it.
std::string reasonOf(int error);

/// Whether files can be made in `folder`, which is created when it does
/// not exist: a temporary file is made and removed. False, with the
/// system's reason, when not.
bool folderWritable(const std::string& folder, std::string* reason);

} // namespace ostrevin_host

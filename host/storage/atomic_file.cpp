#include "atomic_file.h"

#include "write_file.h"

#include <cerrno>
#include <filesystem>
#include <random>
#include <system_error>

namespace ostrevin_host {

namespace fs = std::filesystem;

std::string reasonOf(int error)
{
    return std::generic_category().message(error);
}

namespace {

// A name for a temporary file beside `target` that no other save uses:
// the process, a count and a random number.
std::string temporaryName(const fs::path& target)
{
    static unsigned long count = 0;
    static std::mt19937_64 random{std::random_device{}()};
    const unsigned long pid = currentProcessId();
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    return (folder / ("." + target.filename().string() + "." + std::to_string(pid) + "." + std::to_string(count++) +
                      "." + std::to_string(random() % 1000000) + ".tmp"))
        .string();
}

std::string folderOf(const std::string& path)
{
    const fs::path p(path);
    return p.has_parent_path() ? p.parent_path().string() : std::string(".");
}

// Temporary files of `target` that saves which crashed left behind. Called
// with the folder locked: a save makes its temporary file only while it
// holds the lock, so every one there now is a leftover.
void removeLeftovers(const fs::path& target)
{
    const std::string prefix = "." + target.filename().string() + ".";
    std::error_code ec;
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() > prefix.size() + 4 && name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - 4, 4, ".tmp") == 0) {
            std::error_code ignored;
            fs::remove(it->path(), ignored);
        }
    }
}

// Writes the temporary file whole, with the mode of the file it replaces
// (`old`, when there is one), to the disk, and renames it over `target`.
// On failure the temporary file is gone and `failure` says why.
bool writeAndReplace(const std::string& target, const SaveTarget& old, const std::string& contents, int* failure)
{
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporaryName(target);
        fd = createNewFile(temporary, 0666);
        if (fd < 0 && errno != EEXIST) {
            *failure = errno;
            return false;
        }
    }
    if (fd < 0) {
        *failure = EEXIST;
        return false;
    }
    bool ok = writeAll(fd, contents, failure);
    if (ok && old.kind == SaveTarget::Regular) ok = setFileMode(fd, old.mode, failure);
    if (ok) ok = syncFile(fd, failure);
    int closeFailure = 0;
    if (!closeWritten(fd, &closeFailure) && ok) {
        *failure = closeFailure;
        ok = false;
    }
    if (ok) ok = replaceFile(temporary, target, failure);
    if (!ok) {
        removeFile(temporary);
        if (!*failure) *failure = EIO;
    }
    return ok;
}

} // namespace

bool writeFileAtomically(const std::string& path, const std::string& contents, std::string* error,
                         FolderLocking locking)
{
    int failure = 0;
    auto fail = [&](int code) {
        *error = "cannot write " + path + ": " + reasonOf(code);
        return false;
    };
    std::string target;
    if (!followLinks(path, &target, &failure)) return fail(failure);

    const SaveTarget old = examineSaveTarget(target);
    if (old.kind == SaveTarget::Failed) return fail(old.error);
    if (old.kind == SaveTarget::Folder) return fail(EISDIR);
    if (old.kind == SaveTarget::Other) {
        std::string what;
        if (writeInPlace(target, contents, &failure, &what)) return true;
        if (!what.empty()) {
            *error = "cannot write " + path + ": it is " + what + ", not a file";
            return false;
        }
        return fail(failure);
    }

    const std::string folder = folderOf(target);
    FolderLock lock;
    if (locking == FolderLocking::Take && !lock.lock(folder, &failure)) return fail(failure);
    if (locking != FolderLocking::None) removeLeftovers(target);
    if (!writeAndReplace(target, old, contents, &failure)) return fail(failure);
    // The rename itself reaches the disk with the folder.
    if (!syncFolder(folder, &failure)) return fail(failure);
    return true;
}

std::string saveFolderOf(const std::string& path)
{
    std::string target;
    int ignored = 0;
    return folderOf(followLinks(path, &target, &ignored) ? target : path);
}

bool folderWritable(const std::string& folder, std::string* reason)
{
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        *reason = ec.message();
        return false;
    }
    const std::string probe = temporaryName(fs::path(folder) / "probe");
    const int fd = createNewFile(probe, 0600);
    if (fd < 0) {
        *reason = reasonOf(errno);
        return false;
    }
    int ignored = 0;
    closeWritten(fd, &ignored);
    removeFile(probe);
    return true;
}

} // namespace ostrevin_host

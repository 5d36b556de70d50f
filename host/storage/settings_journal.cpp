#include "settings_journal.h"

#include "atomic_file.h"
#include "config_file.h"
#include "open_file.h"
#include "write_file.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <filesystem>
#include <system_error>

namespace ostrevin_host {

namespace fs = std::filesystem;

namespace {

const char* const kSuffix = ".journal";
// Each record follows a line with the time of its change, a comment to
// config.cfg's language: of two changes of one variable, in the journals of
// several hosts, the later one is kept.
const char kStampLine[] = "//@ ";

std::int64_t now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

bool endsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A journal that a host which has gone left, and what it holds: each
// variable's last value, with the time it was changed.
struct Abandoned {
    std::string path;
    std::map<std::string, StampedValue> values;
};

// The journals beside `configPath` that no live host holds, but `own`.
std::vector<Abandoned> abandonedJournals(const std::string& configPath, const std::string& folder,
                                         const std::string& own)
{
    const std::string prefix = fs::path(configPath).filename().string() + ".";
    std::vector<Abandoned> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.size() <= prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0 || !endsWith(name, kSuffix))
            continue;
        std::error_code ignored;
        if (it->path().string() == own || !it->is_regular_file(ignored) || heldByLiveProcess(it->path().string()))
            continue;
        Abandoned journal;
        journal.path = it->path().string();
        found.push_back(std::move(journal));
    }
    std::sort(found.begin(), found.end(), [](const Abandoned& a, const Abandoned& b) { return a.path < b.path; });
    return found;
}

// The records of a journal's text, each with the time on the line before
// it (0 where there is none).
std::map<std::string, StampedValue> readRecords(const std::string& text, const std::string& path,
                                                std::vector<std::string>* notes)
{
    std::map<std::string, StampedValue> values;
    std::int64_t stamp = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        at = end + 1;
        if (line.compare(0, sizeof kStampLine - 1, kStampLine) == 0) {
            std::int64_t read = 0;
            const char* first = line.data() + sizeof kStampLine - 1;
            if (std::from_chars(first, line.data() + line.size(), read).ec == std::errc()) stamp = read;
            continue;
        }
        for (auto& kv : readSettingLines(line + "\n", path, "ignored", notes))
            values[kv.first] = StampedValue{kv.second, stamp};
    }
    return values;
}

// Of the journals' changes and `own` (this host's, its values in
// `ownValues`), the later change of each variable, written into `values`.
void foldLatest(std::map<std::string, std::string>* values, const std::vector<Abandoned>& journals,
                const std::map<std::string, ChangedName>* own, const std::map<std::string, std::string>* ownValues)
{
    std::map<std::string, StampedValue> latest;
    for (const Abandoned& journal : journals)
        for (const auto& kv : journal.values) {
            auto it = latest.find(kv.first);
            if (it == latest.end() || kv.second.stamp >= it->second.stamp) latest[kv.first] = kv.second;
        }
    for (const auto& kv : own ? *own : std::map<std::string, ChangedName>()) {
        auto value = ownValues->find(kv.first);
        if (value == ownValues->end()) continue;
        auto it = latest.find(kv.first);
        if (it == latest.end() || kv.second.stamp >= it->second.stamp)
            latest[kv.first] = StampedValue{value->second, kv.second.stamp};
    }
    for (const auto& kv : latest) (*values)[kv.first] = kv.second.value;
}

// Reads a journal's records into `journal->values`. A record cut short at
// the end (a host that died while writing it) and a line that is no record
// are ignored, each with a note. False, with a problem, when it could not
// be read: it is then left as it is.
bool readJournal(Abandoned* journal, std::vector<std::string>* problems, std::vector<std::string>* notes)
{
    const OpenedFile opened = openRegularFile(journal->path);
    std::string text;
    int failure = opened.kind == OpenedFile::Regular ? 0 : (opened.error ? opened.error : EINVAL);
    if (opened.kind == OpenedFile::Regular) {
        if (!readAll(opened.fd, kConfigLimit, &text, &failure)) text.clear();
        else if (text.size() > kConfigLimit) failure = EFBIG;
        closeFile(opened.fd);
    }
    if (opened.kind == OpenedFile::Missing) return false;  // gone meanwhile: nothing to fold
    if (failure) {
        problems->push_back("cannot read " + journal->path + ", left by a host that ended without saving: " +
                            reasonOf(failure) + "; it is left as it is");
        return false;
    }
    // The room a host reserved and had not used yet, when it died: NUL
    // bytes at the end, no record.
    text.resize(text.find_last_not_of('\0') == std::string::npos ? 0 : text.find_last_not_of('\0') + 1);
    const std::size_t end = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    if (end < text.size())
        notes->push_back(journal->path + ": its last record is cut short (no line end), and is ignored");
    text.resize(end);
    journal->values = readRecords(text, journal->path, notes);
    return true;
}

std::string listed(const std::map<std::string, StampedValue>& values)
{
    std::string list;
    for (const auto& kv : values)
        list += (list.empty() ? "" : ", ") + configWord(kv.first, true) + " " + configWord(kv.second.value, false);
    return list;
}

// The journals that hosts which have gone left, read; those that hold
// nothing are removed.
std::vector<Abandoned> readAbandoned(const std::string& configPath, const std::string& folder,
                                     const std::string& own, std::vector<std::string>* problems,
                                     std::vector<std::string>* notes)
{
    std::vector<Abandoned> folded;
    for (Abandoned& journal : abandonedJournals(configPath, folder, own)) {
        if (!readJournal(&journal, problems, notes)) continue;
        if (journal.values.empty()) removeFile(journal.path);  // nothing to keep
        else folded.push_back(std::move(journal));
    }
    return folded;
}

} // namespace

SettingsJournal::~SettingsJournal()
{
    if (journal_.isOpen()) endJournalLocked(!recorded_);
}

void SettingsJournal::foldAbandoned(std::vector<std::string>* problems, std::vector<std::string>* notes)
{
    const std::vector<Abandoned> folded = readAbandoned(configPath_, folder_, journalPath_, problems, notes);
    if (folded.empty()) return;

    std::vector<std::string> ignored;  // the read at start that follows reports them
    std::map<std::string, std::string> values = readConfig(configPath_, &ignored, false);
    if (!configReadable(configPath_)) return;  // reported by that read; the journals wait
    foldLatest(&values, folded, nullptr, nullptr);
    std::string error;
    if (!writeConfig(configPath_, values, &error, FolderLocking::Held)) {
        problems->push_back(error + "; the journals of hosts that ended without saving are left to a later start");
        return;
    }
    for (const Abandoned& journal : folded) {
        removeFile(journal.path);
        notes->push_back("recovered from " + journal.path + ", left by a host that ended without saving: " +
                         listed(journal.values));
    }
}

std::map<std::string, std::string> SettingsJournal::open(const std::string& configPath,
                                                         std::vector<std::string>* problems,
                                                         std::vector<std::string>* notes)
{
    configPath_ = configPath;
    folder_ = fs::path(configPath).has_parent_path() ? fs::path(configPath).parent_path().string() : std::string(".");
    std::error_code ec;
    fs::create_directories(folder_, ec);

    // The lock is held from the folding to the start of this host's
    // journal: no other host starting meanwhile takes a journal that is
    // being made for one that has gone.
    FolderLock lock;
    int failure = 0;
    const bool locked = lock.lock(saveFolderOf(configPath), &failure);
    if (locked) foldAbandoned(problems, notes);
    std::map<std::string, std::string> values = readConfig(configPath, problems, false);
    readable_ = configReadable(configPath);
    startValues_ = values;
    std::string reason;
    if (!readable_) {
        // Nothing of this run will be saved over that file: no journal.
        if (!folderWritable(folder_, &reason)) problems->push_back(unwritableFolder(folder_, reason));
    } else if (!startJournal(&reason)) {
        problems->push_back(unwritableFolder(folder_, reason));
    }
    return values;
}

bool SettingsJournal::startJournal(std::string* reason)
{
    const std::string base = (fs::path(folder_) / fs::path(configPath_).filename()).string() + "." +
                             std::to_string(currentProcessId());
    int failure = 0;
    // A journal of this number that an earlier process left, and that could
    // not be folded, is no name for this one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = base + (attempt ? "-" + std::to_string(attempt) : std::string()) + kSuffix;
        if (journal_.create(path, &failure)) {
            journalPath_ = path;
            recorded_ = false;
            return true;
        }
        if (failure != EEXIST) break;
    }
    *reason = reasonOf(failure);
    return false;
}

void SettingsJournal::endJournal(bool remove)
{
    journal_.close();
    if (remove && !journalPath_.empty()) removeFile(journalPath_);
    journalPath_.clear();
    recorded_ = false;
}

void SettingsJournal::endJournalLocked(bool remove)
{
    // A host starting meanwhile would find the journal let go of but not
    // yet removed, and take it for one whose host has gone.
    FolderLock lock;
    int ignored = 0;
    lock.lock(saveFolderOf(configPath_), &ignored);
    endJournal(remove);
}

void SettingsJournal::changed(const std::string& name, const std::string& value)
{
    // A variable changes many times in a run: its name is quoted once.
    auto word = changed_.find(name);
    if (word == changed_.end()) word = changed_.emplace(name, ChangedName{configWord(name, true), 0}).first;
    word->second.stamp = now();
    if (!journal_.isOpen() || journalFailed_) return;
    char digits[24];
    const std::size_t length =
        static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, word->second.stamp).ptr - digits);
    record_.assign(kStampLine).append(digits, length).append("\n");
    record_.append(word->second.word).append(" ").append(configWord(value, false)).append("\n");
    int failure = 0;
    if (journal_.append(record_, &failure)) {
        recorded_ = true;
        return;
    }
    // A record cut short ends the journal: what followed it would read as
    // part of it. The changes still reach config.cfg at the save.
    journalFailed_ = true;
    if (onError)
        onError("cannot write " + journalPath_ + ": " + reasonOf(failure) +
                "; the changes from now on reach config.cfg only when the host ends");
}

bool SettingsJournal::save(const std::map<std::string, std::string>& values, bool last, std::string* error)
{
    if (!readable_) {
        saveFailed_ = true;
        return writeConfig(configPath_, values, error);  // refused, saying why
    }
    // The data folder, made at start, may have gone since.
    const std::string lockFolder = saveFolderOf(configPath_);
    std::error_code ec;
    fs::create_directories(lockFolder, ec);
    FolderLock lock;
    int failure = 0;
    if (!lock.lock(lockFolder, &failure)) {
        saveFailed_ = true;
        *error = "cannot write " + configPath_ + ": " + reasonOf(failure);
        return false;
    }
    std::vector<std::string> ignored;  // reported at start
    const std::map<std::string, std::string> current = readConfig(configPath_, &ignored, false);
    std::map<std::string, std::string> merged = current;
    for (const auto& kv : startValues_)
        if (!values.count(kv.first)) merged.erase(kv.first);  // dropped by this host
    // What hosts that have gone since left is folded too, each variable's
    // later change kept, theirs or this host's: a journal left behind would
    // otherwise be folded over this save at the next start.
    std::vector<std::string> problems, notes;  // the next start reports them
    const std::vector<Abandoned> gone = readAbandoned(configPath_, folder_, journalPath_, &problems, &notes);
    foldLatest(&merged, gone, &changed_, &values);
    for (const auto& kv : values) merged.insert(kv);  // only where the file lacks it
    if (!writeConfig(configPath_, merged, error, FolderLocking::Held)) {
        saveFailed_ = true;
        return false;
    }
    for (const Abandoned& journal : gone) removeFile(journal.path);
    changed_.clear();
    endJournal(true);
    std::string reason;
    if (!last && !journalFailed_ && !startJournal(&reason)) {
        journalFailed_ = true;
        if (onError) onError("cannot write a journal in " + folder_ + ": " + reason);
    }
    return true;
}

bool SettingsJournal::finish(const std::map<std::string, std::string>& values, std::string* error)
{
    if (saveFailed_ || changed_.empty()) {
        endJournalLocked(!recorded_);
        return true;
    }
    return save(values, true, error);
}

} // namespace ostrevin_host

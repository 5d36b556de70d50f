// The settings kept on disk at each change: config.cfg, and beside it a
// journal of this host's changes since its last save, one record a change
// in config.cfg's language (NAME "VALUE" and a line feed, after a comment
// line "//@ NS" with the time of the change), each written with one append. A process that dies between two changes loses nothing
// of the first: the next host to start in the folder folds the journal
// into config.cfg. A power cut may lose what came after the last clean
// save, as the records are not flushed to the disk one by one.
//
// Hosts sharing a data folder each keep a journal of their own
// (config.cfg.PID.journal), held while they live (held_file.h); the
// folding and the saves of config.cfg take the folder's lock. A save
// writes over the file as it is then only the variables this host
// changed, and those the file lacks, and folds the journals of hosts that
// died meanwhile: two hosts lose none of each other's changes; of two live
// hosts' changes of one variable the later save wins, and between a dead
// host's change and another's the later change.
//
// Everything runs on the host's one thread.
#pragma once

#include "held_file.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace ostrevin_host {

/// A value of a journal's record, with the time of its change
/// (nanoseconds of the system clock).
struct StampedValue {
    std::string value;
    std::int64_t stamp = 0;
};

/// A variable that this host changed: its name as a record writes it, and
/// the time of its last change.
struct ChangedName {
    std::string word;
    std::int64_t stamp = 0;
};

class SettingsJournal {
public:
    SettingsJournal() = default;
    SettingsJournal(const SettingsJournal&) = delete;
    SettingsJournal& operator=(const SettingsJournal&) = delete;
    /// Lets go of the journal: removed when it holds no record, else kept
    /// for the next host to fold (a run that could not save).
    ~SettingsJournal();

    /// Told of a journal that could not be written, once a run, with the
    /// file and the reason; the run goes on, its changes kept in memory
    /// for the save.
    std::function<void(const std::string&)> onError;

    /// At start, under the folder's lock: folds the journals that hosts
    /// which have gone left into `configPath` (each named in `notes`, with
    /// what it held; a record cut short at a journal's end ignored with a
    /// note), then reads config.cfg as readConfig does and starts this
    /// host's journal. Returns the values read; `problems` are errors.
    std::map<std::string, std::string> open(const std::string& configPath, std::vector<std::string>* problems,
                                            std::vector<std::string>* notes);

    /// After a change of the saved variable `name` to `value`: one record
    /// appended to the journal.
    void changed(const std::string& name, const std::string& value);

    /// The clean save of `values` (every saved variable of this host, as
    /// ConsoleVariables::valuesToSave gives them), under the folder's lock:
    /// config.cfg is read again and written with this host's changes on
    /// top, the variables it lacks added and those this host dropped
    /// removed; then the journal is emptied (removed, and made again
    /// unless `last`). False, with the reason in `error`, when config.cfg
    /// could not be written: the journal then stays, for the next host.
    bool save(const std::map<std::string, std::string>& values, bool last, std::string* error);

    /// The end of the run, after the plugins were unloaded: when a variable
    /// changed since the last save (the unload's changes), save(values,
    /// true); else the journal is removed. After a failed save nothing is
    /// tried again: the journal stays when it holds a record. False, with
    /// the reason in `error`, when the save failed.
    bool finish(const std::map<std::string, std::string>& values, std::string* error);

    /// Whether a variable changed since open() or the last save.
    bool pending() const { return !changed_.empty(); }
    /// Whether a save failed in this run (another one would fail again).
    bool saveFailed() const { return saveFailed_; }
    /// The path of this host's journal ("" when it has none).
    const std::string& journalPath() const { return journalPath_; }

private:
    bool startJournal(std::string* reason);
    void endJournal(bool remove);        // with the folder's lock held
    void endJournalLocked(bool remove);  // takes the lock for it
    void foldAbandoned(std::vector<std::string>* problems, std::vector<std::string>* notes);

    std::string configPath_;
    std::string folder_;
    std::string journalPath_;
    HeldFile journal_;
    bool recorded_ = false;      // a record reached the journal since it was made
    bool journalFailed_ = false; // a write failed: no more records this run
    bool readable_ = true;       // config.cfg could be read at start
    bool saveFailed_ = false;
    std::map<std::string, std::string> startValues_;
    // The variables changed since the last save, each with its name as a
    // record writes it and the time of its last change.
    std::map<std::string, ChangedName> changed_;
    std::string record_;  // the record being written, its room kept
};

} // namespace ostrevin_host

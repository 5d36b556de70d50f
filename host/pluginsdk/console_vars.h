// Console variables and console commands: the host's registry of both.
#pragma once

#include "journal.h"
#include "owned.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

class CVarWrapper;

namespace ostrevin_host {

struct OSTREVIN_SDK_API ConsoleVariable {
    std::uint64_t id = 0;
    std::string name;
    std::string defaultText;
    std::string description;
    bool searchable = true;
    bool hasMin = false;
    float min = 0.0f;
    bool hasMax = false;
    float max = 0.0f;
    bool save = false;
    std::string value;    ///< the value as text; write it with set()
    OwnerId owner = 0;    ///< who registered it first

    bool bounded() const { return hasMin || hasMax; }
    /// Writes the text as it is (no bounds) and reads its number once.
    void set(std::string text);
    /// The value read as a number; a text that is no number reads as 0.
    float floatValue() const { return number_; }

private:
    float number_ = 0.0f;  // read from `value` whenever it is set: reads are many, writes few
};

/// Why a write did not store what it was given.
enum class WriteResult { Stored, Clamped, Refused };

class OSTREVIN_SDK_API ConsoleVariables {
public:
    /// Registers a variable, or returns the one of that name unchanged.
    ConsoleVariable& add(const ConsoleVariable& definition);
    ConsoleVariable* find(const std::string& name);
    ConsoleVariable* byId(std::uint64_t id);
    bool remove(const std::string& name);
    /// In name order.
    std::vector<const ConsoleVariable*> all() const;

    /// A text written at the console or by setValue(std::string). For a
    /// variable with bounds a finite number is clamped and anything else
    /// refused, leaving the value as it was; `error` says why.
    static WriteResult writeText(ConsoleVariable& var, const std::string& text, std::string* error);
    static WriteResult writeFloat(ConsoleVariable& var, float value);
    static WriteResult writeInt(ConsoleVariable& var, int value);

    /// Values kept from an earlier run, by name. A variable registered with
    /// the save flag takes its kept value (clamped, or refused like a
    /// console write, reported through the error sink) instead of its default.
    void setSavedValues(std::map<std::string, std::string> values) { saved_ = std::move(values); }
    /// What to keep for the next run: every variable with the save flag, and
    /// the kept values of variables that nobody registered in this run.
    std::map<std::string, std::string> valuesToSave() const;

    void clear()
    {
        byName_.clear();
        byId_.clear();
        saved_.clear();
    }

private:
    std::map<std::string, std::unique_ptr<ConsoleVariable>> byName_;
    /// The same variables by id: every use of a variable handle looks one up.
    std::unordered_map<std::uint64_t, ConsoleVariable*> byId_;
    std::map<std::string, std::string> saved_;
    std::uint64_t nextId_ = 1;
};

/// A callable of CVarWrapper::addChangeCallback: run after a write changed
/// the stored text of its variable.
struct ChangeCallback {
    std::uint64_t id = 0;
    OwnerId owner = 0;          ///< the plugin that added it
    std::uint64_t variable = 0; ///< the variable's id
    std::function<void(std::string, CVarWrapper)> callback;
};

/// The change callbacks, in the order they were added, by variable.
using ChangeCallbacks = OwnedList<ChangeCallback, std::uint64_t, &ChangeCallback::variable>;

struct ConsoleCommand {
    std::string name;
    std::string description;
    OwnerId owner = 0;
    std::uint64_t id = 0;
    std::function<void(std::vector<std::string>)> callback;
};

class OSTREVIN_SDK_API ConsoleCommands {
public:
    /// False when another plugin has the name already; the same plugin
    /// registering a name again replaces its callable.
    bool add(ConsoleCommand command);
    ConsoleCommand* find(const std::string& name);
    /// Drops every command of `owner`; returns how many.
    std::size_t dropOwner(OwnerId owner);
    std::size_t count(OwnerId owner) const;
    std::vector<const ConsoleCommand*> all() const;
    void clear() { byName_.clear(); }

private:
    std::map<std::string, ConsoleCommand> byName_;
    std::uint64_t nextId_ = 1;
};

} // namespace ostrevin_host

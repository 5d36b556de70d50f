/*
 * Keeps the host's registry of console variables and commands. Variables are owned by a map in
 * name order and indexed again by id for handle lookups; commands are stored by value in a map in
 * name order. Every variable write goes through set(), so the cached number always follows the
 * stored text, and the static write functions first decide whether a value is stored, clamped to a
 * bound or refused. Saved values must be given with setSavedValues before the variables that
 * should take them are added, because add() reads them only when it registers a variable.
 */
#include "console_vars.h"

#include "numbers.h"
#include "sdk_state.h"

#include <algorithm>
#include <cmath>

namespace ostrevin_host {

void ConsoleVariable::set(std::string text)
{
    value = std::move(text);
    // When parseStoredFloat finds no number the cache is 0, so "abc" reads as 0.0f while value
    // keeps "abc".
    std::optional<float> v = parseStoredFloat(value);
    number_ = v ? *v : 0.0f;
}

ConsoleVariable& ConsoleVariables::add(const ConsoleVariable& definition)
{
    auto it = byName_.find(definition.name);
    // A second add of an existing name returns the first variable as it is: its owner, bounds and
    // value stay as the first registration set them, and this definition is dropped.
    if (it != byName_.end()) return *it->second;
    auto var = std::make_unique<ConsoleVariable>(definition);
    var->id = nextId_++;
    // The default is stored with set(), without the bounds. A kept value then goes through
    // writeText, so it is clamped or refused like a console entry, and a refused one leaves the
    // default in place.
    var->set(definition.defaultText);
    auto kept = saved_.find(definition.name);
    if (definition.save && kept != saved_.end()) {
        std::string error;
        if (writeText(*var, kept->second, &error) == WriteResult::Refused && sdk().errorSink)
            sdk().errorSink(definition.owner, "the saved value of " + definition.name + " is refused: " + error);
    }
    // The reference is taken before the unique_ptr is moved into byName_. The heap object does not
    // move, so the pointer in byId_ and the returned reference stay valid until remove() or
    // clear().
    ConsoleVariable& ref = *var;
    byId_.emplace(ref.id, &ref);
    byName_.emplace(definition.name, std::move(var));
    return ref;
}

ConsoleVariable* ConsoleVariables::find(const std::string& name)
{
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : it->second.get();
}

ConsoleVariable* ConsoleVariables::byId(std::uint64_t id)
{
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

std::map<std::string, std::string> ConsoleVariables::valuesToSave() const
{
    // Starting from the kept values carries on those of variables not registered in this run. A
    // registered variable without the save flag has its old kept value erased.
    std::map<std::string, std::string> values = saved_;
    for (const auto& kv : byName_) {
        if (kv.second->save) values[kv.first] = kv.second->value;
        else values.erase(kv.first);
    }
    return values;
}

bool ConsoleVariables::remove(const std::string& name)
{
    auto it = byName_.find(name);
    if (it == byName_.end()) return false;
    // byId_ is erased first, while the iterator still gives the id. Erasing from byName_ destroys
    // the variable, and after that the pointer in byId_ would dangle.
    byId_.erase(it->second->id);
    byName_.erase(it);
    return true;
}

std::vector<const ConsoleVariable*> ConsoleVariables::all() const
{
    std::vector<const ConsoleVariable*> out;
    for (const auto& kv : byName_) out.push_back(kv.second.get());
    return out;
}

// Clamps to the bounds that are on; true when the value moved.
static bool clampToBounds(const ConsoleVariable& var, float& value)
{
    // At most one bound moves the value: with min 1 and max 5, 0.5 becomes 1 and 7 becomes 5.
    if (var.hasMin && value < var.min) { value = var.min; return true; }
    if (var.hasMax && value > var.max) { value = var.max; return true; }
    return false;
}

WriteResult ConsoleVariables::writeText(ConsoleVariable& var, const std::string& text, std::string* error)
{
    // With no bound any text is stored as it is, even one that is no number.
    if (!var.bounded()) {
        var.set(text);
        return WriteResult::Stored;
    }
    std::optional<float> number = parseFloat(text);
    // Infinity and NaN are refused like words, so "inf" written to a bounded variable leaves its
    // value unchanged.
    if (!number || !std::isfinite(*number)) {
        if (error)
            *error = "'" + text + "' is not a number" + notANumberReason(text) + "; " + var.name + " takes a number from " +
                     (var.hasMin ? formatShortest(var.min) : std::string("any")) + " to " +
                     (var.hasMax ? formatShortest(var.max) : std::string("any")) + ", and stays \"" +
                     var.value + "\"";
        return WriteResult::Refused;
    }
    // The number as written is compared with the bounds as their help writes
    // them ("from 0.1 to 5"): one that a float rounds onto a bound
    // ("5.0000002") is still beyond it, and is stored as the bound's text.
    if (var.hasMin && compareNumbers(text, formatShortest(var.min)).value_or(0) < 0) {
        var.set(formatShortest(var.min));
        return WriteResult::Clamped;
    }
    if (var.hasMax && compareNumbers(text, formatShortest(var.max)).value_or(0) > 0) {
        var.set(formatShortest(var.max));
        return WriteResult::Clamped;
    }
    // In range: the text is kept as it was typed, without the white space.
    std::size_t b = text.find_first_not_of(" \t\r\n");
    std::size_t e = text.find_last_not_of(" \t\r\n");
    var.set(text.substr(b, e - b + 1));
    return WriteResult::Stored;
}

WriteResult ConsoleVariables::writeFloat(ConsoleVariable& var, float value)
{
    // Only a bounded variable refuses a non-finite float; an unbounded one goes on to be formatted
    // and stored.
    if (var.bounded() && !std::isfinite(value)) return WriteResult::Refused;
    bool clamped = clampToBounds(var, value);
    var.set(formatShortest(value));
    return clamped ? WriteResult::Clamped : WriteResult::Stored;
}

WriteResult ConsoleVariables::writeInt(ConsoleVariable& var, int value)
{
    // The int is compared with the bounds as a float, but an in-range value is stored through
    // std::to_string, so 7 is stored as "7". A clamped one takes the bound's text from
    // formatShortest.
    float f = static_cast<float>(value);
    if (clampToBounds(var, f)) {
        var.set(formatShortest(f));
        return WriteResult::Clamped;
    }
    var.set(std::to_string(value));
    return WriteResult::Stored;
}

bool ConsoleCommands::add(ConsoleCommand command)
{
    auto it = byName_.find(command.name);
    // The same owner may add a name again to replace it, and each add, a replacement too, takes a
    // new id.
    if (it != byName_.end() && it->second.owner != command.owner) return false;
    command.id = nextId_++;
    byName_[command.name] = std::move(command);
    return true;
}

ConsoleCommand* ConsoleCommands::find(const std::string& name)
{
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : &it->second;
}

std::size_t ConsoleCommands::dropOwner(OwnerId owner)
{
    return dropOwned(byName_, owner);
}

std::size_t ConsoleCommands::count(OwnerId owner) const
{
    return countOwned(byName_, owner);
}

std::vector<const ConsoleCommand*> ConsoleCommands::all() const
{
    std::vector<const ConsoleCommand*> out;
    for (const auto& kv : byName_) out.push_back(&kv.second);
    return out;
}

} // namespace ostrevin_host

/*
 * Holds the table of checks in running order and finds them by name. checks() builds the vector
 * once, as a function-local static, so the pointers that findCheck returns stay valid for the rest
 * of the program. findCheck compares the name with each check's info.name in order and returns the
 * first match, or nullptr. runCheck wraps `step` in a Progress without a consoleLine callback, so
 * in this process the console lines a check reports go nowhere. An unknown name yields a failed
 * result reading "no check named NAME" rather than a null check.
 */
#include "checks/check.h"

namespace ostrevin_host {
namespace validator {

const std::vector<Check>& checks()
{
    static const std::vector<Check> all = {
        {{"exports", "the exports record is sound: interface, texts, both entry points"}, checkExports},
        {{"get-plugin", "getPlugin hands out one object, the same on every call, owned by the module alone"},
         checkGetPlugin},
        {{"delete-me", "deleteMe is idempotent, and getPlugin after it makes a new object"}, checkDeleteMe},
        {{"module-unloads", "the module unloads after getPlugin and deleteMe"}, checkModuleUnloads},
        {{"load", "the plugin loads and unloads through the host in every cycle, without an exception"},
         checkLoad},
        {{"handles", "load, use and unload cycles leave no handle of the host alive"}, checkHandles},
        {{"registrations", "load, use and unload cycles leave no command, hook, queued callable, timer or change callback "
                           "behind"},
         checkRegistrations},
        {{"really-unloads", "the module really unloads after every cycle"}, checkReallyUnloads},
        {{"panel-stacks", "the settings window, swept widget by widget and then under a wandering, clicking "
                          "mouse, keeps Dear ImGui's stacks balanced"},
         checkPanelStacks},
        {{"reload", "events, commands and the panel behave after reloading as on the first load"}, checkReload},
        {{"fuzz", "the plugin's commands with their words, variables and hooked events, swept and then used at "
                  "random, throw nothing, change nothing of the process and leave no handle, stack or callable "
                  "behind"},
         checkFuzz},
        {{"locale", "log lines, console output and the panel's text are the same under a decimal-comma locale as "
                    "under C"},
         checkLocale},
    };
    return all;
}

const Check* findCheck(const std::string& name)
{
    for (const Check& c : checks())
        if (name == c.info.name) return &c;
    return nullptr;
}

CheckResult runCheck(const std::string& name, const std::string& path, const ValidatorOptions& options,
                     const StepFn& step)
{
    const Check* check = findCheck(name);
    if (!check) return fail("no check named " + name);
    return check->run(path, options, Progress(step));
}

} // namespace validator
} // namespace ostrevin_host

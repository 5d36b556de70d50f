// A module's exports record, read by one set of rules: the plugin manager
// refuses a module on the first fault of it that loading cannot live with,
// and the validator reports on the same reading, with a few rules more.
#pragma once

#include "module_loader.h"

#include <ostrevin/plugin.h>

#include <string>

namespace ostrevin_host {

struct ExportsReading {
    /// What keeps the host from loading the module, in the order looked for.
    enum Fault {
        Sound,           ///< nothing: the record is fit to load
        NoRecord,        ///< no `exports` symbol inside the module
        OtherInterface,  ///< built for another plugin interface than this host's
        BrokenText,      ///< a text missing, outside the module or without its end; or no class name
        EntryOutside,    ///< getPluginFn or deleteMeFn outside the module
    };
    Fault fault() const;

    /// The record, copied out of the module (zeros when there is none).
    Ostrevin::ExportsRecord record{};
    /// Its texts, read when they are all sound.
    std::string sourcePath, className, title, version;

    bool hasRecord = false;      ///< an `exports` symbol inside the module
    bool textsSound = false;     ///< every text inside the module, ended within 4096 bytes; a class name
    bool entriesInside = false;  ///< getPluginFn and deleteMeFn inside the module
    bool abiMatches() const { return hasRecord && record.abiVersion == Ostrevin::ABI_VERSION; }

    // More than loading needs, for the validator.
    bool paddingZero = false;        ///< both padding fields are zero
    bool defaultKind = false;        ///< pluginKind is PLUGINKIND_DEFAULT
    bool getPluginExported = false;  ///< getPluginFn is the module's exported getPlugin
    bool deleteMeExported = false;   ///< deleteMeFn is the module's exported deleteMe
};

/// Reads the exports record of an open module.
ExportsReading readExports(const Module& module);

} // namespace ostrevin_host

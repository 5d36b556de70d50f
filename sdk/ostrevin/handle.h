// Handles: the common ground of every wrapper class.
//
// A wrapper (CVarWrapper, CarWrapper, ...) is a small value that names one
// object of the host: a console variable, a player record, a car. It holds a
// handle number that the host's pluginsdk library hands out; nothing else.
// The host keeps a table of the handles that are alive and, when asked, a
// journal of every call made on them.
//
// What every wrapper promises:
//  - a wrapper returned by the SDK is the caller's own handle; its destructor
//    releases it, also when the stack unwinds;
//  - copying a wrapper acquires a new handle to the same object; moving one
//    hands the handle over and leaves the source empty (it then releases
//    nothing and converts to false);
//  - its truth test is false when it refers to nothing: no such variable, no
//    car, no match, or an object that the game has destroyed since;
//  - operations on a wrapper that refers to nothing do nothing and return
//    zero, false or an empty value; they never crash;
//  - handle() gives the handle number the wrapper holds, 0 once it has been
//    moved from; a wrapper that refers to nothing may hold one all the same
//    (getCvar of a name that no variable has), so its truth test, not the
//    number, says whether it refers to something.
//
// What every call of the SDK's classes promises (wrappers and services):
//  - thread: it is made on the host's thread, from plugin code that the
//    host runs (plugin.h). The host does not check: a call from a thread of
//    the plugin's own races with the host's use of the same state;
//  - re-entry: none runs plugin code before it returns but
//    CVarManagerWrapper::executeCommand and the setValue calls of
//    CVarWrapper (a write that changes a variable runs its change
//    callbacks, CVarWrapper::addChangeCallback);
//  - throws: none throws of its own but std::bad_alloc; a call that the
//    host refuses (a value out of its variable's rules, a command name of
//    another plugin's) is reported as an error of the plugin instead.
#pragma once

#include <cstdint>

namespace Ostrevin {

/// A handle number of the host; 0 is no handle at all.
typedef std::uint64_t HandleId;

} // namespace Ostrevin

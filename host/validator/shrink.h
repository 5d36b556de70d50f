// Shrinking a sequence that fails: the shortest one found that still fails
// in the same way, and then each of its items reduced in itself (a console
// line to fewer and shorter arguments). The fuzzer's steps, the steps that
// crashed a check's child process and the model test's console lines are
// all shrunk by it.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <type_traits>
#include <utility>
#include <vector>

namespace ostrevin_host {

/// Takes chunks and then single items out of `items` while the rest still
/// fails (delta debugging), within `maxTries` tries; the empty sequence is
/// tried last. `fails(candidate)` answers either with a bool, true when the
/// candidate still fails, or with the index of the item at which it failed
/// (negative when it did not), and then the items after that one go too.
template <typename T, typename Fails>
std::vector<T> shrinkFailing(std::vector<T> items, Fails&& fails, int maxTries = INT_MAX)
{
    int tries = 0;
    auto stillFails = [&](std::vector<T>& candidate) {
        ++tries;
        const std::vector<T>& tried = candidate;
        if constexpr (std::is_same_v<std::decay_t<decltype(fails(tried))>, bool>) {
            return static_cast<bool>(fails(tried));
        } else {
            const auto at = fails(tried);
            if (at < 0) return false;
            if (static_cast<std::size_t>(at) + 1 < candidate.size())
                candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(at) + 1, candidate.end());
            return true;
        }
    };
    std::size_t n = 2;
    while (items.size() >= 2 && tries < maxTries) {
        const std::size_t chunk = (items.size() + n - 1) / n;
        bool reduced = false;
        for (std::size_t start = 0; start < items.size() && tries < maxTries; start += chunk) {
            std::vector<T> candidate(items.begin(), items.begin() + static_cast<std::ptrdiff_t>(start));
            candidate.insert(candidate.end(),
                             items.begin() + static_cast<std::ptrdiff_t>(std::min(items.size(), start + chunk)),
                             items.end());
            if (stillFails(candidate)) {
                items = std::move(candidate);
                n = std::max<std::size_t>(n - 1, 2);
                reduced = true;
                break;
            }
        }
        if (!reduced) {
            if (n >= items.size()) break;
            n = std::min(items.size(), n * 2);
        }
    }
    if (items.size() == 1 && tries < maxTries) {
        std::vector<T> none;
        if (stillFails(none)) items.clear();
    }
    return items;
}

/// Reduces each item of `items` in itself while the whole still fails:
/// `simpler(item)` gives the items to try in its place, simplest first (a
/// console line with one argument fewer, say); the first whose sequence
/// still fails takes its place, and is reduced in turn, until none does or
/// `maxTries` tries of `fails(candidate)` (true when it still fails) are
/// spent.
template <typename T, typename Simpler, typename Fails>
std::vector<T> simplifyEach(std::vector<T> items, Simpler&& simpler, Fails&& fails, int maxTries = INT_MAX)
{
    int tries = 0;
    for (std::size_t i = 0; i < items.size() && tries < maxTries; ++i) {
        for (bool reduced = true; reduced && tries < maxTries;) {
            reduced = false;
            for (T& candidate : simpler(items[i])) {
                if (tries >= maxTries) break;
                ++tries;
                std::vector<T> tried = items;
                tried[i] = std::move(candidate);
                if (fails(static_cast<const std::vector<T>&>(tried))) {
                    items = std::move(tried);
                    reduced = true;
                    break;
                }
            }
        }
    }
    return items;
}

namespace shrink_detail {
// An answer of `fails` as a bool: an index of the failing item counts as
// "still fails" when it is one (not negative).
inline bool stillFailed(bool answer)
{
    return answer;
}
template <typename Index> bool stillFailed(Index answer)
{
    return answer >= 0;
}
} // namespace shrink_detail

/// The whole shrink of a failing run, within `maxTries` tries of `fails` in
/// all: each item is first replaced by its parts (`parts(item)`, a vector
/// of items: a console line of several commands by one line each, so that
/// the commands it does not need can go too), when the sequence of parts
/// still fails; then shrinkFailing takes out what is not needed, and
/// simplifyEach reduces each item that is left with `simpler`. `fails`
/// answers as shrinkFailing's does.
template <typename T, typename Parts, typename Simpler, typename Fails>
std::vector<T> shrinkSteps(std::vector<T> items, Parts&& parts, Simpler&& simpler, Fails&& fails,
                           int maxTries = INT_MAX)
{
    int tries = 0;
    auto counted = [&](const std::vector<T>& candidate) {
        ++tries;
        return fails(candidate);
    };
    auto failed = [&](const std::vector<T>& candidate) { return shrink_detail::stillFailed(counted(candidate)); };
    std::vector<T> split;
    for (const T& item : items)
        for (T& part : parts(item)) split.push_back(std::move(part));
    if (split != items && tries < maxTries && failed(split)) items = std::move(split);
    if (tries < maxTries) items = shrinkFailing(std::move(items), counted, maxTries - tries);
    if (tries < maxTries) items = simplifyEach(std::move(items), simpler, failed, maxTries - tries);
    return items;
}

} // namespace ostrevin_host

// A child's output cut into lines as it arrives: each byte looked at once,
// whatever the lengths of the reads and of the lines, and a line kept only
// up to a cap, the rest of it counted and dropped.
#pragma once

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>

namespace ostrevin_host {

class LineSplitter {
public:
    /// `line` gets each line without its newline (cut to `cap` bytes).
    LineSplitter(std::size_t cap, std::function<void(const std::string&)> line)
        : cap_(cap), line_(std::move(line))
    {
    }

    void add(const char* data, std::size_t size)
    {
        while (size > 0) {
            const char* nl = static_cast<const char*>(std::memchr(data, '\n', size));
            const std::size_t part = nl ? static_cast<std::size_t>(nl - data) : size;
            const std::size_t room = pending_.size() < cap_ ? cap_ - pending_.size() : 0;
            const std::size_t kept = part < room ? part : room;
            pending_.append(data, kept);
            cut_ += part - kept;
            if (!nl) return;
            line_(pending_);
            pending_.clear();
            data = nl + 1;
            size -= part + 1;
        }
    }

    /// The last line, if it had no newline.
    void finish()
    {
        if (!pending_.empty()) line_(pending_);
        pending_.clear();
    }

    /// The bytes dropped from lines longer than the cap, so far.
    std::size_t cut() const { return cut_; }

private:
    std::size_t cap_;
    std::function<void(const std::string&)> line_;
    std::string pending_;
    std::size_t cut_ = 0;
};

} // namespace ostrevin_host

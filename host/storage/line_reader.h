// Lines from a file or from standard input, read in blocks with a bound: a
// line longer than kMaxLine is reported, never held in memory.
#pragma once

#include <cstddef>
#include <string>

namespace ostrevin_host {

class LineReader {
public:
    static constexpr std::size_t kMaxLine = std::size_t(1) << 20;  // 1 MiB
    static constexpr std::size_t kBlock = 64 * 1024;

    /// Reads from an open file descriptor (not closed here).
    explicit LineReader(int fd) : fd_(fd) {}

    enum Status {
        Line,     ///< a line, without its end ("\n" or "\r\n")
        End,      ///< the end of the input
        TooLong,  ///< a line longer than kMaxLine (skipped up to its end)
        Failed,   ///< a read error (errorNumber())
        Stopped,  ///< an ending signal came while waiting for input
    };
    Status next(std::string* line);
    /// The number of the line that next() gave last, from 1.
    long lineNumber() const { return number_; }
    int errorNumber() const { return error_; }

    /// Reads the first block and tells whether it holds a NUL byte (no text).
    /// A leading UTF-8 byte-order mark is skipped.
    bool firstBlockHasNul();

private:
    bool fill();  // false at the end, or on an error or a stop

    int fd_;
    std::string buffer_;
    std::size_t pos_ = 0;
    bool end_ = false;
    bool stopped_ = false;
    bool started_ = false;
    int error_ = 0;
    long number_ = 0;
};

} // namespace ostrevin_host

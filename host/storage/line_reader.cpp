/*
 * Reads a descriptor in blocks into buffer_ and gives out lines from pos_ on, dropping a leading
 * UTF-8 byte-order mark, a line's trailing '\r' and lines over kMaxLine. fill() is the only
 * reader, and it first drops what lies before pos_, so any offset into buffer_ kept across a fill
 * must be rebased. End, failure and a stop become flags that make every later fill() fail at once.
 */
#include "line_reader.h"

#include "open_file.h"
#include "signals.h"

#include <cerrno>
#include <cstring>

namespace ostrevin_host {

bool LineReader::fill()
{
    if (end_ || error_ || stopped_) return false;
    if (pos_ > 0) {
        buffer_.erase(0, pos_);
        pos_ = 0;
    }
    const std::size_t had = buffer_.size();
    buffer_.resize(had + kBlock);
    while (true) {
        const long long n = readSome(fd_, &buffer_[had], kBlock);
        if (n > 0) {
            buffer_.resize(had + std::size_t(n));
            return true;
        }
        // An interrupted read is retried unless a stop was requested; then EINTR is recorded as
        // stopped_, not as error_.
        if (n < 0 && errno == EINTR && !stopRequested()) continue;
        buffer_.resize(had);
        if (n == 0) end_ = true;
        else if (errno == EINTR) stopped_ = true;
        else error_ = errno;
        return false;
    }
}

bool LineReader::firstBlockHasNul()
{
    started_ = true;
    // Reads until a whole block or the end, so the NUL test sees up to kBlock bytes even when
    // reads come back short.
    while (buffer_.size() < kBlock && fill()) {
    }
    if (buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    return std::memchr(buffer_.data(), 0, buffer_.size()) != nullptr;
}

LineReader::Status LineReader::next(std::string* line)
{
    if (!started_) {
        started_ = true;
        if (fill() && buffer_.compare(0, 3, "\xEF\xBB\xBF") == 0) pos_ = 3;
    }
    std::size_t searched = pos_;
    bool tooLong = false;
    while (true) {
        const std::size_t nl = buffer_.find('\n', searched);
        if (nl != std::string::npos) {
            ++number_;
            // tooLong means the start of this line was thrown away; its newline ends the skipped
            // line, which still counts in number_.
            if (tooLong || nl - pos_ > kMaxLine) {
                pos_ = nl + 1;
                return TooLong;
            }
            line->assign(buffer_, pos_, nl - pos_);
            if (!line->empty() && line->back() == '\r') line->pop_back();
            pos_ = nl + 1;
            return Line;
        }
        if (buffer_.size() - pos_ > kMaxLine) {
            // Keep nothing of a line that is too long; find its end.
            tooLong = true;
            // Only the unfinished current line lies past pos_ here, so clearing drops just that
            // line, and the search goes on in fresh blocks.
            buffer_.clear();
            pos_ = 0;
        }
        const std::size_t scanned = buffer_.size() - pos_;  // fill() drops what is before pos_
        if (!fill()) {
            if (stopped_) return Stopped;
            if (error_) return Failed;
            if (tooLong) {
                ++number_;
                return TooLong;
            }
            if (pos_ < buffer_.size()) {  // a last line without its end
                ++number_;
                line->assign(buffer_, pos_, std::string::npos);
                if (!line->empty() && line->back() == '\r') line->pop_back();
                pos_ = buffer_.size();
                return Line;
            }
            return End;
        }
        // The search resumes at the first new byte: with pos_ 10 and size 50, scanned is 40;
        // fill() erases 10 bytes and sets pos_ to 0, so the search starts at 40 and rescans
        // nothing.
        searched = pos_ + scanned;
    }
}

} // namespace ostrevin_host

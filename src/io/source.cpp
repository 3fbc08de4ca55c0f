/*
 * Reads an input file through one buffer, filled by read() on the descriptor of a stdio stream.
 * The bytes from at_ to end_ are still unread, and base_ is the file offset of the buffer's first
 * byte; refill replaces the buffer's content, while lines_ahead keeps the unread part and extends
 * it. A failed open returns a reason, a failed read throws IoError.
 */
#include "io/source.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "io/errors.hpp"

namespace planefe {

Source::~Source() {
    if (f_) std::fclose(f_);
}

bool Source::open(const std::string& path, std::string& why) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        why = std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fileno(f), &st) != 0 || S_ISDIR(st.st_mode)) {
        // st starts zeroed, so a failed fstat gives the errno text, taken before fclose can change
        // errno.
        why = S_ISDIR(st.st_mode) ? "is a directory" : std::strerror(errno);
        std::fclose(f);
        return false;
    }
    f_ = f;
    regular_ = S_ISREG(st.st_mode);
    size_of_file_ = regular_ ? static_cast<std::uint64_t>(st.st_size) : 0;
    name_ = path;
    ahead_ = -2;
    at_ = end_ = 0;
    base_ = 0;
    line_ = 1;
    column_ = 0;
    return true;
}

// A failed read of the file ends the run.
[[noreturn]] void Source::read_failed() const {
    throw IoError{E_INPUT_READ, "READ", name_, std::string("the file cannot be read: ") + std::strerror(errno) +
                      " (line " + std::to_string(line_) + ")"};
}

int Source::refill() {
    if (!buf_) {
        buf_ = std::make_unique<char[]>(BLOCK);
        size_ = BLOCK;
    }
    // The old content counts as consumed: bytes still unread here would be lost.
    base_ += end_;
    for (;;) {
        ssize_t n = ::read(fileno(f_), buf_.get(), size_);
        if (n > 0) {
            // The first byte is returned as already taken; the unsigned cast keeps 0xFF distinct
            // from EOF.
            at_ = 1;
            end_ = static_cast<std::size_t>(n);
            return static_cast<unsigned char>(buf_[0]);
        }
        at_ = end_ = 0;
        if (n == 0) return EOF;
        if (errno == EINTR) continue;
        read_failed();
    }
}

// Shows unread bytes without consuming them, fewer than `want` only at the file's end. With at_
// 60, end_ 100 and want 80, the 40 unread bytes move to the front, base_ grows by 60 and reading
// continues to at least 80. The view lasts until the buffer is next refilled or moved.
std::string_view Source::lines_ahead(std::size_t want) {
    if (!regular_ || ahead_ != -2 || column_ != 0) return {};
    if (end_ - at_ < want) {
        if (size_ < want) {
            auto bigger = std::make_unique<char[]>(want);
            if (end_ > at_) std::memcpy(bigger.get(), buf_.get() + at_, end_ - at_);
            buf_ = std::move(bigger);
            size_ = want;
        } else {
            std::memmove(buf_.get(), buf_.get() + at_, end_ - at_);
        }
        base_ += at_;
        end_ -= at_;
        at_ = 0;
        while (end_ < want) {
            ssize_t n = ::read(fileno(f_), buf_.get() + end_, size_ - end_);
            if (n > 0) {
                end_ += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) break;
            if (errno == EINTR) continue;
            read_failed();
        }
    }
    return {buf_.get() + at_, end_ - at_};
}

void Source::line_too_long() const {
    throw IoError{E_LINE_TOO_LONG, "READ", name_,
                  "a line of more than " + std::to_string(MAX_LINE) + " characters (line " + std::to_string(line_) +
                      ")"};
}

void Source::skip_line() {
    for (;;) {
        int c = get();
        if (c == '\n' || c == EOF) return;
    }
}

}  // namespace planefe

// The input file as a stream of characters and lines. A carriage return
// before a line feed (or before the end of the file) belongs to the line end.
// Lines are counted in 64 bits. A line longer than MAX_LINE characters (16
// MiB: a title keeps 72, a record a few hundred) ends the read with an
// error, so that an endless line (a device such as /dev/zero) is refused
// within a fraction of a second rather than read for ever.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace planefe {

class Source {
public:
    Source() = default;
    Source(const Source&) = delete;
    Source& operator=(const Source&) = delete;
    ~Source();

    // Opens an existing regular file for reading; on failure `why` says why.
    bool open(const std::string& path, std::string& why);
    bool connected() const { return f_ != nullptr; }
    const std::string& name() const { return name_; }

    // Next character, '\n' at a line end, EOF at the end.
    int peek() {
        if (ahead_ != -2) return ahead_;
        int c = raw();
        if (c == '\r') {
            int n = raw();
            if (n == '\n' || n == EOF)
                c = '\n';
            else
                --at_;  // n came from the buffer, which still holds it
        }
        ahead_ = c;
        return c;
    }
    // The same, consumed.
    int get() {
        int c = peek();
        ahead_ = -2;
        if (c == '\n') {
            ++line_;
            column_ = 0;
        } else if (c != EOF && ++column_ > MAX_LINE) {
            line_too_long();
        }
        return c;
    }
    void skip_line();            // the rest of the current line, with its end
    std::int64_t line() const { return line_; }  // line of the next character
    // The last line that exists, for a message at the end of the file.
    std::int64_t last_line() const { return column_ > 0 ? line_ : line_ - 1; }

    static constexpr std::int64_t MAX_LINE = std::int64_t{1} << 24;

    // For a reader that takes many whole lines at once (a section of a
    // million records parsed on all threads): the characters not yet taken,
    // at least `want` of them where the file holds that many. Only between
    // lines (at_line_start) and on a regular file (a pipe is never waited on for more than
    // the records need): empty otherwise. Valid until characters are taken.
    std::string_view lines_ahead(std::size_t want);
    // Takes the first `bytes` characters of lines_ahead, `lines` whole lines.
    void take_lines(std::size_t bytes, std::int64_t lines) {
        at_ += bytes;
        line_ += lines;
    }
    // At most the characters not yet taken: those of a regular file, 0 for
    // any other.
    std::uint64_t left() const { return regular_ && size_of_file_ > taken() ? size_of_file_ - taken() : 0; }
    bool at_line_start() const { return ahead_ == -2 && column_ == 0; }
    // Characters taken since the file was opened; only at a line's start.
    std::uint64_t taken() const { return base_ + at_; }

private:
    int raw() { return at_ < end_ ? static_cast<unsigned char>(buf_[at_++]) : refill(); }
    // The next block of the file (as much as one read gives, so that a pipe
    // is not waited on for more than it has); its first character or EOF.
    int refill();
    [[noreturn]] void line_too_long() const;
    [[noreturn]] void read_failed() const;
    std::FILE* f_ = nullptr;
    bool regular_ = false;
    std::uint64_t size_of_file_ = 0;  // when it was opened
    static constexpr std::size_t BLOCK = 1 << 16;
    std::unique_ptr<char[]> buf_;
    std::size_t size_ = 0;  // of buf_
    std::size_t at_ = 0, end_ = 0;
    std::uint64_t base_ = 0;  // characters of the file before buf_[0]
    std::string name_;
    int ahead_ = -2;  // a character already taken from the file, -2 for none
    std::int64_t line_ = 1;
    std::int64_t column_ = 0;  // characters of the current line taken
};

}  // namespace planefe

// The input file as a stream of characters and lines. A carriage return
// before a line feed (or before the end of the file) belongs to the line end.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>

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
            midline_ = false;
        } else if (c != EOF) {
            midline_ = true;
        }
        return c;
    }
    void skip_line();            // the rest of the current line, with its end
    int line() const { return line_; }  // line of the next character
    // The last line that exists, for a message at the end of the file.
    int last_line() const { return midline_ ? line_ : line_ - 1; }

private:
    int raw() { return at_ < end_ ? static_cast<unsigned char>(buf_[at_++]) : refill(); }
    // The next block of the file (as much as one read gives, so that a pipe
    // is not waited on for more than it has); its first character or EOF.
    int refill();
    std::FILE* f_ = nullptr;
    static constexpr std::size_t BLOCK = 1 << 16;
    std::unique_ptr<char[]> buf_;
    std::size_t at_ = 0, end_ = 0;
    std::string name_;
    int ahead_ = -2;  // a character already taken from the file, -2 for none
    int line_ = 1;
    bool midline_ = false;  // characters of the current line were taken
};

}  // namespace planefe

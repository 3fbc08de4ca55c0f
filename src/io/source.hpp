// The input file as a stream of characters and lines. A carriage return
// before a line feed (or before the end of the file) belongs to the line end.
#pragma once

#include <cstdio>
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

    int peek();                  // next character, '\n' at a line end, EOF at the end
    int get();                   // the same, consumed
    void skip_line();            // the rest of the current line, with its end
    int line() const { return line_; }  // line of the next character
    // The last line that exists, for a message at the end of the file.
    int last_line() const { return midline_ ? line_ : line_ - 1; }

private:
    int raw();
    std::FILE* f_ = nullptr;
    std::string name_;
    int ahead_ = -2;  // a character already taken from the file, -2 for none
    int line_ = 1;
    bool midline_ = false;  // characters of the current line were taken
};

}  // namespace planefe

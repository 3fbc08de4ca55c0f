#include "io/source.hpp"

#include <sys/stat.h>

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
        why = S_ISDIR(st.st_mode) ? "is a directory" : std::strerror(errno);
        std::fclose(f);
        return false;
    }
    f_ = f;
    name_ = path;
    ahead_ = -2;
    line_ = 1;
    midline_ = false;
    return true;
}

int Source::raw() {
    int c = getc_unlocked(f_);
    if (c == EOF && std::ferror(f_))
        throw IoError{E_INPUT_READ, "READ", name_, std::string("the file cannot be read: ") + std::strerror(errno) +
                          " (line " + std::to_string(line_) + ")"};
    return c;
}

int Source::peek() {
    if (ahead_ != -2) return ahead_;
    int c = raw();
    if (c == '\r') {
        int n = raw();
        if (n == '\n' || n == EOF) {
            c = '\n';
        } else {
            ungetc(n, f_);
        }
    }
    ahead_ = c;
    return c;
}

int Source::get() {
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

void Source::skip_line() {
    for (;;) {
        int c = get();
        if (c == '\n' || c == EOF) return;
    }
}

}  // namespace planefe

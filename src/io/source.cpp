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
        why = S_ISDIR(st.st_mode) ? "is a directory" : std::strerror(errno);
        std::fclose(f);
        return false;
    }
    f_ = f;
    name_ = path;
    ahead_ = -2;
    at_ = end_ = 0;
    line_ = 1;
    column_ = 0;
    return true;
}

int Source::refill() {
    if (!buf_) buf_ = std::make_unique<char[]>(BLOCK);
    for (;;) {
        ssize_t n = ::read(fileno(f_), buf_.get(), BLOCK);
        if (n > 0) {
            at_ = 1;
            end_ = static_cast<std::size_t>(n);
            return static_cast<unsigned char>(buf_[0]);
        }
        at_ = end_ = 0;
        if (n == 0) return EOF;
        if (errno == EINTR) continue;
        throw IoError{E_INPUT_READ, "READ", name_, std::string("the file cannot be read: ") + std::strerror(errno) +
                          " (line " + std::to_string(line_) + ")"};
    }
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

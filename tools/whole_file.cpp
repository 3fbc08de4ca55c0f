/*
 * Loads a file through C stdio into one string, holding any failure as an errno value until the
 * stream is closed and only then throwing.
 */
#include "whole_file.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tool_error.hpp"

namespace planefe::tools {

std::string read_whole_file(const std::string& path, const std::string& what,
                            const std::function<bool(std::string_view)>& plausible) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) throw ToolError(path + ": " + what + " cannot be opened: " + std::strerror(errno));
    std::string text;
    int err = 0;
    struct stat st {};
    bool known = ::fstat(::fileno(f), &st) == 0;
    if (known && S_ISDIR(st.st_mode)) {
        err = EISDIR;
    } else {
        errno = 0;
        // A size of 0 proves nothing, as /proc files report it too, so the loop below still reads
        // to the end; it also picks up bytes added since fstat.
        if (known && S_ISREG(st.st_mode) && st.st_size > 0) {
            text.resize(static_cast<std::size_t>(st.st_size));
            text.resize(std::fread(text.data(), 1, text.size(), f));
        }
        char buf[1 << 16];
        for (std::size_t n; !std::ferror(f) && (n = std::fread(buf, 1, sizeof buf, f)) > 0;) {
            text.append(buf, n);
            // The sizes match only when text was empty before this block, so later blocks go
            // untested.
            if (text.size() == n && !plausible(text)) break;
        }
        if (std::ferror(f)) err = errno ? errno : EIO;
    }
    // err was saved earlier because fclose may change errno.
    std::fclose(f);
    if (err) throw ToolError(path + ": " + what + " cannot be read: " + std::strerror(err));
    return text;
}

}  // namespace planefe::tools

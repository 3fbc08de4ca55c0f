#include "output_files.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

#include "io/output_file.hpp"
#include "tool_error.hpp"

namespace planefe::tools {

FileBody text_body(const std::string& text) {
    return [&text](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); };
}

void write_file(const std::string& path, const std::string& text) { write_files({path}, {text_body(text)}); }

void write_stdout(const FileBody& body) {
    errno = 0;
    bool ok = body(stdout);
    ok = std::fflush(stdout) == 0 && ok;
    if (!ok) throw ToolError(std::string("the standard output cannot be written: ") + std::strerror(errno ? errno : EIO));
}

void check_outputs(const std::vector<std::string>& paths) {
    for (const std::string& p : paths)
        if (std::string why = output_problem(p); !why.empty()) throw ToolError(p + ": the file cannot be written: " + why);
}

void write_files(const std::vector<std::string>& paths, const std::vector<FileBody>& bodies) {
    std::size_t n = paths.size();
    std::vector<OutputFile> out(n);
    auto fail = [&](std::size_t k, int err) {
        std::string why = err ? std::strerror(err) : "an input/output error";
        for (OutputFile& f : out) discard_output(f);
        throw ToolError(paths[k] + ": the file cannot be written: " + why);
    };
    bool together = true;
    for (std::size_t k = 0; k < n; ++k) {
        if (int e = open_output(paths[k], out[k])) {
            std::string why = output_problem(paths[k]);
            for (OutputFile& f : out) discard_output(f);
            throw ToolError(paths[k] + ": the file cannot be written: " + (why.empty() ? std::strerror(e) : why));
        }
        together = together && !out[k].direct;
    }
    // Each body through a stream of its own on a copy of the descriptor, which
    // commit_output then completes; 0 or the errno of the failure.
    auto write = [&](std::size_t k) {
        std::FILE* f = ::fdopen(::dup(out[k].fd), "wb");
        if (!f) return errno;
        std::vector<char> buffer(1 << 20);
        std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
        errno = 0;
        bool ok = bodies[k](f);
        int err = ok ? 0 : (errno ? errno : EIO);
        if (std::fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
        return err;
    };
    // Files of their own are written at once, each on a thread; a device or
    // a pipe, which two of the names may share, one file after another, as
    // is everything when no thread can be had.
    std::vector<int> err(n, 0);
    std::size_t started = 0;
    {
        std::vector<std::jthread> threads;
        if (together) {
            try {
                for (; started + 1 < n; ++started)
                    threads.emplace_back([&, k = started + 1] { err[k] = write(k); });
            } catch (const std::system_error&) {
            }
        }
        if (n > 0) err[0] = write(0);
        for (std::size_t k = started + 1; k < n; ++k) err[k] = write(k);
    }
    for (std::size_t k = 0; k < n; ++k)
        if (err[k]) fail(k, err[k]);
    for (std::size_t k = 0; k < n; ++k)
        if (int e = commit_output(out[k], false)) fail(k, e);
}

}  // namespace planefe::tools

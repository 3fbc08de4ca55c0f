#include "output_files.hpp"

#include <algorithm>
#include <filesystem>
#include <thread>

#include "tool_error.hpp"

namespace planefe::tools {

void write_file(const std::string& path, const std::string& text) {
    write_files({path}, {[&](std::FILE* f) { return std::fwrite(text.data(), 1, text.size(), f) == text.size(); }});
}

void write_files(const std::vector<std::string>& paths, const std::vector<FileBody>& bodies) {
    std::vector<std::string> done;  // temporary files complete so far
    auto fail = [&](const std::string& path) {
        for (const std::string& t : done) std::remove(t.c_str());
        throw ToolError(path + ": the file cannot be written");
    };
    std::size_t n = paths.size();
    std::vector<bool> direct(n);
    std::vector<std::string> target(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::error_code ec;
        direct[k] = std::filesystem::exists(paths[k], ec) && !std::filesystem::is_regular_file(paths[k], ec);
        // A device or a pipe is written directly; a rename would replace it.
        target[k] = direct[k] ? paths[k] : paths[k] + ".tmp";
    }
    // Files of their own are written at once, each on a thread; a device or
    // a pipe, which two of the names may share, one file after another.
    bool together = std::find(direct.begin(), direct.end(), true) == direct.end();
    auto write = [&](std::size_t k, std::FILE* f) {
        std::vector<char> buffer(1 << 20);
        std::setvbuf(f, buffer.data(), _IOFBF, buffer.size());
        bool ok = bodies[k](f);
        return std::fclose(f) == 0 && ok;
    };
    if (together) {
        std::vector<std::FILE*> files;
        for (std::size_t k = 0; k < n; ++k) {
            std::FILE* f = std::fopen(target[k].c_str(), "wb");
            if (!f) {
                for (std::size_t j = 0; j < k; ++j) std::fclose(files[j]), done.push_back(target[j]);
                fail(paths[k]);
            }
            files.push_back(f);
        }
        std::vector<char> ok(n, 0);
        {
            std::vector<std::jthread> threads;
            for (std::size_t k = 1; k < n; ++k) threads.emplace_back([&, k] { ok[k] = write(k, files[k]); });
            if (n > 0) ok[0] = write(0, files[0]);
        }
        done = target;
        for (std::size_t k = 0; k < n; ++k)
            if (!ok[k]) fail(paths[k]);
    } else {
        for (std::size_t k = 0; k < n; ++k) {
            std::FILE* f = std::fopen(target[k].c_str(), "wb");
            if (!f) fail(paths[k]);
            bool ok = write(k, f);
            if (!direct[k]) done.push_back(target[k]);
            if (!ok) fail(paths[k]);
        }
    }
    std::size_t t = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (direct[k]) continue;
        if (std::rename(done[t].c_str(), paths[k].c_str()) != 0) {
            done.erase(done.begin(), done.begin() + static_cast<std::ptrdiff_t>(t));
            fail(paths[k]);
        }
        ++t;
    }
}

}  // namespace planefe::tools

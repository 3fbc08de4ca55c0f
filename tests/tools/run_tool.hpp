// Running the real executables from the tools' tests: a command line in a
// folder, its standard input given, its output streams and status kept.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace tools_test {

inline std::string slurp(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void spit(const std::filesystem::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary);
    out << text;
}

struct Ran {
    int status = -1;
    std::string out, err;
};

// Runs `command` with the shell in `dir`, `input` on its standard input.
inline Ran run(const std::filesystem::path& dir, const std::string& command, const std::string& input = "") {
    spit(dir / "stdin.txt", input);
    std::string cmd = "cd '" + dir.string() + "' && " + command + " <stdin.txt >stdout.txt 2>stderr.txt";
    int raw = std::system(cmd.c_str());
    Ran r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(dir / "stdout.txt");
    r.err = slurp(dir / "stderr.txt");
    return r;
}

// A fresh folder for one test.
inline std::filesystem::path scratch(const std::string& name) {
    std::filesystem::path d = std::filesystem::path(testing::TempDir()) / ("planefe_" + name);
    std::filesystem::remove_all(d);
    std::filesystem::create_directories(d);
    return d;
}

inline std::string q(const std::string& s) { return "'" + s + "'"; }

}  // namespace tools_test

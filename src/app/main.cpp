// planefe: linear static finite-element analysis of plane structures.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/run.hpp"

int main(int argc, char** argv) {
    // A full disk or a file-size limit must surface as a write error, not a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    return planefe::planefe_main(stdin, stdout, stderr, std::move(args), true);
}

// planefe: linear static finite-element analysis of plane structures.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "app/options.hpp"
#include "app/run.hpp"
#include "platform/cleanup.hpp"

int main(int argc, char** argv) {
    // A full disk or a file-size limit must surface as a write error, not a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // A report's temporary file goes with the process that SIGTERM, SIGINT or SIGHUP ends.
    planefe::install_signal_cleanup();
    planefe::Options opt;
    std::string bad = planefe::parse_options(std::vector<std::string>(argv + 1, argv + argc), opt);
    if (!bad.empty()) {
        std::fprintf(stderr, "planefe: %s\nTry 'planefe --help' for more information.\n", bad.c_str());
        return 1;
    }
    if (opt.help || opt.version) {
        std::string text = opt.help ? planefe::usage_text("planefe") : planefe::version_text("planefe");
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    return planefe::planefe_main(stdin, stdout, stderr, opt, true);
}

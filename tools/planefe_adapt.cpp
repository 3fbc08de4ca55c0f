// planefe-adapt: a Gmsh geometry meshed, solved and meshed again until the
// estimated error reaches a target.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "adapt.hpp"
#include "tool_error.hpp"

int main(int argc, char** argv) {
    using namespace planefe::tools;
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        AdaptOptions opt = parse_adapt_options(std::vector<std::string>(argv + 1, argv + argc));
        if (opt.help) {
            std::fputs(ADAPT_HELP, stdout);
            return 0;
        }
        return adapt(opt);
    } catch (const ToolError& e) {
        std::fflush(stdout);
        std::fprintf(stderr, "planefe-adapt: error: %s\n", e.what());
        return 1;
    }
}

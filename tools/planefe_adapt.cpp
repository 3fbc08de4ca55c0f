// planefe-adapt: a Gmsh geometry meshed, solved and meshed again until the
// estimated error reaches a target.
#include <cstdio>
#include <string>
#include <vector>

#include "adapt.hpp"
#include "command_line.hpp"

int main(int argc, char** argv) {
    using namespace planefe::tools;
    return run_tool("planefe-adapt", argc, argv, [](const std::vector<std::string>& args, std::FILE*) {
        AdaptOptions opt = parse_adapt_options(args);
        if (opt.help || opt.version) {
            std::fputs(opt.help ? ADAPT_HELP : tool_version("planefe-adapt").c_str(), stdout);
            return 0;
        }
        return adapt(opt);
    });
}

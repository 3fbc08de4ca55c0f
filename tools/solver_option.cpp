#include "solver_option.hpp"

#include "tool_error.hpp"

namespace planefe::tools {

bool solver_option(const std::vector<std::string>& args, std::size_t& k, Options& opt) {
    const std::string& a = args[k];
    std::string name = a.substr(0, a.find('='));
    if (name != "--solver" && name != "--threads") return false;
    std::vector<std::string> given{a};
    if (a.find('=') == std::string::npos && k + 1 < args.size()) given.push_back(args[++k]);
    Options o = opt;
    std::string why = parse_options(given, o);
    if (!why.empty()) throw ToolError(why);
    opt.solver = o.solver;
    opt.threads = o.threads;
    return true;
}

}  // namespace planefe::tools

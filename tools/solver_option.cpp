/*
 * Hands the option to parse_options on a copy, so a rejected value throws before opt changes and
 * only solver and threads are copied back.
 */
#include "solver_option.hpp"

#include "tool_error.hpp"

namespace planefe::tools {

bool solver_option(const std::string& name, const std::string& value, Options& opt) {
    if (name != "--solver" && name != "--threads") return false;
    Options o = opt;
    std::string why = parse_options({name + "=" + value}, o);
    if (!why.empty()) throw ToolError(why);
    opt.solver = o.solver;
    opt.threads = o.threads;
    return true;
}

}  // namespace planefe::tools

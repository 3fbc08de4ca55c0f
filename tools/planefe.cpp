// planefe: linear static finite-element analysis of plane structures. With
// --vtu the same run also saves its results as planefe-vtk does, for
// planefe-plot, planefe-summary and ParaView: the program's steps (app/) with
// the tools' writer of the saved results.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis.hpp"
#include "app/options.hpp"
#include "app/run.hpp"
#include "io/errors.hpp"
#include "support_groups.hpp"
#include "tool_error.hpp"
#include "vtu.hpp"

int main(int argc, char** argv) {
    using namespace planefe;
    // A full disk or a file-size limit must surface as a write error, not a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    Options opt;
    std::string bad = parse_options(std::vector<std::string>(argv + 1, argv + argc), opt);
    tools::Units units;
    if (bad.empty()) bad = tools::parse_units(opt.units, units);
    if (!bad.empty()) {
        std::fprintf(stderr, "planefe: %s\nTry 'planefe --help' for more information.\n", bad.c_str());
        return 1;
    }
    if (opt.help || opt.version) {
        std::string text = opt.help ? usage_text("planefe") : version_text("planefe");
        std::fputs(text.c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    RunExtras extras;
    std::vector<tools::SupportGroup> groups;
    auto [mesh, gauss] = tools::result_files(opt.vtu);
    bool written = false;
    if (!opt.vtu.empty()) {
        // The groups that planefe-mesh recorded beside the model, read before the work.
        extras.prepare = [&](Files& S, Problem& P) {
            try {
                groups = tools::read_support_groups(S.input.name(), P.M.NNODES);
            } catch (const tools::ToolError& e) {
                throw IoError{E_INPUT_READ, "READ", tools::groups_file_of(S.input.name()), e.what()};
            }
        };
        extras.write = [&](Files&, Problem& P) {
            tools::Solution R;
            tools::take_solution(P, R);
            R.units = units;
            R.groups = std::move(groups);
            try {
                tools::write_results(R, tools::vtu_format(opt.vtu_format, R.M.NNODES), opt.vtu);
            } catch (const tools::ToolError& e) {
                throw IoError{E_WRITE, "WRITE", mesh, e.what()};
            }
            written = true;
        };
    }
    int status = planefe_main(stdin, stdout, stderr, opt, true, extras);
    if (written) {
        std::printf("planefe: wrote %s, %s\n", mesh.c_str(), gauss.c_str());
        if (std::fflush(stdout) != 0) return 1;
    }
    return status;
}

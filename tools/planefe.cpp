// planefe: linear static finite-element analysis of plane structures. With
// --vtu the same run also saves its results as planefe-vtk does, for
// planefe-plot, planefe-summary and ParaView: the program's steps (app/) with
// the tools' writer of the saved results.
#include <csignal>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis.hpp"
#include "command_line.hpp"
#include "app/options.hpp"
#include "app/run.hpp"
#include "io/errors.hpp"
#include "output_files.hpp"
#include "platform/cleanup.hpp"
#include "platform/open_files.hpp"
#include "support_groups.hpp"
#include "tool_error.hpp"
#include "vtu.hpp"

int main(int argc, char** argv) {
    using namespace planefe;
    // A full disk or a file-size limit must surface as a write error, not a signal.
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    // A report's or a grid's temporary file goes with the process that
    // SIGTERM, SIGINT or SIGHUP ends.
    install_signal_cleanup();
    allow_open_files_to_the_hard_limit();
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
    std::vector<std::string> written;  // the files of the saved results
    if (!opt.vtu.empty()) {
        // Before the work: the files of the saved results must be creatable,
        // and the groups that planefe-mesh recorded beside the model are read.
        extras.prepare = [&](Files& S, Problem& P) {
            for (const std::string& path : tools::result_paths(tools::set_name_list(P.M), opt.vtu)) {
                try {
                    tools::check_outputs({path});
                } catch (const tools::ToolError& e) {
                    throw IoError{E_WRITE, "WRITE", path, e.what()};
                }
            }
            try {
                groups = tools::read_support_groups(S.input.name(), P.M.NNODES);
            } catch (const tools::ToolError& e) {
                throw IoError{E_INPUT_READ, "READ", tools::groups_file_of(S.input.name()), e.what()};
            }
        };
        extras.write = [&](Files&, Problem& P) {
            // Each set recovered again after the report, its solution
            // referring to the run's model.
            std::vector<tools::Solution> sets(static_cast<std::size_t>(result_sets(P.M)));
            std::shared_ptr<const Model> model(std::shared_ptr<void>(), &P.M);
            for (std::size_t s = 0; s < sets.size(); ++s) {
                tools::take_solution(P, static_cast<int>(s), model, sets[s]);
                sets[s].units = units;
                sets[s].groups = groups;
            }
            try {
                written = tools::write_results(sets, tools::vtu_format(opt.vtu_format, P.M.NNODES), opt.vtu);
            } catch (const tools::ToolError& e) {
                throw IoError{E_WRITE, "WRITE", tools::result_files(opt.vtu).first, e.what()};
            }
        };
    }
    int status = planefe_main(stdin, stdout, stderr, opt, true, extras);
    if (!written.empty()) tools::say_written("planefe", written);
    return status;
}

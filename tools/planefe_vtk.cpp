// planefe-vtk: the analysis of a model file saved as VTK unstructured grids.
#include <cstdio>
#include <string>
#include <vector>

#include "analysis.hpp"
#include "command_line.hpp"
#include "output_files.hpp"
#include "solver_option.hpp"
#include "support_groups.hpp"
#include "tool_error.hpp"
#include "vtu.hpp"

namespace {

// The text main prints for --help. A change to the options or formats that main accepts has to be
// made here too. The 5000-node default for the format is not tested in main, which hands
// vtu_format the node count instead.
const char* const HELP =
    "usage: planefe-vtk MODEL OUT[.vtu] [--format ascii|raw|base64] [--units \"LENGTH, FORCE, STRESS\"]\n"
    "                   [--solver exact|sparse|auto] [--threads N]\n"
    "\n"
    "Runs the analysis of the planefe input file MODEL exactly as planefe does and saves\n"
    "its results, as planefe --vtu OUT does in the program's own run:\n"
    "  OUT.vtu        the mesh, its points the nodes (a node on an interface once for each\n"
    "                 material around it, with that material's values): point data node,\n"
    "                 material, displacement, displacement_magnitude, reaction, force (the\n"
    "                 nodal forces given), support (1 x held, 2 y held, 4 a spring, summed),\n"
    "                 stress (the report's four components: x, y, xy, z; in axisymmetry r,\n"
    "                 z, rz and the hoop stress), von_mises, tresca, principal_stress\n"
    "                 (sigma_1 >= sigma_2 in the plane), principal_angle (of sigma_1 from x,\n"
    "                 degrees), strain (the report's four) and elements_around; cell data\n"
    "                 element, material, analysis_type, area, volume; field data title,\n"
    "                 the units, applied_load (FX, FY and its moment about the origin) and\n"
    "                 the support groups that planefe-mesh recorded in MODEL's .groups file;\n"
    "  OUT_gauss.vtu  one vertex per integration point, in the report's order: element,\n"
    "                 point, analysis_type, strain (EPSX EPSY GXY EPSZ), stress (SIGX SIGY TXY\n"
    "                 SIGZ), von_mises, the values the report prints.\n"
    "Nodal values come from each element's integration points (the field fitted to them,\n"
    "taken at the element's nodes: biquadratic through 3 x 3 points, linear fitted to a\n"
    "six-node triangle's 6) averaged over the elements of one material around the node.\n"
    "A name without .vtu gets it. planefe-plot and planefe-summary read both files back.\n"
    "A model of several load cases (or of named ones, or with combinations) gives these\n"
    "two grids for each case and combination, OUT_SET.vtu and OUT_SET_gauss.vtu, and\n"
    "ParaView collections of them in that order, OUT.pvd and OUT_gauss.pvd, whose time\n"
    "steps 0, 1, ... are the sets.\n"
    "  --format F  ascii: the values as text (the default up to 5000 nodes);\n"
    "              raw: binary data appended after the XML, as VTK writes large data (the\n"
    "              default beyond 5000 nodes); base64: the same data base64-encoded.\n"
    "              Binary values keep every bit; text gives the shortest exact decimal.\n"
    "  --units U   the model's units, as \"mm, N, MPa\", recorded as field data\n"
    "  --solver S  the global system, as for planefe: exact, sparse, or auto (the default:\n"
    "              exact for linear elements within 5000 nodes and 3000 elements, sparse\n"
    "              for quadratic elements and beyond)\n"
    "  --threads N the threads of the solution, as for planefe (default: every processor)\n"
    "  --help, --version\n"
    "Options may come before or after the file names; \"--\" ends them.\n"
    "The console's progress lines go to the standard output, then a line naming the files\n"
    "written; warnings and errors go to the standard error. Exit status: 0 when written\n"
    "(and after the program's orderly stop, which writes nothing), 1 for an error, 2 for a\n"
    "singular stiffness matrix (nothing written).\n";

}  // namespace

// The run is one lambda handed to run_tool. Control goes from the options to the analysis of set
// 0, then to the derived sets, and last to one write of all the results. Wrong arguments leave it
// by a ToolError, an analysis that stops early by a returned status.
int main(int argc, char** argv) {
    using namespace planefe::tools;
    return run_tool("planefe-vtk", argc, argv, [](const std::vector<std::string>& args, std::FILE* err) {
        // The names listed here are handled in the loop below. A name added here needs a branch
        // there too, since the loop has no final else and would pass over it without a word.
        CommandLine c = parse_command_line(args, {"--format", "--units", "--solver", "--threads"});
        // Tested before the file count, so that --help and --version work without file names.
        if (c.help || c.version) {
            // Help wins if both flags are set. The string from tool_version lives until the whole
            // fputs call is over, so its c_str() stays valid.
            std::fputs(c.help ? HELP : tool_version("planefe-vtk").c_str(), stdout);
            return 0;
        }
        planefe::Options solver;  // --solver and --threads
        std::string format;
        Units units;
        for (const auto& [name, value] : c.options) {
            if (solver_option(name, value, solver)) continue;
            if (name == "--format") {
                // An empty value is refused as well, so format stays empty only when no --format
                // was given, and that empty string is what reaches vtu_format below.
                if (value != "ascii" && value != "raw" && value != "base64")
                    throw ToolError("--format " + value + ": ascii, raw or base64 expected");
                format = value;
            } else if (name == "--units") {
                // An empty value is no error here: it leaves units empty, as if the option were
                // absent.
                if (std::string bad = parse_units(value, units); !bad.empty()) throw ToolError(bad);
            }
        }
        if (c.files.size() != 2) throw ToolError("usage: planefe-vtk MODEL OUT.vtu [--format F] (see --help)");
        Analysis A;
        std::vector<SupportGroup> groups;
        // Once the model is read, before the solution: the files its sets
        // will be saved in must be creatable, and the groups beside it sound.
        auto prepare = [&](const planefe::Problem& P) {
            check_outputs(result_paths(set_name_list(P.M), c.files[1]));
            // Filled while analyse runs, through the capture by reference, and copied into all the
            // sets after the solution.
            groups = read_support_groups(c.files[0], P.M.NNODES);
        };
        // A returned value means stop now with that status, such as the 2 that HELP gives for a
        // singular matrix. An empty optional lets the run go on with A.S as set 0.
        if (auto status = analyse(c.files[0], A, solver, err, prepare)) return *status;
        // Every set's results first, then all the files at once: a set that
        // ends the run early leaves none written.
        std::vector<Solution> sets{A.S};
        // Set 0 is already in the vector, so the loop starts at 1: with 3 result sets it runs for
        // 1 and 2, with one set not at all.
        for (int s = 1; s < planefe::result_sets(A.P->M); ++s) {
            if (auto status = derive_set(A, s, err)) return *status;
            // The next derive_set works on the same A, so a copy is kept. Copying a Solution
            // copies the pointer M, not the Model behind it.
            sets.push_back(A.S);
        }
        for (Solution& S : sets) S.units = units, S.groups = groups;
        say_written("planefe-vtk", write_results(sets, vtu_format(format, A.P->M.NNODES), c.files[1]));
        return 0;
    });
}

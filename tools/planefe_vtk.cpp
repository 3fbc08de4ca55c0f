// planefe-vtk: the analysis of a model file as VTK unstructured grids.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis.hpp"
#include "tool_error.hpp"
#include "vtu.hpp"

namespace {

const char* const HELP =
    "usage: planefe-vtk MODEL OUT.vtu\n"
    "\n"
    "Runs the analysis of the planefe input file MODEL exactly as planefe does and writes\n"
    "  OUT.vtu        the mesh: point data node, displacement, reaction, stress (symmetric\n"
    "                 tensor XX YY ZZ XY YZ XZ, ZZ the out-of-plane or hoop stress, extrapolated\n"
    "                 from each element's integration points and averaged over the elements\n"
    "                 around the node), von_mises, elements_around; cell data element,\n"
    "                 material, area, volume;\n"
    "  OUT_gauss.vtu  one vertex per integration point, in the report's order: element,\n"
    "                 point, analysis_type, strain (EPSX EPSY GXY EPSZ), stress (SIGX SIGY TXY\n"
    "                 SIGZ), von_mises, the values the report prints.\n"
    "The console's progress lines go to the standard output, warnings and errors to the\n"
    "standard error. Exit status: 0 when written (and after the program's orderly stop,\n"
    "which writes nothing), 1 for an error, 2 for a singular stiffness matrix (nothing\n"
    "written).\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace planefe::tools;
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(HELP, stdout);
        return 0;
    }
    if (args.size() != 2) {
        std::fputs("planefe-vtk: error: usage: planefe-vtk MODEL OUT.vtu (see --help)\n", stderr);
        return 1;
    }
    // The grids are named OUT.vtu and OUT_gauss.vtu; a name without .vtu gets it.
    std::string stem = args[1];
    if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".vtu") stem.resize(stem.size() - 4);
    std::string out = stem + ".vtu";
    try {
        Analysis A;
        if (auto status = analyse(args[0], A)) return *status;
        std::string mesh = vtu_mesh(A), gauss = vtu_gauss(A);
        write_file(out, mesh);
        write_file(stem + "_gauss.vtu", gauss);
        return 0;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "planefe-vtk: error: %s\n", e.what());
        return 1;
    }
}

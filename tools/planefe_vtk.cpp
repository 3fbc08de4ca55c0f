// planefe-vtk: the analysis of a model file as VTK unstructured grids.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis.hpp"
#include "output_files.hpp"
#include "solver_option.hpp"
#include "tool_error.hpp"
#include "vtu.hpp"

namespace {

const char* const HELP =
    "usage: planefe-vtk MODEL OUT[.vtu] [--format ascii|raw|base64] [--solver exact|sparse|auto]\n"
    "                   [--threads N]\n"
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
    "A name without .vtu gets it. A model of several load cases (or of named ones, or\n"
    "with combinations) gives these two grids for each case and combination,\n"
    "OUT_NAME.vtu and OUT_NAME_gauss.vtu, and ParaView collections of them in their\n"
    "order, OUT.pvd and OUT_gauss.pvd, whose time steps 0, 1, ... are the sets.\n"
    "  --format F  ascii: the values as text (the default up to 5000 nodes);\n"
    "              raw: binary data appended after the XML, as VTK writes large data (the\n"
    "              default beyond 5000 nodes); base64: the same data base64-encoded.\n"
    "              Binary values keep every bit; text gives the shortest exact decimal.\n"
    "  --solver S  the global system, as for planefe: exact, sparse, or auto (the default:\n"
    "              exact within 5000 nodes and 3000 elements, sparse beyond)\n"
    "  --threads N the threads of the solution, as for planefe (default: every processor)\n"
    "Elements of 6, 8 and 9 nodes are written as VTK's quadratic triangle, quadratic quad\n"
    "and biquadratic quad; their nodal stresses come from the field of their integration\n"
    "points (biquadratic through 3 x 3 points, linear fitted to a triangle's 6), evaluated\n"
    "at every node, mid-side and centre nodes included.\n"
    "The console's progress lines go to the standard output, warnings and errors to the\n"
    "standard error. Exit status: 0 when written (and after the program's orderly stop,\n"
    "which writes nothing), 1 for an error, 2 for a singular stiffness matrix (nothing\n"
    "written).\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace planefe::tools;
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> files;
    planefe::Options solver;  // --solver and --threads
    bool format_given = false;
    VtuFormat format = VtuFormat::ASCII;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        for (std::size_t k = 0; k < args.size(); ++k) {
            std::string a = args[k];
            if (a == "--help" || a == "-h") {
                std::fputs(HELP, stdout);
                return 0;
            }
            if (a == "--format") {
                if (k + 1 >= args.size()) throw ToolError(a + ": a value is expected after it");
                std::string v = args[++k];
                if (v == "ascii") format = VtuFormat::ASCII;
                else if (v == "raw") format = VtuFormat::RAW;
                else if (v == "base64") format = VtuFormat::BASE64;
                else throw ToolError("--format " + v + ": ascii, raw or base64 expected");
                format_given = true;
            } else if (solver_option(args, k, solver)) {
            } else if (a.rfind("--", 0) == 0) {
                throw ToolError(a + ": unknown option (see --help)");
            } else {
                files.push_back(a);
            }
        }
        if (files.size() != 2) throw ToolError("usage: planefe-vtk MODEL OUT.vtu [--format F] (see --help)");
        // The grids are named OUT.vtu and OUT_gauss.vtu; a name without .vtu gets it.
        std::string stem = files[1];
        if (stem.size() > 4 && stem.substr(stem.size() - 4) == ".vtu") stem.resize(stem.size() - 4);
        Analysis A;
        if (auto status = analyse(files[0], A, solver)) return *status;
        const planefe::Model& M = A.P->M;
        if (!format_given) format = M.NNODES <= VTU_ASCII_NODES ? VtuFormat::ASCII : VtuFormat::RAW;
        if (planefe::result_sets(M) == 1 && !M.named_cases()) {
            write_files({stem + ".vtu", stem + "_gauss.vtu"},
                        {[&](std::FILE* f) { return write_vtu_mesh(A, format, f); },
                         [&](std::FILE* f) { return write_vtu_gauss(A, format, f); }});
            return 0;
        }
        // Every set's results first, then all the files at once: a set that
        // ends the run early leaves none written.
        std::vector<Analysis> sets{A};
        for (int s = 1; s < planefe::result_sets(M); ++s) {
            if (auto status = derive_set(A, s)) return *status;
            sets.push_back(A);
        }
        std::vector<std::string> paths, meshes, points;
        std::vector<FileBody> bodies;
        for (const Analysis& s : sets) {
            meshes.push_back(stem + "_" + s.name + ".vtu");
            points.push_back(stem + "_" + s.name + "_gauss.vtu");
            paths.push_back(meshes.back());
            bodies.push_back([&](std::FILE* f) { return write_vtu_mesh(s, format, f); });
            paths.push_back(points.back());
            bodies.push_back([&](std::FILE* f) { return write_vtu_gauss(s, format, f); });
        }
        std::string pvd_mesh = vtu_collection(meshes, sets), pvd_points = vtu_collection(points, sets);
        paths.push_back(stem + ".pvd");
        bodies.push_back([&](std::FILE* f) { return std::fputs(pvd_mesh.c_str(), f) >= 0; });
        paths.push_back(stem + "_gauss.pvd");
        bodies.push_back([&](std::FILE* f) { return std::fputs(pvd_points.c_str(), f) >= 0; });
        write_files(paths, bodies);
        return 0;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "planefe-vtk: error: %s\n", e.what());
        return 1;
    }
}

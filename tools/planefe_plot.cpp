// planefe-plot: the analysis of a model file drawn as a picture, SVG or PNG.
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis.hpp"
#include "plot.hpp"
#include "solver_option.hpp"
#include "tool_error.hpp"

namespace {

const char* const HELP =
    "usage: planefe-plot MODEL OUT.svg|OUT.png [--field sx|sy|txy|vm|ux|uy] [--scale S]\n"
    "                    [--units \"LENGTH, FORCE, STRESS\"] [--format svg|png] [--mesh edges|outline]\n"
    "                    [--case NAME] [--solver exact|sparse|auto] [--threads N]\n"
    "\n"
    "Runs the analysis of the planefe input file MODEL exactly as planefe does and draws\n"
    "the undeformed mesh in grey and the deformed mesh coloured by a nodal field:\n"
    "  --field F   vm von Mises stress (default), sx, sy, txy stresses, ux, uy displacements;\n"
    "              stresses are extrapolated from each element's integration points and\n"
    "              averaged over the elements around each node; across each element the\n"
    "              colour follows the field interpolated from its nodes' values by the\n"
    "              element's shape functions (a quadratic element is painted as small\n"
    "              triangles of its natural coordinates, its edges drawn as the curves\n"
    "              through their corner and mid-side nodes). A field\n"
    "              whose values agree within 1e-9 of the largest is drawn in one colour\n"
    "              and labelled uniform with its value.\n"
    "  --scale S   displacement magnification, S > 0 (default: the largest displacement is\n"
    "              drawn as a tenth of the model's size)\n"
    "  --units U   the model's units, as \"mm, N, MPa\": shown with the field's name, the\n"
    "              scale bar and the forces (default: none shown)\n"
    "  --format F  svg or png; by default png when OUT ends in .png, svg otherwise\n"
    "  --mesh M    edges: every element's edges drawn, the field as cells of each element\n"
    "              (the default up to 5000 elements); outline: the model's outline only,\n"
    "              and in SVG the field merged into cells of the picture's pixels, so\n"
    "              that the file's size does not grow with the model (the default beyond)\n"
    "Supports are green wedges on the side that holds each direction (a circle for a\n"
    "spring), nodal forces magenta arrows scaled to the largest one, all drawn at the\n"
    "deformed nodes (with --mesh outline, one symbol of a kind per 8 x 8 pixels); a\n"
    "scale bar gives lengths in model units. A PNG is a raster of twice the SVG's size.\n"
    "  --case NAME the load case or combination drawn (default: the first case)\n"
    "  --solver S, --threads N  the global system and the threads, as for planefe:\n"
    "              exact, sparse, or auto (the default: exact within 5000 nodes and 3000\n"
    "              elements, sparse beyond); N threads (default: every processor)\n"
    "Console lines, errors and exit statuses as for planefe-vtk: 0 written, 1 error,\n"
    "2 singular stiffness matrix (nothing written).\n";

}  // namespace

int main(int argc, char** argv) {
    using namespace planefe::tools;
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> files;
    planefe::Options solver;  // --solver and --threads
    PlotOptions opt;
    std::string set_name;
    try {
        std::vector<std::string> args(argv + 1, argv + argc);
        for (std::size_t k = 0; k < args.size(); ++k) {
            std::string a = args[k];
            if (a == "--help" || a == "-h") {
                std::fputs(HELP, stdout);
                return 0;
            }
            if (a == "--field" || a == "--scale" || a == "--units" || a == "--format" || a == "--mesh" ||
                a == "--case") {
                if (k + 1 >= args.size()) throw ToolError(a + ": a value is expected after it");
                std::string v = args[++k];
                if (a == "--case") {
                    set_name = v;
                } else if (a == "--field") {
                    if (v != "sx" && v != "sy" && v != "txy" && v != "vm" && v != "ux" && v != "uy")
                        throw ToolError("--field " + v + ": sx, sy, txy, vm, ux or uy expected");
                    opt.field = v;
                } else if (a == "--scale") {
                    char* end = nullptr;
                    opt.scale = std::strtod(v.c_str(), &end);
                    if (v.empty() || *end != '\0' || !std::isfinite(opt.scale))
                        throw ToolError("--scale " + v + ": a number expected");
                    if (!(opt.scale > 0.0))
                        throw ToolError("--scale " + v + ": the magnification must be positive");
                    opt.scale_given = true;
                } else if (a == "--units") {
                    plot_units(v);
                    opt.units = v;
                } else if (a == "--mesh") {
                    if (v != "edges" && v != "outline") throw ToolError("--mesh " + v + ": edges or outline expected");
                    opt.mesh = v;
                } else {
                    if (v != "svg" && v != "png") throw ToolError("--format " + v + ": svg or png expected");
                    opt.format = v;
                }
            } else if (solver_option(args, k, solver)) {
            } else if (a.rfind("--", 0) == 0) {
                throw ToolError(a + ": unknown option (see --help)");
            } else {
                files.push_back(a);
            }
        }
        if (files.size() != 2) throw ToolError("usage: planefe-plot MODEL OUT.svg [--field F] [--scale S] (see --help)");
        Analysis A;
        if (auto status = analyse(files[0], A, solver)) return *status;
        if (!set_name.empty()) {
            int set = set_named(A.P->M, set_name);
            if (set < 0)
                throw ToolError("--case " + set_name + ": the model has no load case or combination of this name" +
                                (A.P->M.named_cases() ? " (it has " + set_names(A.P->M) + ")" : ""));
            if (set > 0)
                if (auto status = derive_set(A, set)) return *status;
        }
        write_picture(A, opt, files[1]);
        return 0;
    } catch (const ToolError& e) {
        std::fprintf(stderr, "planefe-plot: error: %s\n", e.what());
        return 1;
    }
}

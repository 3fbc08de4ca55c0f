// planefe-plot: a solution drawn as a picture, PNG, SVG or PDF: the saved
// results read back, or a model file solved as planefe solves it.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis.hpp"
#include "command_line.hpp"
#include "fields.hpp"
#include "output_files.hpp"
#include "platform/progress.hpp"
#include "plot.hpp"
#include "solver_option.hpp"
#include "tool_error.hpp"
#include "vtu_read.hpp"

namespace {

// Turns the command line into a PlotOptions and a solution, and hands both to write_picture. The
// options are checked one by one, then the output name, and after that the input is read or
// solved. The input's ending picks the source: a .vtu name is read straight into a Solution, while
// another name goes through analyse and, for a later set named by --case, derive_set. Both ways
// end in write_picture and the closing say_written line. Bad arguments leave by a thrown
// ToolError, a stopped analysis by returning its status before anything is drawn.
const char* const HELP =
    "usage: planefe-plot RESULTS.vtu|MODEL OUT.png|OUT.svg|OUT.pdf [--field F] [--scale S]\n"
    "                    [--units \"LENGTH, FORCE, STRESS\"] [--format png|svg|pdf] [--mesh edges|outline]\n"
    "                    [--case NAME] [--solver exact|sparse|auto] [--threads N]\n"
    "\n"
    "Draws a solution: the undeformed mesh in grey and the deformed mesh coloured by a\n"
    "nodal field. RESULTS.vtu is read back as planefe --vtu or planefe-vtk saved it (no\n"
    "second solution); any other name is a planefe input file, analysed exactly as planefe\n"
    "does.\n"
    "  --field F   vm von Mises stress (the default), tresca, sx, sy, txy, sz (hoop: the\n"
    "              hoop stress in axisymmetry, where x is the radius r and y the axis z),\n"
    "              s1, s2 the principal stresses in the plane and angle that of s1 (from\n"
    "              x, degrees), ux, uy, u = |u| the displacements, ex, ey, gxy, ez the\n"
    "              strains. Nodal values come from each element's integration points,\n"
    "              averaged over the elements of one material around each node, so that\n"
    "              an interface shows both materials' values; across each element the\n"
    "              colour follows the field interpolated from its nodes by the element's\n"
    "              shape functions (a quadratic element is painted as small triangles of\n"
    "              its natural coordinates, its edges drawn as the curves through their\n"
    "              corner and mid-side nodes). A field whose values agree within 1e-9 of\n"
    "              the largest is drawn in one colour and labelled uniform with its value.\n"
    "              Of the error estimate: rsx, rsy, rtxy, rsz, rvm the stresses recovered\n"
    "              by the least-squares fit over the patch of elements of one material\n"
    "              around each node; error each element's estimated error in the energy\n"
    "              norm, one colour per element.\n"
    "  --scale S   displacement magnification, S >= 0; 0 draws the undeformed shape\n"
    "              (default: the largest displacement is drawn as a tenth of the model's\n"
    "              size)\n"
    "  --units U   the model's units, as \"mm, N, MPa\": shown with the field's name, the\n"
    "              scale bar and the forces (default: those the saved results hold, else\n"
    "              none)\n"
    "  --format F  png, svg or pdf; by default that of OUT's ending, which must be one of\n"
    "              them\n"
    "  --mesh M    edges: every element's edges drawn, the field as cells of each element\n"
    "              (the default up to 5000 elements); outline: the model's outline only,\n"
    "              and in SVG the field merged into cells of the picture's pixels, so\n"
    "              that the file's size does not grow with the model (the default beyond)\n"
    "  --case NAME for a MODEL, the load case or combination drawn (default: the first\n"
    "              case); the saved results of a model of several sets are a grid per set,\n"
    "              OUT_SET.vtu, drawn as such\n"
    "  --solver S, --threads N  for a MODEL, the global system and the threads as for\n"
    "              planefe: exact, sparse, or auto (the default: exact for linear\n"
    "              elements within 5000 nodes and 3000 elements, sparse for quadratic\n"
    "              elements and beyond); N threads (default: every processor)\n"
    "  --help, --version\n"
    "Supports are green wedges on the side that holds each direction (a circle for a\n"
    "spring), nodal forces magenta arrows scaled to the largest one, all drawn at the\n"
    "deformed nodes (with --mesh outline, one symbol of a kind per 8 x 8 pixels); a\n"
    "scale bar gives lengths in model units; the colour bar's ticks fall on round values\n"
    "between its minimum and maximum. A PNG is a raster of twice the SVG's size; a PDF\n"
    "holds the field as such an image under lines and text.\n"
    "Options may come before or after the file names; \"--\" ends them. Console lines,\n"
    "errors and exit statuses as for planefe-vtk: 0 written (a last line names the file),\n"
    "1 error, 2 singular stiffness matrix (nothing written).\n";

// The length is tested first because size() - 4 would wrap round for a shorter name and compare
// would throw. At least one character must stand before the ending: "a.vtu" counts as saved
// results, ".vtu" alone as a model. The match is case-sensitive, so "a.VTU" is taken for a model
// too.
bool saved_results(const std::string& path) {
    return path.size() > 4 && path.compare(path.size() - 4, 4, ".vtu") == 0;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace planefe::tools;
    // The lambda's result is 0 once the picture is written, or the status that analyse or
    // derive_set handed back; err is there to be passed on to these two.
    return run_tool("planefe-plot", argc, argv, [](const std::vector<std::string>& args, std::FILE* err) {
        // These names are the ones followed by a value. The loop below treats --format as its last
        // else, so a name added here needs a branch of its own, or its value would be checked as a
        // picture format.
        CommandLine c = parse_command_line(
            args, {"--field", "--scale", "--units", "--format", "--mesh", "--case", "--solver", "--threads"});
        // Comes before the count of file names, so that --help works with no files given.
        if (c.help || c.version) {
            std::fputs(c.help ? HELP : tool_version("planefe-plot").c_str(), stdout);
            return 0;
        }
        planefe::Options solver;  // --solver and --threads
        // Remembers that a solver option was given, which the values in solver alone could not
        // tell from their defaults; saved results refuse such options.
        bool solving = false;
        PlotOptions opt;
        // Empty stands for no --case, which draws the first set.
        std::string case_name;
        for (const auto& [a, v] : c.options) {
            // Tried first on every option; it answers true for those it takes and stores them in
            // solver, so the branches below see the rest.
            if (solver_option(a, v, solver)) {
                solving = true;
            } else if (a == "--case") {
                case_name = v;
            } else if (a == "--field") {
                // The key may come from either of two tables, the fields of fields.hpp ("vm") or
                // those of the error estimate ("rvm"). A wrong key stops here, before the input is
                // opened.
                if (!find_field(v) && !estimate_field(v))
                    throw ToolError("--field " + v + ": " + plot_field_keys() + " expected");
                opt.field = v;
            } else if (a == "--scale") {
                char* end = nullptr;
                opt.scale = std::strtod(v.c_str(), &end);
                // strtod leaves end at the first character it did not use, so "2.5x" is refused at
                // the x. An empty text needs its own test, because end then points at the
                // terminating null as after a full match. isfinite refuses "inf", "nan" and
                // overflow such as "1e999", which strtod accepts.
                if (v.empty() || *end != '\0' || !std::isfinite(opt.scale))
                    throw ToolError("--scale " + v + ": a number expected");
                if (opt.scale < 0.0) throw ToolError("--scale " + v + ": the magnification must not be negative");
                // Tells a given 0, the undeformed shape, from the default 0.0 of PlotOptions, for
                // which plot_scale works out a magnification.
                opt.scale_given = true;
            } else if (a == "--units") {
                Units u;
                // Parsed for the check alone: u is dropped and the text itself is kept, as
                // PlotOptions holds the units as given.
                if (std::string bad = parse_units(v, u); !bad.empty()) throw ToolError(bad);
                opt.units = v;
            } else if (a == "--mesh") {
                if (v != "edges" && v != "outline") throw ToolError("--mesh " + v + ": edges or outline expected");
                opt.mesh = v;
            } else {
                if (v != "svg" && v != "png" && v != "pdf") throw ToolError("--format " + v + ": png, svg or pdf expected");
                opt.format = v;
            }
        }
        if (c.files.size() != 2)
            throw ToolError("usage: planefe-plot RESULTS.vtu|MODEL OUT.png [--field F] [--scale S] (see --help)");
        // A name of no known format, or a picture that cannot be made, is refused before any work.
        picture_format(opt, c.files[1]);
        check_outputs({c.files[1]});
        if (saved_results(c.files[0])) {
            // Saved results are one set already solved, so these options would have nothing to act
            // on; they are refused instead of being ignored. With both kinds given, the message
            // names the solver options.
            if (solving || !case_name.empty())
                throw ToolError(std::string(solving ? "--solver, --threads" : "--case") + ": " + c.files[0] +
                                " holds saved results of one set, solved already");
            Solution R;
            planefe::progress_step("reading the saved results");
            read_vtu_mesh(c.files[0], R);
            write_picture(R, opt, c.files[1]);
        } else {
            Analysis A;
            // The condition asks whether a status is present, not whether it is nonzero: none
            // means carry on, and one that is present becomes the tool's result unchanged.
            if (auto status = analyse(c.files[0], A, solver, err)) return *status;
            if (!case_name.empty()) {
                const planefe::Model& M = A.P->M;
                int set = set_named(M, case_name);
                // The names are known once the model has been read, so unlike the other options
                // --case is checked after analyse. set_named marks an unknown name with a negative
                // index.
                if (set < 0)
                    throw ToolError("--case " + case_name + ": the model has no load case or combination of this name" +
                                    (M.named_cases() ? " (it has " + set_names(M) + ")" : ""));
                // A.S already holds set 0 after analyse, so only a later set has to be derived. In
                // a model with the cases A and B, --case A gives 0 and goes straight to the
                // drawing, while --case B gives 1 and has A.S replaced first.
                if (set > 0)
                    if (auto status = derive_set(A, set, err)) return *status;
            }
            write_picture(A.S, opt, c.files[1]);
        }
        say_written("planefe-plot", {c.files[1]});
        return 0;
    });
}

/*
 * Turns the argument list into one checked set of options for the adaptive loop. The arguments are
 * first split into named options and file names; the loop's own options are then checked and
 * stored one by one, while those meant for the mesh converter are collected and handed to its
 * parser at the end. That parser therefore runs only after the files and the target are known to
 * be present. A bad value raises ToolError at once, so a caller gets either a complete result or
 * none. The help text sits here too.
 */
#include "adapt_options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "command_line.hpp"
#include "solver_option.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

// Parses the whole text as one number above zero. The empty check is needed because strtod stops
// at once on "", where *end is already the terminator. Trailing characters as in "3mm" leave end
// short of it, and isfinite refuses "inf", "nan" and overflowing values such as 1e999. A value too
// small to represent, such as 1e-999, comes back as 0 and fails the second test.
double positive(const std::string& opt, const std::string& text) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v)) throw ToolError(opt + " " + text + ": a number expected");
    if (!(v > 0.0)) throw ToolError(opt + " " + text + ": a positive number expected");
    return v;
}

}  // namespace

AdaptOptions parse_adapt_options(const std::vector<std::string>& args) {
    AdaptOptions o;
    std::vector<std::string> valued = {"--target",        "--max-steps", "--order", "--size", "--refine-limit",
                                       "--coarsen-limit", "--gmsh",      "--format"};
    for (const char* s : SOLVER_OPTIONS) valued.push_back(s);
    for (const std::string& m : mesh_option_names()) valued.push_back(m);
    CommandLine c = parse_command_line(args, valued, {"--incomplete", "--recombine", "--keep-steps"});
    // Returned before the checks on files and target, so that --help works alone; the other fields
    // keep their defaults.
    if (c.help || c.version) {
        o.help = c.help;
        o.version = c.version;
        return o;
    }
    // planefe-mesh's options, read by its own parser below.
    std::vector<std::string> mesh_args;
    bool target_given = false, titled = false;
    // Options are taken in turn, so a repeated single-valued one keeps its last value, while
    // repeated mesh options are all passed on in order. The solver options are stored by the call
    // in the condition itself, which is why that branch is empty.
    for (const auto& [name, v] : c.options) {
        const std::vector<std::string>& mesh = mesh_option_names();
        if (std::find(mesh.begin(), mesh.end(), name) != mesh.end()) {
            mesh_args.push_back(name);
            mesh_args.push_back(v);
            titled = titled || name == "--title";
        } else if (solver_option(name, v, o.solver)) {
        } else if (name == "--incomplete") {
            o.incomplete = true;
        } else if (name == "--recombine") {
            o.recombine = true;
        } else if (name == "--keep-steps") {
            o.keep_steps = true;
        } else if (name == "--target") {
            // One trailing % is dropped: "1%" becomes "1". A lone "%" becomes empty and "1%%"
            // becomes "1%", and positive refuses both.
            std::string t = !v.empty() && v.back() == '%' ? v.substr(0, v.size() - 1) : v;
            o.target = positive(name, t);
            if (!(o.target < 100.0)) throw ToolError("--target " + v + ": a relative error below 100 % expected");
            target_given = true;
        } else if (name == "--max-steps") {
            // Read as a double so that one helper serves all numbers: "1e1" gives 10, while 2.5
            // differs from its floor and is refused. The upper bound is tested before the cast, so
            // the value fits an int.
            double n = positive(name, v);
            if (n != std::floor(n) || n > 100) throw ToolError("--max-steps " + v + ": 1 to 100 steps");
            o.max_steps = static_cast<int>(n);
        } else if (name == "--order") {
            // Compared as text, so "1.0" is refused as well; the default 0, which leaves the order
            // to the geometry, cannot be asked for by value.
            if (v != "1" && v != "2") throw ToolError("--order " + v + ": 1 or 2 expected");
            o.order = v == "1" ? 1 : 2;
        } else if (name == "--size") {
            o.size = positive(name, v);
        } else if (name == "--refine-limit" || name == "--coarsen-limit") {
            // Both limits are factors, not fractions: with a refine limit of 4 and a coarsen limit
            // of 2, an element of size 8 may go down to 2 or up to 16. A factor of 1 allows no
            // change in that direction.
            double f = positive(name, v);
            if (f < 1.0) throw ToolError(name + " " + v + ": a factor of at least 1 expected");
            (name == "--refine-limit" ? o.refine_limit : o.coarsen_limit) = f;
        } else if (name == "--gmsh") {
            if (v.empty()) throw ToolError("--gmsh: the name of the Gmsh executable expected");
            o.gmsh = v;
        } else {
            // The last branch takes whatever name the others left, which is --format. A new option
            // needs its own branch above, or its value would be read as a format.
            if (v == "ascii") o.format = VtuFormat::ASCII;
            else if (v == "raw") o.format = VtuFormat::RAW;
            else if (v == "base64") o.format = VtuFormat::BASE64;
            else throw ToolError("--format " + v + ": ascii, raw or base64 expected");
            // Recorded apart from the value because the default ASCII looks the same as a chosen
            // one; without this flag adapt picks the format from the node count.
            o.format_given = true;
        }
    }
    if (c.files.size() != 2) throw ToolError("usage: planefe-adapt GEOMETRY.geo OUT --target T% [OPTIONS] (see --help)");
    o.geometry = c.files[0];
    o.out = c.files[1];
    if (!target_given) throw ToolError("--target T% is needed: the relative error in the energy norm to reach");
    // The mesh options checked now, each step's mesh put in later.
    mesh_args.push_back("--");
    // The geometry stands in for the mesh file that does not exist yet, so that bad materials or
    // loads are reported before any meshing; adapt replaces it at each step. The "--" before it
    // lets a name that starts with a dash pass as a file.
    mesh_args.push_back(o.geometry);
    o.mesh = parse_mesh_options(mesh_args);
    // For "models/hole.geo" the last slash is at 6, so the name starts at 7. Without a slash npos
    // + 1 wraps to 0 and the whole name is taken. With the 16 characters in front, the cut at 56
    // keeps the title within 72.
    if (!titled) o.mesh.title = "Adapted mesh of " + o.geometry.substr(o.geometry.find_last_of('/') + 1).substr(0, 56);
    return o;
}

// The defaults and ranges quoted here are plain text, to be changed together with AdaptOptions and
// the checks above. The bare % signs make the string unfit as a printf format. As an example of
// the size rule, an element with four times the target error is halved when quadratic (p = 2) and
// quartered when linear (p = 1), before the limits apply.
const char* const ADAPT_HELP =
    "usage: planefe-adapt GEOMETRY.geo OUT --target T% [OPTIONS] [planefe-mesh's options]\n"
    "\n"
    "Meshes the Gmsh geometry, solves the model, estimates its error and meshes it again\n"
    "with element sizes from the estimate, until the estimated relative error in the\n"
    "energy norm is at most T % or the step limit is reached. Prints one line per step\n"
    "(nodes, elements, the estimated error, the step's time) and the last step's five\n"
    "elements of the largest errors, and writes the last step's OUT.dat (the model),\n"
    "OUT.rep (its report, as planefe writes it), OUT.vtu and OUT_gauss.vtu (as\n"
    "planefe-vtk writes them).\n"
    "\n"
    "The loop:\n"
    "  --target T%         the relative error to reach, 0 < T < 100 (the % is optional)\n"
    "  --max-steps N       at most N meshes, 1 to 100 (default 10)\n"
    "  --refine-limit R    a step makes an element's size at most R times smaller\n"
    "                      (default 4)\n"
    "  --coarsen-limit C   and at most C times larger (default 2)\n"
    "Each element's new size is h (e_target / e)^(1/p): h its size, e its estimated\n"
    "error, p its order (1 linear, 2 quadratic), e_target the error that every one of\n"
    "the mesh's elements would have if the whole were at the target; a node takes the\n"
    "smallest size of its elements, and Gmsh meshes to that field.\n"
    "The meshes:\n"
    "  --size H            the first mesh of elements of size H (default: the mesh the\n"
    "                      geometry itself gives)\n"
    "  --order 1|2         linear or second-order elements (default: as the geometry says)\n"
    "  --incomplete        eight-node quadrangles where second-order ones are recombined\n"
    "  --recombine         quadrangles on every surface\n"
    "  --gmsh PATH         the Gmsh executable (default: gmsh, found on the PATH)\n"
    "  --keep-steps        keep every step's mesh, model, size field and Gmsh's messages\n"
    "                      in OUT_steps/\n"
    "After the first mesh the geometry is meshed without its Transfinite constraints,\n"
    "which would ignore the size field; its other Mesh options are kept.\n"
    "The model and the results:\n"
    "  --material, --npg, --fix, --spring, --force, --traction, --pressure,\n"
    "  --line-load, --acc, --title, --temperature, --case, --combination\n"
    "                      as for planefe-mesh (see planefe-mesh --help); they name the\n"
    "                      geometry's physical groups. The error of the first load case\n"
    "                      sets the sizes.\n"
    "  --format F          the VTU's values: ascii, raw or base64, as for planefe-vtk\n"
    "  --solver S, --threads N   as for planefe\n"
    "  --help, --version\n"
    "Options may come before or after the file names; \"--\" ends them.\n"
    "\n"
    "Exit status: 0 when the target is reached, 3 when the step limit is reached first\n"
    "(the last step's files are written either way), 1 for an error (a bad option, a\n"
    "geometry that Gmsh cannot mesh, groups that are not there, an error report of the\n"
    "analysis), 2 for a singular stiffness matrix; nothing is written after an error.\n"
    "\n"
    "Example: the quarter plate with a hole to 1 %\n"
    "  planefe-adapt hole.geo plate --target 1% --material plate=1,210000,0.3,0,1 \\\n"
    "      --fix left=x --fix bottom=y --traction right=100,0\n";

}  // namespace planefe::tools

/*
 * Parses planefe-mesh's arguments into a MeshOptions in one pass over the options in the order
 * given. That order carries meaning: loads go to the base case until a --case opens another, and
 * names in a --combination must be known when it is read. Small helpers split NAME=VALUES, count
 * the values and convert them, and throw ToolError with the option's name when the text does not
 * fit. Checks that concern the whole command line, such as the file names and the need for a
 * material, wait until the pass is over.
 */
#include "mesh_options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "app/read_model.hpp"
#include "command_line.hpp"
#include "support_groups.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

// Takes the text only if strtod consumes all of it, so "12mm" is refused. Values that are not
// finite are refused too, whether written as "inf" or "nan" or reached by overflow, as with
// "1e999".
double number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    // Empty text needs its own test: strtod stops at once on the terminating zero, which would
    // otherwise pass for the end of a number read as 0.
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        throw ToolError(what + ": number expected, found '" + text + "'");
    return v;
}

// Gives one part more than there are separators and keeps empty ones: "1,,2" yields "1", "" and
// "2", and an empty text yields one empty part. number() then refuses the empty parts, so a
// doubled or trailing comma is not overlooked.
std::vector<std::string> split(const std::string& text, char at) {
    std::vector<std::string> parts;
    std::size_t a = 0;
    while (true) {
        std::size_t b = text.find(at, a);
        parts.push_back(text.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    return parts;
}

// The comma-separated numbers of `text`, as many as one of `counts`.
std::vector<double> numbers(const std::string& text, std::vector<std::size_t> counts, const std::string& what) {
    std::vector<std::string> parts = split(text, ',');
    // The count is checked before any conversion, so a wrong number of values is reported as such
    // even when one of them is not a number.
    if (std::find(counts.begin(), counts.end(), parts.size()) == counts.end()) {
        std::string n;
        // Writes the allowed counts as a phrase: {5, 6, 11, 12} gives "5, 6, 11 or 12".
        for (std::size_t k = 0; k < counts.size(); ++k)
            n += (k ? k + 1 == counts.size() ? " or " : ", " : "") + std::to_string(counts[k]);
        throw ToolError(what + ": " + n + " comma-separated value" + (counts.back() == 1 ? "" : "s") +
                        " expected, found '" + text + "'");
    }
    std::vector<double> v;
    for (const std::string& p : parts) v.push_back(number(p, what));
    return v;
}
// Shorthand for options that accept a single count.
std::vector<double> numbers(const std::string& text, std::size_t n, const std::string& what) {
    return numbers(text, std::vector<std::size_t>{n}, what);
}

// A name of a case or a combination, as the program's reader takes it.
std::string case_name(const std::string& opt, const std::string& name) {
    // An empty answer from name_fault() means that the name is accepted; otherwise the answer is
    // the reason put in the message.
    std::string why = name_fault(name);
    if (!why.empty()) throw ToolError(opt + " " + name + ": " + why);
    return name;
}

// NAME=VALUES, split at the last '=' so that a group name may hold one.
std::pair<std::string, std::string> named(const std::string& opt, const std::string& text) {
    // "a=b=1,2" gives the name "a=b" and the values "1,2". The name is never empty, but the values
    // may be, and are left to the caller to check.
    std::size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) throw ToolError(opt + " " + text + ": NAME=VALUES expected");
    return {text.substr(0, eq), text.substr(eq + 1)};
}
}  // namespace

const char* option_name(GroupOpt::Kind kind) {
    // Indexed by the enumerator's value, so the names must stay in the order of GroupOpt::Kind.
    static const char* const names[] = {"--fix", "--spring", "--force", "--traction", "--pressure", "--line-load"};
    return names[kind];
}


// Naming the base case is enough to make this true, even with no second case. An expansion
// coefficient given as 0 is not, since only a nonzero ALPHA counts.
bool MeshOptions::extended() const {
    bool ext = !temperatures.empty() || !base_name.empty() || !cases.empty() || !combinations.empty();
    for (const MaterialOpt& m : materials) ext = ext || m.ortho || m.ALPHA != 0.0;
    return ext;
}

const std::vector<std::string>& mesh_option_names() {
    // The parser is given this list. A new option needs both an entry here and a branch in
    // parse_mesh_options(), whose chain of comparisons has no final else and would pass over a
    // listed name without a word.
    static const std::vector<std::string> names = {"--material", "--npg",         "--fix",    "--spring",
                                                   "--force",    "--traction",    "--pressure", "--line-load",
                                                   "--acc",      "--title",       "--temperature", "--case",
                                                   "--combination", "--groups"};
    return names;
}

// Options are read strictly in sequence, with `o.cases` and `o.base_name` telling which case is
// being filled. Options that may be repeated are appended, while a later --npg, --title or
// --groups replaces the earlier one.
MeshOptions parse_mesh_options(const std::vector<std::string>& args) {
    MeshOptions o;
    bool base_loaded = false;  // a load given before the first --case
    CommandLine c = parse_command_line(args, mesh_option_names());
    // Returns before the checks on files and materials, so that --help and --version work on their
    // own.
    if (c.help || c.version) {
        o.help = c.help;
        o.version = c.version;
        return o;
    }
    const std::vector<std::string>& files = c.files;
    for (const auto& [a, value] : c.options) {
        // The options of loads go to the case being given: the base case
        // until the first --case.
        CaseOpt* current = o.cases.empty() ? nullptr : &o.cases.back();
        // `current` is looked up again for each option because adding a case can move the elements
        // of `o.cases`; this function must not be kept beyond the iteration.
        auto load = [&](const GroupOpt& g) {
            if (current) {
                // A --fix is let through here; whether it gives a value to a direction already
                // held can be told only once the groups are resolved to nodes, in mesh_to_model().
                if (g.kind == GroupOpt::SPRING)
                    throw ToolError("--spring " + g.group + " in case " + current->name +
                                    ": every case shares the springs; give them before the first --case");
                current->loads.push_back(g);
            } else {
                o.loads.push_back(g);
                // Supports and springs do not count as loads, so they may come before a first
                // --case that still names the base case.
                if (g.kind != GroupOpt::FIX && g.kind != GroupOpt::SPRING) base_loaded = true;
            }
        };
        if (a == "--material") {
            auto [name, v] = named(a, value);
            // The number of values selects the form: 5 or 6 for an isotropic material, 11 or 12
            // for an orthotropic one, the larger of each pair with ALPHA at the end.
            std::vector<double> x = numbers(v, {5, 6, 11, 12}, a + " " + name);
            // The comparison is with exact values, so a type such as 1.5 is refused and the cast
            // to int further down loses nothing.
            if (x[0] != 1.0 && x[0] != 2.0 && x[0] != 3.0)
                throw ToolError(a + " " + name + ": TYPE must be 1 (plane stress), 2 (plane strain) or 3 (axisymmetric)");
            MaterialOpt m;
            m.group = name;
            m.type = static_cast<int>(x[0]);
            // These positions are those of the isotropic form. For an orthotropic material they
            // hold other quantities, and the block below overwrites NU, DENS and THICK: x[4],
            // taken here as the thickness, is then NU12.
            m.E = x[1];
            m.NU = x[2];
            m.DENS = x[3];
            m.THICK = x[4];
            if (x.size() >= 11) {
                // TYPE, E1, E2, E3, NU12, NU13, NU23, G12, ANGLE, DENS, THICK.
                m.ortho = true;
                // The eight values from E1 to ANGLE, in the order of the option.
                m.O = {x[1], x[2], x[3], x[4], x[5], x[6], x[7], x[8]};
                m.E = x[1];
                m.NU = x[4];
                m.DENS = x[9];
                m.THICK = x[10];
            }
            // Counts 6 and 12 are the two forms with ALPHA, which is last in both; otherwise ALPHA
            // keeps its default.
            if (x.size() == 6 || x.size() == 12) m.ALPHA = x.back();
            o.materials.push_back(m);
        } else if (a == "--npg") {
            double n = number(value, a);
            // Compared before the cast, so 2.5 is refused instead of being cut to 2.
            if (n != 1 && n != 2 && n != 3 && n != 4) throw ToolError("--npg: 1, 2, 3 or 4 Gauss points per direction");
            o.npg = static_cast<int>(n);
            o.npg_given = true;
        } else if (a == "--fix") {
            auto [name, v] = named(a, value);
            GroupOpt g{GroupOpt::FIX, name};
            // Without a colon, find gives npos and the whole text is taken as the directions. Only
            // "x", "y" and "xy" pass, so "yx" is refused.
            std::string dirs = v.substr(0, v.find(':'));
            if (dirs != "x" && dirs != "y" && dirs != "xy")
                throw ToolError(a + " " + name + ": x, y or xy expected, optionally followed by :VALUES");
            g.x = dirs.find('x') != std::string::npos;
            g.y = dirs.find('y') != std::string::npos;
            if (v.find(':') != std::string::npos) {
                // The length of `dirs` is also the number of values expected: one for x or y, two
                // for xy.
                std::vector<double> x = numbers(v.substr(v.find(':') + 1), dirs.size(), a + " " + name);
                // The first value belongs to x and the last to y, which covers all three forms:
                // "xy:0.1,0.2" sets a = 0.1 and b = 0.2, while "y:0.3" has one value and sets b
                // alone.
                if (g.x) g.a = x[0];
                if (g.y) g.b = x.back();
            }
            load(g);
        } else if (a == "--spring" || a == "--force" || a == "--traction" || a == "--line-load") {
            auto [name, v] = named(a, value);
            std::vector<double> x = numbers(v, 2, a + " " + name);
            GroupOpt::Kind kind = a == "--spring"   ? GroupOpt::SPRING
                                : a == "--force"    ? GroupOpt::FORCE
                                : a == "--traction" ? GroupOpt::TRACTION
                                                    : GroupOpt::LINE_LOAD;
            // The two flags are those of --fix directions and stay false; the pair of values goes
            // into a and b, whose meaning depends on the kind.
            load(GroupOpt{kind, name, false, false, x[0], x[1]});
        } else if (a == "--pressure") {
            auto [name, v] = named(a, value);
            std::vector<double> x = numbers(v, 1, a + " " + name);
            // A pressure has one value, kept in a; b is set to 0.
            load(GroupOpt{GroupOpt::PRESSURE, name, false, false, x[0], 0.0});
        } else if (a == "--acc") {
            std::vector<double> x = numbers(value, 3, a);
            // The factor ACC may be 0, but a direction of zero length is refused.
            if (x[1] == 0.0 && x[2] == 0.0) throw ToolError("--acc: the direction CX,CY must not be 0,0");
            // The references pick the case being given or the base case, so the three assignments
            // below are written once.
            double& acc = current ? current->acc : o.acc;
            double& cx = current ? current->cx : o.cx;
            double& cy = current ? current->cy : o.cy;
            acc = x[0];
            cx = x[1];
            cy = x[2];
            // A case records that it was given an acceleration of its own. For the base case the
            // acceleration counts as a load, so the next --case opens a new case instead of naming
            // this one.
            if (current) current->acc_given = true;
            else base_loaded = true;
        } else if (a == "--groups") {
            o.groups = value;
        } else if (a == "--temperature") {
            auto [name, v] = named(a, value);
            std::vector<double> x = numbers(v, {1, 3}, a + " " + name);
            // A single value is a uniform change: the gradients become 0. With three values,
            // 20,0,1.5 means 20 + 1.5 y, which is 35 at y = 10.
            TemperatureOpt t{name, x[0], x.size() == 3 ? x[1] : 0.0, x.size() == 3 ? x[2] : 0.0};
            // The comma in the else branch keeps both actions in one statement, so only a base
            // case temperature marks the base case as loaded.
            if (current) current->temperatures.push_back(t);
            else o.temperatures.push_back(t), base_loaded = true;
        } else if (a == "--case") {
            std::string name = case_name(a, value);
            // Case names must be unique because the terms of a combination find their case by
            // name.
            for (const CaseOpt& c : o.cases)
                if (c.name == name) throw ToolError("--case " + name + ": a case of this name is given before");
            // The base case answers to its given name or, once it has a load and no name, to BASE.
            // As long as it has neither, "--case BASE" is allowed and simply names it.
            if (name == o.base_name || (o.base_name.empty() && base_loaded && name == "BASE"))
                throw ToolError("--case " + name + ": the base case has this name");
            // The first --case names the base case when no load comes before it.
            if (o.cases.empty() && o.base_name.empty() && !base_loaded)
                o.base_name = name;
            else
                o.cases.push_back(CaseOpt{name, {}, {}, false, 0.0, 0.0, -1.0});
        } else if (a == "--combination") {
            auto [name, v] = named(a, value);
            CombinationOpt c{case_name(a, name), {}};
            // Combinations share one set of names with the cases, the base case included under the
            // name it has at this point.
            bool taken = name == (o.base_name.empty() ? "BASE" : o.base_name);
            for (const CaseOpt& k : o.cases) taken = taken || k.name == name;
            for (const CombinationOpt& k : o.combinations) taken = taken || k.name == name;
            if (taken) throw ToolError(a + " " + name + ": a case or a combination of this name is given before");
            for (const std::string& term : split(v, ',')) {
                // Splitting at the last colon lets the case name contain one. A missing colon or
                // an empty case name is refused.
                std::size_t colon = term.rfind(':');
                if (colon == std::string::npos || colon == 0)
                    throw ToolError(a + " " + name + ": CASE:FACTOR terms expected, found '" + term + "'");
                std::string cs = term.substr(0, colon);
                // Only cases given so far are known, so a combination must follow the cases it
                // adds up. Another combination cannot be a term, as only case names are compared.
                bool known_case = cs == (o.base_name.empty() ? "BASE" : o.base_name);
                for (const CaseOpt& k : o.cases) known_case = known_case || k.name == cs;
                if (!known_case) throw ToolError(a + " " + name + ": no case named '" + cs + "' is given before it");
                // The factor may be negative or 0. Two terms that name the same case are both
                // kept, in the order written.
                c.terms.emplace_back(cs, number(term.substr(colon + 1), a + " " + name));
            }
            o.combinations.push_back(c);
        } else if (a == "--title") {
            if (value.size() > 72) throw ToolError("--title: at most 72 characters");
            // A line break would split the title over two lines, so it is refused here.
            if (value.find_first_of("\r\n") != std::string::npos) throw ToolError("--title: one line of text");
            o.title = value;
        }
    }
    if (files.empty() || files.size() > 2) throw ToolError("usage: planefe-mesh [OPTIONS] MESH.msh [MODEL] (see --help)");
    o.mesh = files[0];
    if (files.size() == 2) o.out = files[1];
    // An explicit --groups wins. With no model file there is no name to derive one from, and the
    // groups file stays unnamed.
    if (o.groups.empty() && !o.out.empty()) o.groups = groups_file_of(o.out);
    if (o.materials.empty()) throw ToolError("at least one --material NAME=TYPE,E,NU,DENS,THICK is needed");
    // The default takes the file name without its directories: "runs/hole.msh" gives "Mesh
    // hole.msh". Without a slash, npos + 1 wraps to 0 and the whole name is kept. The cut at 67
    // characters plus the 5 of "Mesh " stays within the 72 that --title allows.
    if (o.title.empty()) o.title = "Mesh " + o.mesh.substr(o.mesh.find_last_of('/') + 1).substr(0, 67);
    return o;
}

// This text is written by hand and nothing ties it to the code. The 72 characters of the title,
// the 1 to 4 Gauss points and the forms of each option repeat what parse_mesh_options() accepts,
// and the 3000 materials stand for the MAXMAT that number_mesh() tests, so a change there needs
// one here.
const char* const MESH_HELP =
    "usage: planefe-mesh [OPTIONS] MESH.msh [MODEL]\n"
    "\n"
    "Turns a Gmsh mesh (format 4.1 ASCII or binary, 2.2 ASCII) into a planefe input file,\n"
    "written to MODEL or to the standard output. The mesh's physical groups carry the\n"
    "meaning; each option names a group by its physical name (or, for an unnamed group,\n"
    "its number).\n"
    "\n"
    "Structure (surface groups: 3- and 6-node triangles, 4-, 8- and 9-node quadrangles):\n"
    "  --material NAME=TYPE,E,NU,DENS,THICK[,ALPHA]\n"
    "  --material NAME=TYPE,E1,E2,E3,NU12,NU13,NU23,G12,ANGLE,DENS,THICK[,ALPHA]\n"
    "               the elements of surface group NAME get this material, isotropic or\n"
    "               orthotropic (axis 1 at ANGLE degrees from x, axis 3 out of the plane\n"
    "               or the hoop direction; in plane stress E3 is not used), expanding by\n"
    "               ALPHA per degree; TYPE 1 plane stress, 2 plane strain, 3\n"
    "               axisymmetric (x radial, y axial, no x < 0); materials are numbered\n"
    "               1, 2, ... in the order of the options\n"
    "  --npg N      Gauss points per direction of the quadrangles, 1 to 4 (default 2 for\n"
    "               4 nodes, 3 for 8 and 9 nodes)\n"
    "Supports and loads (curve and point groups, their nodes):\n"
    "  --fix NAME=x|y|xy[:VALUES]\n"
    "               hold x, y or both, at 0 or at the values given (x:UX, y:UY, xy:UX,UY)\n"
    "  --spring NAME=KX,KY   a spring of these stiffnesses at every node of the group\n"
    "  --force NAME=FX,FY    a point group: this force at each of its nodes; a curve: this\n"
    "               total, spread as a uniform load over the curve's length\n"
    "  --traction NAME=TX,TY a stress (force per unit area, e.g. MPa = N/mm2) on the face\n"
    "               of the elements along a curve\n"
    "  --pressure NAME=P     a stress normal to that face, positive into the body\n"
    "               A stress is integrated over the loaded face: times the material's\n"
    "               thickness in plane stress, per unit thickness in plane strain, per\n"
    "               unit area of the ring in axisymmetry (integrated with 2*pi*r along\n"
    "               each edge, as a --force total on a curve is).\n"
    "  --line-load NAME=QX,QY a force per unit length of a curve (e.g. N/mm), whatever\n"
    "               the thickness; plane models only\n"
    "               Distributed loads become the consistent nodal forces of each edge:\n"
    "               1/2, 1/2 of a 2-node line's load, 1/6, 4/6, 1/6 of a straight 3-node\n"
    "               line's (in general the integral of each node's shape function along\n"
    "               the edge, a pressure normal to a curved edge at every point). Forces\n"
    "               from several options on one node add up.\n"
    "  --temperature NAME=DT or NAME=T0,GX,GY\n"
    "               every node of the group (a point, curve or surface) changes its\n"
    "               temperature by DT, or by T0 + GX x + GY y; a later option replaces an\n"
    "               earlier one on the nodes they share\n"
    "  --acc ACC,CX,CY   inertial acceleration ACC in the direction (CX, CY); default none\n"
    "Load cases (one factorisation solves them all):\n"
    "  --case NAME  the loads after it (--force, --traction, --pressure, --line-load,\n"
    "               --fix with values, --acc, --temperature) form the case NAME, up to\n"
    "               the next --case. The loads before the first --case form the base\n"
    "               case, called BASE; a first --case before any load names the base\n"
    "               case instead. The supports and springs, given before the first\n"
    "               --case, are every case's: a case's --fix gives values to directions\n"
    "               they hold (the others stay at 0).\n"
    "  --combination NAME=CASE:FACTOR,CASE:FACTOR,...\n"
    "               the results of these cases times their factors, summed\n"
    "Other:\n"
    "  --title TEXT      the model's title, at most 72 characters\n"
    "  --groups FILE     where to record the support groups (default: MODEL with its\n"
    "                    extension replaced by .groups; none when the model goes to the\n"
    "                    standard output): each group of --fix and --spring with the\n"
    "                    nodes and directions it holds, which planefe --vtu and\n"
    "                    planefe-vtk put in the saved results and planefe-summary\n"
    "                    totals the reactions of\n"
    "  --help, --version\n"
    "Options may come before or after the file names; \"--\" ends them.\n"
    "\n"
    "Nodes of the material groups are numbered 1..N in the order of their Gmsh tags,\n"
    "elements 1..M in the order of theirs, and every element is written counter-clockwise\n"
    "(a second-order element's corners, then its mid-side nodes, then its centre).\n"
    "Models of any size are written. Other element types in a material group, a mesh of\n"
    "second order that is not conforming (elements sharing an edge but not its mid-side\n"
    "node, or linear and quadratic elements along one edge), unknown or empty groups and\n"
    "more than 3000 materials are refused with a message; the exit status is then 1.\n"
    "\n"
    "Example: a quarter plate with a hole, pulled in x by a stress of 100 (MPa in mm, N),\n"
    "symmetric about both axes\n"
    "  gmsh -2 hole.geo -o hole.msh\n"
    "  planefe-mesh hole.msh hole.dat --title \"Plate with a hole\" \\\n"
    "      --material plate=1,210000,0.3,0,1 --fix left=x --fix bottom=y \\\n"
    "      --traction right=100,0\n";

}  // namespace planefe::tools

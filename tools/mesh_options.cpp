#include "mesh_options.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tool_error.hpp"

namespace planefe::tools {
namespace {

double number(const std::string& text, const std::string& what) {
    char* end = nullptr;
    double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(v))
        throw ToolError(what + ": number expected, found '" + text + "'");
    return v;
}

std::vector<double> numbers(const std::string& text, std::size_t n, const std::string& what) {
    std::vector<std::string> parts;
    std::size_t a = 0;
    while (true) {
        std::size_t b = text.find(',', a);
        parts.push_back(text.substr(a, b == std::string::npos ? std::string::npos : b - a));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    if (parts.size() != n)
        throw ToolError(what + ": " + std::to_string(n) + " comma-separated value" + (n == 1 ? "" : "s") +
                        " expected, found '" + text + "'");
    std::vector<double> v;
    for (const std::string& p : parts) v.push_back(number(p, what));
    return v;
}

// NAME=VALUES, split at the last '=' so that a group name may hold one.
std::pair<std::string, std::string> named(const std::string& opt, const std::string& text) {
    std::size_t eq = text.rfind('=');
    if (eq == std::string::npos || eq == 0) throw ToolError(opt + " " + text + ": NAME=VALUES expected");
    return {text.substr(0, eq), text.substr(eq + 1)};
}
}  // namespace

const char* option_name(GroupOpt::Kind kind) {
    static const char* const names[] = {"--fix", "--spring", "--force", "--traction", "--pressure", "--line-load"};
    return names[kind];
}


MeshOptions parse_mesh_options(const std::vector<std::string>& args) {
    MeshOptions o;
    std::vector<std::string> files;
    for (std::size_t k = 0; k < args.size(); ++k) {
        std::string a = args[k];
        if (a == "--help" || a == "-h") {
            o.help = true;
            return o;
        }
        if (a.rfind("--", 0) != 0 || a == "--") {
            files.push_back(a);
            continue;
        }
        std::string value;
        std::size_t eq = a.find('=');
        if (eq != std::string::npos) {
            value = a.substr(eq + 1);
            a = a.substr(0, eq);
        }
        static const char* const known[] = {"--material", "--npg",      "--fix",       "--spring", "--force",
                                            "--traction", "--pressure", "--line-load", "--acc",    "--title"};
        if (std::find(std::begin(known), std::end(known), a) == std::end(known))
            throw ToolError(a + ": unknown option (see --help)");
        if (eq == std::string::npos) {
            if (k + 1 >= args.size()) throw ToolError(a + ": a value is expected after it");
            value = args[++k];
        }
        if (a == "--material") {
            auto [name, v] = named(a, value);
            std::vector<double> x = numbers(v, 5, a + " " + name);
            MaterialOpt m{name, static_cast<int>(x[0]), x[1], x[2], x[3], x[4]};
            if (x[0] != 1.0 && x[0] != 2.0 && x[0] != 3.0)
                throw ToolError(a + " " + name + ": TYPE must be 1 (plane stress), 2 (plane strain) or 3 (axisymmetric)");
            o.materials.push_back(m);
        } else if (a == "--npg") {
            double n = number(value, a);
            if (n != 1 && n != 2 && n != 3 && n != 4) throw ToolError("--npg: 1, 2, 3 or 4 Gauss points per direction");
            o.npg = static_cast<int>(n);
            o.npg_given = true;
        } else if (a == "--fix") {
            auto [name, v] = named(a, value);
            GroupOpt g{GroupOpt::FIX, name};
            std::string dirs = v.substr(0, v.find(':'));
            if (dirs != "x" && dirs != "y" && dirs != "xy")
                throw ToolError(a + " " + name + ": x, y or xy expected, optionally followed by :VALUES");
            g.x = dirs.find('x') != std::string::npos;
            g.y = dirs.find('y') != std::string::npos;
            if (v.find(':') != std::string::npos) {
                std::vector<double> x = numbers(v.substr(v.find(':') + 1), dirs.size(), a + " " + name);
                if (g.x) g.a = x[0];
                if (g.y) g.b = x.back();
            }
            o.loads.push_back(g);
        } else if (a == "--spring" || a == "--force" || a == "--traction" || a == "--line-load") {
            auto [name, v] = named(a, value);
            std::vector<double> x = numbers(v, 2, a + " " + name);
            GroupOpt::Kind kind = a == "--spring"   ? GroupOpt::SPRING
                                : a == "--force"    ? GroupOpt::FORCE
                                : a == "--traction" ? GroupOpt::TRACTION
                                                    : GroupOpt::LINE_LOAD;
            o.loads.push_back(GroupOpt{kind, name, false, false, x[0], x[1]});
        } else if (a == "--pressure") {
            auto [name, v] = named(a, value);
            std::vector<double> x = numbers(v, 1, a + " " + name);
            o.loads.push_back(GroupOpt{GroupOpt::PRESSURE, name, false, false, x[0], 0.0});
        } else if (a == "--acc") {
            std::vector<double> x = numbers(value, 3, a);
            if (x[1] == 0.0 && x[2] == 0.0) throw ToolError("--acc: the direction CX,CY must not be 0,0");
            o.acc = x[0];
            o.cx = x[1];
            o.cy = x[2];
        } else if (a == "--title") {
            if (value.size() > 72) throw ToolError("--title: at most 72 characters");
            if (value.find_first_of("\r\n") != std::string::npos) throw ToolError("--title: one line of text");
            o.title = value;
        }
    }
    if (files.empty() || files.size() > 2) throw ToolError("usage: planefe-mesh [OPTIONS] MESH.msh [MODEL] (see --help)");
    o.mesh = files[0];
    if (files.size() == 2) o.out = files[1];
    if (o.materials.empty()) throw ToolError("at least one --material NAME=TYPE,E,NU,DENS,THICK is needed");
    if (o.title.empty()) o.title = "Mesh " + o.mesh.substr(o.mesh.find_last_of('/') + 1).substr(0, 67);
    return o;
}

const char* const MESH_HELP =
    "usage: planefe-mesh [OPTIONS] MESH.msh [MODEL]\n"
    "\n"
    "Turns a Gmsh mesh (format 4.1 ASCII or binary, 2.2 ASCII) into a planefe input file,\n"
    "written to MODEL or to the standard output. The mesh's physical groups carry the\n"
    "meaning; each option names a group by its physical name (or, for an unnamed group,\n"
    "its number).\n"
    "\n"
    "Structure (surface groups: 3- and 6-node triangles, 4-, 8- and 9-node quadrangles):\n"
    "  --material NAME=TYPE,E,NU,DENS,THICK\n"
    "               the elements of surface group NAME get this material; TYPE 1 plane\n"
    "               stress, 2 plane strain, 3 axisymmetric (x radial, y axial, no x < 0);\n"
    "               materials are numbered 1, 2, ... in the order of the options\n"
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
    "Other:\n"
    "  --acc ACC,CX,CY   inertial acceleration ACC in the direction (CX, CY); default none\n"
    "  --title TEXT      the model's title, at most 72 characters\n"
    "  --help            this text\n"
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

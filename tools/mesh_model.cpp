#include "mesh_model.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include "fem/gauss.hpp"
#include "model/model.hpp"
#include "rigid_check.hpp"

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

const char* dim_word(int dim) {
    switch (dim) {
        case 0: return "point";
        case 1: return "curve";
        case 2: return "surface";
        default: return "volume";
    }
}

std::string group_label(const MshGroup& g) {
    return g.name.empty() ? "#" + std::to_string(g.tag) + " (unnamed)" : "'" + g.name + "'";
}

// The group an option names, by its physical name or, for an unnamed group, its number.
const MshGroup& find_group(const Msh& msh, const std::string& name, const std::vector<int>& dims,
                           const std::string& opt) {
    std::vector<const MshGroup*> found;
    for (const MshGroup& g : msh.groups)
        if (g.name == name) found.push_back(&g);
    if (found.empty() && !name.empty() && name.find_first_not_of("0123456789") == std::string::npos)
        for (const MshGroup& g : msh.groups)
            if (g.name.empty() && std::to_string(g.tag) == name) found.push_back(&g);
    if (found.empty()) {
        std::string list;
        for (const MshGroup& g : msh.groups)
            list += (list.empty() ? "" : ", ") + group_label(g) + " (" + dim_word(g.dim) + ")";
        throw ToolError(opt + " " + name + ": the mesh has no physical group named '" + name + "'" +
                        (list.empty() ? "; it has no physical groups at all (define Physical Surface, Curve and "
                                        "Point groups in the .geo file)"
                                      : "; its groups are " + list));
    }
    std::vector<const MshGroup*> fit;
    for (const MshGroup* g : found)
        if (std::find(dims.begin(), dims.end(), g->dim) != dims.end()) fit.push_back(g);
    if (fit.empty()) {
        std::string want;
        for (int d : dims) want += std::string(want.empty() ? "" : " or ") + dim_word(d);
        throw ToolError(opt + " " + name + ": '" + name + "' is a " + dim_word(found[0]->dim) + " group; " + opt +
                        " needs a " + want + " group");
    }
    if (fit.size() > 1)
        throw ToolError(opt + " " + name + ": '" + name + "' names a point group and a curve group; give them different names");
    const MshGroup& g = *fit[0];
    if (g.entities == 0 || g.elements.empty())
        throw ToolError(opt + " " + name + ": physical group " + group_label(g) +
                        " has no entities with mesh elements (is it empty, or was the mesh saved without it?)");
    return g;
}

struct Elem {
    long long tag;
    int mat;
    int count;  // 3, 4, 6, 8 or 9 nodes: the corners, then the mid-side nodes, then the centre
    long long node[MAX_ELEMENT_NODES];  // Gmsh node tags
    int num[MAX_ELEMENT_NODES];         // model node numbers
    const MshGroup* group;
    int corners() const { return count == 3 || count == 6 ? 3 : 4; }
    bool quadratic() const { return count > 4; }
};

// The planefe element of a Gmsh surface element, 0 for a type not analysed.
// Gmsh lists a second-order element's nodes as planefe does: the corners,
// the mid-side nodes of edges 1-2, 2-3, ... and the centre last.
int planefe_kind(int gmsh_type) {
    switch (gmsh_type) {
        case 2: return TRIANGLE;
        case 3: return QUAD;
        case 9: return TRIANGLE6;
        case 16: return QUAD8;
        case 10: return QUAD9;
        default: return 0;
    }
}

// A curve's line by model node numbers: its ends and, for a 3-node line,
// its middle node (0 for a 2-node line).
struct Line {
    int a, b, m;
};

struct NodeLoad {
    bool fx = false, fy = false;
    double ux = 0.0, uy = 0.0;
    std::string gx, gy;  // the groups that hold each direction
    double kx = 0.0, ky = 0.0;
    bool spring = false;
    double f[2] = {0.0, 0.0};
};

// An element's edge by its model node numbers, a < b; `mid` is its
// mid-side node (0 on a linear element), `from` the corner the element's
// counter-clockwise order leaves it from.
struct Edge {
    int a, b;
    std::size_t elem;
    int mid = 0, from = 0;
};

// Appends the shortest text that reads back as v, exponent as E.
void append_real(std::string& s, double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (char* c = buf; c != r.ptr; ++c)
        if (*c == 'e') *c = 'E';
    s.append(buf, r.ptr);
}

void append_int(std::string& s, long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    s.append(buf, r.ptr);
}

struct Builder {
    const Msh& msh;
    const MeshOptions& opt;
    std::vector<Elem> elems;
    std::vector<long long> used;        // the Gmsh tags of model nodes 1..N, ascending
    std::vector<const MshNode*> point;  // the mesh node of model node n at n - 1
    std::map<int, NodeLoad> loads;      // by model node number
    std::vector<Edge> edges;            // sorted; made when a load needs them
    std::vector<int> dense_number;      // model number of tag dense_lo + i, 0 if unused
    long long dense_lo = 0;
    bool axisymmetric = false;
    bool quadratic = false, linear = false;  // element orders present
    double pi = std::acos(-1.0);

    const MshNode& at(int n) const { return *point[static_cast<std::size_t>(n - 1)]; }
    long long tag_of(int n) const { return used[static_cast<std::size_t>(n - 1)]; }
    // The model number of a tag, 0 when no element of the material groups uses it.
    int number_of(long long tag) const {
        if (!dense_number.empty()) {
            if (tag < dense_lo || tag - dense_lo >= static_cast<long long>(dense_number.size())) return 0;
            return dense_number[static_cast<std::size_t>(tag - dense_lo)];
        }
        auto it = std::lower_bound(used.begin(), used.end(), tag);
        return it != used.end() && *it == tag ? static_cast<int>(it - used.begin()) + 1 : 0;
    }

    void structure() {
        if (opt.materials.size() > static_cast<std::size_t>(MAXMAT))
            throw ToolError("the model has " + std::to_string(opt.materials.size()) +
                            " materials; planefe holds at most " + std::to_string(MAXMAT) + " materials");
        for (std::size_t m = 0; m < opt.materials.size(); ++m) {
            const MaterialOpt& mo = opt.materials[m];
            const MshGroup& g = find_group(msh, mo.group, {2}, "--material");
            for (std::size_t k = 0; k < m; ++k)
                if (opt.materials[k].group == mo.group)
                    throw ToolError("--material " + mo.group + ": the group is given two materials");
            for (const MshElement& e : g.elements) {
                if (planefe_kind(e.type) == 0)
                    throw ToolError("--material " + mo.group + ": surface group " + group_label(g) + " holds " +
                                    element_type_name(e.type) +
                                    " elements; only 3- and 6-node triangles and 4-, 8- and 9-node quadrangles "
                                    "are analysed (mesh with gmsh -order 1 or -order 2)");
                Elem el{e.tag, static_cast<int>(m) + 1, planefe_kind(e.type), {}, {}, &g};
                std::copy(e.nodes.begin(), e.nodes.end(), el.node);
                elems.push_back(el);
            }
        }
        // In tag order; of two with one tag the one of the earlier group comes first.
        std::stable_sort(elems.begin(), elems.end(), [](const Elem& a, const Elem& b) { return a.tag < b.tag; });
        for (std::size_t i = 1; i < elems.size(); ++i)
            if (elems[i].tag == elems[i - 1].tag)
                throw ToolError("element " + std::to_string(elems[i].tag) + " belongs to surface groups " +
                                group_label(*elems[i - 1].group) + " and " + group_label(*elems[i].group) +
                                "; give each surface one material");
        // Gmsh numbers its nodes 1..N: a table over the tags' range marks the
        // used ones without sorting them; scattered tags are sorted.
        long long lo = msh.nodes.empty() ? 0 : msh.nodes.front().tag, hi = msh.nodes.empty() ? -1 : msh.nodes.back().tag;
        bool dense = hi >= lo && static_cast<unsigned long long>(hi - lo) < 4 * msh.nodes.size() + 1024;
        bool inside = dense;
        for (const Elem& e : elems)
            for (int k = 0; k < e.count; ++k) inside = inside && e.node[k] >= lo && e.node[k] <= hi;
        if (inside) {
            std::vector<char> mark(static_cast<std::size_t>(hi - lo + 1), 0);
            for (const Elem& e : elems)
                for (int k = 0; k < e.count; ++k) mark[static_cast<std::size_t>(e.node[k] - lo)] = 1;
            dense_number.assign(mark.size(), 0);
            for (std::size_t t = 0; t < mark.size(); ++t)
                if (mark[t]) {
                    used.push_back(lo + static_cast<long long>(t));
                    dense_number[t] = static_cast<int>(used.size());
                }
            dense_lo = lo;
        } else {
            for (const Elem& e : elems) used.insert(used.end(), e.node, e.node + e.count);
            std::sort(used.begin(), used.end());
            used.erase(std::unique(used.begin(), used.end()), used.end());
        }
        // Two equations a node must number within the program's integers.
        if (used.size() > 1000000000u)
            throw ToolError("the model has " + std::to_string(used.size()) +
                            " nodes; planefe-mesh numbers at most 1000000000 nodes");
        point.resize(used.size());
        for (std::size_t k = 0; k < used.size(); ++k) {
            point[k] = find_node(msh, used[k]);
            if (point[k]) continue;
            for (const Elem& e : elems)
                if (std::find(e.node, e.node + e.count, used[k]) != e.node + e.count)
                    throw ToolError("element " + std::to_string(e.tag) + " uses node " + std::to_string(used[k]) +
                                    ", which the mesh does not define");
        }
        for (Elem& e : elems) {
            for (int k = 0; k < e.count; ++k) e.num[k] = number_of(e.node[k]);
            int nc = e.corners();
            double a2 = 0.0;
            for (int k = 0; k < nc; ++k) {
                const MshNode& p = at(e.num[k]);
                const MshNode& q = at(e.num[(k + 1) % nc]);
                a2 += p.x * q.y - q.x * p.y;
            }
            if (a2 == 0.0)
                throw ToolError("element " + std::to_string(e.tag) + " of group " + group_label(*e.group) +
                                " has zero area");
            // Counter-clockwise numbering: the reversed corners keep the
            // first node; the edges then run in the opposite order, and so
            // do their mid-side nodes. The centre stays last.
            if (a2 < 0.0) {
                std::reverse(e.num + 1, e.num + nc);
                if (e.quadratic()) std::reverse(e.num + nc, e.num + 2 * nc);
            }
            quadratic = quadratic || e.quadratic();
            linear = linear || !e.quadratic();
        }
        if (quadratic) conforming();
        for (const MaterialOpt& mo : opt.materials) {
            if (mo.type == AXISYMMETRIC) axisymmetric = true;
        }
        if (axisymmetric)
            for (const MaterialOpt& mo : opt.materials)
                if (mo.type != 3)
                    throw ToolError("--material " + mo.group +
                                    ": axisymmetric (type 3) and plane materials cannot be mixed in one model");
        if (axisymmetric)
            for (std::size_t k = 0; k < used.size(); ++k)
                if (point[k]->x < 0.0)
                    throw ToolError("axisymmetric model: node " + std::to_string(used[k]) + " has x = " +
                                    real_text(point[k]->x) + " < 0 (x is the radius)");
    }

    // A second-order mesh holds together only where the elements that share
    // an edge share its mid-side node too, as Gmsh's meshes do. Where they
    // do not, the program would join the elements at their corners only and
    // leave a gap or an overlap along the edge: such a mesh is refused.
    void conforming() {
        auto elem_text = [&](const Elem& e) {
            return "element " + std::to_string(e.tag) + " (" + std::to_string(e.count) + " nodes)";
        };
        auto refuse = [&](const std::string& what) {
            throw ToolError(what + ": the mesh is not conforming (mesh every surface with the same order, "
                                   "gmsh -order 1 or -order 2)");
        };
        std::size_t N = used.size();
        std::vector<char> role(N + 1, 0);          // 1 a corner, 2 a mid-side or centre node
        std::vector<std::size_t> first(N + 1, 0);  // the element that gave the role
        std::vector<std::pair<int, int>> ends(N + 1, {0, 0});  // a mid-side node's edge
        for (std::size_t i = 0; i < elems.size(); ++i) {
            const Elem& e = elems[i];
            int nc = e.corners();
            for (int k = 0; k < e.count; ++k) {
                int n = e.num[k];
                char r = k < nc ? 1 : 2;
                if (role[n] == 0) {
                    role[n] = r;
                    first[n] = i;
                } else if (role[n] != r) {
                    const Elem& o = elems[first[n]];
                    refuse("node " + std::to_string(tag_of(n)) + " is a " + (role[n] == 1 ? "corner" : "mid-side node") +
                           " of " + elem_text(o) + " and a " + (r == 1 ? "corner" : "mid-side node") + " of " +
                           elem_text(e));
                }
            }
            if (!e.quadratic()) continue;
            for (int k = 0; k < nc; ++k) {
                int p = e.num[k], q = e.num[(k + 1) % nc], m = e.num[nc + k];
                std::pair<int, int> key{std::min(p, q), std::max(p, q)};
                if (ends[m].first == 0) ends[m] = key;
                else if (ends[m] != key)
                    refuse("node " + std::to_string(tag_of(m)) + " is the mid-side node of two different edges (" +
                           elem_text(elems[first[m]]) + ", " + elem_text(e) + ")");
            }
        }
        if (!linear) return;
        // A linear element's edge along a quadratic element's edge.
        std::vector<Edge> sides;
        for (std::size_t i = 0; i < elems.size(); ++i) {
            const Elem& e = elems[i];
            if (!e.quadratic()) continue;
            int nc = e.corners();
            for (int k = 0; k < nc; ++k) {
                int p = e.num[k], q = e.num[(k + 1) % nc];
                sides.push_back(Edge{std::min(p, q), std::max(p, q), i, e.num[nc + k], p});
            }
        }
        auto less = [](const Edge& x, const Edge& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; };
        std::sort(sides.begin(), sides.end(), less);
        for (const Elem& e : elems) {
            if (e.quadratic()) continue;
            for (int k = 0; k < e.count; ++k) {
                int p = e.num[k], q = e.num[(k + 1) % e.count];
                Edge key{std::min(p, q), std::max(p, q), 0};
                auto it = std::lower_bound(sides.begin(), sides.end(), key, less);
                if (it != sides.end() && it->a == key.a && it->b == key.b)
                    refuse(elem_text(e) + " and " + elem_text(elems[it->elem]) + " share the edge from node " +
                           std::to_string(tag_of(p)) + " to node " + std::to_string(tag_of(q)) +
                           ", whose mid-side node only the quadratic one has");
            }
        }
    }

    // The elements that edge a-b bounds.
    std::pair<std::vector<Edge>::const_iterator, std::vector<Edge>::const_iterator> edge(int a, int b) {
        if (edges.empty()) {
            // Only the edges along the curves that carry a stress are looked
            // up; in a second-order mesh also those along any loaded curve,
            // whose lines must fit the elements' edges.
            std::vector<char> loaded(used.size() + 1, 0);
            for (const GroupOpt& o : opt.loads) {
                bool face = o.kind == GroupOpt::TRACTION || o.kind == GroupOpt::PRESSURE;
                bool along = quadratic && (o.kind == GroupOpt::LINE_LOAD || o.kind == GroupOpt::FORCE);
                if (!face && !along) continue;
                static const char* names[] = {"--fix", "--spring", "--force", "--traction", "--pressure", "--line-load"};
                std::string on = names[o.kind];
                const MshGroup& g = find_group(msh, o.group, face ? std::vector<int>{1} : std::vector<int>{0, 1}, on);
                if (g.dim != 1) continue;
                for (int n : group_nodes(g, on)) loaded[static_cast<std::size_t>(n)] = 1;
            }
            for (std::size_t i = 0; i < elems.size(); ++i) {
                const Elem& e = elems[i];
                int nc = e.corners();
                for (int k = 0; k < nc; ++k) {
                    int p = e.num[k], q = e.num[(k + 1) % nc];
                    if (loaded[static_cast<std::size_t>(p)] && loaded[static_cast<std::size_t>(q)])
                        edges.push_back(Edge{std::min(p, q), std::max(p, q), i, e.quadratic() ? e.num[nc + k] : 0, p});
                }
            }
            std::sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) {
                return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.elem < y.elem;
            });
        }
        Edge key{std::min(a, b), std::max(a, b), 0};
        return std::equal_range(edges.cbegin(), edges.cend(), key, [](const Edge& x, const Edge& y) {
            return x.a != y.a ? x.a < y.a : x.b < y.b;
        });
    }

    // In a second-order mesh a loaded line must be the edge it lies along:
    // a 2-node line on a quadratic element's edge would load its corners
    // only, and a 3-node line must pass through the edge's mid-side node.
    void check_line(const Line& l, const MshGroup& g, const std::string& on) {
        if (!quadratic) return;
        auto [first, last] = edge(l.a, l.b);
        for (auto it = first; it != last; ++it) {
            if (it->mid == l.m) continue;
            if (l.m == 0)
                throw ToolError(on + " " + g.name + ": the 2-node " + line_text(l.a, l.b).substr(4) +
                                " lies along the edge of a quadratic element; mesh the curves with the order of "
                                "the surfaces (gmsh -order 2 meshes both)");
            throw ToolError(on + " " + g.name + ": the 3-node " + line_text(l.a, l.b).substr(4) +
                            " does not pass through the mid-side node of the element edge it lies along");
        }
    }

    // The model numbers of the nodes of a point or curve group, each once, in ascending tag.
    std::vector<int> group_nodes(const MshGroup& g, const std::string& opt_name) {
        std::set<long long> s;
        for (const MshElement& e : g.elements) {
            if (e.type != 15 && e.type != 1 && e.type != 8)
                throw ToolError(opt_name + " " + g.name + ": group " + group_label(g) + " holds " +
                                element_type_name(e.type) +
                                " elements; only points and 2- and 3-node lines are accepted (mesh with gmsh "
                                "-order 1 or -order 2)");
            for (long long n : e.nodes) s.insert(n);
        }
        std::vector<int> nodes;
        for (long long n : s) {
            int k = number_of(n);
            if (k == 0)
                throw ToolError(opt_name + " " + g.name + ": node " + std::to_string(n) + " of group " +
                                group_label(g) + " is not a node of any element of the material groups");
            nodes.push_back(k);
        }
        return nodes;
    }

    // The weights of a uniform load per unit length (per unit area of the ring
    // in axisymmetry) on the two nodes of a line: its consistent nodal forces.
    std::pair<double, double> edge_weights(int a, int b) {
        const MshNode& p = at(a);
        const MshNode& q = at(b);
        double L = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
        if (!axisymmetric) return {L / 2.0, L / 2.0};
        return {2.0 * pi * L * (2.0 * p.x + q.x) / 6.0, 2.0 * pi * L * (p.x + 2.0 * q.x) / 6.0};
    }

    // A 3-node line at s (-1 at end a, 0 at the middle node, 1 at end b): its
    // shape functions N (a, b, middle), the point and the tangent dx/ds.
    struct LinePoint {
        double N[3], x, y, dx, dy;
    };
    LinePoint line_point(const Line& l, double s) const {
        const MshNode& A = at(l.a);
        const MshNode& B = at(l.b);
        const MshNode& C = at(l.m);
        LinePoint p{{s * (s - 1.0) / 2.0, s * (s + 1.0) / 2.0, 1.0 - s * s}, 0, 0, 0, 0};
        double D[3] = {s - 0.5, s + 0.5, -2.0 * s};
        const MshNode* node[3] = {&A, &B, &C};
        for (int k = 0; k < 3; ++k) {
            p.x += p.N[k] * node[k]->x;
            p.y += p.N[k] * node[k]->y;
            p.dx += D[k] * node[k]->x;
            p.dy += D[k] * node[k]->y;
        }
        return p;
    }

    // The integration points along a 3-node line: 5 Gauss points, exact
    // for every load on a straight line, whatever the place of its middle
    // node (degree 9 covers N times the length's derivative times 2 pi r),
    // and for a pressure on a curved line; a load of fixed direction on a
    // curved line has the length element sqrt(dx^2 + dy^2), which no rule
    // integrates exactly: on a line through three points of a circle the
    // weights are within 1e-14 of the exact ones for an arc of 6 degrees,
    // 1e-10 for 22.5, 3e-8 for 45.
    static constexpr int LINE_POINTS = 5;
    void line_rule(double* xg, double* wg) const { GAUSS_LEGENDRE(-1.0, 1.0, xg, wg, LINE_POINTS); }

    // The weights of a uniform load per unit length (per unit area of the
    // ring in axisymmetry) on the nodes a, b and m of a line: the integral of
    // each node's shape function along it (times 2 pi r in axisymmetry). A
    // 2-node line gives half its length to each end; a straight 3-node line
    // with its middle node halfway 1/6, 1/6 and 4/6 of it.
    std::array<double, 3> line_weights(const Line& l) {
        if (l.m == 0) {
            auto [wa, wb] = edge_weights(l.a, l.b);
            return {wa, wb, 0.0};
        }
        double xg[LINE_POINTS], wg[LINE_POINTS];
        line_rule(xg, wg);
        std::array<double, 3> w{0.0, 0.0, 0.0};
        for (int i = 0; i < LINE_POINTS; ++i) {
            LinePoint p = line_point(l, xg[i]);
            double f = wg[i] * std::sqrt(p.dx * p.dx + p.dy * p.dy) * (axisymmetric ? 2.0 * pi * p.x : 1.0);
            for (int k = 0; k < 3; ++k) w[static_cast<std::size_t>(k)] += f * p.N[k];
        }
        return w;
    }

    // The nodal forces (a, b, m) of a unit pressure on a 3-node edge, the
    // normal into the element at every point of the curve: the element runs
    // counter-clockwise, so the inside is on the left of its edge's direction.
    std::array<std::array<double, 2>, 3> curved_pressure(const Line& l, const MshGroup& g) {
        auto [first, last] = edge(l.a, l.b);
        auto count = last - first;
        if (count != 1)
            throw ToolError("--pressure " + g.name + ": " + line_text(l.a, l.b) +
                            (count == 0 ? " is not an edge of any element"
                                        : " lies between two elements, so the pressure has no side"));
        double side = first->from == l.a ? 1.0 : -1.0;
        double xg[LINE_POINTS], wg[LINE_POINTS];
        line_rule(xg, wg);
        std::array<std::array<double, 2>, 3> f{};
        for (int i = 0; i < LINE_POINTS; ++i) {
            LinePoint p = line_point(l, xg[i]);
            double w = side * wg[i] * (axisymmetric ? 2.0 * pi * p.x : 1.0);
            for (int k = 0; k < 3; ++k) {
                f[static_cast<std::size_t>(k)][0] += -p.dy * w * p.N[k];
                f[static_cast<std::size_t>(k)][1] += p.dx * w * p.N[k];
            }
        }
        return f;
    }

    void add_force(int n, double fx, double fy) {
        NodeLoad& l = loads[n];
        l.f[0] += fx;
        l.f[1] += fy;
    }

    void apply(const GroupOpt& o) {
        static const char* names[] = {"--fix", "--spring", "--force", "--traction", "--pressure", "--line-load"};
        std::string on = names[o.kind];
        bool curve_only = o.kind == GroupOpt::TRACTION || o.kind == GroupOpt::PRESSURE || o.kind == GroupOpt::LINE_LOAD;
        if (o.kind == GroupOpt::LINE_LOAD && axisymmetric)
            throw ToolError("--line-load " + o.group +
                            ": an axisymmetric model takes a load on a curve as a stress on the ring's face "
                            "(--traction, --pressure) or as a total (--force)");
        const MshGroup& g = find_group(msh, o.group, curve_only ? std::vector<int>{1} : std::vector<int>{0, 1}, on);
        std::vector<int> nodes = group_nodes(g, on);
        if (o.kind == GroupOpt::FIX) {
            for (int n : nodes) {
                NodeLoad& l = loads[n];
                if (o.x) hold(l.fx, l.ux, l.gx, o.a, g, n, "x");
                if (o.y) hold(l.fy, l.uy, l.gy, o.b, g, n, "y");
            }
            return;
        }
        if (o.kind == GroupOpt::SPRING) {
            for (int n : nodes) {
                NodeLoad& l = loads[n];
                l.kx += o.a;
                l.ky += o.b;
                l.spring = true;
            }
            return;
        }
        if (o.kind == GroupOpt::FORCE && g.dim == 0) {
            for (int n : nodes) add_force(n, o.a, o.b);
            return;
        }
        // The lines of the curve by model numbers (group_nodes has checked them).
        std::vector<Line> lines;
        for (const MshElement& e : g.elements)
            lines.push_back({number_of(e.nodes[0]), number_of(e.nodes[1]), e.type == 8 ? number_of(e.nodes[2]) : 0});
        for (const Line& l : lines) check_line(l, g, on);
        if (o.kind == GroupOpt::FORCE) {
            double W = 0.0;
            for (const Line& l : lines) {
                auto w = line_weights(l);
                W += w[0] + w[1] + w[2];
            }
            if (W == 0.0)
                throw ToolError("--force " + o.group + ": the curve has zero length" +
                                std::string(axisymmetric ? " or lies on the axis" : ""));
            for (const Line& l : lines) {
                auto w = line_weights(l);
                add_force(l.a, w[0] / W * o.a, w[0] / W * o.b);
                add_force(l.b, w[1] / W * o.a, w[1] / W * o.b);
                if (l.m) add_force(l.m, w[2] / W * o.a, w[2] / W * o.b);
            }
            return;
        }
        for (const Line& l : lines) {
            // A stress acts on the face of the element: per unit length of
            // the edge it is the stress times the element's thickness.
            double t = o.kind == GroupOpt::LINE_LOAD ? 1.0 : face_thickness(l.a, l.b, g, on);
            if (o.kind == GroupOpt::PRESSURE && l.m) {
                auto f = curved_pressure(l, g);
                for (int k = 0; k < 3; ++k) add_force(k == 0 ? l.a : k == 1 ? l.b : l.m, o.a * t * f[k][0], o.a * t * f[k][1]);
                continue;
            }
            double tx = o.a, ty = o.b;
            if (o.kind == GroupOpt::PRESSURE) {
                auto [nx, ny] = inward_normal(l.a, l.b, g);
                tx = o.a * nx;
                ty = o.a * ny;
            }
            auto w = line_weights(l);
            add_force(l.a, w[0] * t * tx, w[0] * t * ty);
            add_force(l.b, w[1] * t * tx, w[1] * t * ty);
            if (l.m) add_force(l.m, w[2] * t * tx, w[2] * t * ty);
        }
    }

    void hold(bool& flag, double& value, std::string& by, double v, const MshGroup& g, int n, const char* d) {
        if (flag && value != v)
            throw ToolError("--fix: node " + std::to_string(tag_of(n)) + " is held in " + d + " at " +
                            real_text(value) + " by '" + by + "' and at " + real_text(v) + " by '" + g.name + "'");
        flag = true;
        value = v;
        by = g.name;
    }

    std::string line_text(int a, int b) const {
        return "the line from node " + std::to_string(tag_of(a)) + " to node " + std::to_string(tag_of(b));
    }

    // The thickness of the face that line a-b bounds: THICK in plane stress,
    // 1 in plane strain (a unit slice) and in axisymmetry (edge_weights
    // integrates over the ring).
    double face_thickness(int a, int b, const MshGroup& g, const std::string& on) {
        auto [first, last] = edge(a, b);
        if (first == last)
            throw ToolError(on + " " + g.name + ": " + line_text(a, b) +
                            " is not an edge of any element, so it has no face to load (a load per unit length "
                            "is --line-load)");
        double t = 0.0;
        for (auto it = first; it != last; ++it) {
            const MaterialOpt& m = opt.materials[static_cast<std::size_t>(elems[it->elem].mat - 1)];
            double tk = m.type == PLANE_STRESS ? m.THICK : 1.0;
            if (it != first && tk != t)
                throw ToolError(on + " " + g.name + ": " + line_text(a, b) + " lies between elements of thickness " +
                                real_text(t) + " and " + real_text(tk) + "; load the face of one of them");
            t = tk;
        }
        return t;
    }

    // The unit normal of line a-b that points into the one element it bounds.
    std::pair<double, double> inward_normal(int a, int b, const MshGroup& g) {
        auto [first, last] = edge(a, b);
        auto count = last - first;
        if (count != 1)
            throw ToolError("--pressure " + g.name + ": " + line_text(a, b) +
                            (count == 0 ? " is not an edge of any element"
                                        : " lies between two elements, so the pressure has no side"));
        const Elem& e = elems[first->elem];
        double cx = 0.0, cy = 0.0;
        for (int k = 0; k < e.count; ++k) {
            cx += at(e.num[k]).x / static_cast<double>(e.count);
            cy += at(e.num[k]).y / static_cast<double>(e.count);
        }
        const MshNode& p = at(a);
        const MshNode& q = at(b);
        double dx = q.x - p.x, dy = q.y - p.y;
        double L = std::sqrt(dx * dx + dy * dy);
        double nx = -dy / L, ny = dx / L;
        if (nx * (cx - (p.x + q.x) / 2.0) + ny * (cy - (p.y + q.y) / 2.0) < 0.0) nx = -nx, ny = -ny;
        return {nx, ny};
    }

    std::string text() {
        std::string s;
        s.reserve(used.size() * 48 + elems.size() * 40 + 4096);
        auto line = [&](const std::string& l) {
            s += l;
            s += '\n';
        };
        line(opt.title);
        line("NODES: N X Y Z");
        line(std::to_string(used.size()));
        for (std::size_t k = 0; k < used.size(); ++k) {
            const MshNode& p = *point[k];
            append_int(s, static_cast<long long>(k) + 1);
            for (double v : {p.x, p.y, p.z}) {
                s += ' ';
                append_real(s, v);
            }
            s += '\n';
        }
        line("ELEMENTS: NEL TYPE MAT NPG, then the nodes counter-clockwise");
        line(std::to_string(elems.size()));
        for (std::size_t i = 0; i < elems.size(); ++i) {
            const Elem& e = elems[i];
            bool tri = e.corners() == 3;
            append_int(s, static_cast<long long>(i) + 1);
            s += ' ';
            append_int(s, e.count);
            s += ' ';
            append_int(s, e.mat);
            s += ' ';
            // 3 x 3 points are the full rule of the quadratic quadrilaterals.
            append_int(s, tri ? 1 : e.quadratic() && !opt.npg_given ? 3 : opt.npg);
            s += '\n';
            for (int k = 0; k < e.count; ++k) {
                if (k > 0) s += ' ';
                append_int(s, e.num[k]);
            }
            s += '\n';
        }
        line("MATERIALS: M TYPE E NU DENS THICK");
        for (std::size_t m = 0; m < opt.materials.size(); ++m) {
            const MaterialOpt& mo = opt.materials[m];
            line(std::to_string(m + 1) + " " + std::to_string(mo.type) + " " + real_text(mo.E) + " " +
                 real_text(mo.NU) + " " + real_text(mo.DENS) + " " + real_text(mo.THICK));
        }
        std::vector<std::string> vinc;  // two lines per constraint record
        std::vector<std::string> forces;
        for (const auto& [n, l] : loads) {
            std::string N = std::to_string(n);
            if (l.fx || l.fy) {
                vinc.push_back(N + " 1");
                vinc.push_back(std::string(l.fx ? "1" : "0") + " " + (l.fy ? "1" : "0") + " " + real_text(l.ux) + " " +
                               real_text(l.uy));
            }
            if (l.spring) {
                vinc.push_back(N + " 2");
                vinc.push_back(real_text(l.kx) + " " + real_text(l.ky));
            }
            if (l.f[0] != 0.0 || l.f[1] != 0.0) forces.push_back(N + " " + real_text(l.f[0]) + " " + real_text(l.f[1]));
        }
        line("CONSTRAINTS: N KIND, then FLX FLY UX UY (kind 1) or KX KY (kind 2)");
        line(std::to_string(vinc.size() / 2));
        for (const std::string& v : vinc) line(v);
        line("FORCES: N FX FY");
        line(std::to_string(forces.size()));
        for (const std::string& f : forces) line(f);
        line("INERTIAL LOAD: ACC CX CY");
        line(real_text(opt.acc) + " " + real_text(opt.cx) + " " + real_text(opt.cy));
        return s;
    }
};

}  // namespace

std::string real_text(double v) {
    std::string s;
    append_real(s, v);
    return s;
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

std::string mesh_to_model(const Msh& msh, const MeshOptions& opt) {
    Builder b{msh, opt, {}, {}, {}, {}, {}, {}, 0};
    b.structure();
    for (const GroupOpt& g : opt.loads) b.apply(g);
    warn_unless_held(b, stderr);
    return b.text();
}

}  // namespace planefe::tools

namespace planefe::tools {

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

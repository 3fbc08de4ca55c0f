#include "mesh_loads.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <vector>

#include "fem/gauss.hpp"
#include "mesh_groups.hpp"
#include "number_text.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

// A curve's line by model node numbers: its ends and, for a 3-node line,
// its middle node (0 for a 2-node line).
struct Line {
    int a, b, m;
};

struct Loading {
    const Msh& msh;
    const MeshOptions& opt;
    const NumberedMesh& mesh;
    const std::vector<GroupOpt>& list;  // the options of the case
    std::map<int, NodeLoad> loads;  // by model node number
    std::vector<MeshEdge> edges;    // sorted; made when a load needs them
    double pi = std::acos(-1.0);

    // The elements that edge a-b bounds.
    std::pair<std::vector<MeshEdge>::const_iterator, std::vector<MeshEdge>::const_iterator> edge(int a, int b) {
        if (edges.empty()) {
            // Only the edges along the curves that carry a stress are looked
            // up; in a second-order mesh also those along any loaded curve,
            // whose lines must fit the elements' edges.
            std::vector<char> loaded(mesh.used.size() + 1, 0);
            for (const GroupOpt& o : list) {
                bool face = o.kind == GroupOpt::TRACTION || o.kind == GroupOpt::PRESSURE;
                bool along = mesh.quadratic && (o.kind == GroupOpt::LINE_LOAD || o.kind == GroupOpt::FORCE);
                if (!face && !along) continue;
                std::string on = option_name(o.kind);
                const MshGroup& g = find_group(msh, o.group, face ? std::vector<int>{1} : std::vector<int>{0, 1}, on);
                if (g.dim != 1) continue;
                for (int n : group_nodes(g, on)) loaded[static_cast<std::size_t>(n)] = 1;
            }
            for (std::size_t i = 0; i < mesh.elems.size(); ++i) {
                const MeshElement& e = mesh.elems[i];
                int nc = e.corners();
                for (int k = 0; k < nc; ++k) {
                    int p = e.num[k], q = e.num[(k + 1) % nc];
                    if (loaded[static_cast<std::size_t>(p)] && loaded[static_cast<std::size_t>(q)])
                        edges.push_back(MeshEdge{std::min(p, q), std::max(p, q), i, e.quadratic() ? e.num[nc + k] : 0, p});
                }
            }
            std::sort(edges.begin(), edges.end(), [](const MeshEdge& x, const MeshEdge& y) {
                return x.a != y.a ? x.a < y.a : x.b != y.b ? x.b < y.b : x.elem < y.elem;
            });
        }
        MeshEdge key{std::min(a, b), std::max(a, b), 0};
        return std::equal_range(edges.cbegin(), edges.cend(), key, [](const MeshEdge& x, const MeshEdge& y) {
            return x.a != y.a ? x.a < y.a : x.b < y.b;
        });
    }

    // In a second-order mesh a loaded line must be the edge it lies along:
    // a 2-node line on a mesh.quadratic element's edge would load its corners
    // only, and a 3-node line must pass through the edge's mid-side node.
    void check_line(const Line& l, const MshGroup& g, const std::string& on) {
        if (!mesh.quadratic) return;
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
            int k = mesh.number_of(n);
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
        const MshNode& p = mesh.at(a);
        const MshNode& q = mesh.at(b);
        double L = std::sqrt((q.x - p.x) * (q.x - p.x) + (q.y - p.y) * (q.y - p.y));
        if (!mesh.axisymmetric) return {L / 2.0, L / 2.0};
        return {2.0 * pi * L * (2.0 * p.x + q.x) / 6.0, 2.0 * pi * L * (p.x + 2.0 * q.x) / 6.0};
    }

    // A 3-node line at s (-1 at end a, 0 at the middle node, 1 at end b): its
    // shape functions N (a, b, middle), the point and the tangent dx/ds.
    struct LinePoint {
        double N[3], x, y, dx, dy;
    };
    LinePoint line_point(const Line& l, double s) const {
        const MshNode& A = mesh.at(l.a);
        const MshNode& B = mesh.at(l.b);
        const MshNode& C = mesh.at(l.m);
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
            double f = wg[i] * std::sqrt(p.dx * p.dx + p.dy * p.dy) * (mesh.axisymmetric ? 2.0 * pi * p.x : 1.0);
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
            double w = side * wg[i] * (mesh.axisymmetric ? 2.0 * pi * p.x : 1.0);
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
        std::string on = option_name(o.kind);
        bool curve_only = o.kind == GroupOpt::TRACTION || o.kind == GroupOpt::PRESSURE || o.kind == GroupOpt::LINE_LOAD;
        if (o.kind == GroupOpt::LINE_LOAD && mesh.axisymmetric)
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
                if (o.a != 0.0) l.sx = g.name;
                if (o.b != 0.0) l.sy = g.name;
            }
            return;
        }
        if (o.kind == GroupOpt::FORCE && g.dim == 0) {
            for (int n : nodes) add_force(n, o.a, o.b);
            return;
        }
        // The lines of the curve by model numbers (group_nodes has checked them).
        std::vector<Line> lines;
        for (const MshElement& e : g.elements) {
            // A curve's group may hold point elements too, which have no length to load.
            if (e.type == 15)
                throw ToolError(on + " " + g.name + ": the curve group " + group_label(g) +
                                " holds point elements; a load along a curve takes its lines only");
            lines.push_back({mesh.number_of(e.nodes[0]), mesh.number_of(e.nodes[1]), e.type == 8 ? mesh.number_of(e.nodes[2]) : 0});
        }
        for (const Line& l : lines) check_line(l, g, on);
        if (o.kind == GroupOpt::FORCE) {
            double W = 0.0;
            for (const Line& l : lines) {
                auto w = line_weights(l);
                W += w[0] + w[1] + w[2];
            }
            if (W == 0.0)
                throw ToolError("--force " + o.group + ": the curve has zero length" +
                                std::string(mesh.axisymmetric ? " or lies on the axis" : ""));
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
            throw ToolError("--fix: node " + std::to_string(mesh.tag_of(n)) + " is held in " + d + " at " +
                            real_text(value) + " by '" + by + "' and at " + real_text(v) + " by '" + g.name + "'");
        flag = true;
        value = v;
        by = g.name;
    }

    std::string line_text(int a, int b) const {
        return "the line from node " + std::to_string(mesh.tag_of(a)) + " to node " + std::to_string(mesh.tag_of(b));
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
            const MaterialOpt& m = opt.materials[static_cast<std::size_t>(mesh.elems[it->elem].mat - 1)];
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
        const MeshElement& e = mesh.elems[first->elem];
        double cx = 0.0, cy = 0.0;
        for (int k = 0; k < e.count; ++k) {
            cx += mesh.at(e.num[k]).x / static_cast<double>(e.count);
            cy += mesh.at(e.num[k]).y / static_cast<double>(e.count);
        }
        const MshNode& p = mesh.at(a);
        const MshNode& q = mesh.at(b);
        double dx = q.x - p.x, dy = q.y - p.y;
        double L = std::sqrt(dx * dx + dy * dy);
        double nx = -dy / L, ny = dx / L;
        if (nx * (cx - (p.x + q.x) / 2.0) + ny * (cy - (p.y + q.y) / 2.0) < 0.0) nx = -nx, ny = -ny;
        return {nx, ny};
    }

};

// Every load written must read back as a number: a force that overflowed (a
// curve whose coordinates are near the range of doubles) is refused with its node.
void check_finite_forces(const std::map<int, NodeLoad>& loads, const NumberedMesh& mesh) {
    for (const auto& [n, l] : loads)
        if (!std::isfinite(l.f[0]) || !std::isfinite(l.f[1]))
            throw ToolError("the nodal force on node " + std::to_string(mesh.tag_of(n)) +
                            " is not finite: the loaded curve's coordinates or the load are too large");
}

}  // namespace

std::map<int, NodeLoad> mesh_loads(const Msh& msh, const MeshOptions& opt, const NumberedMesh& mesh,
                                   const std::vector<GroupOpt>& list) {
    Loading l{msh, opt, mesh, list, {}, {}};
    for (const GroupOpt& g : list) l.apply(g);
    check_finite_forces(l.loads, mesh);
    return std::move(l.loads);
}

std::map<int, double> mesh_temperatures(const Msh& msh, const NumberedMesh& mesh,
                                        const std::vector<TemperatureOpt>& list) {
    std::map<int, double> dt;
    for (const TemperatureOpt& t : list) {
        const MshGroup& g = find_group(msh, t.group, {0, 1, 2}, "--temperature");
        bool any = false;
        for (const MshElement& e : g.elements)
            for (long long tag : e.nodes) {
                int n = mesh.number_of(tag);
                if (!n) continue;
                const MshNode& p = mesh.at(n);
                dt[n] = t.T0 + t.GX * p.x + t.GY * p.y;
                any = true;
            }
        if (!any)
            throw ToolError("--temperature " + t.group + ": no node of group " + group_label(g) +
                            " belongs to an element of the material groups");
    }
    return dt;
}

}  // namespace planefe::tools

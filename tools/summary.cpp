/*
 * Turns a solution into text: a readable summary, and CSV tables of the fields along a line and at
 * the nodes. summary_text takes its reaction table from reaction_totals, whose last entry must be
 * the total. write_probe_csv has a Locator find the element and natural coordinates of a point,
 * then weights the nodal values by that element's shape functions. Both CSV writers gather rows in
 * a string that put flushes in blocks, and both must write their values in the order of fields(),
 * which field_header follows.
 */
#include "summary.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "fem/element_kinds.hpp"
#include "fem/work_area.hpp"
#include "fields.hpp"
#include "stress.hpp"

namespace planefe::tools {
namespace {

std::string num(double v, int digits = 6) {
    char b[40];
    std::snprintf(b, sizeof b, "%.*g", digits, v);
    return b;
}

// The shortest text that reads back as v.
void append_exact(std::string& s, double v) {
    // The shortest form of a double takes at most 24 characters, so to_chars has room and its
    // error code needs no test.
    char b[32];
    auto r = std::to_chars(b, b + sizeof b, v);
    s.append(b, r.ptr);
}

std::string with_unit(const std::string& text, const std::string& unit) {
    return unit.empty() ? text : text + " " + unit;
}

std::string column(const std::string& name, const std::string& unit) {
    return unit.empty() ? name : name + " [" + unit + "]";
}

// Names the types that elements use, in the order 1 to 3 whatever the order of the elements. A
// material without elements adds nothing, and a type number outside 1 to 3 is skipped.
std::string analysis_types(const Model& M) {
    bool seen[4] = {};
    for (int e = 1; e <= M.NELEMS; ++e) {
        int t = M.ANTYPE(M.ELMAT(e));
        if (t >= 1 && t <= 3) seen[t] = true;
    }
    static const char* names[4] = {"", "plane stress", "plane strain", "axisymmetric"};
    std::string s;
    for (int t = 1; t <= 3; ++t)
        if (seen[t]) s += (s.empty() ? "" : ", ") + std::string(names[t]);
    return s;
}

// The shape functions of a kind at natural coordinates (xi, eta) (the area
// coordinates L2, L3 of a triangle) into W.SHAPE and W.DSHAPE.
void shape_at(int kind, double xi, double eta, ElementWork& W) { element_kind(kind)->shape(xi, eta, W); }

// Tests the corners, not the nodes, so mid-side nodes make no difference.
bool triangle_kind(int kind) { return element_kind(kind)->corners == 3; }

// Finds the element that holds a point of the plane, through a grid of
// cells over the elements' bounding boxes.
struct Locator {
    // Held by reference, so the model must outlive the Locator.
    const Model& M;
    // The lower left corner of the grid and the side of its square cells.
    double x0 = 0.0, y0 = 0.0, h = 1.0;
    int nx = 1, ny = 1;
    std::vector<std::size_t> first;  // cell c's elements: list[first[c] .. first[c + 1])
    std::vector<int> list;
    // Scratch space that the const inside() overwrites, so one Locator serves one thread at a
    // time.
    mutable ElementWork W;

    explicit Locator(const Model& m) : M(m) {
        if (M.NELEMS == 0) {
            // One empty cell, which keeps the nx * ny + 1 entries of first; find returns before it
            // reads them.
            first.assign(2, 0);
            return;
        }
        std::vector<std::array<double, 4>> box(static_cast<std::size_t>(M.NELEMS));
        double X0 = 1e300, Y0 = 1e300, X1 = -1e300, Y1 = -1e300;
        for (int e = 1; e <= M.NELEMS; ++e) {
            auto& b = box[static_cast<std::size_t>(e - 1)];
            // An inverted box, which the first node replaces on all four sides.
            b = {1e300, 1e300, -1e300, -1e300};
            for (int k = 1; k <= M.nodes_of(e); ++k) {
                double x = M.COORD(1, M.CONNEC(k, e)), y = M.COORD(2, M.CONNEC(k, e));
                b = {std::min(b[0], x), std::min(b[1], y), std::max(b[2], x), std::max(b[3], y)};
            }
            // A curved edge may bulge a little past its nodes.
            double pad = kind_of(M, e).mid_side_nodes() ? 0.25 * std::max(b[2] - b[0], b[3] - b[1]) : 0.0;
            b = {b[0] - pad, b[1] - pad, b[2] + pad, b[3] + pad};
            X0 = std::min(X0, b[0]), Y0 = std::min(Y0, b[1]), X1 = std::max(X1, b[2]), Y1 = std::max(Y1, b[3]);
        }
        double side = std::max(X1 - X0, Y1 - Y0);
        // Nodes that all coincide, or coordinates that are not finite, would leave h zero or
        // unusable as a divisor.
        if (!(side > 0.0) || !std::isfinite(side)) side = 1.0;
        // The longer side gets about the square root of the element count in cells, so 10000
        // elements give 100, and an even, square mesh has about one element per cell.
        int across = std::clamp(static_cast<int>(std::sqrt(static_cast<double>(M.NELEMS))), 1, 2048);
        h = side / across;
        x0 = X0, y0 = Y0;
        // The + 1 makes up for the fraction that the cast drops, so that the grid covers the far
        // edge; it is also why the limit is one above that of across.
        nx = std::clamp(static_cast<int>((X1 - X0) / h) + 1, 1, 2049);
        ny = std::clamp(static_cast<int>((Y1 - Y0) / h) + 1, 1, 2049);
        // A counting sort by cell. Counts are stored one place up, so that after the running sum
        // entry c is where cell c starts: cells of 2, 0 and 3 elements give 0, 2, 2, 5.
        std::vector<std::size_t> count(static_cast<std::size_t>(nx) * static_cast<std::size_t>(ny) + 1, 0);
        // Calls f with the row-major index of each cell that the box touches, so an element may be
        // listed in several cells. Counting and filling must visit the same cells, hence the
        // shared lambda.
        auto each_cell = [&](const std::array<double, 4>& b, auto&& f) {
            int i0 = cell(b[0], x0, nx), i1 = cell(b[2], x0, nx), j0 = cell(b[1], y0, ny), j1 = cell(b[3], y0, ny);
            for (int j = j0; j <= j1; ++j)
                for (int i = i0; i <= i1; ++i) f(static_cast<std::size_t>(j) * static_cast<std::size_t>(nx) + static_cast<std::size_t>(i));
        };
        for (const auto& b : box) each_cell(b, [&](std::size_t c) { ++count[c + 1]; });
        for (std::size_t c = 1; c < count.size(); ++c) count[c] += count[c - 1];
        // first keeps the starts, while count goes on as the next free place of each cell during
        // the fill.
        first = count;
        list.resize(first.back());
        for (int e = 1; e <= M.NELEMS; ++e)
            each_cell(box[static_cast<std::size_t>(e - 1)], [&](std::size_t c) { list[count[c]++] = e; });
    }

    // Values off the grid go to its border cells, and one that is not finite to cell 0. The clamp
    // comes before the cast because converting a double outside the range of int is undefined.
    int cell(double v, double origin, int n) const {
        double t = std::floor((v - origin) / h);
        return static_cast<int>(std::clamp(std::isfinite(t) ? t : 0.0, 0.0, static_cast<double>(n - 1)));
    }

    // The natural coordinates of (x, y) in element e by Newton's method; true
    // when the point lies in the element.
    bool inside(int e, double x, double y, double& xi, double& eta) const {
        int kind = M.nodes_of(e);
        bool tri = triangle_kind(kind);
        // Starts from the centre of the element: (1/3, 1/3) in a triangle, (0, 0) in a
        // quadrilateral.
        xi = eta = tri ? 1.0 / 3.0 : 0.0;
        for (int it = 0; it < 30; ++it) {
            shape_at(kind, xi, eta, W);
            // fx and fy become the interpolated position less the target. The Jacobian is a =
            // dx/dxi, b = dx/deta, c = dy/dxi, d = dy/deta.
            double fx = -x, fy = -y, a = 0.0, b = 0.0, c = 0.0, d = 0.0;
            for (int k = 1; k <= kind; ++k) {
                double X = M.COORD(1, M.CONNEC(k, e)), Y = M.COORD(2, M.CONNEC(k, e));
                fx += W.SHAPE(k, 1) * X;
                fy += W.SHAPE(k, 1) * Y;
                a += W.DSHAPE(1, k) * X, b += W.DSHAPE(2, k) * X;
                c += W.DSHAPE(1, k) * Y, d += W.DSHAPE(2, k) * Y;
            }
            double det = a * d - b * c;
            // A singular or non-finite Jacobian gives no step, and the element then counts as not
            // holding the point.
            if (!(std::abs(det) > 0.0) || !std::isfinite(det)) return false;
            // Cramer's rule for the 2 x 2 system of the Newton step.
            double dxi = (d * fx - b * fy) / det, deta = (a * fy - c * fx) / det;
            xi -= dxi;
            eta -= deta;
            // Natural coordinates inside an element stay within 1 of zero, so an iterate beyond 10
            // is taken as diverging.
            if (!std::isfinite(xi) || !std::isfinite(eta) || std::abs(xi) > 10.0 || std::abs(eta) > 10.0) return false;
            // A three-node triangle has a constant Jacobian: its first step lands on the solution
            // and the second only confirms it.
            if (std::abs(dxi) + std::abs(deta) < 1e-13) break;
        }
        // The margin keeps a point on an edge from being lost to rounding. Such a point can pass
        // in both neighbours, and find then takes the lower number.
        const double tol = 1e-9;
        if (tri) return xi >= -tol && eta >= -tol && xi + eta <= 1.0 + tol;
        return std::abs(xi) <= 1.0 + tol && std::abs(eta) <= 1.0 + tol;
    }

    // The first element, by number, that holds (x, y); 0 for none.
    int find(double x, double y, double& xi, double& eta) const {
        if (M.NELEMS == 0) return 0;
        // cell would clamp an outside point into a border cell, so it is turned away first. The
        // negated test also rejects NaN coordinates.
        if (!(x >= x0 && y >= y0 && x <= x0 + nx * h && y <= y0 + ny * h)) return 0;
        std::size_t c = static_cast<std::size_t>(cell(y, y0, ny)) * static_cast<std::size_t>(nx) +
                        static_cast<std::size_t>(cell(x, x0, nx));
        int best = 0;
        for (std::size_t k = first[c]; k < first[c + 1]; ++k) {
            int e = list[k];
            // Locals, because inside writes its outputs even when it fails; xi and eta change only
            // on a hit.
            double a, b;
            if ((best == 0 || e < best) && inside(e, x, y, a, b)) best = e, xi = a, eta = b;
        }
        return best;
    }
};

// Writes s out and empties it once it holds 1 MiB, or whatever it holds when `last` is set. The
// text is dropped even after a short write, so the caller must remember a false result.
bool put(std::FILE* f, std::string& s, bool last = false) {
    if (s.size() < (1u << 20) && !last) return true;
    bool ok = std::fwrite(s.data(), 1, s.size(), f) == s.size();
    s.clear();
    return ok;
}

// Each name brings its own leading comma, since the fields follow the fixed columns of a table.
std::string field_header(const Solution& S) {
    std::string h;
    for (const Field& f : fields()) {
        h += ',';
        h += column(name_of(S, f), unit_of(S, f));
    }
    return h;
}

}  // namespace

std::vector<std::pair<std::string, Totals>> reaction_totals(const Solution& S) {
    const Model& M = *S.M;
    std::vector<std::pair<std::string, Totals>> out;
    std::size_t n2 = S.reactions.size();
    std::vector<char> taken(n2, 0);
    auto add = [&](Totals& t, int n, int dir) {
        // Node n has its x reaction at index 2n - 2 and its y reaction at 2n - 1: node 3 uses 4
        // and 5.
        double r = S.reactions[static_cast<std::size_t>(2 * n - 2 + dir)];
        double x = M.COORD(1, n), y = M.COORD(2, n);
        if (dir == 0) {
            t.fx += r;
            // The moment about the origin is x * RY - y * RX, so a reaction of 5 along x at y = 2
            // adds -10.
            t.moment -= y * r;
        } else {
            t.fy += r;
            t.moment += x * r;
        }
    };
    for (const SupportGroup& g : S.groups) {
        Totals t;
        std::vector<int> nodes = g.x;
        nodes.insert(nodes.end(), g.y.begin(), g.y.end());
        std::sort(nodes.begin(), nodes.end());
        // A node held in both directions is in both lists but counts once: x {1, 2} and y {2, 3}
        // give 3 nodes.
        t.nodes = static_cast<int>(std::unique(nodes.begin(), nodes.end()) - nodes.begin());
        // Marks the component, not the node: the y reaction of a node that groups hold only in x
        // still goes to "other".
        for (int n : g.x) add(t, n, 0), taken[static_cast<std::size_t>(2 * n - 2)] = 1;
        for (int n : g.y) add(t, n, 1), taken[static_cast<std::size_t>(2 * n - 1)] = 1;
        out.push_back({g.name, t});
    }
    // Summed from the reactions themselves rather than from the groups, so a component listed in
    // two groups enters "all" once.
    Totals other, all;
    for (int n = 1; n <= M.NNODES; ++n) {
        bool any = false, loose = false;
        for (int d = 0; d < 2; ++d) {
            std::size_t i = static_cast<std::size_t>(2 * n - 2 + d);
            // Only nodes with a nonzero reaction count here, whereas a group's count takes in its
            // nodes without one.
            if (S.reactions[i] == 0.0) continue;
            any = true;
            add(all, n, d);
            if (!taken[i]) add(other, n, d), loose = true;
        }
        all.nodes += any;
        other.nodes += loose;
    }
    // Without groups this line would only repeat "all".
    if (!S.groups.empty() && other.nodes > 0) out.push_back({"other", other});
    // Must stay last, because summary_text keeps the final entry as the total.
    out.push_back({"all", all});
    return out;
}

std::string largest_errors(const Solution& S, int count) {
    std::vector<int> els(S.error.size());
    for (std::size_t k = 0; k < els.size(); ++k) els[k] = static_cast<int>(k) + 1;
    if (els.empty()) return "";
    auto error = [&](int e) { return S.error[static_cast<std::size_t>(e - 1)]; };
    // A count above the number of elements lists them all.
    std::size_t n = std::min(els.size(), static_cast<std::size_t>(count));
    std::partial_sort(els.begin(), els.begin() + static_cast<std::ptrdiff_t>(n), els.end(), [&](int a, int b) {
        return error(a) > error(b) || (error(a) == error(b) && a < b);
    });
    std::string s = "elements with the largest estimated errors (energy norm):";
    for (std::size_t k = 0; k < n; ++k) s += (k ? ", " : " ") + std::to_string(els[k]) + " " + num(error(els[k]));
    return s + "\n";
}

std::string summary_text(const Solution& S) {
    const Model& M = *S.M;
    const Units& u = S.units;
    std::string t;
    // For a blank title find_last_not_of gives npos, and npos + 1 wraps to 0, so the title comes
    // out empty.
    std::string title = M.TITLE.substr(0, M.TITLE.find_last_not_of(' ') + 1);
    t += "model: " + title + "\n";
    t += std::to_string(M.NNODES) + " nodes, " + std::to_string(M.NELEMS) + " elements";
    std::string types = analysis_types(M);
    t += (types.empty() ? "" : "; " + types) + "\n";
    auto at = [&](double x, double y) {
        std::string p = "(";
        p += num(x);
        p += ", ";
        p += num(y);
        return p + ")";
    };

    int umax = 0;
    // Starts below any length, so a model with no displacement at all still reports a node. The
    // strict comparison keeps the lowest node number in a tie.
    double big = -1.0;
    for (int n = 1; n <= M.NNODES; ++n) {
        double v = std::hypot(S.ux(n), S.uy(n));
        if (v > big) big = v, umax = n;
    }
    if (umax > 0) {
        const char* ux = S.axisymmetric() ? "ur" : "ux";
        const char* uy = S.axisymmetric() ? "uz" : "uy";
        t += "largest displacement |u| " + with_unit(num(big), u.length) + " at node " + std::to_string(umax) + " " +
             at(M.COORD(1, umax), M.COORD(2, umax)) + ": " + ux + " " + num(S.ux(umax)) + ", " + uy + " " +
             num(S.uy(umax)) + "\n";
    }
    if (!S.gauss.empty()) {
        const GaussPoint* g = &S.gauss[0];
        for (const GaussPoint& p : S.gauss)
            if (p.vm > g->vm) g = &p;
        t += "largest von Mises stress " + with_unit(num(g->vm), u.stress) + " at element " + std::to_string(g->e) +
             ", point " + std::to_string(g->p) + " " + at(g->X, g->Y) + "\n";
    }
    // The value sig.size() stands for no point found, and the line is then left out.
    std::size_t best = S.sig.size();
    double vbest = -1.0;
    for (std::size_t i = 0; i < S.sig.size(); ++i) {
        if (S.around[i] == 0) continue;
        double v = von_mises(S.sig[i].data());
        if (v > vbest) vbest = v, best = i;
    }
    if (best < S.sig.size()) {
        int n = S.point_node[best];
        t += "largest von Mises stress at a node " + with_unit(num(vbest), u.stress) + " at node " + std::to_string(n) +
             " " + at(M.COORD(1, n), M.COORD(2, n)) + ", material " + std::to_string(S.point_material[best]) + "\n";
    }

    if (S.estimated) {
        char eta[64];
        std::snprintf(eta, sizeof eta, "%.3f", S.eta);
        t += "estimated relative error in the energy norm " + std::string(eta) + " %\n" + largest_errors(S, 5);
    }

    std::string fu = u.force.empty() ? "" : " [" + u.force + "]";
    // A moment's unit is force times length, as in [N mm], and is left out when no force unit is
    // known.
    std::string mu = u.force.empty() ? "" : " [" + u.force + " " + u.length + "]";
    t += "reactions" + fu + ", moments" + mu + " about the origin, counter-clockwise:\n";
    char line[160];
    std::snprintf(line, sizeof line, "  %-20s %8s %14s %14s %14s\n", "support group", "nodes", "sum RX", "sum RY",
                  "moment");
    t += line;
    Totals all;
    for (const auto& [name, r] : reaction_totals(S)) {
        // The strings that num returns live until the call ends, which keeps their c_str()
        // pointers valid within it.
        std::snprintf(line, sizeof line, "  %-20s %8d %14s %14s %14s\n", name.c_str(), r.nodes, num(r.fx).c_str(),
                      num(r.fy).c_str(), num(r.moment).c_str());
        t += line;
        all = r;  // the last line is all of them
    }
    if (S.applied_known) {
        const Totals& a = S.applied;
        std::snprintf(line, sizeof line, "  %-20s %8s %14s %14s %14s\n", "applied loads", "", num(a.fx).c_str(),
                      num(a.fy).c_str(), num(a.moment).c_str());
        t += line;
        // In axisymmetry only the axial forces balance: the hoop stresses
        // carry the radial loads, and a moment has no meaning.
        bool axi = S.axisymmetric();
        // These sums are what is left of nearly cancelling numbers, so few of their digits carry
        // meaning.
        std::snprintf(line, sizeof line, "  %-20s %8s %14s %14s %14s\n", "reactions + loads", "",
                      axi ? "-" : num(all.fx + a.fx, 3).c_str(), num(all.fy + a.fy, 3).c_str(),
                      axi ? "-" : num(all.moment + a.moment, 3).c_str());
        t += line;
        if (axi)
            t += "  (axisymmetric: forces of the whole ring; the axial ones balance, the hoop stresses carry\n"
                 "   the radial ones)\n";
    }
    return t;
}

std::string parse_probe(const std::string& text, Probe& p) {
    std::string bad = "--probe " + text + ": X0,Y0,X1,Y1,N expected (N from 2 to 1000000 points)";
    double v[5];
    std::size_t a = 0;
    for (int k = 0; k < 5; ++k) {
        std::size_t b = text.find(',', a);
        // A comma must follow each of the first four numbers and none the fifth, so both "1,2,3"
        // and a sixth number are refused.
        if ((b == std::string::npos) != (k == 4)) return bad;
        std::string part = text.substr(a, b == std::string::npos ? std::string::npos : b - a);
        char* end = nullptr;
        v[k] = std::strtod(part.c_str(), &end);
        // strtod stops at the first character it cannot use, so "1.5x" leaves end before the
        // terminator. It also reads "inf" and "nan", which the last test refuses.
        if (part.empty() || *end != '\0' || !std::isfinite(v[k])) return bad;
        a = b + 1;
    }
    // N is read as a double, so "1e3" means 1000 and "2.5" is refused. The lower limit of 2 keeps
    // the division by n - 1 in write_probe_csv away from zero.
    if (v[4] != std::floor(v[4]) || v[4] < 2 || v[4] > 1e6) return bad;
    // p is set only here, so a bad text leaves it as it was.
    p = {v[0], v[1], v[2], v[3], static_cast<int>(v[4])};
    return "";
}

bool write_probe_csv(const Solution& S, const Probe& p, std::FILE* f) {
    const Model& M = *S.M;
    std::string s = column("distance", S.units.length) + "," + column("x", S.units.length) + "," +
                    column("y", S.units.length) + ",element,material" + field_header(S) + "\n";
    Locator where(M);
    ElementWork W;
    double len = std::hypot(p.x1 - p.x0, p.y1 - p.y0);
    bool ok = true;
    for (int i = 0; i < p.n; ++i) {
        double t = static_cast<double>(i) / (p.n - 1);
        double x = p.x0 + t * (p.x1 - p.x0), y = p.y0 + t * (p.y1 - p.y0);
        // x0 + (x1 - x0) can round to a value beside x1, which could put the end point just off
        // the mesh.
        if (i == p.n - 1) x = p.x1, y = p.y1;
        double xi = 0.0, eta = 0.0;
        int e = where.find(x, y, xi, eta);
        append_exact(s, t * len);
        for (double v : {x, y}) s += ',', append_exact(s, v);
        s += ',' + std::to_string(e) + ',' + std::to_string(e ? M.ELMAT(e) : 0);
        // One evaluation serves all fields of the point. The Locator's own work area cannot be
        // used, as it holds the last element tried, which need not be the one found.
        if (e) shape_at(M.nodes_of(e), xi, eta, W);
        for (const Field& fd : fields()) {
            s += ',';
            // The comma is already written, so a point outside the mesh keeps its columns, empty.
            if (!e) continue;
            double v = 0.0;
            for (int k = 1; k <= M.nodes_of(e); ++k) v += W.SHAPE(k, 1) * field_value(S, fd, S.point_of(e, k));
            append_exact(s, v);
        }
        s += '\n';
        // put stands before ok so that it runs, and empties s, even after an earlier write has
        // failed.
        ok = put(f, s) && ok;
    }
    return put(f, s, true) && ok;
}

bool write_nodal_csv(const Solution& S, std::FILE* f) {
    const Model& M = *S.M;
    std::string s = "node,material," + column("x", S.units.length) + "," + column("y", S.units.length) +
                    ",elements_around" + field_header(S) + "\n";
    bool ok = true;
    for (std::size_t i = 0; i < S.point_node.size(); ++i) {
        int n = S.point_node[i];
        s += std::to_string(n) + ',' + std::to_string(S.point_material[i]);
        for (double v : {M.COORD(1, n), M.COORD(2, n)}) s += ',', append_exact(s, v);
        s += ',' + std::to_string(S.around[i]);
        for (const Field& fd : fields()) {
            s += ',';
            // A point that no element gives stresses has its displacements only.
            if (S.around[i] == 0 && fd.quantity != Quantity::LENGTH) continue;
            append_exact(s, field_value(S, fd, i));
        }
        s += '\n';
        ok = put(f, s) && ok;
    }
    // Writes the rest that never reached the size of a block.
    return put(f, s, true) && ok;
}

}  // namespace planefe::tools

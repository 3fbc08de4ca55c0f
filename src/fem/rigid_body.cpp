#include "fem/rigid_body.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "fem/element_kinds.hpp"

namespace planefe {
namespace {

// The root of node v's part, the paths halved on the way.
std::int64_t root(std::vector<std::int64_t>& up, std::int64_t v) {
    while (up[static_cast<std::size_t>(v)] != v) {
        std::size_t k = static_cast<std::size_t>(v);
        up[k] = up[static_cast<std::size_t>(up[k])];
        v = up[k];
    }
    return v;
}

// The supports of one part. A rigid motion is u = a - t y, v = b + t x: a
// support in x at (x, y) asks a = t y, one in y b = -t x. The translations
// are free without supports in their direction; the rotation is free when
// every support in x lies on one line y = y0 and every one in y on one line
// x = x0, about (x0, y0). Supports within 1E-9 of the part's extent count as
// on one line (the rotation's stiffness would be some 1E-18 of the rest).
struct Range {
    double lo = INFINITY, hi = -INFINITY;
    void take(double v) { lo = std::min(lo, v), hi = std::max(hi, v); }
    double width() const { return hi - lo; }
};
struct Part {
    std::int64_t lowest = -1;
    bool has_element = false;
    bool axisymmetric = false;  // some element of it
    bool hx = false, hy = false;  // supports in x, in y
    Range x, y;                   // the part's extent
    Range sy, sx;                 // y of its supports in x, x of those in y
};

}  // namespace

std::optional<Unheld> first_unheld(const HoldView& v) {
    const std::int64_t n = static_cast<std::int64_t>(v.x.size());
    const std::int64_t ne = static_cast<std::int64_t>(v.eptr.size()) - 1;
    std::vector<std::int64_t> up(static_cast<std::size_t>(n));
    std::iota(up.begin(), up.end(), 0);
    std::vector<unsigned char> in_element(static_cast<std::size_t>(n), 0), in_stiff(static_cast<std::size_t>(n), 0);
    for (std::int64_t e = 0; e < ne; ++e) {
        const std::int64_t first = v.eptr[static_cast<std::size_t>(e)], last = v.eptr[static_cast<std::size_t>(e + 1)];
        for (std::int64_t k = first; k < last; ++k) {
            std::int64_t a = v.enodes[static_cast<std::size_t>(k)] - 1;
            in_element[static_cast<std::size_t>(a)] = 1;
            unsigned char kind = v.stiff[static_cast<std::size_t>(e)];
            if (!kind) continue;
            in_stiff[static_cast<std::size_t>(a)] |= kind;
            std::int64_t ra = root(up, a), rb = root(up, v.enodes[static_cast<std::size_t>(first)] - 1);
            if (ra != rb) up[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
        }
    }
    // Parts by their lowest node, which is their root: roots only point down.
    std::vector<Part> parts(static_cast<std::size_t>(n));
    std::int64_t count = 0;
    for (std::int64_t a = 0; a < n; ++a) {
        std::size_t k = static_cast<std::size_t>(a);
        Part& p = parts[static_cast<std::size_t>(root(up, a))];
        if (p.lowest < 0) {
            p.lowest = a;
            ++count;
        }
        p.has_element = p.has_element || in_stiff[k];
        p.axisymmetric = p.axisymmetric || (in_stiff[k] & 2);
        double x = v.x[k], y = v.y[k];
        p.x.take(x);
        p.y.take(y);
        if (v.held[k] & 1) p.hx = true, p.sy.take(y);
        if (v.held[k] & 2) p.hy = true, p.sx.take(x);
    }
    for (std::int64_t a = 0; a < n; ++a) {
        const Part& p = parts[static_cast<std::size_t>(a)];
        if (p.lowest != a) continue;
        Unheld u;
        u.node = a + 1;
        u.whole = count == 1;
        if (!p.has_element) {
            if (p.hx && p.hy) continue;
            u.kind = Unheld::NODE;
            u.free_x = !p.hx;
            u.free_y = !p.hy;
            u.in_element = in_element[static_cast<std::size_t>(a)];
            return u;
        }
        if (!p.hx && !p.hy) {
            u.kind = Unheld::PART;
            return u;
        }
        if (p.axisymmetric) {
            if (p.hy) continue;
            u.kind = Unheld::Y;
            return u;
        }
        if (!p.hx || !p.hy) {
            u.kind = p.hx ? Unheld::Y : Unheld::X;
            return u;
        }
        double tol = 1e-9 * std::max(p.x.width(), p.y.width());
        if (p.sy.width() > tol || p.sx.width() > tol) continue;
        u.kind = Unheld::ROTATION;
        u.cx = p.sx.lo;
        u.cy = p.sy.lo;
        for (std::int64_t b = a; b < n && u.about == 0; ++b) {
            std::size_t k = static_cast<std::size_t>(b);
            if (std::fabs(v.x[k] - u.cx) <= tol && std::fabs(v.y[k] - u.cy) <= tol && root(up, b) == a)
                u.about = b + 1;
        }
        return u;
    }
    return std::nullopt;
}

unsigned char stiffness_of(int type, double E, double THICK) {
    if (E == 0.0 || (type != PLANE_STRAIN && type != AXISYMMETRIC && THICK == 0.0)) return 0;
    return type == AXISYMMETRIC ? 2 : 1;
}

namespace {

// Node k's supported directions as HoldView::held counts them.
unsigned char held_of(const Model& M, int k) {
    unsigned char held = 0;
    for (int d = 1; d <= 2; ++d)
        if (M.UBAR(d, k) != FREE || M.SPRING(d, k) != 0.0) held |= static_cast<unsigned char>(d);
    return held;
}

unsigned char element_stiffness(const Model& M, int e) {
    int m = M.ELMAT(e);
    return stiffness_of(M.ANTYPE(m), M.orthotropic(m) ? M.ortho(m).E1 : M.E(m), M.THICK(m));
}

}  // namespace

std::optional<Unheld> first_unheld(const Model& M) {
    std::size_t n = static_cast<std::size_t>(M.NNODES);
    std::vector<double> x(n), y(n);
    std::vector<unsigned char> held(n), stiff(static_cast<std::size_t>(M.NELEMS));
    for (int k = 1; k <= M.NNODES; ++k) {
        std::size_t i = static_cast<std::size_t>(k - 1);
        x[i] = M.COORD(1, k);
        y[i] = M.COORD(2, k);
        held[i] = held_of(M, k);
    }
    std::vector<std::int64_t> eptr(static_cast<std::size_t>(M.NELEMS) + 1, 0);
    std::vector<std::int32_t> enodes;
    for (int e = 1; e <= M.NELEMS; ++e) {
        for (int k = 1; k <= M.nodes_of(e); ++k) enodes.push_back(M.CONNEC(k, e));
        eptr[static_cast<std::size_t>(e)] = static_cast<std::int64_t>(enodes.size());
        stiff[static_cast<std::size_t>(e - 1)] = element_stiffness(M, e);
    }
    return first_unheld(HoldView{x, y, held, eptr, enodes, stiff});
}

std::optional<Unheld> first_joined_mechanism(const Model& M) {
    const std::size_t n = static_cast<std::size_t>(M.NNODES), ne = static_cast<std::size_t>(M.NELEMS);
    std::vector<unsigned char> stiff(ne);
    for (int e = 1; e <= M.NELEMS; ++e) stiff[static_cast<std::size_t>(e - 1)] = element_stiffness(M, e);
    // The elements with stiffness at each corner node.
    std::vector<std::int64_t> first(n + 1, 0);
    for (int e = 1; e <= M.NELEMS; ++e)
        if (stiff[static_cast<std::size_t>(e - 1)])
            for (int k = 1; k <= kind_of(M, e).corners; ++k) ++first[static_cast<std::size_t>(M.CONNEC(k, e))];
    std::partial_sum(first.begin(), first.end(), first.begin());
    std::vector<std::int32_t> at(static_cast<std::size_t>(first[n]));
    {
        std::vector<std::int64_t> next(first.begin(), first.end() - 1);
        for (int e = 1; e <= M.NELEMS; ++e)
            if (stiff[static_cast<std::size_t>(e - 1)])
                for (int k = 1; k <= kind_of(M, e).corners; ++k)
                    at[static_cast<std::size_t>(next[static_cast<std::size_t>(M.CONNEC(k, e) - 1)]++)] = e;
    }
    // Elements sharing an edge (two consecutive corners) are one rigid part.
    std::vector<std::int64_t> up(ne);
    std::iota(up.begin(), up.end(), 0);
    for (int e = 1; e <= M.NELEMS; ++e) {
        if (!stiff[static_cast<std::size_t>(e - 1)]) continue;
        const int corners = kind_of(M, e).corners;
        for (int k = 1; k <= corners; ++k) {
            int a = M.CONNEC(k, e), b = M.CONNEC(k % corners + 1, e);
            for (std::int64_t q = first[static_cast<std::size_t>(a - 1)]; q < first[static_cast<std::size_t>(a)]; ++q) {
                int f = at[static_cast<std::size_t>(q)];
                if (f == e) continue;
                bool shares = false;
                for (int j = 1; j <= kind_of(M, f).corners && !shares; ++j) shares = M.CONNEC(j, f) == b;
                if (!shares) continue;
                std::int64_t ra = root(up, e - 1), rb = root(up, f - 1);
                if (ra != rb) up[static_cast<std::size_t>(std::max(ra, rb))] = std::min(ra, rb);
            }
        }
    }
    // The rigid parts, numbered by their lowest element.
    std::vector<std::int64_t> part(ne, -1);
    std::int64_t parts = 0;
    for (std::size_t e = 0; e < ne; ++e)
        if (stiff[e]) {
            std::int64_t r = root(up, static_cast<std::int64_t>(e));
            if (part[static_cast<std::size_t>(r)] < 0) part[static_cast<std::size_t>(r)] = parts++;
            part[e] = part[static_cast<std::size_t>(r)];
        }
    if (parts <= 1 || parts > MAX_JOINED_PARTS) return std::nullopt;
    // Each part's rigid motion u = a - t (y - y0) / s, v = b + t (x - x0) / s
    // about its lowest node (x0, y0), s its extent; in axisymmetry b alone.
    // The ties and supports as the normal matrix G of their rows.
    struct Body {
        std::int64_t lowest = -1;
        Range x, y;
        bool axisymmetric = false;
        std::vector<std::int64_t> joints;  // nodes shared with other parts
    };
    std::vector<Body> body(static_cast<std::size_t>(parts));
    for (int e = 1; e <= M.NELEMS; ++e) {
        if (!stiff[static_cast<std::size_t>(e - 1)]) continue;
        Body& B = body[static_cast<std::size_t>(part[static_cast<std::size_t>(e - 1)])];
        B.axisymmetric = B.axisymmetric || stiff[static_cast<std::size_t>(e - 1)] == 2;
        for (int k = 1; k <= M.nodes_of(e); ++k) {
            int a = M.CONNEC(k, e);
            if (B.lowest < 0 || a < B.lowest) B.lowest = a;
            B.x.take(M.COORD(1, a));
            B.y.take(M.COORD(2, a));
        }
    }
    const std::size_t u = static_cast<std::size_t>(3 * parts);
    std::vector<double> G(u * u, 0.0);
    auto row_of = [&](std::int64_t p, int a, int d, double sign, std::vector<std::pair<std::size_t, double>>& row) {
        const Body& B = body[static_cast<std::size_t>(p)];
        double s = std::max({B.x.width(), B.y.width(), 0.0});
        if (!(s > 0)) s = 1;
        double dx = (M.COORD(1, a) - M.COORD(1, static_cast<int>(B.lowest))) / s;
        double dy = (M.COORD(2, a) - M.COORD(2, static_cast<int>(B.lowest))) / s;
        std::size_t c = static_cast<std::size_t>(3 * p);
        row.push_back({c + static_cast<std::size_t>(d), sign});
        row.push_back({c + 2, sign * (d == 0 ? -dy : dx)});
    };
    auto add = [&](const std::vector<std::pair<std::size_t, double>>& row) {
        for (const auto& [i, vi] : row)
            for (const auto& [j, vj] : row) G[i * u + j] += vi * vj;
    };
    std::vector<std::pair<std::size_t, double>> row;
    for (std::int64_t p = 0; p < parts; ++p)
        if (body[static_cast<std::size_t>(p)].axisymmetric)
            for (int c : {0, 2}) G[static_cast<std::size_t>(3 * p + c) * (u + 1)] += 1;  // no such motion
    std::vector<std::int64_t> seen;
    for (int a = 1; a <= M.NNODES; ++a) {
        seen.clear();
        for (std::int64_t q = first[static_cast<std::size_t>(a - 1)]; q < first[static_cast<std::size_t>(a)]; ++q)
            seen.push_back(part[static_cast<std::size_t>(at[static_cast<std::size_t>(q)] - 1)]);
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        if (seen.empty()) continue;
        unsigned char held = held_of(M, a);
        for (int d = 0; d < 2; ++d) {
            if (held & (1 << d)) {
                row.clear();
                row_of(seen[0], a, d, 1.0, row);
                add(row);
            }
            for (std::size_t j = 1; j < seen.size(); ++j) {
                row.clear();
                row_of(seen[0], a, d, 1.0, row);
                row_of(seen[j], a, d, -1.0, row);
                add(row);
            }
        }
        if (seen.size() > 1)
            for (std::int64_t p : seen) body[static_cast<std::size_t>(p)].joints.push_back(a);
    }
    // Elimination with the largest remaining diagonal (G is positive
    // semidefinite): a motion without a pivot above rounding of the largest
    // diagonal is free.
    double big = 0;
    for (std::size_t i = 0; i < u; ++i) big = std::max(big, G[i * (u + 1)]);
    std::vector<std::size_t> order(u);
    std::iota(order.begin(), order.end(), 0);
    for (std::size_t k = 0; k < u; ++k) {
        std::size_t best = k;
        for (std::size_t i = k + 1; i < u; ++i)
            if (G[order[i] * (u + 1)] > G[order[best] * (u + 1)]) best = i;
        std::swap(order[k], order[best]);
        const std::size_t pk = order[k];
        const double pivot = G[pk * (u + 1)];
        if (!(pivot > 1e-10 * big)) {
            // The remaining motions are free: the part of the lowest node.
            std::int64_t free_part = -1;
            for (std::size_t i = k; i < u; ++i) {
                std::int64_t p = static_cast<std::int64_t>(order[i] / 3);
                if (free_part < 0 || body[static_cast<std::size_t>(p)].lowest < body[static_cast<std::size_t>(free_part)].lowest)
                    free_part = p;
            }
            const Body& B = body[static_cast<std::size_t>(free_part)];
            Unheld out;
            out.kind = Unheld::JOINED;
            // Named by its lowest node that no other part shares.
            out.node = B.lowest;
            std::int64_t own = -1;
            for (int e = 1; e <= M.NELEMS; ++e)
                if (stiff[static_cast<std::size_t>(e - 1)] && part[static_cast<std::size_t>(e - 1)] == free_part)
                    for (int k = 1; k <= M.nodes_of(e); ++k) {
                        int a = M.CONNEC(k, e);
                        if ((own < 0 || a < own) && std::find(B.joints.begin(), B.joints.end(), a) == B.joints.end())
                            own = a;
                    }
            if (own > 0) out.node = own;
            out.about = B.joints.size() == 1 ? B.joints[0] : 0;
            return out;
        }
        for (std::size_t i = k + 1; i < u; ++i) {
            const std::size_t pi = order[i];
            const double f = G[pi * u + pk] / pivot;
            if (f == 0.0) continue;
            for (std::size_t j = k + 1; j < u; ++j) G[pi * u + order[j]] -= f * G[pk * u + order[j]];
        }
    }
    return std::nullopt;
}

std::string describe(const Unheld& u, const std::function<std::string(std::int64_t)>& node_name) {
    auto name = [&](std::int64_t n) { return node_name ? node_name(n) : "node " + std::to_string(n); };
    std::string node = name(u.node);
    std::string part = u.whole ? std::string("the model") : "the part of the model at " + node;
    switch (u.kind) {
    case Unheld::NODE:
        return "nothing holds " + node + (u.free_x && u.free_y ? "" : u.free_x ? " in x" : " in y") +
               (u.in_element ? " (its elements have no stiffness)" : " (it belongs to no element)");
    case Unheld::PART:
        return "nothing holds " + part + " (it has no supports)";
    case Unheld::X:
        return "nothing holds " + part + " in x";
    case Unheld::Y:
        return "nothing holds " + part + " in y";
    case Unheld::JOINED:
        return u.about ? part + " can move: it is joined to the rest of the model at " + name(u.about) + " alone"
                       : part + " can move with the parts joined to it at single nodes";
    case Unheld::ROTATION:
        break;
    }
    char point[80];
    std::snprintf(point, sizeof point, "the point (%.6g, %.6g)", u.cx, u.cy);
    return part + " can rotate about " + (u.about ? name(u.about) : std::string(point));
}

}  // namespace planefe

#include "fem/rigid_body.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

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

std::optional<Unheld> first_unheld(const Model& M) {
    std::size_t n = static_cast<std::size_t>(M.NNODES);
    std::vector<double> x(n), y(n);
    std::vector<unsigned char> held(n), stiff(static_cast<std::size_t>(M.NELEMS));
    for (int k = 1; k <= M.NNODES; ++k) {
        std::size_t i = static_cast<std::size_t>(k - 1);
        x[i] = M.COORD(1, k);
        y[i] = M.COORD(2, k);
        for (int d = 1; d <= 2; ++d)
            if (M.UBAR(d, k) != FREE || M.SPRING(d, k) != 0.0) held[i] |= static_cast<unsigned char>(d);
    }
    std::vector<std::int64_t> eptr(static_cast<std::size_t>(M.NELEMS) + 1, 0);
    std::vector<std::int32_t> enodes;
    for (int e = 1; e <= M.NELEMS; ++e) {
        for (int k = 1; k <= M.nodes_of(e); ++k) enodes.push_back(M.CONNEC(k, e));
        eptr[static_cast<std::size_t>(e)] = static_cast<std::int64_t>(enodes.size());
        int m = M.ELMAT(e);
        stiff[static_cast<std::size_t>(e - 1)] =
            stiffness_of(M.ANTYPE(m), M.orthotropic(m) ? M.ortho(m).E1 : M.E(m), M.THICK(m));
    }
    return first_unheld(HoldView{x, y, held, eptr, enodes, stiff});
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
    case Unheld::ROTATION:
        break;
    }
    char point[80];
    std::snprintf(point, sizeof point, "the point (%.6g, %.6g)", u.cx, u.cy);
    return part + " can rotate about " + (u.about ? name(u.about) : std::string(point));
}

}  // namespace planefe

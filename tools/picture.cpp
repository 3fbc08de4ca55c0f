/*
 * Turns a solved model into a picture: where its mesh lies in pixels, what colour a value takes,
 * and which ticks and symbols go with it. make_scene comes first and gathers field values, value
 * range, displacement scale and pixel scale into a Scene, which the drawing functions then read
 * without changing it. raster_field paints the field on the deformed mesh, splitting elements into
 * triangles that fill_triangle colours pixel by pixel. The Scene points to the Solution it was
 * made from, so the Solution must outlive it.
 */
#include "picture.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <tuple>

#include "fem/element_kinds.hpp"
#include "fields.hpp"
#include "stress.hpp"
#include "tool_error.hpp"

namespace planefe::tools {
namespace {

// Starts inside out, so that the first point added sets all four sides. A box that received no
// point keeps a negative width, which plot_scale relies on to detect a model without elements.
struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

// The edges that bound one element only, each by its two corners and its
// mid-side node.
std::vector<Side> boundary_edges(const Model& M) {
    // Corners go in ascending order because neighbours may run along a shared edge in opposite
    // directions; sorting then puts equal edges side by side. The mid-side node is 0 for elements
    // without one, and k % nc + 1 closes the loop: in a triangle, edge 3 runs from corner 3 to
    // corner 1.
    std::vector<std::tuple<int, int, int>> all;
    for (int e = 1; e <= M.NELEMS; ++e) {
        int nn = M.nodes_of(e);
        int nc = kind_of(M, e).corners;
        for (int k = 1; k <= nc; ++k) {
            int a = M.CONNEC(k, e), b = M.CONNEC(k % nc + 1, e);
            all.push_back({std::min(a, b), std::max(a, b), nc < nn ? M.CONNEC(nc + k, e) : 0});
        }
    }
    std::sort(all.begin(), all.end());
    std::vector<Side> once;
    for (std::size_t i = 0; i < all.size();) {
        std::size_t j = i;
        while (j < all.size() && all[j] == all[i]) ++j;
        if (j - i == 1) once.push_back(Side{std::get<0>(all[i]), std::get<1>(all[i]), std::get<2>(all[i])});
        i = j;
    }
    return once;
}

// One triangle of the field, its corners in pixels with their values.
void fill_triangle(std::vector<std::uint32_t>& img, int w, int h, const Scene& S, const double* x, const double* y,
                   const double* v) {
    // Twice the signed area. Dividing by it makes the weights positive inside for either
    // orientation of the corners. A corner that is infinite or not a number makes it non-finite
    // too, so the casts below see finite values only.
    double det = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (det == 0.0 || !std::isfinite(det)) return;
    // The bounding box clamped to the image before it becomes integers.
    auto lo = [](double a, double b, double c, int n) {
        return static_cast<int>(std::clamp(std::floor(std::min({a, b, c})), 0.0, static_cast<double>(n)));
    };
    // The limits differ from those of lo so that a triangle outside the image gives an empty loop:
    // left of it the range is 0 to -1, right of it n to n - 1.
    auto hi = [](double a, double b, double c, int n) {
        return static_cast<int>(std::clamp(std::ceil(std::max({a, b, c})), -1.0, static_cast<double>(n - 1)));
    };
    int i0 = lo(x[0], x[1], x[2], w), i1 = hi(x[0], x[1], x[2], w);
    int j0 = lo(y[0], y[1], y[2], h), j1 = hi(y[0], y[1], y[2], h);
    // Pixel centres inside the triangle, or on its edges, take the
    // interpolated value: neighbouring elements leave no gap.
    const double tol = -1e-9;
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) {
            double cx = i + 0.5, cy = j + 0.5;
            // Weights of corners 1 and 2 at the pixel centre, each the share of the area opposite
            // its corner; corner 0 takes the rest, so the three add up to one.
            double l1 = ((cx - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (cy - y[0])) / det;
            double l2 = ((x[1] - x[0]) * (cy - y[0]) - (cx - x[0]) * (y[1] - y[0])) / det;
            double l0 = 1.0 - l1 - l2;
            if (l0 < tol || l1 < tol || l2 < tol) continue;
            img[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)] =
                S.colour_of(l0 * v[0] + l1 * v[1] + l2 * v[2]);
        }
}

}  // namespace

std::string short_num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4g", v);
    return b;
}

// Unless a scale is given, the largest displacement is drawn as a tenth of the model's larger
// side: a side of 10 and a displacement of 0.002 give 0.1 * 10 / 0.002 = 500. Without
// displacement, extent or elements it is 1.
double plot_scale(const Solution& R, const PlotOptions& opt) {
    if (opt.scale_given) return opt.scale;
    const Model& M = *R.M;
    Box b;
    double umax = 0.0;
    for (int e = 1; e <= M.NELEMS; ++e)
        for (int k = 1; k <= M.nodes_of(e); ++k) {
            int n = M.CONNEC(k, e);
            b.add(M.COORD(1, n), M.COORD(2, n));
            umax = std::max(umax, std::hypot(R.ux(n), R.uy(n)));
        }
    double size = std::max(b.x1 - b.x0, b.y1 - b.y0);
    if (umax == 0.0 || !(size > 0.0)) return 1.0;
    return 0.1 * size / umax;
}

// Blue, cyan, green, yellow, red at equal steps, packed as 0xRRGGBB. For t = 0.3, t * 4 = 1.2 lies
// a fifth of the way from cyan to green, giving 0x00FFCC. Values outside 0..1 take the end
// colours.
std::uint32_t colour_map(double t) {
    static const double stops[5][3] = {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
    t = std::clamp(t, 0.0, 1.0) * 4.0;
    // Capped at 3 so that t = 1 uses the last interval with f = 1, instead of reading past the
    // last stop.
    int k = std::min(3, static_cast<int>(t));
    double f = t - k;
    std::uint32_t rgb = 0;
    for (int c = 0; c < 3; ++c)
        rgb = rgb << 8 | static_cast<std::uint32_t>(std::lround(stops[k][c] + f * (stops[k + 1][c] - stops[k][c])));
    return rgb;
}

double Scene::px(double x) const { return MARGIN + (x - x0) * k; }
// Model y grows upwards and pixel y downwards, so the model's top, y1, lands at TOP.
double Scene::py(double y) const { return TOP + (y1 - y) * k; }
double Scene::X(int n, bool deformed) const { return R->M->COORD(1, n) + (deformed ? scale * R->ux(n) : 0.0); }
double Scene::Y(int n, bool deformed) const { return R->M->COORD(2, n) + (deformed ? scale * R->uy(n) : 0.0); }
std::uint32_t Scene::colour_of(double v) const {
    // A uniform field takes the middle colour, green, which also avoids dividing by a spread that
    // may be zero.
    return colour_map(uniform ? 0.5 : (v - vmin) / (vmax - vmin));
}

// Ticks at multiples of the largest 1, 2 or 5 times a power of ten that fits in a quarter of the
// range. For 0 to 100 the quarter is 25, so the step is 20 and the ticks are 0, 20, ..., 100. An
// empty or non-finite range has none.
std::vector<double> colour_ticks(double vmin, double vmax) {
    double want = (vmax - vmin) / 4.0;
    if (!(want > 0.0) || !std::isfinite(want)) return {};
    double p = std::pow(10.0, std::floor(std::log10(want))), step = p;
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= want) {
            step = m * p;
            break;
        }
    std::vector<double> ticks;
    for (double k = std::ceil(vmin / step); k * step <= vmax && ticks.size() < 12; k += 1.0)
        ticks.push_back(k * step == 0.0 ? 0.0 : k * step);
    return ticks;
}

std::vector<Tick> colour_bar(const Scene& S, double top, double height) {
    // Called only for values from colour_ticks, which returns none when vmin equals vmax, so the
    // divisor is not zero here.
    auto at = [&](double v) { return top + height * (S.vmax - v) / (S.vmax - S.vmin); };
    std::vector<Tick> ticks = {{top + height, "min " + short_num(S.vmin)}};
    for (double v : colour_ticks(S.vmin, S.vmax)) {
        double y = at(v);
        // A label's height from each end, so that no two labels overlap.
        if (y < top + height - 13.0 && y > top + 13.0) ticks.push_back({y, short_num(v)});
    }
    ticks.push_back({top, "max " + short_num(S.vmax)});
    return ticks;
}

// The longest round length, in model units, that covers at most a fifth of the plot's width: 640
// pixels at 64 pixels per unit leave 2 units, so the bar is 2 long and 128 pixels wide.
double scale_bar_length(const Scene& S) {
    double want = S.plot_w / 5.0 / S.k;
    if (!(want > 0.0) || !std::isfinite(want)) return 1.0;
    double p = std::pow(10.0, std::floor(std::log10(want)));
    for (double m : {5.0, 2.0, 1.0})
        if (m * p <= want) return m * p;
    return p;
}

bool estimate_field(const std::string& key) {
    return key == "rsx" || key == "rsy" || key == "rtxy" || key == "rsz" || key == "rvm" || key == "error";
}

std::string plot_field_keys() { return field_keys() + ", rsx, rsy, rtxy, rsz, rvm, error"; }

namespace {

// The field of the error estimate at the points (zero for `error`, whose
// values are the elements'), its label and its unit.
void estimate_values(const Solution& R, const std::string& key, const Units& units, Scene& S) {
    if (!R.estimated) throw ToolError("--field " + key + ": the saved results hold no error estimate");
    std::size_t np = R.point_node.size();
    S.value.assign(np, 0.0);
    S.has_value.assign(np, 1);
    // Points that no element surrounds have no recovered stress and stay without a value.
    for (std::size_t i = 0; i < np; ++i) S.has_value[i] = R.around[i] > 0;
    if (key == "error") {
        S.cell_value = R.error;
        S.field_label = "estimated error";
        return;
    }
    std::string base = key.substr(1);
    // Column of the recovered stresses for the key without its leading r. The key vm also falls
    // through to 3, but is computed from the whole row and does not use the column.
    std::size_t c = base == "sx" ? 0 : base == "sy" ? 1 : base == "txy" ? 2 : 3;
    for (std::size_t i = 0; i < np; ++i)
        S.value[i] = base == "vm" ? von_mises(R.recovered[i].data()) : R.recovered[i][c];
    S.field_label = "recovered " + label_of(R, *find_field(base));
    if (!units.stress.empty()) S.field_label += " [" + units.stress + "]";
}

}  // namespace

// Builds the Scene in dependent steps: field values, then the displacement scale, then the box and
// value range, then the pixel scale and the page size. An unknown field, bad units or an estimate
// the results do not hold raises ToolError.
Scene make_scene(const Solution& R, const PlotOptions& opt) {
    const Model& M = *R.M;
    Scene S;
    S.R = &R;
    // A copy, so that units given in the options change the labels of this picture and not the
    // solution.
    Units units = R.units;
    if (!opt.units.empty())
        if (std::string bad = parse_units(opt.units, units); !bad.empty()) throw ToolError(bad);
    S.length_unit = units.length;
    S.force_unit = units.force;
    const Field* f = find_field(opt.field);
    if (estimate_field(opt.field)) {
        estimate_values(R, opt.field, units, S);
    } else {
        if (!f) throw ToolError("--field " + opt.field + ": " + plot_field_keys() + " expected");
        S.field_label = label_of(R, *f);
        std::string unit = f->quantity == Quantity::LENGTH   ? units.length
                           : f->quantity == Quantity::STRESS ? units.stress
                           : f->quantity == Quantity::ANGLE  ? "deg"
                                                             : "";
        if (!unit.empty()) S.field_label += " [" + unit + "]";
        std::size_t np = R.point_node.size();
        S.value.resize(np);
        S.has_value.assign(np, 1);
        for (std::size_t i = 0; i < np; ++i) {
            // Stresses and strains where elements give them, displacements everywhere.
            if (f->quantity != Quantity::LENGTH && R.around[i] == 0) S.has_value[i] = 0;
            S.value[i] = S.has_value[i] ? field_value(R, *f, i) : 0.0;
        }
    }
    // Must precede the loop below, since the deformed positions read S.scale.
    S.scale = plot_scale(R, opt);
    Box box;
    double vmin = 1e300, vmax = -1e300;
    for (int e = 1; e <= M.NELEMS; ++e)
        for (int c = 1; c <= M.nodes_of(e); ++c) {
            int n = M.CONNEC(c, e);
            // Both shapes enter the box, so that the undeformed and the deformed mesh fit the same
            // plot.
            box.add(S.X(n, false), S.Y(n, false));
            box.add(S.X(n, true), S.Y(n, true));
            if (!S.valued(e, c)) continue;
            vmin = std::min(vmin, S.V(e, c));
            vmax = std::max(vmax, S.V(e, c));
        }
    if (M.NELEMS == 0) box.add(0.0, 0.0), box.add(1.0, 1.0);
    // No node had a value: a range of 0 to 0 replaces the inverted one and makes the field
    // uniform.
    if (vmin > vmax) vmin = vmax = 0.0;
    S.vmin = vmin;
    S.vmax = vmax;
    // Below 1e-9 of the largest magnitude the spread is rounding, not a field.
    S.uniform = vmax - vmin <= 1e-9 * std::max(std::abs(vmin), std::abs(vmax));
    double bw = std::max(box.x1 - box.x0, 1e-300), bh = std::max(box.y1 - box.y0, 1e-300);
    // One factor for both directions keeps the proportions; the tighter limit decides. A mesh of
    // 10 by 2 gets min(64, 280) = 64 and is drawn 640 by 128 pixels. The floors on bw and bh keep
    // a mesh without width or height from dividing by zero.
    S.k = std::min(640.0 / bw, 560.0 / bh);
    S.x0 = box.x0;
    S.y1 = box.y1;
    S.plot_w = bw * S.k;
    S.plot_h = bh * S.k;
    S.width = S.plot_w + 2 * MARGIN + LEGEND;
    S.height = std::max(S.plot_h, 360.0) + TOP + MARGIN + FOOT;
    // A title of blanks only gives npos, and npos + 1 wraps to 0, so the title becomes empty.
    S.title = M.TITLE.substr(0, M.TITLE.find_last_not_of(' ') + 1);
    S.subtitle = S.scale == 0.0 ? S.field_label + " on the undeformed mesh"
                                : S.field_label + " on the deformed mesh, displacements x " + short_num(S.scale) +
                                      "; undeformed mesh in grey";
    S.detailed = opt.mesh.empty() ? M.NELEMS <= PLOT_DETAILED_ELEMENTS : opt.mesh == "edges";
    if (!S.detailed) S.outline = boundary_edges(M);
    for (int n = 1; n <= M.NNODES; ++n) S.fmax = std::max(S.fmax, std::hypot(R.fx(n), R.fy(n)));
    return S;
}

// Position and value at a natural point of element e, weighted by the shape functions. The nodes
// are taken in pixels already, which gives the same point because the pixel mapping is linear and
// the weights sum to one. W is overwritten at each call.
ElementPoint element_point(const Scene& S, int e, double xi, double eta, ElementWork& W) {
    const Model& M = *S.R->M;
    int nn = M.nodes_of(e);
    kind_of(M, e).shape(xi, eta, W);
    ElementPoint p;
    for (int k = 1; k <= nn; ++k) {
        int n = M.CONNEC(k, e);
        double N = W.SHAPE(k, 1);
        p.x += N * S.px(S.X(n, true));
        p.y += N * S.py(S.Y(n, true));
        p.v += N * S.V(e, k);
    }
    return p;
}

// For a triangle the square's top side shrinks to one corner: b = 1 gives xi = 0 whatever a is,
// and a = 1 runs along the slanted side, as with b = 0.25, which gives (0.75, 0.25). For a
// quadrilateral 0..1 stretches to -1..1.
void unit_square_to_natural(int kind, double a, double b, double& xi, double& eta) {
    if (element_kind(kind)->corners == 3) {
        xi = a * (1.0 - b);
        eta = b;
    } else {
        xi = 2.0 * a - 1.0;
        eta = 2.0 * b - 1.0;
    }
}

namespace {

// A quadratic element painted as small triangles between points of a grid
// of its natural coordinates, each point placed and valued by the shape
// functions; the grid is finer the larger the element is drawn, so that
// the triangles' sides stay within a pixel or so of the curved edges.
void fill_quadratic(std::vector<std::uint32_t>& img, int w, int h, const Scene& S, int e, double zoom, ElementWork& W) {
    const Model& M = *S.R->M;
    int nn = M.nodes_of(e);
    Box box;
    for (int k = 1; k <= nn; ++k) {
        int n = M.CONNEC(k, e);
        box.add(S.px(S.X(n, true)) * zoom, S.py(S.Y(n, true)) * zoom);
    }
    double extent = std::max(box.x1 - box.x0, box.y1 - box.y0);
    // About one cell per 8 pixels, within 2 to 16: an extent of 100 pixels gives 13. The upper
    // limit bounds the work on a large element, and a non-finite extent must not reach the cast.
    int sub = std::isfinite(extent) ? static_cast<int>(std::clamp(std::ceil(extent / 8.0), 2.0, 16.0)) : 2;
    std::vector<ElementPoint> grid(static_cast<std::size_t>((sub + 1) * (sub + 1)));
    auto at = [&](int i, int j) -> ElementPoint& { return grid[static_cast<std::size_t>(i * (sub + 1) + j)]; };
    for (int i = 0; i <= sub; ++i)
        for (int j = 0; j <= sub; ++j) {
            double xi, eta;
            unit_square_to_natural(nn, double(i) / sub, double(j) / sub, xi, eta);
            at(i, j) = element_point(S, e, xi, eta, W);
            at(i, j).x *= zoom;
            at(i, j).y *= zoom;
        }
    auto triangle = [&](const ElementPoint& p, const ElementPoint& q, const ElementPoint& r) {
        double x[3] = {p.x, q.x, r.x}, y[3] = {p.y, q.y, r.y}, v[3] = {p.v, q.v, r.v};
        fill_triangle(img, w, h, S, x, y, v);
    };
    for (int i = 0; i < sub; ++i)
        for (int j = 0; j < sub; ++j) {
            // In the triangle the cells of the top row have collapsed upper corners.
            triangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            // In a triangle's top row this one has two equal corners and no area, so fill_triangle
            // skips it.
            triangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
}

}  // namespace

// Returns w * h colours row by row from the top, with the scene's pixels multiplied by zoom.
// Elements are painted in number order, so on a shared edge the later one's colour stays.
std::vector<std::uint32_t> raster_field(const Scene& S, int w, int h, double zoom, std::uint32_t background) {
    const Model& M = *S.R->M;
    std::vector<std::uint32_t> img(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), background);
    ElementWork W;
    for (int e = 1; e <= M.NELEMS; ++e) {
        int nc = M.nodes_of(e);
        const ElementKindRow& kind = kind_of(M, e);
        if (kind.mid_side_nodes()) {
            // Stays true only while all nodes have a value; a single missing one leaves the whole
            // element unpainted.
            bool any = true;
            for (int k = 1; k <= nc; ++k) any = any && S.valued(e, k);
            if (any) fill_quadratic(img, w, h, S, e, zoom, W);
            continue;
        }
        // Four places suffice, as elements with mid-side nodes have been dealt with above.
        double x[4], y[4], v[4];
        bool any = true;
        for (int c = 0; c < nc; ++c) {
            int n = M.CONNEC(c + 1, e);
            any = any && S.valued(e, c + 1);
            x[c] = S.px(S.X(n, true)) * zoom;
            y[c] = S.py(S.Y(n, true)) * zoom;
            v[c] = S.V(e, c + 1);
        }
        if (!any) continue;  // left as the background, as the SVG leaves it white
        if (kind.corners == 3) {
            fill_triangle(img, w, h, S, x, y, v);
            continue;
        }
        // A quadrilateral as four triangles about its centre, which takes
        // the mean of the corners, as the bilinear field does.
        double cx = (x[0] + x[1] + x[2] + x[3]) / 4.0, cy = (y[0] + y[1] + y[2] + y[3]) / 4.0;
        double cv = (v[0] + v[1] + v[2] + v[3]) / 4.0;
        for (int c = 0; c < 4; ++c) {
            int d = (c + 1) % 4;
            double tx[3] = {x[c], x[d], cx}, ty[3] = {y[c], y[d], cy}, tv[3] = {v[c], v[d], cv};
            fill_triangle(img, w, h, S, tx, ty, tv);
        }
    }
    return img;
}

// Thins out the support, spring and force symbols: of each kind, one square of side cell keeps
// only its lowest-numbered node. A node may appear in several lists, since the kinds (0 and 1 held
// in x and y, 2 spring, 3 force) do not compete.
Symbols symbols(const Scene& S, double cell) {
    const Model& M = *S.R->M;
    Symbols out;
    // Kept in node order; a later node in a square already taken is dropped.
    std::vector<std::pair<long long, std::pair<int, int>>> all;
    for (int n = 1; n <= M.NNODES; ++n) {
        if (M.UBAR(1, n) != FREE) all.push_back({0, {0, n}});
        if (M.UBAR(2, n) != FREE) all.push_back({0, {1, n}});
        if (M.SPRING(1, n) != 0.0 || M.SPRING(2, n) != 0.0) all.push_back({0, {2, n}});
        if (S.fmax > 0.0 && (S.R->fx(n) != 0.0 || S.R->fy(n) != 0.0)) all.push_back({0, {3, n}});
    }
    // The square of each symbol and its kind as one key.
    for (auto& [key, what] : all) {
        double x = S.px(S.X(what.second, true)) / cell, y = S.py(S.Y(what.second, true)) / cell;
        // The limit keeps the casts in range and a column below 2^24, so that it cannot run into
        // the row's part of the key.
        x = std::isfinite(x) ? std::clamp(x, -1e6, 1e6) : 0.0;
        y = std::isfinite(y) ? std::clamp(y, -1e6, 1e6) : 0.0;
        // Row, column and kind in one number: row 2, column 3, kind 1 give ((2 << 24) + 3) * 4 + 1
        // = 134217741.
        key = ((static_cast<long long>(std::floor(y)) << 24) + static_cast<long long>(std::floor(x))) * 4 + what.first;
    }
    // Stability matters: equal keys stay in node order, so the entry kept below is the lowest node
    // of its square.
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::pair<int, int>> kept;
    for (std::size_t i = 0; i < all.size(); ++i)
        if (i == 0 || all[i].first != all[i - 1].first) kept.push_back(all[i].second);
    // Back to node order for the lists. Entries of one node may come in any order, as they go to
    // different lists.
    std::sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    for (auto [kind, n] : kept) {
        std::vector<int>& list = kind == 0 ? out.hold_x : kind == 1 ? out.hold_y : kind == 2 ? out.spring : out.force;
        list.push_back(n);
    }
    return out;
}

}  // namespace planefe::tools

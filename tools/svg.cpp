#include "svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "fem/element_kinds.hpp"
#include "number_text.hpp"

namespace planefe::tools {
namespace {

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

std::string hex(std::uint32_t rgb) {
    char b[16];
    std::snprintf(b, sizeof b, "#%06x", static_cast<unsigned>(rgb & 0xffffff));
    return b;
}


// The point of a quadratic element at (a, b) of the unit square.
ElementPoint square_point(const Scene& S, int e, double a, double b, ElementWork& W) {
    double xi, eta;
    unit_square_to_natural(S.R->M->nodes_of(e), a, b, xi, eta);
    return element_point(S, e, xi, eta, W);
}

// A quadratic element as sub x sub cells of its natural coordinates, each
// bounded by the four parabolas that its sides are in the picture (quadratic
// Bezier curves through the sides' midpoints), so that the cells tile the
// element up to its curved edges; each filled with the colour of the field
// at its centre.
void quadratic_cells(std::string& o, const Scene& S, int e, int sub, ElementWork& W) {
    bool any = true;
    const Model& M = *S.R->M;
    for (int k = 1; k <= M.nodes_of(e); ++k) any = any && S.valued(e, k);
    for (int i = 0; i < sub; ++i)
        for (int j = 0; j < sub; ++j) {
            double a0 = double(i) / sub, a1 = double(i + 1) / sub, b0 = double(j) / sub, b1 = double(j + 1) / sub;
            std::string fill =
                !any ? "#ffffff" : hex(S.colour_of(square_point(S, e, (a0 + a1) / 2, (b0 + b1) / 2, W).v));
            const double corner[5][2] = {{a0, b0}, {a1, b0}, {a1, b1}, {a0, b1}, {a0, b0}};
            ElementPoint p = square_point(S, e, a0, b0, W);
            std::string d = "M" + num(p.x) + "," + num(p.y);
            for (int k = 0; k < 4; ++k) {
                ElementPoint m = square_point(S, e, (corner[k][0] + corner[k + 1][0]) / 2,
                                              (corner[k][1] + corner[k + 1][1]) / 2, W);
                ElementPoint q = square_point(S, e, corner[k + 1][0], corner[k + 1][1], W);
                d += "Q" + num(bezier_control(p.x, m.x, q.x)) + "," + num(bezier_control(p.y, m.y, q.y)) + " " +
                     num(q.x) + "," + num(q.y);
                p = q;
            }
            o += "<path d=\"" + d + "Z\" fill=\"" + fill + "\" stroke=\"" + fill + "\"/>\n";
        }
}

// Each element drawn as SUB x SUB cells (a triangle as a fan of its
// corners collapsed into one), each filled with the colour of the field
// interpolated at its centre from the element's nodes.
void detailed_field(std::string& o, const Scene& S) {
    const Model& M = *S.R->M;
    constexpr int SUB = 3;
    ElementWork W;
    o += "<g stroke-width=\"0.3\">\n";
    for (int e = 1; e <= M.NELEMS; ++e) {
        int nc = M.nodes_of(e);
        if (kind_of(M, e).mid_side_nodes()) {
            quadratic_cells(o, S, e, SUB, W);
            continue;
        }
        bool any = true;
        double px4[4], py4[4], v4[4];
        for (int c = 0; c < 4; ++c) {
            int k = std::min(c, nc - 1) + 1, n = M.CONNEC(k, e);
            any = any && S.valued(e, k);
            px4[c] = S.X(n, true);
            py4[c] = S.Y(n, true);
            v4[c] = S.V(e, k);
        }
        auto bil = [](const double* f, double a, double b) {
            return (1 - a) * (1 - b) * f[0] + a * (1 - b) * f[1] + a * b * f[2] + (1 - a) * b * f[3];
        };
        if (kind_of(M, e).corners == 3) {
            // The triangle as a quadrilateral with corners 3 and 4 together
            // keeps the field linear and the cells inside it.
            px4[3] = px4[2];
            py4[3] = py4[2];
            v4[3] = v4[2];
        }
        for (int i = 0; i < SUB; ++i)
            for (int j = 0; j < SUB; ++j) {
                double a0 = double(i) / SUB, a1 = double(i + 1) / SUB, b0 = double(j) / SUB, b1 = double(j + 1) / SUB;
                std::string fill = !any ? "#ffffff" : hex(S.colour_of(bil(v4, (a0 + a1) / 2, (b0 + b1) / 2)));
                std::string pts;
                for (auto [a, b] : {std::pair{a0, b0}, {a1, b0}, {a1, b1}, {a0, b1}})
                    pts += (pts.empty() ? "" : " ") + num(S.px(bil(px4, a, b))) + "," + num(S.py(bil(py4, a, b)));
                o += "<polygon points=\"" + pts + "\" fill=\"" + fill + "\" stroke=\"" + fill + "\"/>\n";
            }
    }
    o += "</g>\n";
}

void mesh_lines(std::string& o, const Scene& S, bool deformed, const char* stroke, const char* width) {
    const Model& M = *S.R->M;
    o += std::string("<g fill=\"none\" stroke=\"") + stroke + "\" stroke-width=\"" + width + "\">\n";
    for (int e = 1; e <= M.NELEMS; ++e) {
        if (kind_of(M, e).mid_side_nodes()) {
            // Each edge the parabola through its corners and mid-side node.
            int nc = kind_of(M, e).corners;
            auto X = [&](int k) { return S.px(S.X(M.CONNEC(k, e), deformed)); };
            auto Y = [&](int k) { return S.py(S.Y(M.CONNEC(k, e), deformed)); };
            std::string d = "M" + num(X(1)) + "," + num(Y(1));
            for (int k = 1; k <= nc; ++k) {
                int b = k % nc + 1, m = nc + k;
                d += "Q" + num(bezier_control(X(k), X(m), X(b))) + "," + num(bezier_control(Y(k), Y(m), Y(b))) + " " +
                     num(X(b)) + "," + num(Y(b));
            }
            o += "<path d=\"" + d + "Z\"/>\n";
            continue;
        }
        std::string p;
        for (int c = 1; c <= M.nodes_of(e); ++c) {
            int n = M.CONNEC(c, e);
            p += (c > 1 ? " " : "") + num(S.px(S.X(n, deformed))) + "," + num(S.py(S.Y(n, deformed)));
        }
        o += "<polygon points=\"" + p + "\"/>\n";
    }
    o += "</g>\n";
}

// A line of pixels from (x0, y0) to (x1, y1) set to `rgb`: every pixel, or
// with `only_over` those that still hold that value (a line under the field).
void pixel_line(std::vector<std::uint32_t>& img, int w, int h, double x0, double y0, double x1, double y1,
                std::uint32_t rgb, std::uint32_t only_over) {
    double span = std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)));
    if (!(span >= 0.0) || span > 100000.0) return;  // not finite, or far beyond the picture
    int steps = static_cast<int>(span);
    for (int s = 0; s <= steps; ++s) {
        double t = steps == 0 ? 0.0 : double(s) / steps;
        double x = std::floor(x0 + t * (x1 - x0)), y = std::floor(y0 + t * (y1 - y0));
        if (!(x >= 0.0 && y >= 0.0 && x < w && y < h)) continue;
        int i = static_cast<int>(x), j = static_cast<int>(y);
        std::uint32_t& p = img[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)];
        if (only_over == 0 || p == only_over) p = rgb;
    }
}

// A model of many elements: the field and the outlines painted into the
// picture's pixels, then each row's runs of one colour merged into one
// rectangle of a path per colour. The file is bounded by the picture's
// size, not the model's.
void merged_field(std::string& o, const Scene& S) {
    int w = static_cast<int>(std::ceil(S.width)), h = static_cast<int>(std::ceil(S.height));
    const std::uint32_t none = 0x1000000;
    std::vector<std::uint32_t> img = raster_field(S, w, h, 1.0, none);
    // An edge as a line, or a quadratic edge as 8 pieces of its parabola.
    auto side = [&](const Side& s, bool deformed, std::uint32_t rgb, std::uint32_t only_over) {
        double x0 = S.px(S.X(s.a, deformed)), y0 = S.py(S.Y(s.a, deformed));
        double x2 = S.px(S.X(s.b, deformed)), y2 = S.py(S.Y(s.b, deformed));
        if (!s.mid) {
            pixel_line(img, w, h, x0, y0, x2, y2, rgb, only_over);
            return;
        }
        double x1 = S.px(S.X(s.mid, deformed)), y1 = S.py(S.Y(s.mid, deformed));
        auto at = [](double p, double m, double q, double t) {  // the parabola, t = 0..1
            return (1 - t) * (1 - 2 * t) * p + 4 * t * (1 - t) * m + t * (2 * t - 1) * q;
        };
        for (int k = 0; k < 8; ++k) {
            double t0 = k / 8.0, t1 = (k + 1) / 8.0;
            pixel_line(img, w, h, at(x0, x1, x2, t0), at(y0, y1, y2, t0), at(x0, x1, x2, t1), at(y0, y1, y2, t1), rgb,
                       only_over);
        }
    };
    for (const Side& s : S.outline) side(s, false, 0xb0b0b0, none);
    for (const Side& s : S.outline) side(s, true, 0x303030, 0);
    std::map<std::uint32_t, std::string> paths;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w;) {
            std::uint32_t c = img[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)];
            int k = i + 1;
            while (k < w && img[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(k)] == c) ++k;
            if (c != none)
                paths[c] += "M" + std::to_string(i) + " " + std::to_string(j) + "h" + std::to_string(k - i) + "v1h-" +
                            std::to_string(k - i) + "z";
            i = k;
        }
    o += "<g shape-rendering=\"crispEdges\">\n";
    for (const auto& [c, d] : paths) o += "<path fill=\"" + hex(c) + "\" d=\"" + d + "\"/>\n";
    o += "</g>\n";
}

}  // namespace

std::string svg_plot(const Scene& S) {
    std::string o;
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(S.width) + "\" height=\"" + num(S.height) +
         "\" viewBox=\"0 0 " + num(S.width) + " " + num(S.height) + "\" font-family=\"sans-serif\">\n";
    o += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    o += "<text x=\"" + num(MARGIN) + "\" y=\"28\" font-size=\"16\">" + xml_escaped(S.title) + "</text>\n";
    o += "<text x=\"" + num(MARGIN) + "\" y=\"50\" font-size=\"12\" fill=\"#444\">" + xml_escaped(S.subtitle) + "</text>\n";
    if (S.detailed) {
        mesh_lines(o, S, false, "#b0b0b0", "0.8");
        detailed_field(o, S);
        mesh_lines(o, S, true, "#303030", "0.4");
    } else {
        merged_field(o, S);
    }

    // Supports at the deformed nodes: a wedge on the side that holds each
    // direction, a circle for a spring. Loads: arrows scaled to the largest force.
    Symbols sym = symbols(S, S.detailed ? 1.0 : 8.0);
    o += "<g fill=\"#1a7f37\" stroke=\"none\">\n";
    for (int n : sym.hold_x) {
        double x = S.px(S.X(n, true)), y = S.py(S.Y(n, true));
        o += "<polygon points=\"" + num(x) + "," + num(y) + " " + num(x - 7) + "," + num(y - 4) + " " + num(x - 7) + "," +
             num(y + 4) + "\"/>\n";
    }
    for (int n : sym.hold_y) {
        double x = S.px(S.X(n, true)), y = S.py(S.Y(n, true));
        o += "<polygon points=\"" + num(x) + "," + num(y) + " " + num(x - 4) + "," + num(y + 7) + " " + num(x + 4) + "," +
             num(y + 7) + "\"/>\n";
    }
    for (int n : sym.spring)
        o += "<circle cx=\"" + num(S.px(S.X(n, true))) + "\" cy=\"" + num(S.py(S.Y(n, true))) +
             "\" r=\"3.5\" fill=\"none\" stroke=\"#1a7f37\"/>\n";
    o += "</g>\n";
    o += "<g stroke=\"#c000c0\" stroke-width=\"1.2\" fill=\"#c000c0\">\n";
    for (int n : sym.force) {
        double fx = S.R->fx(n), fy = S.R->fy(n), f = std::hypot(fx, fy);
        double len = 30.0 * f / S.fmax;
        double x = S.px(S.X(n, true)), y = S.py(S.Y(n, true));
        double dx = fx / f, dy = -fy / f;
        double tx = x + dx * len, ty = y + dy * len;
        o += "<line x1=\"" + num(x) + "\" y1=\"" + num(y) + "\" x2=\"" + num(tx) + "\" y2=\"" + num(ty) + "\"/>\n";
        o += "<polygon stroke=\"none\" points=\"" + num(tx + dx * 5) + "," + num(ty + dy * 5) + " " + num(tx - dy * 3) +
             "," + num(ty + dx * 3) + " " + num(tx + dy * 3) + "," + num(ty - dx * 3) + "\"/>\n";
    }
    o += "</g>\n";

    double bx = MARGIN + S.plot_w + 50.0, by = TOP + 20.0, bh_px = 260.0;
    o += "<text x=\"" + num(bx) + "\" y=\"" + num(by - 8) + "\" font-size=\"13\">" + xml_escaped(S.field_label) + "</text>\n";
    if (S.uniform) {
        o += "<rect x=\"" + num(bx) + "\" y=\"" + num(by) + "\" width=\"22\" height=\"22\" fill=\"" +
             hex(S.colour_of(S.vmin)) + "\" stroke=\"#303030\" stroke-width=\"0.6\"/>\n";
        o += "<text x=\"" + num(bx + 30) + "\" y=\"" + num(by + 15) + "\" font-size=\"11\">uniform " +
             short_num(S.vmax) + "</text>\n";
    } else {
        o += "<defs><linearGradient id=\"bar\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
        for (int i = 0; i <= 4; ++i)
            o += "<stop offset=\"" + num(i / 4.0) + "\" stop-color=\"" + hex(colour_map(i / 4.0)) + "\"/>";
        o += "</linearGradient></defs>\n";
        o += "<rect x=\"" + num(bx) + "\" y=\"" + num(by) + "\" width=\"22\" height=\"" + num(bh_px) +
             "\" fill=\"url(#bar)\" stroke=\"#303030\" stroke-width=\"0.6\"/>\n";
        for (const Tick& t : colour_bar(S, by, bh_px)) {
            o += "<line x1=\"" + num(bx + 22) + "\" y1=\"" + num(t.y) + "\" x2=\"" + num(bx + 27) + "\" y2=\"" +
                 num(t.y) + "\" stroke=\"#303030\"/>\n";
            o += "<text x=\"" + num(bx + 30) + "\" y=\"" + num(t.y + 4) + "\" font-size=\"11\">" + xml_escaped(t.label) +
                 "</text>\n";
        }
    }
    double ly = by + (S.uniform ? 22.0 : bh_px) + 28.0;
    o += "<text x=\"" + num(bx) + "\" y=\"" + num(ly) + "\" font-size=\"11\">magnification " + short_num(S.scale) +
         "</text>\n";
    o += "<polygon fill=\"#1a7f37\" points=\"" + num(bx + 7) + "," + num(ly + 18) + " " + num(bx) + "," + num(ly + 14) +
         " " + num(bx) + "," + num(ly + 22) + "\"/>\n";
    o += "<text x=\"" + num(bx + 12) + "\" y=\"" + num(ly + 22) + "\" font-size=\"11\">support</text>\n";
    o += "<line x1=\"" + num(bx) + "\" y1=\"" + num(ly + 36) + "\" x2=\"" + num(bx + 18) + "\" y2=\"" + num(ly + 36) +
         "\" stroke=\"#c000c0\" stroke-width=\"1.2\"/>\n";
    o += "<text x=\"" + num(bx + 24) + "\" y=\"" + num(ly + 40) + "\" font-size=\"11\">nodal force" +
         xml_escaped(S.force_unit.empty() ? "" : " [" + S.force_unit + "]") + "</text>\n";
    // The scale bar under the plot, in model units.
    double L = scale_bar_length(S), sy = S.height - FOOT / 2.0;
    o += "<polyline fill=\"none\" stroke=\"black\" stroke-width=\"1.5\" points=\"" + num(MARGIN) + "," + num(sy - 4) + " " +
         num(MARGIN) + "," + num(sy) + " " + num(MARGIN + L * S.k) + "," + num(sy) + " " + num(MARGIN + L * S.k) + "," +
         num(sy - 4) + "\"/>\n";
    o += "<text x=\"" + num(MARGIN + L * S.k + 8) + "\" y=\"" + num(sy + 4) + "\" font-size=\"11\">" + short_num(L) +
         xml_escaped(S.length_unit.empty() ? "" : " " + S.length_unit) + "</text>\n";
    o += "</svg>\n";
    return o;
}

}  // namespace planefe::tools

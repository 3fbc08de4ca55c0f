#include "svg.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "tool_error.hpp"

namespace planefe::tools {
namespace {

struct Box {
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    void add(double x, double y) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
    }
};

std::string num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.2f", v);
    return b;
}

std::string label_num(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.4g", v);
    return b;
}

std::string escape(const std::string& t) {
    std::string s;
    for (char c : t) {
        if (c == '&') s += "&amp;";
        else if (c == '<') s += "&lt;";
        else if (c == '>') s += "&gt;";
        else if (c == '"') s += "&quot;";
        else s += c;
    }
    return s;
}

// Blue, cyan, green, yellow, red from the minimum to the maximum.
std::string colour(double t) {
    static const double stops[5][3] = {{0, 0, 255}, {0, 255, 255}, {0, 255, 0}, {255, 255, 0}, {255, 0, 0}};
    t = std::clamp(t, 0.0, 1.0) * 4.0;
    int k = std::min(3, static_cast<int>(t));
    double f = t - k;
    char b[16];
    int rgb[3];
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<int>(std::lround(stops[k][c] + f * (stops[k + 1][c] - stops[k][c])));
    std::snprintf(b, sizeof b, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return b;
}

bool stress_field(const std::string& f) { return f == "sx" || f == "sy" || f == "txy" || f == "vm"; }

}  // namespace

std::vector<double> nodal_field(const Analysis& A, const std::string& field, std::string& label) {
    const Model& M = A.P->M;
    std::vector<double> v(static_cast<std::size_t>(M.NNODES));
    for (int n = 1; n <= M.NNODES; ++n) {
        std::size_t i = static_cast<std::size_t>(n - 1);
        if (field == "sx") v[i] = A.nodal_sig[i][0];
        else if (field == "sy") v[i] = A.nodal_sig[i][1];
        else if (field == "txy") v[i] = A.nodal_sig[i][2];
        else if (field == "vm") v[i] = A.nodal_vm[i];
        else if (field == "ux") v[i] = ux(A, n);
        else if (field == "uy") v[i] = uy(A, n);
        else throw ToolError("--field " + field + ": sx, sy, txy, vm, ux or uy expected");
    }
    bool axi = false;
    for (int e = 1; e <= M.NELEMS; ++e) axi = axi || M.ANTYPE(M.ELMAT(e)) == AXISYMMETRIC;
    // In axisymmetry x is the radius.
    label = field == "sx" ? (axi ? "radial stress σr" : "stress σx")
          : field == "sy" ? "stress σy"
          : field == "txy" ? (axi ? "shear stress τry" : "shear stress τxy")
          : field == "vm" ? "von Mises stress"
          : field == "ux" ? (axi ? "radial displacement ur" : "displacement ux")
                          : "displacement uy";
    return v;
}

double plot_scale(const Analysis& A, const PlotOptions& opt) {
    if (opt.scale_given) return opt.scale;
    const Model& M = A.P->M;
    Box b;
    double umax = 0.0;
    for (int e = 1; e <= M.NELEMS; ++e)
        for (int k = 1; k <= M.nodes_of(e); ++k) {
            int n = M.CONNEC(k, e);
            b.add(M.COORD(1, n), M.COORD(2, n));
            umax = std::max(umax, std::hypot(ux(A, n), uy(A, n)));
        }
    double size = std::max(b.x1 - b.x0, b.y1 - b.y0);
    if (umax == 0.0 || !(size > 0.0)) return 1.0;
    return 0.1 * size / umax;
}

std::string svg_plot(const Analysis& A, const PlotOptions& opt) {
    const Model& M = A.P->M;
    std::string label;
    std::vector<double> value = nodal_field(A, opt.field, label);
    double s = plot_scale(A, opt);
    auto corners = [&](int e) { return M.nodes_of(e); };
    auto X = [&](int n, bool def) { return M.COORD(1, n) + (def ? s * ux(A, n) : 0.0); };
    auto Y = [&](int n, bool def) { return M.COORD(2, n) + (def ? s * uy(A, n) : 0.0); };
    bool stresses = stress_field(opt.field);

    Box box;
    double vmin = 1e300, vmax = -1e300;
    for (int e = 1; e <= M.NELEMS; ++e)
        for (int k = 1; k <= corners(e); ++k) {
            int n = M.CONNEC(k, e);
            box.add(X(n, false), Y(n, false));
            box.add(X(n, true), Y(n, true));
            if (stresses && A.nodal_count[static_cast<std::size_t>(n - 1)] == 0) continue;
            vmin = std::min(vmin, value[static_cast<std::size_t>(n - 1)]);
            vmax = std::max(vmax, value[static_cast<std::size_t>(n - 1)]);
        }
    if (M.NELEMS == 0) box.add(0.0, 0.0), box.add(1.0, 1.0);
    if (vmin > vmax) vmin = vmax = 0.0;
    double bw = std::max(box.x1 - box.x0, 1e-300), bh = std::max(box.y1 - box.y0, 1e-300);
    double k = std::min(640.0 / bw, 560.0 / bh);
    double margin = 40.0, top = 70.0;
    double plot_w = bw * k, plot_h = bh * k;
    double width = plot_w + 2 * margin + 170.0, height = std::max(plot_h, 360.0) + top + margin;
    auto px = [&](double x) { return num(margin + (x - box.x0) * k); };
    auto py = [&](double y) { return num(top + (box.y1 - y) * k); };

    std::string o;
    o += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    o += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + num(width) + "\" height=\"" + num(height) +
         "\" viewBox=\"0 0 " + num(width) + " " + num(height) + "\" font-family=\"sans-serif\">\n";
    o += "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    std::string title = M.TITLE.substr(0, M.TITLE.find_last_not_of(' ') + 1);
    o += "<text x=\"" + num(margin) + "\" y=\"28\" font-size=\"16\">" + escape(title) + "</text>\n";
    o += "<text x=\"" + num(margin) + "\" y=\"50\" font-size=\"12\" fill=\"#444\">" + escape(label) +
         " on the deformed mesh, displacements x " + label_num(s) + "; undeformed mesh in grey</text>\n";

    auto polygon = [&](int e, bool def) {
        std::string p;
        for (int c = 1; c <= corners(e); ++c) {
            int n = M.CONNEC(c, e);
            p += (c > 1 ? " " : "") + px(X(n, def)) + "," + py(Y(n, def));
        }
        return p;
    };
    o += "<g fill=\"none\" stroke=\"#b0b0b0\" stroke-width=\"0.8\">\n";
    for (int e = 1; e <= M.NELEMS; ++e) o += "<polygon points=\"" + polygon(e, false) + "\"/>\n";
    o += "</g>\n";
    // Each element is drawn as SUB x SUB cells (a triangle as a fan of its
    // corners collapsed into one), each filled with the colour of the field
    // interpolated at its centre from the element's nodes.
    constexpr int SUB = 3;
    auto t_of = [&](double v) { return vmax > vmin ? (v - vmin) / (vmax - vmin) : 0.5; };
    o += "<g stroke-width=\"0.3\">\n";
    for (int e = 1; e <= M.NELEMS; ++e) {
        int nc = corners(e);
        bool any = true;
        double px4[4], py4[4], v4[4];
        for (int c = 0; c < 4; ++c) {
            int n = M.CONNEC(std::min(c, nc - 1) + 1, e);
            std::size_t i = static_cast<std::size_t>(n - 1);
            if (stresses && A.nodal_count[i] == 0) any = false;
            px4[c] = X(n, true);
            py4[c] = Y(n, true);
            v4[c] = value[i];
        }
        auto bil = [](const double* f, double a, double b) {
            return (1 - a) * (1 - b) * f[0] + a * (1 - b) * f[1] + a * b * f[2] + (1 - a) * b * f[3];
        };
        if (nc == TRIANGLE) {
            // The triangle as a quadrilateral with corners 3 and 4 together
            // keeps the field linear and the cells inside it.
            px4[3] = px4[2];
            py4[3] = py4[2];
            v4[3] = v4[2];
        }
        for (int i = 0; i < SUB; ++i)
            for (int j = 0; j < SUB; ++j) {
                double a0 = double(i) / SUB, a1 = double(i + 1) / SUB, b0 = double(j) / SUB, b1 = double(j + 1) / SUB;
                std::string fill = !any ? "#ffffff" : colour(t_of(bil(v4, (a0 + a1) / 2, (b0 + b1) / 2)));
                std::string pts;
                for (auto [a, b] : {std::pair{a0, b0}, {a1, b0}, {a1, b1}, {a0, b1}})
                    pts += (pts.empty() ? "" : " ") + px(bil(px4, a, b)) + "," + py(bil(py4, a, b));
                o += "<polygon points=\"" + pts + "\" fill=\"" + fill + "\" stroke=\"" + fill + "\"/>\n";
            }
    }
    o += "</g>\n";
    o += "<g fill=\"none\" stroke=\"#303030\" stroke-width=\"0.4\">\n";
    for (int e = 1; e <= M.NELEMS; ++e) o += "<polygon points=\"" + polygon(e, true) + "\"/>\n";
    o += "</g>\n";

    // Supports at the undeformed nodes: a wedge on the side that holds each
    // direction, a circle for a spring. Loads: arrows scaled to the largest force.
    double fmax = 0.0;
    for (int n = 1; n <= M.NNODES; ++n) fmax = std::max(fmax, std::hypot(M.FNODE(1, n), M.FNODE(2, n)));
    o += "<g fill=\"#1a7f37\" stroke=\"none\">\n";
    for (int n = 1; n <= M.NNODES; ++n) {
        double x = margin + (M.COORD(1, n) - box.x0) * k, y = top + (box.y1 - M.COORD(2, n)) * k;
        if (M.UBAR(1, n) != FREE)
            o += "<polygon points=\"" + num(x) + "," + num(y) + " " + num(x - 7) + "," + num(y - 4) + " " + num(x - 7) +
                 "," + num(y + 4) + "\"/>\n";
        if (M.UBAR(2, n) != FREE)
            o += "<polygon points=\"" + num(x) + "," + num(y) + " " + num(x - 4) + "," + num(y + 7) + " " + num(x + 4) +
                 "," + num(y + 7) + "\"/>\n";
        if (M.SPRING(1, n) != 0.0 || M.SPRING(2, n) != 0.0)
            o += "<circle cx=\"" + num(x) + "\" cy=\"" + num(y) + "\" r=\"3.5\" fill=\"none\" stroke=\"#1a7f37\"/>\n";
    }
    o += "</g>\n";
    o += "<g stroke=\"#c000c0\" stroke-width=\"1.2\" fill=\"#c000c0\">\n";
    for (int n = 1; n <= M.NNODES && fmax > 0.0; ++n) {
        double fx = M.FNODE(1, n), fy = M.FNODE(2, n), f = std::hypot(fx, fy);
        if (f == 0.0) continue;
        double len = 30.0 * f / fmax;
        double x = margin + (M.COORD(1, n) - box.x0) * k, y = top + (box.y1 - M.COORD(2, n)) * k;
        double dx = fx / f, dy = -fy / f;
        double tx = x + dx * len, ty = y + dy * len;
        o += "<line x1=\"" + num(x) + "\" y1=\"" + num(y) + "\" x2=\"" + num(tx) + "\" y2=\"" + num(ty) + "\"/>\n";
        o += "<polygon stroke=\"none\" points=\"" + num(tx + dx * 5) + "," + num(ty + dy * 5) + " " +
             num(tx - dy * 3) + "," + num(ty + dx * 3) + " " + num(tx + dy * 3) + "," + num(ty - dx * 3) + "\"/>\n";
    }
    o += "</g>\n";

    double bx = margin + plot_w + 50.0, by = top + 20.0, bh_px = 260.0;
    o += "<defs><linearGradient id=\"bar\" x1=\"0\" y1=\"1\" x2=\"0\" y2=\"0\">";
    for (int i = 0; i <= 4; ++i)
        o += "<stop offset=\"" + num(i / 4.0) + "\" stop-color=\"" + colour(i / 4.0) + "\"/>";
    o += "</linearGradient></defs>\n";
    o += "<text x=\"" + num(bx) + "\" y=\"" + num(by - 8) + "\" font-size=\"13\">" + escape(label) + "</text>\n";
    o += "<rect x=\"" + num(bx) + "\" y=\"" + num(by) + "\" width=\"22\" height=\"" + num(bh_px) +
         "\" fill=\"url(#bar)\" stroke=\"#303030\" stroke-width=\"0.6\"/>\n";
    for (int i = 0; i <= 4; ++i) {
        double y = by + bh_px - i * bh_px / 4.0;
        std::string tag = i == 4 ? "max " : i == 0 ? "min " : "";
        o += "<line x1=\"" + num(bx + 22) + "\" y1=\"" + num(y) + "\" x2=\"" + num(bx + 27) + "\" y2=\"" + num(y) +
             "\" stroke=\"#303030\"/>\n";
        o += "<text x=\"" + num(bx + 30) + "\" y=\"" + num(y + 4) + "\" font-size=\"11\">" + tag +
             label_num(vmin + (vmax - vmin) * i / 4.0) + "</text>\n";
    }
    double ly = by + bh_px + 28.0;
    o += "<text x=\"" + num(bx) + "\" y=\"" + num(ly) + "\" font-size=\"11\">scale factor " + label_num(s) + "</text>\n";
    o += "<polygon fill=\"#1a7f37\" points=\"" + num(bx + 7) + "," + num(ly + 18) + " " + num(bx) + "," + num(ly + 14) +
         " " + num(bx) + "," + num(ly + 22) + "\"/>\n";
    o += "<text x=\"" + num(bx + 12) + "\" y=\"" + num(ly + 22) + "\" font-size=\"11\">support</text>\n";
    o += "<line x1=\"" + num(bx) + "\" y1=\"" + num(ly + 36) + "\" x2=\"" + num(bx + 18) + "\" y2=\"" + num(ly + 36) +
         "\" stroke=\"#c000c0\" stroke-width=\"1.2\"/>\n";
    o += "<text x=\"" + num(bx + 24) + "\" y=\"" + num(ly + 40) + "\" font-size=\"11\">nodal force</text>\n";
    o += "</svg>\n";
    return o;
}

}  // namespace planefe::tools

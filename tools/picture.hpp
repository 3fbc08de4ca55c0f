// A picture of a solved model: the undeformed mesh in grey, the deformed
// mesh coloured by a nodal field interpolated across each element, the
// supports and forces where the deformed nodes are drawn, a colour bar, a
// scale bar and the magnification. Drawn as SVG (svg.cpp), or through cairo
// as a PNG raster or a PDF (png.cpp); the layout is the same. The picture is
// of a solution, just solved or read back from the saved results.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "solution.hpp"
#include "fem/work_area.hpp"

namespace planefe::tools {

struct PlotOptions {
    std::string field = "vm";  // a key of fields.hpp
    bool scale_given = false;
    double scale = 0.0;  // 0 draws the undeformed shape
    std::string units;   // "LENGTH, FORCE, STRESS" as given, "" for the solution's own
    std::string format;  // "png", "svg", "pdf", or "" for the output name's ending
    std::string mesh;    // "edges", "outline", or "" for edges up to PLOT_DETAILED_ELEMENTS
};

// The fields of the error estimate, drawn beside those of fields.hpp: rsx,
// rsy, rtxy, rsz and rvm, the recovered stresses (their components and von
// Mises stress), and error, each element's estimated error in one colour.
bool estimate_field(const std::string& key);
// Every key --field takes, for messages.
std::string plot_field_keys();

// Models of more elements than this are drawn with their outline only and,
// in SVG, with the field merged into cells of the picture's pixels.
inline constexpr int PLOT_DETAILED_ELEMENTS = 5000;

// The deformation scale: the given one, or the one that makes the largest
// displacement a tenth of the model's size (1 when nothing moves).
double plot_scale(const Solution& R, const PlotOptions& opt);

// An element's edge from corner a to corner b; mid is its mid-side node,
// 0 on a linear element.
struct Side {
    int a = 0, b = 0, mid = 0;
};

// What both drawings share, in picture coordinates (pixels, y down).
struct Scene {
    const Solution* R = nullptr;
    std::string title, subtitle, field_label;
    std::vector<double> value;   // the field at each point of the solution
    std::vector<double> cell_value;  // a field of the elements: one value each, else empty
    std::vector<char> has_value; // false where no element gives a stress or strain
    double vmin = 0.0, vmax = 0.0;
    bool uniform = false;        // the range is within rounding of the values
    double scale = 1.0;          // the magnification
    double x0 = 0.0, y1 = 0.0, k = 1.0;  // model (x0, y1) at (MARGIN, TOP), k pixels per unit
    double width = 0.0, height = 0.0, plot_w = 0.0, plot_h = 0.0;
    std::string length_unit, force_unit;
    bool detailed = true;         // every element's edges drawn
    std::vector<Side> outline;    // the edges that bound one element only, when not detailed
    double fmax = 0.0;            // the largest nodal force

    double px(double x) const;
    double py(double y) const;
    // Node n drawn deformed (or not).
    double X(int n, bool deformed) const;
    double Y(int n, bool deformed) const;
    // The field at element e's k-th node (that of the element's material),
    // and whether it has one there.
    double V(int e, int k) const {
        return cell_value.empty() ? value[R->point_of(e, k)] : cell_value[static_cast<std::size_t>(e - 1)];
    }
    bool valued(int e, int k) const { return has_value[R->point_of(e, k)]; }
    // The colour of a field value as 0xRRGGBB.
    std::uint32_t colour_of(double v) const;
};

inline constexpr double MARGIN = 40.0, TOP = 70.0, LEGEND = 170.0, FOOT = 50.0;

// A point of a quadratic element drawn deformed: its picture coordinates
// and the field there, both interpolated from the element's nodes by its
// shape functions at natural coordinates (xi, eta) (area coordinates L2,
// L3 of the six-node triangle). `W` is the work area of the shape functions.
struct ElementPoint {
    double x = 0.0, y = 0.0, v = 0.0;
};
ElementPoint element_point(const Scene& S, int e, double xi, double eta, ElementWork& W);

// The natural coordinates of (a, b) of the unit square in a quadratic
// element: the quadrilateral's -1..1 square, or the triangle as the square
// with its side b = 1 collapsed into corner 3 (L2 = a (1 - b), L3 = b), so
// that lines of the square stay lines in the element's coordinates.
void unit_square_to_natural(int kind, double a, double b, double& xi, double& eta);

// The control point of the quadratic Bezier curve from p to q through m at
// its middle: the parabola that a quadratic element's edge (or any line of
// its natural coordinates) is in the picture.
inline double bezier_control(double p, double m, double q) { return 2.0 * m - (p + q) / 2.0; }

// The scene of the solution as asked; an unknown field or bad units raise
// ToolError.
Scene make_scene(const Solution& R, const PlotOptions& opt);

// A number in a picture's texts: four significant digits.
std::string short_num(double v);

// The colour map: blue, cyan, green, yellow, red from t = 0 to 1, as 0xRRGGBB.
std::uint32_t colour_map(double t);

// The colour bar's ticks: round values (1, 2 or 5 times a power of ten
// apart) within [vmin, vmax].
std::vector<double> colour_ticks(double vmin, double vmax);

// The ticks of a colour bar from y = top (vmax) to top + height (vmin): the
// ends labelled "min" and "max" with their values, the round values between
// them that leave room for their labels.
struct Tick {
    double y = 0.0;
    std::string label;
};
std::vector<Tick> colour_bar(const Scene& S, double top, double height);

// The scale bar: a round length about a fifth of the plot's width, in model units.
double scale_bar_length(const Scene& S);

// The field painted into an image of w x h pixels (0xRRGGBB, `background`
// where no element is), picture coordinates times `zoom`.
std::vector<std::uint32_t> raster_field(const Scene& S, int w, int h, double zoom, std::uint32_t background);

// The nodes that get a symbol: supports held in x, in y, springs, forces;
// one of each kind per square of `cell` pixels, so that a dense model's
// symbols stay as many as the picture can show.
struct Symbols {
    std::vector<int> hold_x, hold_y, spring, force;
};
Symbols symbols(const Scene& S, double cell);

}  // namespace planefe::tools

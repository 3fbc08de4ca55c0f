/*
 * Turns the estimated error of a solved mesh into element sizes for the next one. size_field
 * shares the allowed error equally among the elements that have point results, gets a size for
 * each from element_size and new_size, and keeps the smallest at each node; size_view then writes
 * these nodal sizes as text. A size of 0 means "none" in both.
 */
#include "size_field.hpp"

#include <algorithm>
#include <cmath>

#include "fem/element_kinds.hpp"
#include "fem/estimate.hpp"
#include "number_text.hpp"

namespace planefe::tools {

double element_size(int kind, double area) {
    double a = std::fabs(area);
    bool triangle = kind == TRIANGLE || kind == TRIANGLE6;
    // An equilateral triangle of edge h has the area sqrt(3) / 4 h^2, so an area of 1.732 gives h
    // = 2.
    return triangle ? std::sqrt(4.0 * a / std::sqrt(3.0)) : std::sqrt(a);
}

double new_size(double h, double error, double wanted, int order, double refine_limit, double coarsen_limit) {
    double lo = h / refine_limit, hi = h * coarsen_limit;
    // Written as a negation so that a NaN error also returns here; a zero error must not reach the
    // division.
    if (!(error > 0.0)) return hi;
    // With h = 2, error 4, wanted 1 and order 2 the size becomes 2 * (1/4)^(1/2) = 1.
    return std::clamp(h * std::pow(wanted / error, 1.0 / order), lo, hi);
}

std::vector<double> size_field(const Model& M, const Solution& S, double target, double refine_limit,
                               double coarsen_limit) {
    int elements = 0;
    for (int e = 1; e <= M.NELEMS; ++e) elements += has_point_results(M, e);
    double total = S.solution_norm * S.solution_norm + S.error_norm * S.error_norm;
    // Errors add up by their squares. For a total of 100, 4 elements and a target of 10 percent,
    // wanted is 0.1 * 5 = 0.5, and 4 * 0.5^2 = 1 is the square of 10 percent of the norm 10.
    double wanted = elements > 0 ? target / 100.0 * std::sqrt(total / elements) : 0.0;
    std::vector<double> sizes(static_cast<std::size_t>(M.NNODES), 0.0);
    for (int e = 1; e <= M.NELEMS; ++e) {
        if (!has_point_results(M, e)) continue;
        int kind = M.nodes_of(e);
        double h = new_size(element_size(kind, S.AREA(e)), S.error[static_cast<std::size_t>(e - 1)], wanted,
                            kind_of(M, e).order(), refine_limit, coarsen_limit);
        for (int k = 1; k <= kind; ++k) {
            double& s = sizes[static_cast<std::size_t>(M.CONNEC(k, e) - 1)];
            s = s > 0.0 ? std::min(s, h) : h;
        }
    }
    return sizes;
}

std::string size_view(const Model& M, const std::vector<double>& sizes) {
    std::string s = "View \"size\" {\n";
    for (int e = 1; e <= M.NELEMS; ++e) {
        int corners = kind_of(M, e).corners;
        bool sized = true;
        for (int k = 1; k <= corners; ++k) sized = sized && sizes[static_cast<std::size_t>(M.CONNEC(k, e) - 1)] > 0.0;
        // One corner without a size drops the whole element from the view. Mid-side nodes are not
        // looked at.
        if (!sized) continue;
        s += corners == 3 ? "ST(" : "SQ(";
        for (int k = 1; k <= corners; ++k) {
            int n = M.CONNEC(k, e);
            if (k > 1) s += ',';
            append_real(s, M.COORD(1, n));
            s += ',';
            append_real(s, M.COORD(2, n));
            s += ",0";
        }
        s += "){";
        for (int k = 1; k <= corners; ++k) {
            if (k > 1) s += ',';
            append_real(s, sizes[static_cast<std::size_t>(M.CONNEC(k, e) - 1)]);
        }
        s += "};\n";
    }
    s += "};\n";
    return s;
}

}  // namespace planefe::tools

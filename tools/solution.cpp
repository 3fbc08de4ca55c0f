/*
 * Parses the units text and gives Solution its lookups: which grid point holds an element's nodal
 * value, and where each node's points begin. index_points must run before point_of, which reads
 * the ranges it builds.
 */
#include "solution.hpp"

#include <cmath>

namespace planefe::tools {
namespace {

std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? "" : s.substr(a, b - a + 1);
}

}  // namespace

std::string parse_units(const std::string& text, Units& u) {
    u = {};
    if (text.empty()) return "";
    std::vector<std::string> part;
    std::size_t a = 0;
    while (true) {
        std::size_t b = text.find(',', a);
        part.push_back(trim(text.substr(a, b == std::string::npos ? std::string::npos : b - a)));
        if (b == std::string::npos) break;
        a = b + 1;
    }
    bool bad = part.size() != 3;
    for (const std::string& p : part) bad = bad || p.empty() || p.find_first_of("\r\n") != std::string::npos;
    // A doubled or trailing comma ends here, as it makes an empty part. u was cleared at the start
    // and stays empty.
    if (bad) return "--units " + text + ": LENGTH, FORCE, STRESS expected, as \"mm, N, MPa\"";
    u = {part[0], part[1], part[2]};
    return "";
}

std::size_t Solution::point_of(int e, int k) const {
    std::size_t n = static_cast<std::size_t>(M->CONNEC(k, e) - 1);
    int m = M->ELMAT(e);
    for (std::size_t i = node_points[n]; i < node_points[n + 1]; ++i)
        if (point_material[i] == m) return i;
    // No point of the element's material was found, so the node's first point stands in.
    return node_points[n];
}

bool Solution::axisymmetric() const {
    for (int e = 1; e <= M->NELEMS; ++e)
        if (M->ANTYPE(M->ELMAT(e)) == AXISYMMETRIC) return true;
    return false;
}

double Solution::error_density(int e) const {
    double v = std::fabs(VOLUME(e));
    return v > 0.0 && !error.empty() ? error[static_cast<std::size_t>(e - 1)] / std::sqrt(v) : 0.0;
}

void Solution::index_points(int nodes) {
    node_points.assign(static_cast<std::size_t>(nodes) + 1, 0);
    // Node n is counted in slot n, which leaves slot 0 at zero. The sums then turn counts into
    // starts: point_node 1, 1, 2, 3 gives 0, 2, 1, 1 and then 0, 2, 3, 4, so node 1 has points 0
    // and 1.
    for (int n : point_node) ++node_points[static_cast<std::size_t>(n)];
    for (std::size_t n = 1; n < node_points.size(); ++n) node_points[n] += node_points[n - 1];
}

}  // namespace planefe::tools

/*
 * Computes the equivalent and principal stresses of one state; tresca builds on principal, while
 * von_mises works from the components directly.
 */
#include "stress.hpp"

#include <algorithm>
#include <cmath>

namespace planefe::tools {

double von_mises(const double s[4]) {
    double a = s[0] - s[1], b = s[1] - s[3], c = s[3] - s[0];
    return std::sqrt((a * a + b * b + c * c) / 2.0 + 3.0 * (s[2] * s[2]));
}

Principal principal(const double s[4]) {
    double mean = (s[0] + s[1]) / 2.0, radius = std::hypot((s[0] - s[1]) / 2.0, s[2]);
    Principal p;
    p.s1 = mean + radius;
    p.s2 = mean - radius;
    // atan2 gives (-180, 180]; its half is the direction of the larger stress.
    p.angle = std::atan2(2.0 * s[2], s[0] - s[1]) * (90.0 / std::acos(-1.0));
    // A shear of -0.0 with s[0] < s[1] makes atan2 give -180, whose half is the same direction as
    // 90.
    if (p.angle == -90.0) p.angle = 90.0;
    return p;
}

double tresca(const double s[4]) {
    Principal p = principal(s);
    return std::max(p.s1, s[3]) - std::min(p.s2, s[3]);
}

}  // namespace planefe::tools

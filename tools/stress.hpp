// What an engineer reads of a stress state at a point: the equivalent
// stresses and the principal stresses in the plane. A state is given by its
// four components in the report's order: x (radial in axisymmetry), y (the
// axis), the shear xy, and the out-of-plane component (the hoop stress in
// axisymmetry; 0 in plane stress).
#pragma once

namespace planefe::tools {

double von_mises(const double s[4]);

// The largest difference of two principal stresses, the out-of-plane
// component being the third.
double tresca(const double s[4]);

// The principal stresses of the plane, s1 >= s2, and the angle of s1 from
// the x axis, counter-clockwise in degrees, in (-90, 90].
struct Principal {
    double s1 = 0.0, s2 = 0.0, angle = 0.0;
};
Principal principal(const double s[4]);

}  // namespace planefe::tools

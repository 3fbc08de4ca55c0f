// WRITE_REPORT: input echo, displacements, strains and stresses at every
// integration point, support reactions.
#pragma once

#include <functional>
#include <vector>

#include "model/model.hpp"

namespace planefe {

struct Session;

void WRITE_REPORT(Session& S);

// Reads the scratch streams back from their start and fills EPS and SIG for
// every integration point of every element, in element and point order;
// calls point() after each point with its position and element_end() after
// each element's last point.
void GAUSS_POINT_RESULTS(Model& M, const std::function<void(int e, int p, double X, double Y)>& point,
                         const std::function<void(int e)>& element_end);

// The support reactions RX, RY of every node, in equation order (entry 2n-1 is
// RX of node n): the penalty force of a direction prescribed to zero, the
// residual of the assembled equation for a non-zero prescribed value, and the
// force of a spring.
std::vector<double> REACTIONS(Model& M);

}  // namespace planefe

// The element sizes that an error estimate asks for, and the Gmsh view
// that carries them to the mesher as its background field.
#pragma once

#include <string>
#include <vector>

#include "model/model.hpp"
#include "solution.hpp"

namespace planefe::tools {

// The size of an element for the mesher: the edge of the equilateral
// triangle (for a triangle) or of the square (for a quadrangle) of its area.
double element_size(int kind, double area);

// The new size of an element of size h and order p (1 linear, 2 quadratic)
// whose estimated error is `error` where it should be `wanted`:
// h (wanted / error)^(1/p), kept within h / refine_limit and h x
// coarsen_limit (the latter for an element without error).
double new_size(double h, double error, double wanted, int order, double refine_limit, double coarsen_limit);

// The size at every node (index n - 1) of the solved model M for a relative
// error of `target` percent from the solution's estimate: the error each
// element should have is the one that gives the target when all the
// model's elements have it, and a node takes the smallest new size of the
// elements around it (0 for a node of none).
std::vector<double> size_field(const Model& M, const Solution& S, double target, double refine_limit,
                               double coarsen_limit);

// The sizes at the corners of every element as a Gmsh view of triangles
// (ST) and quadrangles (SQ), which Gmsh interpolates as its background mesh.
std::string size_view(const Model& M, const std::vector<double>& sizes);

}  // namespace planefe::tools

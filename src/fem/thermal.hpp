// Temperature loads: the free thermal expansion of each element, as
// equivalent nodal forces and as the initial strain the stresses leave out.
#pragma once

#include "fem/element_kinds.hpp"
#include "fem/work_area.hpp"
#include "model/cases.hpp"
#include "model/model.hpp"

namespace planefe {

// Whether element e expands in the case: its material has an expansion
// coefficient and a node of it a temperature change.
bool element_heated(const Model& M, const CaseLoads& L, int e);

// The temperature change at integration point p (from 1) of an element of
// kind `row` and rule `rule`, from the changes dt[1..nodes] at its nodes
// through its shape functions.
double point_temperature(const ElementKindRow& row, const ElementRule& rule, int p, int nodes, const double* dt,
                         ElementWork& W);

// Adds to F (NEQ values, equation 1 first) the equivalent nodal forces of
// the thermal strain of every heated element, integrated with the element's
// own rule: the sum over its points of DVP x DBMAT' eps0, eps0 the
// THERMAL_STRAIN of the point's temperature change (DBMAT' = BMAT' DMAT, the
// material matrix being symmetric). The elements computed by all threads,
// their forces added in number order.
void THERMAL_LOADS(const Model& M, const CaseLoads& L, ElementWork& W, double* F);

}  // namespace planefe

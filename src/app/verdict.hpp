// What the run says of its data and of its solution, the same for either
// global system: the material values that fault or leave no stiffness, before
// anything is computed; then a model held and well conditioned, silently; one
// whose displacements keep fewer digits than the report prints, with a
// warning; one that is not held (a part that nothing holds, a mechanism),
// with a warning that names where and what is most likely wrong, and the
// singular status.
#pragma once

#include <cstdio>
#include <optional>

#include "fem/rigid_body.hpp"
#include "fem/system.hpp"
#include "model/model.hpp"

namespace planefe {

// The findings of every material that an element uses (fem/materials), a
// line each, once the whole model is read (its orthotropic constants come
// last). A material that no line defines has none: its own warning says so.
void warn_materials(std::FILE* err, const Model& M);

// After the solution (or, for a part that nothing holds, instead of it):
// warns on `err` as the verdict asks, and gives a system that does not hold
// the model the status IERR_SINGULAR. `unheld` is first_unheld(M);
// `consequence`, when given, ends the warning of a system that does not hold
// the model: what becomes of the report.
void judge_solution(std::FILE* err, const Model& M, const std::optional<Unheld>& unheld, GlobalSystem& K,
                    const char* consequence);

}  // namespace planefe

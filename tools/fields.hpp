// The fields an engineer reads at the points of a solution, in one order
// everywhere (the picture, the probe, the tables): displacements, the
// stress components in the report's order, the equivalent and principal
// stresses, the strains. Their names follow the model: x, y, z in the plane,
// r, z and the hoop direction in axisymmetry (x the radius, y the axis).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "solution.hpp"

namespace planefe::tools {

// What a field measures, for its unit.
enum class Quantity { LENGTH, STRESS, STRAIN, ANGLE };

struct Field {
    const char* key;    // the name --field takes: sx, vm, ux ...
    const char* plane;  // the column name in a plane model: sigma_x ...
    const char* axi;    // and in axisymmetry: sigma_r ...
    const char* label;  // the picture's label in a plane model: "stress σx"
    const char* axi_label;
    Quantity quantity;
};

// Every field, in their one order.
const std::vector<Field>& fields();
// The field of a --field key ("hoop" names sz), or nullptr.
const Field* find_field(const std::string& key);
// The keys, "sx, sy, ..." for messages and help texts.
std::string field_keys();

// The field's value at point i of the solution.
double field_value(const Solution& S, const Field& f, std::size_t i);
// Its unit from the solution's units ("" when none were given); "deg" for an angle.
std::string unit_of(const Solution& S, const Field& f);
// Its column name ("sigma_r"), or its label ("hoop stress σθ"), for the model.
std::string name_of(const Solution& S, const Field& f);
std::string label_of(const Solution& S, const Field& f);

}  // namespace planefe::tools

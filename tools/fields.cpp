/*
 * Describes the result fields in one table and answers questions from it: which field a key names,
 * what it is called in the current kind of model, its unit and its value at a point. A caller
 * usually gets a Field from fields() or find_field and passes that same object on. The value is
 * chosen by the field's position in the table, so the table and the switch in field_value must
 * change together.
 */
#include "fields.hpp"

#include <cmath>

#include "stress.hpp"

namespace planefe::tools {

const std::vector<Field>& fields() {
    using Q = Quantity;
    // Built once, at the first call, and constant afterwards, so pointers from find_field stay
    // valid. A row inserted in the middle shifts the case numbers of all rows after it.
    static const std::vector<Field> all = {
        {"ux", "ux", "ur", "displacement ux", "radial displacement ur", Q::LENGTH},
        {"uy", "uy", "uz", "displacement uy", "axial displacement uz", Q::LENGTH},
        {"u", "u_magnitude", "u_magnitude", "displacement |u|", "displacement |u|", Q::LENGTH},
        {"sx", "sigma_x", "sigma_r", "stress σx", "radial stress σr", Q::STRESS},
        {"sy", "sigma_y", "sigma_z", "stress σy", "axial stress σz", Q::STRESS},
        {"txy", "tau_xy", "tau_rz", "shear stress τxy", "shear stress τrz", Q::STRESS},
        {"sz", "sigma_z", "sigma_hoop", "out-of-plane stress σz", "hoop stress σθ", Q::STRESS},
        {"vm", "von_mises", "von_mises", "von Mises stress", "von Mises stress", Q::STRESS},
        {"tresca", "tresca", "tresca", "Tresca stress", "Tresca stress", Q::STRESS},
        {"s1", "sigma_1", "sigma_1", "principal stress σ1", "principal stress σ1", Q::STRESS},
        {"s2", "sigma_2", "sigma_2", "principal stress σ2", "principal stress σ2", Q::STRESS},
        {"angle", "angle_1", "angle_1", "angle of σ1", "angle of σ1", Q::ANGLE},
        {"ex", "eps_x", "eps_r", "strain εx", "radial strain εr", Q::STRAIN},
        {"ey", "eps_y", "eps_z", "strain εy", "axial strain εz", Q::STRAIN},
        {"gxy", "gamma_xy", "gamma_rz", "shear strain γxy", "shear strain γrz", Q::STRAIN},
        {"ez", "eps_z", "eps_hoop", "out-of-plane strain εz", "hoop strain εθ", Q::STRAIN},
    };
    return all;
}

const Field* find_field(const std::string& key) {
    // The alias holds in plane models too, where sz is the out-of-plane stress.
    std::string k = key == "hoop" ? "sz" : key;
    for (const Field& f : fields())
        if (k == f.key) return &f;
    return nullptr;
}

std::string field_keys() {
    std::string s;
    for (const Field& f : fields()) s += (s.empty() ? "" : ", ") + std::string(f.key);
    return s;
}

// f must be an element of fields() itself, not a copy, because its address gives the row: "vm" is
// row 7 and reaches von_mises.
double field_value(const Solution& S, const Field& f, std::size_t i) {
    const double* s = S.sig[i].data();
    const double* e = S.eps[i].data();
    int n = S.point_node[i];
    // By the field's place in the table above.
    switch (&f - fields().data()) {
        // Displacements are looked up by the point's node, stresses and strains by the point's own
        // index.
        case 0: return S.ux(n);
        case 1: return S.uy(n);
        case 2: return std::hypot(S.ux(n), S.uy(n));
        case 3: return s[0];
        case 4: return s[1];
        case 5: return s[2];
        case 6: return s[3];
        case 7: return von_mises(s);
        case 8: return tresca(s);
        case 9: return principal(s).s1;
        case 10: return principal(s).s2;
        case 11: return principal(s).angle;
        case 12: return e[0];
        case 13: return e[1];
        case 14: return e[2];
        // Row 15, "ez", lands here, as would any row added without a case of its own.
        default: return e[3];
    }
}

std::string unit_of(const Solution& S, const Field& f) {
    switch (f.quantity) {
        case Quantity::LENGTH: return S.units.length;
        case Quantity::STRESS: return S.units.stress;
        case Quantity::ANGLE: return "deg";
        default: return "";
    }
}

// A column name identifies a field only together with the model: "sigma_z" is the field sz in a
// plane model but sy in an axisymmetric one.
std::string name_of(const Solution& S, const Field& f) { return S.axisymmetric() ? f.axi : f.plane; }
std::string label_of(const Solution& S, const Field& f) { return S.axisymmetric() ? f.axi_label : f.label; }

}  // namespace planefe::tools

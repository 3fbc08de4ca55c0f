/*
 * Turns the model's material data and the solver's conditioning figures into warning lines on the
 * given stream. The two entry points share no state: one needs just the model as read, the other
 * the conditioning that the solution left in the global system. The second also changes that
 * system, since a verdict of not held is recorded in its IERR. The helpers translate an equation
 * number into the node and direction a reader of the warning can look up.
 */
#include "app/verdict.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "fem/materials.hpp"
#include "solver/conditioning.hpp"
#include "solver/solve_gj.hpp"

namespace planefe {
namespace {

// Equations count from 1, two per node with x first: 7 and 8 both give node 4, 7 being its x and 8
// its y.
std::int64_t node_of(std::int64_t eq) { return (eq + 1) / 2; }
const char* direction_of(std::int64_t eq) { return eq % 2 ? "x" : "y"; }

std::string condition_text(double c) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1E", c);
    return text;
}

// Why a node that the supports hold as part of a rigid body may still move
// freely: an element of its with too few Gauss points for its hourglass
// modes, if it has one.
std::string mechanism_hint(const Model& M, std::int64_t node) {
    // The lowest-numbered element that matches both the point count and the node is the one named;
    // QUAD8 with 2 points per direction is passed over, QUAD9 with 2 is not.
    for (int e = 1; e <= M.NELEMS; ++e) {
        int t = M.ELTYPE(e), g = M.NPGAUSS(e);
        if (!((t == QUAD && g == 1) || ((t == QUAD8 || t == QUAD9) && g == 1) || (t == QUAD9 && g == 2))) continue;
        for (int k = 1; k <= M.nodes_of(e); ++k)
            if (M.CONNEC(k, e) == node)
                return " (element " + std::to_string(e) + " has " + std::to_string(g) + " Gauss point" +
                       (g == 1 ? "" : "s") + " per direction, too few to give its hourglass modes stiffness)";
    }
    return " (parts joined at a single node, or elements that deform without stiffness)";
}

}  // namespace

void warn_materials(std::FILE* err, const Model& M) {
    // Indexed by material number from 1, so slot 0 stays spare; an ELMAT above MAXMAT would write
    // past the end.
    std::vector<char> used(static_cast<std::size_t>(MAXMAT) + 1, 0);
    for (int e = 1; e <= M.NELEMS; ++e) used[static_cast<std::size_t>(M.ELMAT(e))] = 1;
    for (int m = 1; m <= MAXMAT; ++m) {
        bool undefined = M.ANTYPE(m) == 0 && M.E(m) == 0.0 && M.NU(m) == 0.0 && M.DENS(m) == 0.0 && M.THICK(m) == 0.0;
        if (!used[static_cast<std::size_t>(m)] || undefined) continue;
        for (const std::string& f : material_findings(M, m)) std::fprintf(err, "warning: material %d: %s\n", m, f.c_str());
    }
    std::fflush(err);
}

void judge_solution(std::FILE* err, const Model& M, const std::optional<Unheld>& unheld, GlobalSystem& K,
                    const char* consequence) {
    const Conditioning& c = K.conditioning;
    // An unheld part or a singular status decides at once, without consulting the condition
    // number.
    Verdict v = unheld || K.IERR == IERR_SINGULAR ? Verdict::not_held : verdict_of(c);
    if (v == Verdict::held) return;
    if (v == Verdict::ill_conditioned) {
        // Rounded down so as not to overstate: 3.8 digits are reported as 3.
        int digits = static_cast<int>(std::floor(trusted_digits(c.condition)));
        std::fprintf(err,
                     "warning: the stiffness matrix is ill conditioned: about %d digit%s of the displacements can be "
                     "trusted, fewer than the %d printed (condition %s; the weakest pivot is at node %lld in %s)\n",
                     digits, digits == 1 ? "" : "s", REPORT_DIGITS, condition_text(c.condition).c_str(),
                     static_cast<long long>(node_of(c.weakest)), direction_of(c.weakest));
        std::fflush(err);
        return;
    }
    // Set here too for a system whose solution ended without the singular status but whose
    // conditioning shows a mechanism.
    K.IERR = IERR_SINGULAR;
    std::string what;
    if (unheld) {
        what = describe(*unheld);
    } else {
        what = "a mechanism lets node " + std::to_string(node_of(c.weakest)) + " move in " + direction_of(c.weakest) +
               mechanism_hint(M, node_of(c.weakest));
        // An infinite or NaN condition would print no useful number, so the clause is left out.
        if (std::isfinite(c.condition))
            what += "; no digit of the displacements can be trusted (condition " + condition_text(c.condition) + ")";
    }
    std::fprintf(err, "warning: the stiffness matrix is singular: %s%s%s\n", what.c_str(), consequence ? "; " : "",
                 consequence ? consequence : "");
    std::fflush(err);
}

}  // namespace planefe

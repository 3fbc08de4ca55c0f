/*
 * Turns the numbered mesh and the command-line options into the text of an analysis input file.
 * model_text appends to one string in a fixed order: title, nodes, elements, materials,
 * constraints, forces and inertial load, then the starred sections of extension when
 * opt.extended() holds. The main sections are written even when empty, with a count of 0, while
 * the starred lists of expansions, orthotropic constants, temperatures, forces and displacements
 * are left out. Nodes, elements and materials are numbered by position plus one, so the order of
 * the containers fixes the numbers in the file.
 */
#include "mesh_text.hpp"

#include <vector>

#include "number_text.hpp"

namespace planefe::tools {

namespace {

// The lines of a case's forces, "N FX FY".
std::vector<std::string> force_lines(const std::map<int, NodeLoad>& loads) {
    // The map also holds nodes that have only a support or a spring; their forces are zero and
    // they are dropped here. The map's order gives ascending node numbers.
    std::vector<std::string> forces;
    for (const auto& [n, l] : loads)
        if (l.f[0] != 0.0 || l.f[1] != 0.0)
            forces.push_back(std::to_string(n) + " " + real_text(l.f[0]) + " " + real_text(l.f[1]));
    return forces;
}

// A counted section: the count, then its lines.
void counted(std::string& s, const std::string& head, const std::vector<std::string>& lines) {
    // The count is taken from the lines themselves, so the two cannot disagree.
    s += head + '\n' + std::to_string(lines.size()) + '\n';
    for (const std::string& l : lines) s += l + '\n';
}

// Unlike a zero force, a zero temperature change is still written.
std::vector<std::string> temperature_lines(const std::map<int, double>& dt) {
    std::vector<std::string> lines;
    for (const auto& [n, t] : dt) lines.push_back(std::to_string(n) + " " + real_text(t));
    return lines;
}

// The sections after the acceleration record: the materials' expansion and
// orthotropic constants, the base case's name and temperatures, the other
// cases and the combinations.
void extension(std::string& s, const MeshOptions& opt, const CaseLoadsText& base,
               const std::vector<CaseLoadsText>& cases) {
    // A material is listed only where it has something to say but keeps its own number: if only
    // the second of three expands, the section has count 1 and its line starts with 2.
    std::vector<std::string> alpha, ortho;
    for (std::size_t m = 0; m < opt.materials.size(); ++m) {
        const MaterialOpt& mo = opt.materials[m];
        std::string M = std::to_string(m + 1);
        if (mo.ALPHA != 0.0) alpha.push_back(M + " " + real_text(mo.ALPHA));
        // The expansion is handled before this test, so that an isotropic material keeps it.
        if (!mo.ortho) continue;
        const Orthotropic& o = mo.O;
        std::string l = M;
        for (double v : {o.E1, o.E2, o.E3, o.NU12, o.NU13, o.NU23, o.G12, o.ANGLE}) l += " " + real_text(v);
        ortho.push_back(l);
    }
    if (!alpha.empty()) counted(s, "*EXPANSION   M ALPHA", alpha);
    if (!ortho.empty()) counted(s, "*ORTHOTROPIC   M E1 E2 E3 NU12 NU13 NU23 G12 ANGLE", ortho);
    if (!opt.base_name.empty()) s += "*BASE " + opt.base_name + '\n';
    if (!base.dt.empty()) counted(s, "*TEMPERATURES   N DT", temperature_lines(base.dt));
    // cases and opt.cases are read with the same index, so they must have the same order, and
    // opt.cases at least the same length.
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const CaseOpt& co = opt.cases[c];
        s += "*CASE " + co.name + '\n';
        std::vector<std::string> forces = force_lines(cases[c].loads), fixed;
        if (!forces.empty()) counted(s, "*FORCES   N FX FY", forces);
        if (co.acc_given) s += "*ACCELERATION   ACC CX CY\n" + real_text(co.acc) + " " + real_text(co.cx) + " " + real_text(co.cy) + '\n';
        // Only a held direction with a non-zero value brings a node in, but the line then carries
        // both directions: held in x by 0.01 and in y by 0, it gets the flags 1 1 and both values.
        for (const auto& [n, l] : cases[c].loads)
            if ((l.fx && l.ux != 0.0) || (l.fy && l.uy != 0.0))
                fixed.push_back(std::to_string(n) + " " + (l.fx ? "1" : "0") + " " + (l.fy ? "1" : "0") + " " +
                                real_text(l.ux) + " " + real_text(l.uy));
        if (!fixed.empty()) counted(s, "*DISPLACEMENTS   N FLX FLY UX UY", fixed);
        if (!cases[c].dt.empty()) counted(s, "*TEMPERATURES   N DT", temperature_lines(cases[c].dt));
    }
    for (const CombinationOpt& k : opt.combinations) {
        std::vector<std::string> terms;
        for (const auto& [name, f] : k.terms) terms.push_back(name + " " + real_text(f));
        counted(s, "*COMBINATION " + k.name, terms);
    }
}

}  // namespace

std::string model_text(const MeshOptions& opt, const NumberedMesh& mesh, const CaseLoadsText& base,
                       const std::vector<CaseLoadsText>& cases) {
    const std::map<int, NodeLoad>& loads = base.loads;
    std::string s;
    // An estimate to avoid repeated growth, not a limit: 1000 nodes and 1000 elements reserve
    // 92096 bytes.
    s.reserve(mesh.used.size() * 48 + mesh.elems.size() * 40 + 4096);
    auto line = [&](const std::string& l) {
        s += l;
        s += '\n';
    };
    line(opt.title);
    line("NODES: N X Y Z");
    line(std::to_string(mesh.used.size()));
    for (std::size_t k = 0; k < mesh.used.size(); ++k) {
        const MshNode& p = *mesh.point[k];
        append_int(s, static_cast<long long>(k) + 1);
        for (double v : {p.x, p.y, p.z}) {
            s += ' ';
            append_real(s, v);
        }
        s += '\n';
    }
    line("ELEMENTS: NEL TYPE MAT NPG, then the nodes counter-clockwise");
    line(std::to_string(mesh.elems.size()));
    for (std::size_t i = 0; i < mesh.elems.size(); ++i) {
        const MeshElement& e = mesh.elems[i];
        // A triangle gets one point whatever --npg says.
        bool tri = e.corners() == 3;
        append_int(s, static_cast<long long>(i) + 1);
        s += ' ';
        // The node count doubles as the TYPE column.
        append_int(s, e.count);
        s += ' ';
        append_int(s, e.mat);
        s += ' ';
        // 3 x 3 points are the full rule of the quadratic quadrilaterals.
        append_int(s, tri ? 1 : e.quadratic() && !opt.npg_given ? 3 : opt.npg);
        s += '\n';
        for (int k = 0; k < e.count; ++k) {
            if (k > 0) s += ' ';
            append_int(s, e.num[k]);
        }
        s += '\n';
    }
    line("MATERIALS: M TYPE E NU DENS THICK");
    for (std::size_t m = 0; m < opt.materials.size(); ++m) {
        const MaterialOpt& mo = opt.materials[m];
        line(std::to_string(m + 1) + " " + std::to_string(mo.type) + " " + real_text(mo.E) + " " +
             real_text(mo.NU) + " " + real_text(mo.DENS) + " " + real_text(mo.THICK));
    }
    // A node both held and on a spring gives two records, so four lines here and a count of 4 / 2
    // = 2 below.
    std::vector<std::string> vinc;  // two lines per constraint record
    std::vector<std::string> forces = force_lines(loads);
    for (const auto& [n, l] : loads) {
        std::string N = std::to_string(n);
        if (l.fx || l.fy) {
            vinc.push_back(N + " 1");
            vinc.push_back(std::string(l.fx ? "1" : "0") + " " + (l.fy ? "1" : "0") + " " + real_text(l.ux) + " " +
                           real_text(l.uy));
        }
        if (l.spring) {
            vinc.push_back(N + " 2");
            vinc.push_back(real_text(l.kx) + " " + real_text(l.ky));
        }
    }
    line("CONSTRAINTS: N KIND, then FLX FLY UX UY (kind 1) or KX KY (kind 2)");
    line(std::to_string(vinc.size() / 2));
    for (const std::string& v : vinc) line(v);
    line("FORCES: N FX FY");
    line(std::to_string(forces.size()));
    for (const std::string& f : forces) line(f);
    line("INERTIAL LOAD: ACC CX CY");
    line(real_text(opt.acc) + " " + real_text(opt.cx) + " " + real_text(opt.cy));
    if (opt.extended()) extension(s, opt, base, cases);
    return s;
}

}  // namespace planefe::tools

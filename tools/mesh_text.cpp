#include "mesh_text.hpp"

#include <vector>

#include "number_text.hpp"

namespace planefe::tools {

std::string model_text(const MeshOptions& opt, const NumberedMesh& mesh, const std::map<int, NodeLoad>& loads) {
    std::string s;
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
        bool tri = e.corners() == 3;
        append_int(s, static_cast<long long>(i) + 1);
        s += ' ';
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
    std::vector<std::string> vinc;  // two lines per constraint record
    std::vector<std::string> forces;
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
        if (l.f[0] != 0.0 || l.f[1] != 0.0) forces.push_back(N + " " + real_text(l.f[0]) + " " + real_text(l.f[1]));
    }
    line("CONSTRAINTS: N KIND, then FLX FLY UX UY (kind 1) or KX KY (kind 2)");
    line(std::to_string(vinc.size() / 2));
    for (const std::string& v : vinc) line(v);
    line("FORCES: N FX FY");
    line(std::to_string(forces.size()));
    for (const std::string& f : forces) line(f);
    line("INERTIAL LOAD: ACC CX CY");
    line(real_text(opt.acc) + " " + real_text(opt.cx) + " " + real_text(opt.cy));
    return s;
}

}  // namespace planefe::tools

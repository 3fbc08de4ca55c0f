// planefe-mesh's warning before the solution: supports that cannot hold the
// model as a rigid body (no support in x, none in y, every support on one
// point or on lines that let the model turn) make every solution of it
// singular. The model is written all the same.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

#include "fem/rigid_body.hpp"

namespace planefe::tools {

// The warning on `err`, if the supports leave a part of the model a rigid
// motion; tag_of(n) is the mesh's tag of model node n.
void warn_unless_held(const HoldView& v, const std::function<long long(std::int64_t)>& tag_of, std::FILE* err);

// The same from planefe-mesh's own tables as they stand once the supports
// are applied: the mesh node of each model node (point), the elements (their
// model node numbers num, count, material mat) and the supports and springs
// by model node (loads: fx, fy, spring).
template <class Builder>
void warn_unless_held(const Builder& b, std::FILE* err) {
    std::size_t n = b.point.size();
    std::vector<double> x(n), y(n);
    std::vector<unsigned char> held(n, 0), stiff;
    for (std::size_t k = 0; k < n; ++k) x[k] = b.point[k]->x, y[k] = b.point[k]->y;
    for (const auto& [node, l] : b.loads) {
        unsigned char& h = held[static_cast<std::size_t>(node - 1)];
        if (l.fx || (l.spring && l.kx != 0.0)) h |= 1;
        if (l.fy || (l.spring && l.ky != 0.0)) h |= 2;
    }
    std::vector<std::int64_t> eptr{0};
    std::vector<std::int32_t> enodes;
    for (const auto& e : b.elems) {
        enodes.insert(enodes.end(), e.num, e.num + e.count);
        eptr.push_back(static_cast<std::int64_t>(enodes.size()));
        const auto& m = b.opt.materials[static_cast<std::size_t>(e.mat - 1)];
        stiff.push_back(stiffness_of(m.type, m.E, m.THICK));
    }
    warn_unless_held(HoldView{x, y, held, eptr, enodes, stiff},
                     [&](std::int64_t node) { return b.tag_of(static_cast<int>(node)); }, err);
}

}  // namespace planefe::tools

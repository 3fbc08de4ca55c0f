#include "rigid_check.hpp"

#include <string>

namespace planefe::tools {

void warn_unless_held(const HoldView& v, const std::function<long long(std::int64_t)>& tag_of, std::FILE* err) {
    std::optional<Unheld> u = first_unheld(v);
    if (!u) return;
    std::string what = describe(*u, [&](std::int64_t n) {
        return "node " + std::to_string(n) + " (mesh node " + std::to_string(tag_of(n)) + ")";
    });
    std::fprintf(err, "planefe-mesh: warning: %s, so its stiffness matrix is singular; the model is written all the same\n",
                 what.c_str());
    std::fflush(err);
}

}  // namespace planefe::tools

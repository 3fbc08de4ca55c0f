/*
 * Lists the elements with the largest estimated errors as one line of text, considering only
 * elements that have point results.
 */
#include "estimate_text.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace planefe::tools {

std::string largest_errors(const Analysis& A, int count) {
    const Model& M = A.P->M;
    std::vector<int> els;
    for (int e = 1; e <= M.NELEMS; ++e)
        if (has_point_results(M, e)) els.push_back(e);
    if (els.empty()) return "";
    auto error = [&](int e) { return A.estimate.error[static_cast<std::size_t>(e - 1)]; };
    // A count above the number of candidates is cut to it, and the partial sort then orders just
    // these n.
    std::size_t n = std::min(els.size(), static_cast<std::size_t>(count));
    std::partial_sort(els.begin(), els.begin() + static_cast<std::ptrdiff_t>(n), els.end(), [&](int a, int b) {
        // The element number breaks ties, so equal errors print in a fixed order.
        return error(a) > error(b) || (error(a) == error(b) && a < b);
    });
    std::string s = "elements with the largest estimated errors (energy norm):";
    for (std::size_t k = 0; k < n; ++k) {
        char item[64];
        std::snprintf(item, sizeof item, "%s %d %.4g", k ? "," : "", els[k], error(els[k]));
        s += item;
    }
    return s + "\n";
}

}  // namespace planefe::tools

// The B and DB scratch streams: the strain and stress operators of every
// integration point, written by the element routines during assembly in
// element and point order, rewound once and read back in the same order by
// the result recovery.
#pragma once

#include <cstddef>
#include <vector>

namespace planefe {

// A sequential record store of doubles.
struct Scratch {
    std::vector<double> data;
    std::size_t pos = 0;
    void write(const double* x, std::size_t n) { data.insert(data.end(), x, x + n); }
    void rewind() { pos = 0; }
    // False when fewer than n values are left.
    bool read(double* x, std::size_t n) {
        if (data.size() - pos < n) return false;
        for (std::size_t k = 0; k < n; ++k) x[k] = data[pos + k];
        pos += n;
        return true;
    }
};

}  // namespace planefe

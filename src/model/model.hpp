// The model store: capacities, the model as read, the element work matrices,
// the global system and the results. Tables are 1-based and column-major,
// sized to the model at hand once its counts are known.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "no_init.hpp"

namespace planefe {

inline constexpr int MAXNOD = 5000;
inline constexpr int MAXEL = 3000;
inline constexpr int MAXMAT = 3000;
inline constexpr int MAXEQ = 10000;
inline constexpr int MAXGP = 16;

// UBAR value that marks a free direction; compared exactly.
inline constexpr double FREE = -9999.0;
inline constexpr double PENALTY = 1.0E18;

// A table with R rows (first index, fastest) and a model-sized number of columns.
template <class T, int R>
struct Table {
    std::vector<T> v;
    int cols = 0;
    void size_to(int ncols, T fill = T{}) {
        cols = ncols;
        v.assign(static_cast<std::size_t>(R) * static_cast<std::size_t>(ncols), fill);
    }
    T& operator()(int i, int j) { return v[static_cast<std::size_t>(j - 1) * R + (i - 1)]; }
    const T& operator()(int i, int j) const { return v[static_cast<std::size_t>(j - 1) * R + (i - 1)]; }
};

// A one-index table, 1-based.
template <class T>
struct Column {
    std::vector<T> v;
    void size_to(int n, T fill = T{}) { v.assign(static_cast<std::size_t>(n), fill); }
    T& operator()(int i) { return v[static_cast<std::size_t>(i - 1)]; }
    const T& operator()(int i) const { return v[static_cast<std::size_t>(i - 1)]; }
};

// A small fixed matrix of the element work area, 1-based and column-major.
template <int R, int C>
struct Small {
    double a[R * C] = {};
    double& operator()(int i, int j) { return a[(j - 1) * R + (i - 1)]; }
    double operator()(int i, int j) const { return a[(j - 1) * R + (i - 1)]; }
};

// A sequential record store of doubles: written during assembly, rewound once,
// read back in the same order by the report.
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

struct Model {
    // Counters.
    int NNODES = 0;
    int NELEMS = 0;
    int NMAT = 0;
    int NVINC = 0;
    int NFORZE = 0;

    std::string TITLE;  // 72 characters

    // Nodes 1..NNODES.
    Table<double, 3> COORD;
    Table<double, 2> FNODE;
    Table<double, 2> UBAR;
    Table<double, 2> SPRING;

    // Elements 1..NELEMS.
    Table<int, 5> CONNEC;
    Column<int> ELTYPE;
    Column<int> ELMAT;
    Column<int> NPGAUSS;
    Column<double> AREA;
    Column<double> VOLUME;

    // Materials 1..MAXMAT: a material line above NMAT is stored as well.
    Table<double, 4> PROPS;
    Column<int> ANTYPE;

    // Inertial load.
    double ACC = 0.0;
    double GX = 0.0;
    double GY = 0.0;

    // Element work matrices.
    Small<4, 4> DMAT;
    Small<8, 8> KE;
    Small<4, 8> BMAT;
    Small<4, 8> DBMAT;
    Small<4, 1> SHAPE;
    Small<2, 4> DSHAPE;
    Small<2, 4> DSHAPEXY;
    double XG[16] = {};
    double WG[16] = {};

    // Global system: the NEQ x NEQ block, column-major with leading dimension NEQ.
    std::vector<double, NoInit<double>> KGLOB;
    std::vector<double> FGLOB;
    int IERR = 0;
    std::vector<int> IPIV;

    // The assembled rows of equations prescribed to a non-zero value, kept
    // before the supports change them: their reactions are the residuals.
    struct KeptRow {
        int eq;
        double f;                                    // FGLOB before the supports
        std::vector<std::pair<int, double>> entries; // non-zero KGLOB(eq, j), ascending j
    };
    std::vector<KeptRow> KEPT;

    // Results: component, point, element.
    std::vector<double> EPS;
    std::vector<double> SIG;

    // The B and DB scratch streams.
    Scratch BSTREAM;
    Scratch DBSTREAM;

    // The node tables for NNODES nodes and the element tables for NELEMS
    // elements, all zero; sized once the counts have been accepted.
    void size_node_tables() {
        COORD.size_to(NNODES);
        FNODE.size_to(NNODES);
        UBAR.size_to(NNODES);
        SPRING.size_to(NNODES);
    }
    void size_element_tables() {
        CONNEC.size_to(NELEMS);
        ELTYPE.size_to(NELEMS);
        ELMAT.size_to(NELEMS);
        NPGAUSS.size_to(NELEMS);
        AREA.size_to(NELEMS);
        VOLUME.size_to(NELEMS);
    }

    int neq() const { return 2 * NNODES; }
    double& K(int i, int j) { return KGLOB[static_cast<std::size_t>(j - 1) * neq() + (i - 1)]; }
    double& F(int i) { return FGLOB[static_cast<std::size_t>(i - 1)]; }
    double& EPSV(int k, int g, int e) { return EPS[(static_cast<std::size_t>(e - 1) * MAXGP + (g - 1)) * 4 + (k - 1)]; }
    double& SIGV(int k, int g, int e) { return SIG[(static_cast<std::size_t>(e - 1) * MAXGP + (g - 1)) * 4 + (k - 1)]; }

    Model() {
        PROPS.size_to(MAXMAT);
        ANTYPE.size_to(MAXMAT);
    }
};

}  // namespace planefe

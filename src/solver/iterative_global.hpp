// The iterative global system behind fem/system.hpp: rank 0 of the run (the
// process that reads the model) partitions the nodes, gives every other rank
// its elements, assembles its own and solves with them all; the other ranks
// serve in serve_iterative_rank.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "fem/system.hpp"
#include "solver/iterative_system.hpp"

namespace planefe {

struct IterativeGlobalSystem final : GlobalSystem {
    IterativeOptions options;
    IterativeSystem* S = nullptr;  // from the iterative solver's library
    // The outcome of the solution: the status, the equation (1-based) that
    // nothing holds when singular, and the figures.
    IterativeStatus status = IterativeStatus::Ok;
    std::int64_t singular_eq = 0;
    IterativeFigures figures;
    int ranks = 1;
    // Rank 0's distribution of the model: the node graph, its partition, the
    // parts made and sent (with the matrix's layout of its own), and the
    // ranks' elements assembled (rank 0's and the others' records received).
    double seconds_graph = 0, seconds_partition = 0, seconds_parts = 0, seconds_elements = 0;

    bool eliminates_supports() const override { return true; }
    void clear(const Model& M) override;
    bool assembled_elsewhere(int e, AssembledElement& out) const override;
    void add_element(const Model& M, int e, const double* KE, int ld) override;
    void add_diagonal(int i, double v) override;
    std::vector<std::pair<int, double>> row(int i) const override;
    void solve() override;
    void release() override;

    IterativeGlobalSystem() = default;
    IterativeGlobalSystem(const IterativeGlobalSystem&) = delete;
    IterativeGlobalSystem& operator=(const IterativeGlobalSystem&) = delete;
    ~IterativeGlobalSystem() override { release(); }

private:
    const Model* model_ = nullptr;
    std::vector<std::int32_t> part_;     // node (0-based) -> rank
    std::vector<std::int32_t> number_;   // node (0-based) -> the system's node
    // The assembled rows of the prescribed equations, for their reactions.
    std::vector<std::int32_t> kept_slot_;  // equation (0-based) -> row, -1 when free
    std::vector<std::vector<std::pair<int, double>>> kept_;
    std::vector<double> added_;  // additions to the diagonal (springs), by equation
    // What each rank's elements gave, in its element order (the records of
    // iterative_global.cpp), and each element's place there.
    std::vector<std::vector<char>> records_;
    std::vector<std::int32_t> position_;
    bool volume_shares_ = false;  // the records hold the nodal volume shares
    void release_records();
};

// The memory that a run of `nodes` nodes on `ranks` ranks, `local` of them
// on this machine, takes on this machine at its peak, from whole runs of
// four-node grids of 10^6 and 4 x 10^6 nodes: 1.45 KB per node on one rank,
// 2.4 to 2.6 KB per node in all on 2 to 8 ranks; with the lean products some
// 30 % less on the ranks that solve.
double iterative_run_bytes(std::int64_t nodes, int ranks, int local);

// What a rank other than 0 does for the whole run: its parts of the systems
// that rank 0 solves, until rank 0 ends. Returns the process's exit status.
int serve_iterative_rank();

// Starts MPI and PETSc in this process (the library is loaded first); the
// rank 0 of a launch calls it before the dialogue, so that the other ranks
// start with it.
void start_iterative();

}  // namespace planefe

// The iterative global system on PETSc: conjugate gradients preconditioned by
// algebraic multigrid, the matrix and vectors distributed over the ranks of
// an MPI run, the nodes partitioned by METIS.
#include "solver/iterative_system.hpp"

#include <malloc.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <span>

#include <metis.h>
#include <petscksp.h>

namespace planefe {
namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Whether the last failed call failed for want of memory: the library's
// allocator does not always raise its error with the code that says so (a
// rank under a data limit was refused with codes 10 and 4008), but it is the
// function the error was first raised in.
bool short_of_memory = false;

PetscErrorCode keep_error(MPI_Comm, int, const char* function, const char*, PetscErrorCode n, PetscErrorType p,
                          const char*, void*) {
  if (p == PETSC_ERROR_INITIAL)
    short_of_memory = n == PETSC_ERR_MEM || (function && std::strstr(function, "Malloc") != nullptr);
  return n;
}

IterativeStatus from_petsc(PetscErrorCode e) {
  return e == PETSC_ERR_MEM || short_of_memory ? IterativeStatus::OutOfMemory : IterativeStatus::Failed;
}

#define TRY(expr)                                          \
  do {                                                     \
    PetscErrorCode try_code_ = (expr);                     \
    if (try_code_ != 0) return from_petsc(try_code_);      \
  } while (0)

// The process: MPI and PETSc started once, and whether the other ranks wait
// for a signal from rank 0 (which the end of the process then gives them).
struct Process {
  bool started = false;
  IterativeStatus start_status = IterativeStatus::Ok;
  int rank = 0;
  int size = 1;
  bool others_wait = false;
  void (*ending)(IterativeStatus, int, int) = nullptr;
};
Process g;

// A rank's own failure inside the collective work (the libraries' calls,
// the exchanges between them): the other ranks wait inside that work for
// this one, so no outcome can be agreed on; the run ends here, on every rank.
[[noreturn]] void end_run(IterativeStatus st) {
  if (g.ending) g.ending(st, g.rank, g.size);
  MPI_Abort(PETSC_COMM_WORLD, 1);
  std::abort();
}

// The status of a rank's part of collective work: a failure of its own ends the run.
IterativeStatus collective(IterativeStatus st) {
  if (g.size > 1 && (st == IterativeStatus::OutOfMemory || st == IterativeStatus::Failed)) end_run(st);
  return st;
}

// Waits for a request without holding the processor: the other ranks may wait
// for minutes while rank 0 reads a model or writes a report.
void wait_lazily(MPI_Request& request) {
  long nap = 20000;  // nanoseconds, doubling to a millisecond
  for (;;) {
    int done = 0;
    if (MPI_Test(&request, &done, MPI_STATUS_IGNORE) != MPI_SUCCESS || done) return;
    timespec t{0, nap};
    nanosleep(&t, nullptr);
    nap = std::min(nap * 2, 1000000L);
  }
}

int signal_ranks(int value) {
  int v = g.rank == 0 ? value : 0;
  if (g.size == 1) return v;
  MPI_Request request;
  MPI_Ibcast(&v, 1, MPI_INT, 0, PETSC_COMM_WORLD, &request);
  if (g.rank == 0)
    MPI_Wait(&request, MPI_STATUS_IGNORE);
  else
    wait_lazily(request);
  if (g.rank == 0) g.others_wait = false;
  return v;
}

void finish() {
  if (!g.started || g.start_status != IterativeStatus::Ok) return;
  if (g.rank == 0 && g.others_wait) signal_ranks(0);
  PetscFinalize();
}

IterativeStatus start(int& rank, int& size, void (*ending)(IterativeStatus, int, int)) {
  if (!g.started) {
    g.started = true;
    g.ending = ending;
    // The run is configured here alone: no options file, no options from the environment.
    ::unsetenv("PETSC_OPTIONS");
    ::unsetenv("PETSC_OPTIONS_YAML");
    static char name[] = "planefe", no_handler[] = "-no_signal_handler", no_rc[] = "-skip_petscrc";
    static char* args[] = {name, no_handler, no_rc, nullptr};
    int argc = 3;
    char** argv = args;
    if (PetscInitialize(&argc, &argv, nullptr, nullptr) != 0) {
      g.start_status = IterativeStatus::Failed;
    } else {
      PetscPushErrorHandler(keep_error, nullptr);
      MPI_Comm_rank(PETSC_COMM_WORLD, &g.rank);
      MPI_Comm_size(PETSC_COMM_WORLD, &g.size);
      g.others_wait = g.size > 1;
      std::atexit(finish);
    }
  }
  rank = g.rank;
  size = g.size;
  return g.start_status;
}

// Every rank's status becomes the worst of them all.
IterativeStatus agree(IterativeStatus mine) {
  int v = static_cast<int>(mine), worst = v;
  if (g.size > 1) MPI_Allreduce(&v, &worst, 1, MPI_INT, MPI_MAX, PETSC_COMM_WORLD);
  return static_cast<IterativeStatus>(worst);
}

// Bytes from one rank to another, in pieces that an int counts: first their
// count, then the pieces. The receiver waits lazily.
constexpr std::size_t PIECE = std::size_t{1} << 26;

void send_bytes(int to, const char* data, std::int64_t n, std::vector<MPI_Request>& requests, std::int64_t& size_slot) {
  size_slot = n;
  requests.emplace_back();
  MPI_Isend(&size_slot, 1, MPI_INT64_T, to, 1, PETSC_COMM_WORLD, &requests.back());
  for (std::int64_t at = 0; at < n; at += static_cast<std::int64_t>(PIECE)) {
    int k = static_cast<int>(std::min<std::int64_t>(n - at, static_cast<std::int64_t>(PIECE)));
    requests.emplace_back();
    MPI_Isend(data + at, k, MPI_BYTE, to, 2, PETSC_COMM_WORLD, &requests.back());
  }
}

IterativeStatus receive_bytes(int from, std::vector<char>& out) {
  std::int64_t n = 0;
  MPI_Request request;
  MPI_Irecv(&n, 1, MPI_INT64_T, from, 1, PETSC_COMM_WORLD, &request);
  wait_lazily(request);
  IterativeStatus st = IterativeStatus::Ok;
  try {
    out.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    st = IterativeStatus::OutOfMemory;
  }
  // Without the room the pieces are still taken, so that the sender ends;
  // without room for a piece either, nothing can go on.
  std::vector<char> sink;
  for (std::int64_t at = 0; at < n; at += static_cast<std::int64_t>(PIECE)) {
    int k = static_cast<int>(std::min<std::int64_t>(n - at, static_cast<std::int64_t>(PIECE)));
    char* to = out.data() + at;
    if (st != IterativeStatus::Ok) {
      try {
        sink.resize(static_cast<std::size_t>(k));
      } catch (const std::bad_alloc&) {
        end_run(IterativeStatus::OutOfMemory);
      }
      to = sink.data();
    }
    MPI_Irecv(to, k, MPI_BYTE, from, 2, PETSC_COMM_WORLD, &request);
    wait_lazily(request);
  }
  return st;
}

void wait_all_lazily(std::vector<MPI_Request>& requests) {
  for (MPI_Request& r : requests) wait_lazily(r);
}

IterativeStatus scatter(const std::vector<std::vector<char>>& parts, std::vector<char>& mine) {
  if (g.size == 1) return IterativeStatus::Ok;
  IterativeStatus st = IterativeStatus::Ok;
  if (g.rank == 0) {
    if (parts.size() != static_cast<std::size_t>(g.size)) return IterativeStatus::Failed;
    std::vector<MPI_Request> requests;
    std::vector<std::int64_t> sizes(static_cast<std::size_t>(g.size));
    for (int r = 1; r < g.size; ++r) {
      const std::vector<char>& p = parts[static_cast<std::size_t>(r)];
      send_bytes(r, p.data(), static_cast<std::int64_t>(p.size()), requests, sizes[static_cast<std::size_t>(r)]);
    }
    MPI_Waitall(static_cast<int>(requests.size()), requests.data(), MPI_STATUSES_IGNORE);
  } else {
    st = receive_bytes(0, mine);
  }
  st = agree(st);
  if (st != IterativeStatus::Ok && g.rank == 0) g.others_wait = true;  // they wait for the next signal
  return st;
}

IterativeStatus gather(std::span<const char> mine, std::vector<std::vector<char>>& all) {
  if (g.size == 1) return IterativeStatus::Ok;
  IterativeStatus st = IterativeStatus::Ok;
  if (g.rank == 0) {
    if (all.size() != static_cast<std::size_t>(g.size)) st = IterativeStatus::Failed;
    for (int r = 1; r < g.size; ++r) {
      std::vector<char> none;
      IterativeStatus got = receive_bytes(r, st == IterativeStatus::Ok ? all[static_cast<std::size_t>(r)] : none);
      if (got != IterativeStatus::Ok) st = got;
    }
  } else {
    // The sender waits lazily too: rank 0 takes the ranks in turn.
    std::vector<MPI_Request> requests;
    std::int64_t size = 0;
    send_bytes(0, mine.data(), static_cast<std::int64_t>(mine.size()), requests, size);
    wait_all_lazily(requests);
  }
  return agree(st);
}

IterativeStatus partition(std::span<const std::int64_t> xadj, std::span<const std::int32_t> adj, int parts,
                          std::vector<std::int32_t>& part) {
  const std::int64_t n = static_cast<std::int64_t>(xadj.size()) - 1;
  try {
    part.assign(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)), 0);
  } catch (const std::bad_alloc&) {
    return IterativeStatus::OutOfMemory;
  }
  if (parts <= 1 || n <= 0) return IterativeStatus::Ok;
  if (n >= std::numeric_limits<idx_t>::max() || xadj[n] > std::numeric_limits<idx_t>::max())
    return IterativeStatus::OutOfMemory;
  std::vector<idx_t> ia, ja, where;
  try {
    ia.assign(xadj.begin(), xadj.end());
    ja.assign(adj.begin(), adj.end());
    if (ja.empty()) ja.push_back(0);
    where.assign(static_cast<std::size_t>(n), 0);
  } catch (const std::bad_alloc&) {
    return IterativeStatus::OutOfMemory;
  }
  // A fixed seed: the same model on as many ranks has the same parts, and
  // with them the same sums, in every run.
  idx_t options[METIS_NOPTIONS];
  METIS_SetDefaultOptions(options);
  options[METIS_OPTION_SEED] = 1;
  options[METIS_OPTION_NUMBERING] = 0;
  idx_t nv = static_cast<idx_t>(n), ncon = 1, np = parts, cut = 0;
  const int r = METIS_PartGraphKway(&nv, &ncon, ia.data(), ja.data(), nullptr, nullptr, nullptr, &np, nullptr, nullptr,
                                    options, &cut, where.data());
  if (r == METIS_ERROR_MEMORY) return IterativeStatus::OutOfMemory;
  if (r != METIS_OK) return IterativeStatus::Failed;
  std::copy(where.begin(), where.end(), part.begin());
  return IterativeStatus::Ok;
}

}  // namespace

struct IterativeSystem {
  IterativeOptions options;
  std::int64_t nodes = 0, first = 0;
  std::int32_t owned = 0;
  std::vector<std::int32_t> original;  // original node number of each owned node
  Mat A = nullptr;
  Vec coords = nullptr;  // x, y of the owned nodes
  IterativeStatus status = IterativeStatus::Ok;  // of this rank's additions
  std::vector<PetscInt> idx, rows;
  std::vector<PetscScalar> values;
  // The element rows that other ranks own, for each rank in the order the
  // elements came: the row, its column count, the columns; and the values.
  std::vector<std::vector<PetscInt>> away_index;
  std::vector<std::vector<PetscScalar>> away_value;
  IterativeFigures figures;

  ~IterativeSystem() {
    VecDestroy(&coords);
    MatDestroy(&A);
  }
};

namespace {

IterativeStatus create_local(std::int64_t nodes, std::int64_t first, std::int32_t owned,
                             std::span<const std::int32_t> diagonal, std::span<const std::int32_t> off_diagonal,
                             std::span<const double> xy, const IterativeOptions& options, IterativeSystem& s) {
  s.options = options;
  s.nodes = nodes;
  s.first = first;
  s.owned = owned;
  const PetscInt rows = 2 * static_cast<PetscInt>(owned);
  std::vector<PetscInt> d(static_cast<std::size_t>(rows)), o(static_cast<std::size_t>(rows));
  for (std::int32_t k = 0; k < owned; ++k)
    for (int c = 0; c < 2; ++c) {
      d[static_cast<std::size_t>(2 * k + c)] = 2 * diagonal[static_cast<std::size_t>(k)];
      o[static_cast<std::size_t>(2 * k + c)] = 2 * off_diagonal[static_cast<std::size_t>(k)];
    }
  s.away_index.resize(static_cast<std::size_t>(g.size));
  s.away_value.resize(static_cast<std::size_t>(g.size));
  TRY(MatCreate(PETSC_COMM_WORLD, &s.A));
  TRY(MatSetSizes(s.A, rows, rows, 2 * static_cast<PetscInt>(nodes), 2 * static_cast<PetscInt>(nodes)));
  TRY(MatSetType(s.A, MATAIJ));
  TRY(MatSetBlockSize(s.A, 2));
  TRY(MatSeqAIJSetPreallocation(s.A, 0, d.data()));
  TRY(MatMPIAIJSetPreallocation(s.A, 0, d.data(), 0, o.data()));
  // The element matrices come column by column.
  TRY(MatSetOption(s.A, MAT_ROW_ORIENTED, PETSC_FALSE));
  TRY(MatCreateVecs(s.A, nullptr, &s.coords));
  PetscScalar* c = nullptr;
  TRY(VecGetArray(s.coords, &c));
  std::copy(xy.begin(), xy.begin() + rows, c);
  TRY(VecRestoreArray(s.coords, &c));
  return IterativeStatus::Ok;
}

IterativeStatus create(std::int64_t nodes, std::int64_t first, std::int32_t owned,
                       std::span<const std::int32_t> diagonal, std::span<const std::int32_t> off_diagonal,
                       std::span<const double> xy, std::span<const std::int32_t> original,
                       const IterativeOptions& options, IterativeSystem*& out) {
  out = nullptr;
  // A rank that could not take its part says so with a negative count.
  IterativeStatus st = agree(owned < 0 ? IterativeStatus::OutOfMemory : IterativeStatus::Ok);
  if (st != IterativeStatus::Ok) return st;
  IterativeSystem* s = nullptr;
  try {
    s = new IterativeSystem;
    s->original.assign(original.begin(), original.end());
  } catch (const std::bad_alloc&) {
    st = IterativeStatus::OutOfMemory;
  }
  st = agree(st);
  if (st == IterativeStatus::Ok) {
    try {
      st = create_local(nodes, first, owned, diagonal, off_diagonal, xy, options, *s);
    } catch (const std::bad_alloc&) {
      st = IterativeStatus::OutOfMemory;
    }
    st = agree(collective(st));
  }
  if (g.rank == 0 && g.size > 1) g.others_wait = true;  // they add their elements, then wait
  if (st != IterativeStatus::Ok) {
    delete s;
    return st;
  }
  out = s;
  return st;
}

// The memory freed goes back to the system at once: rank 0 goes on to the
// report while the others wait, and neither needs it any longer.
void destroy(IterativeSystem* s) {
  delete s;
  malloc_trim(0);
}

IterativeStatus add_element(IterativeSystem& s, std::span<const std::int64_t> eq, const double* KE, int ld) {
  const std::size_t n = eq.size();
  try {
    s.idx.resize(n);
    // The library takes the leading n x n block packed: KE as it is when
    // its leading dimension is n.
    if (ld != static_cast<int>(n)) {
      s.values.resize(n * n);
      for (std::size_t j = 0; j < n; ++j)
        std::copy_n(KE + j * static_cast<std::size_t>(ld), n, s.values.begin() + static_cast<std::ptrdiff_t>(j * n));
      KE = s.values.data();
    }
  } catch (const std::bad_alloc&) {
    s.status = IterativeStatus::OutOfMemory;
    return s.status;
  }
  // Rows and columns given as -1 are left out by the library. The rows of
  // other ranks go to them in rank order once all elements are in (see
  // add_rows_from_elsewhere), not through the library's own exchange, which
  // adds them in the order its messages arrive: each sum has one order in
  // every run.
  const PetscInt lo = 2 * static_cast<PetscInt>(s.first), hi = lo + 2 * static_cast<PetscInt>(s.owned);
  try {
    s.rows.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
      s.idx[i] = eq[i] >= 0 ? static_cast<PetscInt>(eq[i]) : -1;
      s.rows[i] = s.idx[i] >= lo && s.idx[i] < hi ? s.idx[i] : -1;
    }
    const PetscInt* ranges = nullptr;
    for (std::size_t i = 0; i < n; ++i) {
      if (s.idx[i] < 0 || s.rows[i] >= 0) continue;
      if (!ranges && MatGetOwnershipRanges(s.A, &ranges) != 0) return s.status = IterativeStatus::Failed;
      const std::size_t r = static_cast<std::size_t>(std::upper_bound(ranges, ranges + g.size + 1, s.idx[i]) - ranges - 1);
      std::vector<PetscInt>& to = s.away_index[r];
      to.push_back(s.idx[i]);
      to.push_back(static_cast<PetscInt>(n));
      to.insert(to.end(), s.idx.begin(), s.idx.end());
      for (std::size_t j = 0; j < n; ++j) s.away_value[r].push_back(KE[j * n + i]);
    }
  } catch (const std::bad_alloc&) {
    return s.status = IterativeStatus::OutOfMemory;
  }
  PetscErrorCode e =
      MatSetValues(s.A, static_cast<PetscInt>(n), s.rows.data(), static_cast<PetscInt>(n), s.idx.data(), KE, ADD_VALUES);
  if (e) s.status = from_petsc(e);
  return s.status;
}

// Collective: every rank's element rows owned by others, added by their
// owners after their own elements, rank by rank in rank order and each
// rank's in its order; then the matrix has no entry set elsewhere.
IterativeStatus add_rows_from_elsewhere(IterativeSystem& s) {
  if (g.size == 1) return IterativeStatus::Ok;
  const std::size_t ranks = static_cast<std::size_t>(g.size);
  std::vector<int> send_i(ranks), send_v(ranks), recv_i(ranks), recv_v(ranks), at_si(ranks), at_sv(ranks),
      at_ri(ranks), at_rv(ranks);
  std::vector<PetscInt> out_i, in_i;
  std::vector<PetscScalar> out_v, in_v;
  IterativeStatus st = IterativeStatus::Ok;
  try {
    std::size_t ti = 0, tv = 0;
    for (std::size_t r = 0; r < ranks; ++r) {
      ti += s.away_index[r].size();
      tv += s.away_value[r].size();
    }
    if (ti > static_cast<std::size_t>(INT_MAX) || tv > static_cast<std::size_t>(INT_MAX)) throw std::bad_alloc();
    out_i.reserve(ti);
    out_v.reserve(tv);
    for (std::size_t r = 0; r < ranks; ++r) {
      at_si[r] = static_cast<int>(out_i.size());
      at_sv[r] = static_cast<int>(out_v.size());
      send_i[r] = static_cast<int>(s.away_index[r].size());
      send_v[r] = static_cast<int>(s.away_value[r].size());
      out_i.insert(out_i.end(), s.away_index[r].begin(), s.away_index[r].end());
      out_v.insert(out_v.end(), s.away_value[r].begin(), s.away_value[r].end());
      std::vector<PetscInt>().swap(s.away_index[r]);
      std::vector<PetscScalar>().swap(s.away_value[r]);
    }
  } catch (const std::bad_alloc&) {
    st = IterativeStatus::OutOfMemory;
  }
  collective(st);
  MPI_Alltoall(send_i.data(), 1, MPI_INT, recv_i.data(), 1, MPI_INT, PETSC_COMM_WORLD);
  MPI_Alltoall(send_v.data(), 1, MPI_INT, recv_v.data(), 1, MPI_INT, PETSC_COMM_WORLD);
  try {
    long long ti = 0, tv = 0;
    for (std::size_t r = 0; r < ranks; ++r) {
      if (ti > INT_MAX || tv > INT_MAX) throw std::bad_alloc();
      at_ri[r] = static_cast<int>(ti);
      at_rv[r] = static_cast<int>(tv);
      ti += recv_i[r];
      tv += recv_v[r];
    }
    if (ti > INT_MAX || tv > INT_MAX) throw std::bad_alloc();
    in_i.resize(static_cast<std::size_t>(ti));
    in_v.resize(static_cast<std::size_t>(tv));
  } catch (const std::bad_alloc&) {
    st = IterativeStatus::OutOfMemory;
  }
  collective(st);
  MPI_Alltoallv(out_i.data(), send_i.data(), at_si.data(), MPIU_INT, in_i.data(), recv_i.data(), at_ri.data(), MPIU_INT,
                PETSC_COMM_WORLD);
  MPI_Alltoallv(out_v.data(), send_v.data(), at_sv.data(), MPIU_SCALAR, in_v.data(), recv_v.data(), at_rv.data(),
                MPIU_SCALAR, PETSC_COMM_WORLD);
  std::vector<PetscInt>().swap(out_i);
  std::vector<PetscScalar>().swap(out_v);
  std::size_t k = 0, v = 0;
  while (k + 2 <= in_i.size()) {
    const PetscInt row = in_i[k], n = in_i[k + 1];
    if (n < 0 || k + 2 + static_cast<std::size_t>(n) > in_i.size() || v + static_cast<std::size_t>(n) > in_v.size())
      return IterativeStatus::Failed;
    if (PetscErrorCode e = MatSetValues(s.A, 1, &row, n, in_i.data() + k + 2, in_v.data() + v, ADD_VALUES))
      return from_petsc(e);
    k += 2 + static_cast<std::size_t>(n);
    v += static_cast<std::size_t>(n);
  }
  return MatSetOption(s.A, MAT_NO_OFF_PROC_ENTRIES, PETSC_TRUE) ? IterativeStatus::Failed : IterativeStatus::Ok;
}

// Rank 0's full-length vector into the distributed one, or back.
IterativeStatus to_ranks(VecScatter to_zero, Vec whole, std::span<const double> values, Vec v) {
  if (g.rank == 0) {
    PetscScalar* a = nullptr;
    TRY(VecGetArray(whole, &a));
    std::copy(values.begin(), values.end(), a);
    TRY(VecRestoreArray(whole, &a));
  }
  TRY(VecScatterBegin(to_zero, whole, v, INSERT_VALUES, SCATTER_REVERSE));
  TRY(VecScatterEnd(to_zero, whole, v, INSERT_VALUES, SCATTER_REVERSE));
  return IterativeStatus::Ok;
}

// The diagonal: zero entries (or none: no element, spring or support puts
// one there) name an equation nothing holds (the least original one over all
// ranks), negative ones a matrix that is not positive definite.
IterativeSolve check_diagonal(IterativeSystem& s, Vec d) {
  const PetscScalar* a = nullptr;
  if (VecGetArrayRead(d, &a) != 0) return {IterativeStatus::Failed, -1};
  std::int64_t least = std::numeric_limits<std::int64_t>::max();
  int negative = 0;
  for (PetscInt i = 0; i < 2 * static_cast<PetscInt>(s.owned); ++i) {
    if (a[i] == 0.0) least = std::min<std::int64_t>(least, 2 * static_cast<std::int64_t>(s.original[static_cast<std::size_t>(i / 2)]) - 1 + i % 2);
    if (a[i] < 0.0) negative = 1;
  }
  VecRestoreArrayRead(d, &a);
  std::int64_t all_least = least;
  int any_negative = negative;
  if (g.size > 1) {
    MPI_Allreduce(&least, &all_least, 1, MPI_INT64_T, MPI_MIN, PETSC_COMM_WORLD);
    MPI_Allreduce(&negative, &any_negative, 1, MPI_INT, MPI_MAX, PETSC_COMM_WORLD);
  }
  if (all_least != std::numeric_limits<std::int64_t>::max()) return {IterativeStatus::Singular, all_least};
  if (any_negative) return {IterativeStatus::Indefinite, -1};
  return {IterativeStatus::Ok, -1};
}

// The preconditioner, through the process's options database, which only
// this library fills.
IterativeStatus set_preconditioner(IterativeSystem& s, KSP ksp, MatNullSpace& rigid) {
  struct Option {
    const char* name;
    const char* value;
  };
  static const Option GAMG[] = {
      {"-pc_type", "gamg"},
      {"-pc_gamg_type", "agg"},
  };
  // Nodal coarsening: the two equations of a node coarsened together.
  static const Option BOOMERAMG[] = {
      {"-pc_type", "hypre"},
      {"-pc_hypre_type", "boomeramg"},
      {"-pc_hypre_boomeramg_nodal_coarsen", "6"},
      {"-pc_hypre_boomeramg_vec_interp_variant", "2"},
      {"-pc_hypre_boomeramg_coarsen_type", "HMIS"},
      {"-pc_hypre_boomeramg_interp_type", "ext+i"},
      {"-pc_hypre_boomeramg_P_max", "4"},
      {"-pc_hypre_boomeramg_strong_threshold", "0.5"},
  };
  const bool gamg = s.options.preconditioner == IterativePreconditioner::Gamg;
  TRY(PetscOptionsClear(nullptr));
  for (const Option& o : gamg ? std::span<const Option>(GAMG) : std::span<const Option>(BOOMERAMG))
    TRY(PetscOptionsSetValue(nullptr, o.name, o.value));
  // The coarse operators' products on several ranks: all at once where
  // memory is short, otherwise by the library's backend, which (unlike its
  // default, whose sums over the ranks come in the order their messages
  // arrive) forms every sum in one order in every run; it costs some 20 % of
  // the set-up at 10^6 nodes. One process has one order anyway.
  if (gamg && g.size > 1)
    TRY(PetscOptionsSetValue(nullptr, "-matptap_via", s.options.lean ? "allatonce" : "backend"));
  if (gamg) {
    TRY(MatNullSpaceCreateRigidBody(s.coords, &rigid));
    TRY(MatSetNearNullSpace(s.A, rigid));
  }
  TRY(KSPSetFromOptions(ksp));
  return IterativeStatus::Ok;
}

IterativeStatus from_reason(KSPConvergedReason r) {
  if (r > 0) return IterativeStatus::Ok;
  if (r == KSP_DIVERGED_INDEFINITE_MAT || r == KSP_DIVERGED_INDEFINITE_PC) return IterativeStatus::Indefinite;
  return IterativeStatus::NotConverged;
}

struct SolveObjects {
  VecScatter to_zero = nullptr;
  Vec whole = nullptr, b = nullptr, x = nullptr, d = nullptr, r = nullptr;
  KSP ksp = nullptr;
  MatNullSpace rigid = nullptr;
  ~SolveObjects() {
    KSPDestroy(&ksp);
    MatNullSpaceDestroy(&rigid);
    VecScatterDestroy(&to_zero);
    VecDestroy(&whole);
    VecDestroy(&b);
    VecDestroy(&x);
    VecDestroy(&d);
    VecDestroy(&r);
  }
};

IterativeSolve solve_local(IterativeSystem& s, std::span<const double> rhs, std::span<const double> diagonal,
                           int nrhs, std::vector<double>& x, SolveObjects& o) {
  auto fail = [](PetscErrorCode e) { return IterativeSolve{from_petsc(e), -1}; };
#define TRY_SOLVE(expr)                          \
  do {                                           \
    PetscErrorCode try_code_ = (expr);           \
    if (try_code_ != 0) return fail(try_code_);  \
  } while (0)
  auto t0 = std::chrono::steady_clock::now();
  const std::size_t neq = static_cast<std::size_t>(2 * s.nodes);
  TRY_SOLVE(VecDuplicate(s.coords, &o.b));
  TRY_SOLVE(VecDuplicate(s.coords, &o.d));
  if (IterativeStatus st = collective(add_rows_from_elsewhere(s)); st != IterativeStatus::Ok) return {st, -1};
  TRY_SOLVE(VecScatterCreateToZero(o.b, &o.to_zero, &o.whole));
  if (IterativeStatus st = to_ranks(o.to_zero, o.whole, diagonal, o.d); st != IterativeStatus::Ok) return {st, -1};
  {
    const PetscScalar* a = nullptr;
    TRY_SOLVE(VecGetArrayRead(o.d, &a));
    const PetscInt row0 = 2 * static_cast<PetscInt>(s.first);
    for (PetscInt i = 0; i < 2 * static_cast<PetscInt>(s.owned); ++i)
      if (a[i] != 0.0) TRY_SOLVE(MatSetValue(s.A, row0 + i, row0 + i, a[i], ADD_VALUES));
    TRY_SOLVE(VecRestoreArrayRead(o.d, &a));
  }
  TRY_SOLVE(MatAssemblyBegin(s.A, MAT_FINAL_ASSEMBLY));
  TRY_SOLVE(MatAssemblyEnd(s.A, MAT_FINAL_ASSEMBLY));
  s.figures.seconds_assembly = seconds_since(t0);

  TRY_SOLVE(MatGetDiagonal(s.A, o.d));
  if (IterativeSolve c = check_diagonal(s, o.d); c.status != IterativeStatus::Ok) return c;
  TRY_SOLVE(MatSetOption(s.A, MAT_SYMMETRIC, PETSC_TRUE));
  TRY_SOLVE(MatSetOption(s.A, MAT_SPD, PETSC_TRUE));
  // The largest row sum of |K| (its 2-norm at most, K symmetric) bounds the
  // rounding of K x.
  PetscReal knorm = 0;
  TRY_SOLVE(MatNorm(s.A, NORM_INFINITY, &knorm));
  TRY_SOLVE(VecDuplicate(o.b, &o.x));
  TRY_SOLVE(VecDuplicate(o.b, &o.r));
  if (g.rank == 0) {
    try {
      x.assign(neq * static_cast<std::size_t>(nrhs), 0.0);
    } catch (const std::bad_alloc&) {
      return {IterativeStatus::OutOfMemory, -1};
    }
  }
  for (int c = 0; c < nrhs; ++c) {
    std::span<const double> f = g.rank == 0 ? rhs.subspan(static_cast<std::size_t>(c) * neq, neq) : rhs;
    if (IterativeStatus st = to_ranks(o.to_zero, o.whole, f, o.b); st != IterativeStatus::Ok) return {st, -1};
    PetscReal bnorm = 0;
    TRY_SOLVE(VecNorm(o.b, NORM_2, &bnorm));
    TRY_SOLVE(VecSet(o.x, 0.0));
    if (bnorm > 0) {
      if (!o.ksp) {
        // One preconditioner for every right-hand side, set up at the first
        // that needs it.
        t0 = std::chrono::steady_clock::now();
        TRY_SOLVE(KSPCreate(PETSC_COMM_WORLD, &o.ksp));
        TRY_SOLVE(KSPSetOperators(o.ksp, s.A, s.A));
        TRY_SOLVE(KSPSetType(o.ksp, KSPCG));
        TRY_SOLVE(KSPSetNormType(o.ksp, KSP_NORM_UNPRECONDITIONED));
        if (IterativeStatus st = set_preconditioner(s, o.ksp, o.rigid); st != IterativeStatus::Ok) return {st, -1};
        PC pc = nullptr;
        TRY_SOLVE(KSPGetPC(o.ksp, &pc));
        TRY_SOLVE(KSPSetUp(o.ksp));
        s.figures.seconds_setup = seconds_since(t0);
        if (s.options.preconditioner == IterativePreconditioner::Gamg) {
          PetscReal grid = 0, op = 0;
          if (PCMGGetGridComplexity(pc, &grid, &op) == 0) s.figures.operator_complexity = op;
        }
      }
      // The tolerance is on the residual relative to the right-hand side, as
      // an absolute bound: the same test whatever the first guess. No
      // divergence test: the residual of conjugate gradients may grow a
      // thousandfold in the first iterations of a slender structure and
      // still converge.
      TRY_SOLVE(KSPSetTolerances(o.ksp, 0.0, s.options.rtol * bnorm, 1e300, s.options.max_iterations));
      t0 = std::chrono::steady_clock::now();
      // The iterations stop on the residual they carry along, which drifts
      // from the true one in floating point (on large models the true one
      // ended up to 35 times the tolerance). The true residual decides: the
      // iterations start again from the solution while it is above the
      // tolerance, a few times at most. Rounding alone leaves a residual of
      // some eps ||K|| ||x|| (each row of K x sums 10 to 50 products), which
      // on slender or large models is above the tolerance however long one
      // iterates (0.15 to 0.5 eps ||K|| ||x|| on the examples and the
      // benchmark's grid of 10^6 nodes, 1.8 on a slender strip); within ten
      // times that the solution is as good as the arithmetic allows, and taken.
      IterativeStatus st = IterativeStatus::Ok;
      PetscInt its = 0;
      PetscReal rnorm = 0, rounding = 0;
      int restarts = 0;
      TRY_SOLVE(KSPSetInitialGuessNonzero(o.ksp, PETSC_FALSE));
      for (;;) {
        TRY_SOLVE(KSPSolve(o.ksp, o.b, o.x));
        KSPConvergedReason reason;
        TRY_SOLVE(KSPGetConvergedReason(o.ksp, &reason));
        PetscInt more = 0;
        TRY_SOLVE(KSPGetIterationNumber(o.ksp, &more));
        its += more;
        TRY_SOLVE(MatMult(s.A, o.x, o.r));
        TRY_SOLVE(VecAYPX(o.r, -1.0, o.b));
        TRY_SOLVE(VecNorm(o.r, NORM_2, &rnorm));
        PetscReal xnorm = 0;
        TRY_SOLVE(VecNorm(o.x, NORM_2, &xnorm));
        rounding = 10 * std::numeric_limits<double>::epsilon() * knorm * xnorm;
        st = from_reason(reason);
        if (st != IterativeStatus::Ok || rnorm <= std::max(s.options.rtol * bnorm, rounding)) break;
        if (restarts == s.options.max_restarts) {
          st = IterativeStatus::NotConverged;
          break;
        }
        ++restarts;
        TRY_SOLVE(KSPSetInitialGuessNonzero(o.ksp, PETSC_TRUE));
      }
      s.figures.seconds_iterations += seconds_since(t0);
      s.figures.iterations = std::max(s.figures.iterations, static_cast<int>(its));
      s.figures.restarts = std::max(s.figures.restarts, restarts);
      if (st != IterativeStatus::Ok || rnorm / bnorm > s.figures.relative_residual) {
        s.figures.relative_residual = rnorm / bnorm;
        s.figures.rounding_residual = rounding / bnorm;
        s.figures.worst_rhs = c;
      }
      if (st != IterativeStatus::Ok) {
        s.figures.iterations = static_cast<int>(its);
        return {st, -1};
      }
    }
    TRY_SOLVE(VecScatterBegin(o.to_zero, o.x, o.whole, INSERT_VALUES, SCATTER_FORWARD));
    TRY_SOLVE(VecScatterEnd(o.to_zero, o.x, o.whole, INSERT_VALUES, SCATTER_FORWARD));
    if (g.rank == 0) {
      const PetscScalar* a = nullptr;
      TRY_SOLVE(VecGetArrayRead(o.whole, &a));
      std::copy(a, a + neq, x.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(c) * neq));
      TRY_SOLVE(VecRestoreArrayRead(o.whole, &a));
    }
  }
#undef TRY_SOLVE
  return {IterativeStatus::Ok, -1};
}

IterativeSolve solve(IterativeSystem& s, std::span<const double> rhs, std::span<const double> diagonal, int nrhs,
                     std::vector<double>& x) {
  IterativeStatus mine = s.status;
  if (g.size > 1) MPI_Bcast(&nrhs, 1, MPI_INT, 0, PETSC_COMM_WORLD);
  if (g.rank == 0 && (nrhs < 1 || diagonal.size() != static_cast<std::size_t>(2 * s.nodes) ||
                      rhs.size() != diagonal.size() * static_cast<std::size_t>(nrhs)))
    mine = IterativeStatus::Failed;
  IterativeSolve out{agree(mine), -1};
  if (out.status == IterativeStatus::Ok) {
    try {
      SolveObjects o;
      out = solve_local(s, rhs, diagonal, nrhs, x, o);
    } catch (const std::bad_alloc&) {
      out.status = IterativeStatus::OutOfMemory;
    }
    // The statuses of the libraries' collective calls agree already.
    IterativeStatus all = agree(collective(out.status));
    if (all != out.status) out = {all, -1};
  }
  if (g.rank == 0 && g.size > 1) g.others_wait = true;  // for the next system, or the end
  return out;
}

const IterativeFigures& figures(const IterativeSystem& s) { return s.figures; }

const IterativeApi API{start, signal_ranks, partition, scatter, gather, create, destroy, add_element, solve, figures};

}  // namespace
}  // namespace planefe

extern "C" const planefe::IterativeApi* planefe_iterative_api() { return &planefe::API; }

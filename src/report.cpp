/*
 * Turns a solved model into the text report: input echo, nodal displacements, strains and
 * stresses, support reactions. WRITE_REPORT passes one Writer through the three sections, which
 * append records in reading order, and text is produced only when finish renders them. The results
 * section drives GAUSS_POINT_RESULTS, which recovers strains and stresses from matrices on two
 * scratch streams, stores them in the model and calls back after each point. M.F is read here as
 * the solved displacements, so the solution must be complete first.
 */
#include "report.hpp"

#include <algorithm>
#include <exception>

#include "elements.hpp"
#include "errors.hpp"
#include "run.hpp"
#include "solver/workers.hpp"

namespace planefe {
namespace {

using I = std::int32_t;

// The report's records are collected in order and rendered when the report
// is complete, in chunks by all threads at once for a large model (the
// strains and stresses alone are over 100000 numbers), then joined in
// order. Items hold only numbers and texts that outlive the report.
struct Writer {
    ReportFile& R;
    struct Record {
        bool listed;  // list-directed, else by its layout
        std::string_view layout;
        std::vector<Item> items;
    };
    std::vector<Record> records;
    void list(std::vector<Item> items) { records.push_back({true, {}, std::move(items)}); }
    void fmt(std::string_view layout, std::vector<Item> items) { records.push_back({false, layout, std::move(items)}); }
    void finish() {
        constexpr std::size_t CHUNK = 512;
        // Rounds up so that a partial last chunk counts: 1300 records give (1300 + 511) / 512 = 3
        // chunks, the last holding records 1024 to 1299.
        std::size_t chunks = (records.size() + CHUNK - 1) / CHUNK;
        std::vector<std::string> text(chunks);
        // An exception leaving a worker thread would end the process, so each chunk parks its own
        // here. With one slot and one string per chunk, the threads need no lock.
        std::vector<std::exception_ptr> failed(chunks);
        // A count of 1 keeps a short report on the calling thread; 0 asks for the run's thread
        // count.
        Workers threads(chunks > 1 ? 0 : 1);
        threads.run(static_cast<int>(chunks), [&](int c) {
            try {
                std::size_t k1 = std::min(records.size(), (static_cast<std::size_t>(c) + 1) * CHUNK);
                std::string& to = text[static_cast<std::size_t>(c)];
                for (std::size_t k = static_cast<std::size_t>(c) * CHUNK; k < k1; ++k) {
                    const Record& r = records[k];
                    if (r.listed) {
                        for (const std::string& line : list_record(r.items)) ReportFile::add_record(to, line, false);
                    } else {
                        Formatted f = formatted_record(r.layout, r.items);
                        ReportFile::add_record(to, f.text, f.keep_open);
                    }
                }
            } catch (...) {
                failed[static_cast<std::size_t>(c)] = std::current_exception();
            }
        });
        // Checked in chunk order once all chunks are done, so of several failures the one earliest
        // in the report is thrown, before R.text has been touched.
        for (const std::exception_ptr& x : failed)
            if (x) std::rethrow_exception(x);
        // The final size is summed first so that the joining does not reallocate the growing text.
        std::size_t size = R.text.size();
        for (const std::string& t : text) size += t.size();
        R.text.reserve(size);
        for (const std::string& t : text) R.text += t;
        records.clear();
    }
};

constexpr const char* RULE = "=================================================";
constexpr const char* MATERIAL_LAYOUT = "(1I4,2X,2E12.4,1X,1I3,1X,2E12.4)";

void input_echo(Model& M, Writer& W) {
    W.list({RULE});
    W.list({" "});
    W.list({"DATI DI INPUT"});
    W.list({"************* "});

    W.list({"NODI"});
    W.list({"---- "});
    W.list({"   N           X             Y             Z"});
    for (int n = 1; n <= M.NNODES; ++n)
        W.fmt("(1I6,2X,3F14.3)", {I(n), M.COORD(1, n), M.COORD(2, n), M.COORD(3, n)});

    W.list({" "});
    W.list({"ELEMENTI"});
    W.list({"-------- "});
    W.list({" NEL    N1    N2    N3    N4    N.MAT.  N.P.GAUSS    AREA  VOLUME "});
    for (int e = 1; e <= M.NELEMS; ++e) {
        // A zero fourth node marks a triangle; its line leaves that column out.
        if (M.CONNEC(4, e) == 0)
            W.fmt("(1I4,2X,3I6,3X,2I3,3X,2F13.4)", {I(e), I(M.CONNEC(1, e)), I(M.CONNEC(2, e)), I(M.CONNEC(3, e)),
                                                    I(M.ELMAT(e)), I(M.NPGAUSS(e)), M.AREA(e), M.VOLUME(e)});
        else
            W.fmt("(1I4,2X,4I6,3X,2I3,3X,2F13.4)",
                  {I(e), I(M.CONNEC(1, e)), I(M.CONNEC(2, e)), I(M.CONNEC(3, e)), I(M.CONNEC(4, e)), I(M.ELMAT(e)),
                   I(M.NPGAUSS(e)), M.AREA(e), M.VOLUME(e)});
    }

    W.list({" "});
    W.list({"MATERIALI"});
    W.list({"--------- "});
    W.list({" NMAT    E       NU      PL.STR/STRA  DENS   THICK"});
    for (int m = 1; m <= M.NMAT; ++m)
        W.fmt(MATERIAL_LAYOUT, {I(m), M.PROPS(1, m), M.PROPS(2, m), I(M.ANTYPE(m)), M.PROPS(3, m), M.PROPS(4, m)});

    W.list({" "});
    W.list({"FORZE NODALI"});
    W.list({"------------ "});
    W.list({"NODO         FX          FY"});
    for (int n = 1; n <= M.NNODES; ++n)
        if (M.FNODE(1, n) != 0.0 || M.FNODE(2, n) != 0.0)
            W.fmt(MATERIAL_LAYOUT, {I(n), M.FNODE(1, n), M.FNODE(2, n)});

    W.list({" "});
    W.list({"ACCELERAZIONE COMPONENTI X, Y"});
    W.list({"----------------------------- "});
    W.list({M.GX, M.GY});

    W.list({"VINCOLI"});
    W.list({"------- "});
    W.list({"NODO     UX          UY             KX      KY"});
    for (int n = 1; n <= M.NNODES; ++n) {
        // FREE is a marker value compared exactly; any other value, zero included, is a prescribed
        // displacement.
        bool x = M.UBAR(1, n) != FREE, y = M.UBAR(2, n) != FREE;
        if (x && y) W.fmt("(1I4,2X,2E12.4)", {I(n), M.UBAR(1, n), M.UBAR(2, n)});
        if (x && !y) W.fmt("(1I4,2X,1E12.4)", {I(n), M.UBAR(1, n)});
        if (!x && y) W.fmt("(1I4,8X,1E12.4)", {I(n), M.UBAR(2, n)});
        // Independent of the lines above: a node with both a prescribed displacement and a spring
        // gets two lines.
        if (M.SPRING(1, n) != 0.0 || M.SPRING(2, n) != 0.0)
            W.fmt("(1I4,12X,2E12.4)", {I(n), M.SPRING(1, n), M.SPRING(2, n)});
    }

    W.list({" "});
    W.list({RULE});
}

// Takes the next nstr x nedof matrix from the stream, stored row by row, into X. The reading is
// sequential, so calls must follow the order in which the matrices were written.
void read_record(Scratch& s, Small<4, 8>& X, int nstr, int nedof) {
    // Room for the largest matrix X can hold, 4 rows by 8 columns; nstr * nedof must not exceed
    // 32.
    double rec[32];
    if (!s.read(rec, static_cast<std::size_t>(nstr * nedof)))
        throw IoError{E_SCRATCH, "READ", "scratch", "read past the last record of a scratch stream"};
    int k = 0;
    for (int r = 1; r <= nstr; ++r)
        for (int q = 1; q <= nedof; ++q) X(r, q) = rec[k++];
}

void results(Model& M, Writer& W) {
    W.list({RULE});
    for (int k = 0; k < 3; ++k) W.list({" "});
    W.list({"RISULTATI ANALISI"});
    W.list({"*****************"});
    W.list({"SPOSTAMENTI NODALI"});
    W.list({"------------------ "});
    W.list({"  N        UX            VY "});
    W.list({" "});
    for (int n = 1; n <= M.NNODES; ++n) W.fmt("(1I4,2X,2E15.5)", {I(n), M.F(2 * n - 1), M.F(2 * n)});
    W.list({" "});
    W.list({" "});

    W.list({"DEFORMAZIONI E TENSIONI"});
    W.list({"----------------------- "});
    W.list({"EL   PG  X  Y   EPSX      EPSY       GXY       EPSZ    SIGX       SIGY        TXY     SIGZ"});
    W.list({" "});
    W.list({"EL   PG  X  Y   EPSR      EPSY       GRY       EPST    SIGR       SIGY        TRY     SIGT"});
    W.list({"--------------------------------------------------"});

    // The records are appended from inside the recovery loop, so they follow element and point
    // order, with a blank line after each element.
    GAUSS_POINT_RESULTS(
        M,
        [&](int e, int p, double X, double Y) {
            auto eps = [&](int k) { return M.EPSV(k, p, e); };
            auto sig = [&](int k) { return M.SIGV(k, p, e); };
            int type = M.ANTYPE(M.ELMAT(e));
            // Types 1 and 2 each leave one fourth component out of the line: the stress for type
            // 1, the strain for type 2. Type 3 prints all eight values.
            if (type == 1)
                W.fmt("(1I4,1X,1I3,2F11.4,4E12.4,2X,3E12.4)",
                      {I(e), I(p), X, Y, eps(1), eps(2), eps(3), eps(4), sig(1), sig(2), sig(3)});
            if (type == 2)
                W.fmt("(1I4,1X,1I3,2F11.4,3E12.4,2X,4E12.4)",
                      {I(e), I(p), X, Y, eps(1), eps(2), eps(3), sig(1), sig(2), sig(3), sig(4)});
            if (type == 3)
                W.fmt("(1I4,1X,1I3,2F11.4,4E12.4,2X,4E12.4)",
                      {I(e), I(p), X, Y, eps(1), eps(2), eps(3), eps(4), sig(1), sig(2), sig(3), sig(4)});
        },
        [&](int) { W.list({" "}); });
}

}  // namespace

// Recovers strain and stress at every Gauss point as matrix times element displacements. `point`
// is called once both are stored for that point, `element_end` after the element's last one. It
// can be called again, since the arrays are reset and the streams rewound.
void GAUSS_POINT_RESULTS(Model& M, const std::function<void(int e, int p, double X, double Y)>& point,
                         const std::function<void(int e)>& element_end) {
    M.EPS.assign(static_cast<std::size_t>(4) * MAXGP * static_cast<std::size_t>(M.NELEMS), 0.0);
    M.SIG.assign(M.EPS.size(), 0.0);
    M.BSTREAM.rewind();
    M.DBSTREAM.rewind();
    for (int e = 1; e <= M.NELEMS; ++e) {
        int m = M.ELMAT(e);
        int type = M.ANTYPE(m);
        double E = M.PROPS(1, m), NU = M.PROPS(2, m);
        int nstr = nstr_of(type);
        bool triangle = M.CONNEC(4, e) == 0;
        int n = 1;
        // A triangle has its one point at the centroid and needs no rule.
        if (!triangle) {
            n = M.NPGAUSS(e);
            GAUSS_LEGENDRE(-1.0, 1.0, M.XG, M.WG, n);
        }
        int nedof = triangle ? 6 : 8;
        int nn = triangle ? 3 : 4;
        // Used from index 1 to match the node and equation numbering; entry 0 stays unused.
        double x[5] = {}, y[5] = {}, UE[9] = {};
        for (int k = 1; k <= nn; ++k) {
            int N = M.CONNEC(k, e);
            x[k] = M.COORD(1, N);
            y[k] = M.COORD(2, N);
            // Node N owns equations 2N-1 (x) and 2N (y): node 5 reads F(9) and F(10).
            UE[2 * k - 1] = M.F(2 * N - 1);
            UE[2 * k] = M.F(2 * N);
        }
        int p = 0;
        for (int i = 1; i <= n; ++i) {
            double xi = M.XG[i - 1];
            for (int j = 1; j <= n; ++j) {
                double eta = M.XG[j - 1];
                // The eta index runs fastest: with n = 2, i = 2 and j = 1 give point 3.
                ++p;
                double X = 0.0, Y = 0.0;
                if (M.ELTYPE(e) == 3) {
                    X = (x[1] + x[2] + x[3]) / 3;
                    Y = (y[1] + y[2] + y[3]) / 3;
                } else {
                    QUAD_SHAPE(M, xi, eta);
                    for (int k = 1; k <= 4; ++k) X = X + M.SHAPE(k, 1) * x[k];
                    for (int k = 1; k <= 4; ++k) Y = Y + M.SHAPE(k, 1) * y[k];
                }
                // One matrix is taken from each stream at every point, triangles included;
                // skipping one would shift all later points onto the wrong matrices.
                read_record(M.BSTREAM, M.BMAT, nstr, nedof);
                read_record(M.DBSTREAM, M.DBMAT, nstr, nedof);
                for (int r = 1; r <= nstr; ++r) {
                    double s = 0.0;
                    for (int q = 1; q <= nedof; ++q) s = s + M.BMAT(r, q) * UE[q];
                    M.EPSV(r, p, e) = s;
                }
                for (int r = 1; r <= nstr; ++r) {
                    double s = 0.0;
                    for (int q = 1; q <= nedof; ++q) s = s + M.DBMAT(r, q) * UE[q];
                    M.SIGV(r, p, e) = s;
                }
                // In plane stress the strain across the thickness follows from the in-plane
                // stresses: with E = 210000, NU = 0.3 and stresses 100 and 50 it is -150 * 0.3 /
                // 210000, about -2.14e-4.
                if (type == 1) M.EPSV(4, p, e) = -(M.SIGV(1, p, e) + M.SIGV(2, p, e)) * (NU / E);
                // In plane strain the stress across the thickness follows from the in-plane
                // strains. NU must be below 0.5, where the divisor becomes zero.
                if (type == 2)
                    M.SIGV(4, p, e) = (M.EPSV(1, p, e) + M.EPSV(2, p, e)) * (NU * E) / ((1 + NU) * (1 - 2 * NU));
                point(e, p, X, Y);
            }
        }
        element_end(e);
    }
}

namespace {

// The residual of the assembled equation: the force the support supplies.
double residual(Model& M, const Model::KeptRow& row) {
    double s = 0.0;
    for (const auto& [j, k] : row.entries) s = s + k * M.F(j);
    return s - row.f;
}

// Lists the nodes with a nonzero reaction. The exact test works because entries without support or
// spring keep the 0.0 they were created with.
void reactions(Model& M, Writer& W) {
    W.list({" "});
    W.list({"REAZIONI VINCOLARI"});
    W.list({"------------------"});
    W.list({"NODO                   RX                       RY"});
    std::vector<double> R = REACTIONS(M);
    for (int n = 1; n <= M.NNODES; ++n) {
        double RX = R[static_cast<std::size_t>(2 * n - 2)], RY = R[static_cast<std::size_t>(2 * n - 1)];
        if (RX != 0.0 || RY != 0.0) W.list({I(n), RX, RY});
    }
}

}  // namespace

// Returns one reaction per equation, x and y of node n at indices 2n-2 and 2n-1. The force comes
// from the kept equation for a nonzero prescribed displacement, from the penalty term for a zero
// one, and from the spring otherwise.
std::vector<double> REACTIONS(Model& M) {
    std::vector<double> R(static_cast<std::size_t>(M.neq()), 0.0);
    // Advances only at nonzero prescribed displacements, so M.KEPT must hold one row for each,
    // ordered by node and then direction.
    std::size_t kept = 0;
    for (int n = 1; n <= M.NNODES; ++n) {
        for (int d = 1; d <= 2; ++d) {
            int i = 2 * n - 2 + d;
            double& r = R[static_cast<std::size_t>(i - 1)];
            double u = M.UBAR(d, n);
            double x = M.F(i);
            if (u != FREE && u != 0.0) {
                r = residual(M, M.KEPT[kept++]);
                continue;  // the residual holds the spring's force as well
            }
            // Only a prescribed zero gets here. The penalty lets the support move by a tiny x, and
            // that movement times PENALTY, with its sign reversed, is the reaction.
            if (u != FREE) r = -((x - u) * PENALTY);
            // A spring pulls back against the movement: stiffness 100 and x = 0.02 add -2, on top
            // of any penalty force.
            if (M.SPRING(d, n) != 0.0) r = r - M.SPRING(d, n) * x;
        }
    }
    return R;
}

// Builds the whole report in memory and commits it last, so an exception in any section or in the
// rendering leaves before the commit.
void WRITE_REPORT(Session& S) {
    connect_report(S);
    S.report.text.clear();
    Writer W{S.report, {}};
    input_echo(S.M, W);
    results(S.M, W);
    reactions(S.M, W);
    W.finish();
    S.report.commit();
}

}  // namespace planefe

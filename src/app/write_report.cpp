#include "app/write_report.hpp"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <exception>
#include <initializer_list>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "fem/element_kinds.hpp"
#include "platform/progress.hpp"
#include "platform/workers.hpp"

namespace planefe {
namespace {

using I = std::int32_t;

constexpr int CHUNK = 2048;  // nodes or elements of a piece

// The report is made in order: single records go into the current piece, and
// the long tables (one line or a few per node or element) are rendered
// straight from the model and the results in chunks of consecutive nodes or
// elements, by all threads at once, each chunk a piece of its own; the
// pieces stay in their order and are written one after the other when the
// report is complete. Rendering only formats numbers already computed, so it
// raises no floating-point fault and its text is the same for any thread count.
// The finished pieces, in order, go to a thread of their own that writes
// them ahead of the commit while later pieces are rendered: a large report
// is on its way to the disk by the time it is complete. A piece written is
// emptied and its memory kept for a piece still to come (fresh memory costs
// its page faults).
struct Ahead {
    ReportFile& R;
    std::mutex m;
    std::condition_variable cv;
    std::deque<std::string*> ready;
    static constexpr std::size_t SPARE = 64;
    std::vector<std::string> spare;  // the memory of pieces written, at most SPARE
    bool closed = false;
    std::thread thread;

    Ahead(ReportFile& r, bool on) : R(r) {
        if (!on) return;
        try {
            thread = std::thread([this] { loop(); });
        } catch (const std::system_error&) {
            // No thread to be had: the commit writes everything.
        }
    }
    ~Ahead() { close(); }
    void push(std::string& piece) {
        if (!thread.joinable()) return;
        {
            std::lock_guard<std::mutex> l(m);
            ready.push_back(&piece);
        }
        cv.notify_one();
    }
    // An empty piece, with the memory of one already written if there is one.
    void reuse(std::string& piece) {
        std::lock_guard<std::mutex> l(m);
        if (spare.empty()) return;
        piece = std::move(spare.back());
        spare.pop_back();
        piece.clear();
    }
    void loop() {
        for (;;) {
            std::string* piece = nullptr;
            {
                std::unique_lock<std::mutex> l(m);
                cv.wait(l, [&] { return closed || !ready.empty(); });
                if (ready.empty()) return;
                piece = ready.front();
                ready.pop_front();
            }
            if (!R.write_ahead(*piece)) continue;
            std::string done = std::move(*piece);
            piece->clear();
            std::lock_guard<std::mutex> l(m);
            // A report of many load cases is not held whole: pieces beyond
            // what the threads rendering at once can use are let go.
            if (spare.size() < SPARE) spare.push_back(std::move(done));
        }
    }
    // Waits until every piece handed over is written.
    void close() {
        if (!thread.joinable()) return;
        {
            std::lock_guard<std::mutex> l(m);
            closed = true;
        }
        cv.notify_one();
        thread.join();
    }
};

struct Writer {
    ReportFile& R;
    bool widen;  // integers outgrowing their fields keep all their digits
    Workers& threads;
    Ahead& ahead;

    std::string& current() {
        if (R.text.empty()) R.text.emplace_back();
        return R.text.back();
    }
    void list(std::initializer_list<Item> items) { list_to(current(), items); }
    void fmt(const Layout& layout, std::initializer_list<Item> items) { fmt_to(current(), layout, items); }

    static void list_to(std::string& to, std::initializer_list<Item> items) {
        for (const std::string& line : list_record(std::vector<Item>(items))) ReportFile::add_record(to, line, false);
    }
    void fmt_to(std::string& to, const Layout& layout, std::span<const Item> items) const {
        bool open = append_formatted(to, layout, items, widen);
        if (!open) to += "\r\n";
    }
    void fmt_to(std::string& to, const Layout& layout, std::initializer_list<Item> items) const {
        fmt_to(to, layout, std::span<const Item>(items.begin(), items.size()));
    }

    // The lines of items first..last, line(to, i) appending those of item i;
    // `size` is about the characters of one item's lines.
    template <class Line>
    void table(int first, int last, std::size_t size, const Line& line) {
        if (last < first) return;
        // The single records before the table are complete.
        if (!R.text.empty()) ahead.push(R.text.back());
        int count = last - first + 1;
        int chunks = (count + CHUNK - 1) / CHUNK;
        std::size_t base = R.text.size();
        R.text.resize(base + static_cast<std::size_t>(chunks));
        std::vector<std::exception_ptr> failed(static_cast<std::size_t>(chunks));
        std::vector<char> done(static_cast<std::size_t>(chunks), 0);
        std::mutex m;
        int handed = 0;  // chunks handed over for writing, in order
        threads.run(chunks, [&](int c) {
            try {
                int i0 = first + c * CHUNK, i1 = std::min(last, i0 + CHUNK - 1);
                std::string& to = R.text[base + static_cast<std::size_t>(c)];
                ahead.reuse(to);
                to.reserve(static_cast<std::size_t>(i1 - i0 + 1) * size);
                for (int i = i0; i <= i1; ++i) line(to, i);
            } catch (...) {
                failed[static_cast<std::size_t>(c)] = std::current_exception();
            }
            {
                std::lock_guard<std::mutex> l(m);
                done[static_cast<std::size_t>(c)] = 1;
                while (handed < chunks && done[static_cast<std::size_t>(handed)])
                    ahead.push(R.text[base + static_cast<std::size_t>(handed++)]);
            }
            progress_advance();
        });
        for (const std::exception_ptr& x : failed)
            if (x) std::rethrow_exception(x);
        R.text.emplace_back();
    }
};

constexpr const char* RULE = "=================================================";

const Layout& layout(int which) {
    static const Layout L[] = {
        parse_layout("(1I6,2X,3F14.3)"),                       // 0 a node
        parse_layout("(1I4,2X,2E12.4,1X,1I3,1X,2E12.4)"),      // 1 a material, a nodal force
        parse_layout("(1I4,2X,2E12.4)"),                       // 2 both directions prescribed
        parse_layout("(1I4,2X,1E12.4)"),                       // 3 x prescribed
        parse_layout("(1I4,8X,1E12.4)"),                       // 4 y prescribed
        parse_layout("(1I4,12X,2E12.4)"),                      // 5 springs
        parse_layout("(1I4,2X,2E15.5)"),                       // 6 displacements
        parse_layout("(1I4,1X,1I3,2F11.4,4E12.4,2X,3E12.4)"),  // 7 a point in plane stress
        parse_layout("(1I4,1X,1I3,2F11.4,3E12.4,2X,4E12.4)"),  // 8 in plane strain
        parse_layout("(1I4,1X,1I3,2F11.4,4E12.4,2X,4E12.4)"),  // 9 in axisymmetry
        parse_layout("(1I4,2X,8E12.4)"),                       // 10 orthotropic constants
        parse_layout("(1X,A)"),                                // 11 a heading wider than a list-directed record
    };
    return L[which];
}

// An element line: its number, as many node fields as the element has nodes,
// its material and NPGAUSS, its area and volume.
const Layout& element_layout(int nn) {
    static const auto L = [] {
        std::array<Layout, MAX_ELEMENT_NODES + 1> l{};
        for (int n = 1; n <= MAX_ELEMENT_NODES; ++n)
            l[static_cast<std::size_t>(n)] = parse_layout("(1I4,2X," + std::to_string(n) + "I6,3X,2I3,3X,2F13.4)");
        return l;
    }();
    return L[static_cast<std::size_t>(nn)];
}

// A heading of the extended sections, underlined as the others are.
void heading(Writer& W, const std::string& text) {
    W.list({std::string_view(text)});
    std::string rule(text.size(), '-');
    rule += ' ';
    W.list({std::string_view(rule)});
}

// The nodal forces fnode(d, n) of the nodes that have one, and the acceleration's components.
template <class F>
void forces_and_acceleration(const Model& M, Writer& W, const F& fnode, double gx, double gy) {
    W.list({"FORZE NODALI"});
    W.list({"------------ "});
    W.list({"NODO         FX          FY"});
    W.table(1, M.NNODES, 4, [&](std::string& to, int n) {
        if (fnode(1, n) != 0.0 || fnode(2, n) != 0.0) W.fmt_to(to, layout(1), {I(n), fnode(1, n), fnode(2, n)});
    });

    W.list({" "});
    W.list({"ACCELERAZIONE COMPONENTI X, Y"});
    W.list({"----------------------------- "});
    W.list({gx, gy});
}

// A node's prescribed values: both directions, x alone or y alone.
void prescribed_line(const Writer& W, std::string& to, int n, double ux, double uy) {
    bool x = ux != FREE, y = uy != FREE;
    if (x && y) W.fmt_to(to, layout(2), {I(n), ux, uy});
    if (x && !y) W.fmt_to(to, layout(3), {I(n), ux});
    if (!x && y) W.fmt_to(to, layout(4), {I(n), uy});
}

// The orthotropic constants and the expansion coefficients of the materials
// that have them.
void material_extensions(const Model& M, Writer& W) {
    bool ortho = false, alpha = false;
    for (int m = 1; m <= M.NMAT; ++m) {
        ortho = ortho || M.orthotropic(m);
        alpha = alpha || M.alpha(m) != 0.0;
    }
    if (ortho) {
        W.list({" "});
        heading(W, "MATERIALI ORTOTROPI");
        // Wider than a list-directed record: a line of its own, as the table's lines are.
        W.fmt(layout(11), {" NMAT    E1          E2          E3          NU12        NU13        NU23        G12"
                           "      ANGOLO"});
        for (int m = 1; m <= M.NMAT; ++m) {
            if (!M.orthotropic(m)) continue;
            const Orthotropic& o = M.ortho(m);
            W.fmt(layout(10), {I(m), o.E1, o.E2, o.E3, o.NU12, o.NU13, o.NU23, o.G12, o.ANGLE});
        }
    }
    if (alpha) {
        W.list({" "});
        heading(W, "DILATAZIONE TERMICA");
        W.list({" NMAT    ALFA"});
        for (int m = 1; m <= M.NMAT; ++m)
            if (M.alpha(m) != 0.0) W.fmt(layout(3), {I(m), M.alpha(m)});
    }
}

void input_echo(const Model& M, const Results& R, Writer& W) {
    W.list({RULE});
    W.list({" "});
    W.list({"DATI DI INPUT"});
    W.list({"************* "});

    W.list({"NODI"});
    W.list({"---- "});
    W.list({"   N           X             Y             Z"});
    W.table(1, M.NNODES, 52, [&](std::string& to, int n) {
        W.fmt_to(to, layout(0), {I(n), M.COORD(1, n), M.COORD(2, n), M.COORD(3, n)});
    });

    W.list({" "});
    W.list({"ELEMENTI"});
    W.list({"-------- "});
    W.list({" NEL    N1    N2    N3    N4    N.MAT.  N.P.GAUSS    AREA  VOLUME "});
    W.table(1, M.NELEMS, 72, [&](std::string& to, int e) {
        int nn = M.nodes_of(e);
        Item items[MAX_ELEMENT_NODES + 5];
        int k = 0;
        items[k++] = I(e);
        for (int j = 1; j <= nn; ++j) items[k++] = I(M.CONNEC(j, e));
        items[k++] = I(M.ELMAT(e));
        items[k++] = I(M.NPGAUSS(e));
        items[k++] = R.AREA(e);
        items[k++] = R.VOLUME(e);
        W.fmt_to(to, element_layout(nn), std::span<const Item>(items, static_cast<std::size_t>(k)));
    });

    W.list({" "});
    W.list({"MATERIALI"});
    W.list({"--------- "});
    W.list({" NMAT    E       NU      PL.STR/STRA  DENS   THICK"});
    for (int m = 1; m <= M.NMAT; ++m)
        W.fmt(layout(1), {I(m), M.E(m), M.NU(m), I(M.ANTYPE(m)), M.DENS(m), M.THICK(m)});

    W.list({" "});
    forces_and_acceleration(M, W, [&](int d, int n) { return M.FNODE(d, n); }, M.GX, M.GY);

    W.list({"VINCOLI"});
    W.list({"------- "});
    W.list({"NODO     UX          UY             KX      KY"});
    W.table(1, M.NNODES, 4, [&](std::string& to, int n) {
        prescribed_line(W, to, n, M.UBAR(1, n), M.UBAR(2, n));
        if (M.SPRING(1, n) != 0.0 || M.SPRING(2, n) != 0.0)
            W.fmt_to(to, layout(5), {I(n), M.SPRING(1, n), M.SPRING(2, n)});
    });
    material_extensions(M, W);

    W.list({" "});
    W.list({RULE});
}

// What a case adds to the model's own data: a heading naming it (or the
// combination), its loads (the base case's forces, acceleration and
// prescribed values are those of the echo) and its temperature changes.
void set_heading(const Model& M, const ReportSet& set, Writer& W) {
    if (set.combination) {
        heading(W, "COMBINAZIONE " + set.combination->name);
        W.list({"CASO                                FATTORE"});
        for (const auto& [c, f] : set.combination->terms) {
            std::string name = M.cases[static_cast<std::size_t>(c)].name;
            name.resize(std::max<std::size_t>(name.size(), MAX_NAME), ' ');
            W.list({std::string_view(name), f});
        }
        W.list({" "});
        return;
    }
    const CaseLoads& L = *set.L;
    if (M.named_cases()) heading(W, "CASO DI CARICO " + M.cases[static_cast<std::size_t>(set.case_index)].name);
    if (set.case_index > 0) {
        forces_and_acceleration(M, W, [&](int d, int n) { return L.FNODE(d, n); }, L.GX, L.GY);
        W.list({"SPOSTAMENTI IMPOSTI"});
        W.list({"------------------- "});
        W.list({"NODO     UX          UY"});
        W.table(1, M.NNODES, 4, [&](std::string& to, int n) { prescribed_line(W, to, n, L.UBAR(1, n), L.UBAR(2, n)); });
        W.list({" "});
    }
    if (L.thermal()) {
        W.list({"VARIAZIONI DI TEMPERATURA"});
        W.list({"------------------------- "});
        W.list({"NODO         DT"});
        W.table(1, M.NNODES, 4, [&](std::string& to, int n) {
            if (L.DT(n) != 0.0) W.fmt_to(to, layout(3), {I(n), L.DT(n)});
        });
        W.list({" "});
    }
}

void results(const Model& M, const ReportSet& set, const Results& R, Writer& W) {
    const double* U = set.U;
    W.list({RULE});
    for (int k = 0; k < 3; ++k) W.list({" "});
    W.list({"RISULTATI ANALISI"});
    W.list({"*****************"});
    set_heading(M, set, W);
    W.list({"SPOSTAMENTI NODALI"});
    W.list({"------------------ "});
    W.list({"  N        UX            VY "});
    W.list({" "});
    W.table(1, M.NNODES, 40, [&](std::string& to, int n) {
        W.fmt_to(to, layout(6), {I(n), U[2 * n - 2], U[2 * n - 1]});
    });
    W.list({" "});
    W.list({" "});

    W.list({"DEFORMAZIONI E TENSIONI"});
    W.list({"----------------------- "});
    W.list({"EL   PG  X  Y   EPSX      EPSY       GXY       EPSZ    SIGX       SIGY        TXY     SIGZ"});
    W.list({" "});
    W.list({"EL   PG  X  Y   EPSR      EPSY       GRY       EPST    SIGR       SIGY        TRY     SIGT"});
    W.list({"--------------------------------------------------"});

    std::string blank;
    Writer::list_to(blank, {" "});
    W.table(1, M.NELEMS, 4 * 120, [&](std::string& to, int e) {
        int type = M.ANTYPE(M.ELMAT(e));
        for (int p = 1; p <= points_of(M, e); ++p) {
            auto eps = [&](int k) { return R.EPSV(k, p, e); };
            auto sig = [&](int k) { return R.SIGV(k, p, e); };
            double X = R.XP(p, e), Y = R.YP(p, e);
            if (type == PLANE_STRESS)
                W.fmt_to(to, layout(7), {I(e), I(p), X, Y, eps(1), eps(2), eps(3), eps(4), sig(1), sig(2), sig(3)});
            if (type == PLANE_STRAIN)
                W.fmt_to(to, layout(8), {I(e), I(p), X, Y, eps(1), eps(2), eps(3), sig(1), sig(2), sig(3), sig(4)});
            if (type == AXISYMMETRIC)
                W.fmt_to(to, layout(9),
                         {I(e), I(p), X, Y, eps(1), eps(2), eps(3), eps(4), sig(1), sig(2), sig(3), sig(4)});
        }
        to += blank;
    });
}

void reactions(const Model& M, const Results& R, Writer& W) {
    W.list({" "});
    W.list({"REAZIONI VINCOLARI"});
    W.list({"------------------"});
    W.list({"NODO                   RX                       RY"});
    W.table(1, M.NNODES, 2, [&](std::string& to, int n) {
        double RX = R.reactions[static_cast<std::size_t>(2 * n - 2)], RY = R.reactions[static_cast<std::size_t>(2 * n - 1)];
        if (RX != 0.0 || RY != 0.0) Writer::list_to(to, {I(n), RX, RY});
    });
}

}  // namespace

long long report_work(const Model& M) {
    long long node_chunks = (M.NNODES + CHUNK - 1) / CHUNK, element_chunks = (M.NELEMS + CHUNK - 1) / CHUNK;
    return 5 * node_chunks + 2 * element_chunks;
}

void WRITE_REPORT(Files& S, const Model& M, const Results& R, int sets,
                  const std::function<ReportSet(int s)>& recover_set) {
    connect_report(S);
    S.report.start();
    // One thread for a small model: its report takes less than starting more.
    bool large = M.NNODES + M.NELEMS > 4096;
    Workers threads(large ? 0 : 1);
    Ahead ahead(S.report, large);
    // Within the capacities the layout is kept to the column; beyond them node
    // and element numbers may outgrow their fields.
    Writer W{S.report, M.NNODES > MAXNOD || M.NELEMS > MAXEL, threads, ahead};
    for (int s = 0; s < sets; ++s) {
        ReportSet set = recover_set(s);
        progress_step("writing the report", report_work(M));
        if (s == 0) input_echo(M, R, W);
        results(M, set, R, W);
        reactions(M, R, W);
    }
    ahead.close();
    S.report.commit();
}

}  // namespace planefe

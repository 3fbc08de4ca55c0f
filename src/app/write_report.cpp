#include "app/write_report.hpp"

#include <algorithm>
#include <exception>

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
    bool widen;  // integers outgrowing their fields keep all their digits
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
        std::size_t chunks = (records.size() + CHUNK - 1) / CHUNK;
        std::vector<std::string> text(chunks);
        std::vector<std::exception_ptr> failed(chunks);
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
                        Formatted f = formatted_record(r.layout, r.items, widen);
                        ReportFile::add_record(to, f.text, f.keep_open);
                    }
                }
            } catch (...) {
                failed[static_cast<std::size_t>(c)] = std::current_exception();
            }
        });
        for (const std::exception_ptr& x : failed)
            if (x) std::rethrow_exception(x);
        std::size_t size = R.text.size();
        for (const std::string& t : text) size += t.size();
        R.text.reserve(size);
        for (const std::string& t : text) R.text += t;
        records.clear();
    }
};

constexpr const char* RULE = "=================================================";
constexpr const char* MATERIAL_LAYOUT = "(1I4,2X,2E12.4,1X,1I3,1X,2E12.4)";

void input_echo(const Model& M, const Results& R, Writer& W) {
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
        // As many node fields as the element has nodes.
        static constexpr std::string_view LAYOUT[MAX_ELEMENT_NODES + 1] = {
            "", "", "", "(1I4,2X,3I6,3X,2I3,3X,2F13.4)", "(1I4,2X,4I6,3X,2I3,3X,2F13.4)", "",
            "(1I4,2X,6I6,3X,2I3,3X,2F13.4)", "", "(1I4,2X,8I6,3X,2I3,3X,2F13.4)", "(1I4,2X,9I6,3X,2I3,3X,2F13.4)"};
        int nn = M.nodes_of(e);
        std::vector<Item> items{I(e)};
        for (int k = 1; k <= nn; ++k) items.push_back(I(M.CONNEC(k, e)));
        for (Item x : {Item(I(M.ELMAT(e))), Item(I(M.NPGAUSS(e))), Item(R.AREA(e)), Item(R.VOLUME(e))})
            items.push_back(x);
        W.fmt(LAYOUT[nn], std::move(items));
    }

    W.list({" "});
    W.list({"MATERIALI"});
    W.list({"--------- "});
    W.list({" NMAT    E       NU      PL.STR/STRA  DENS   THICK"});
    for (int m = 1; m <= M.NMAT; ++m)
        W.fmt(MATERIAL_LAYOUT, {I(m), M.E(m), M.NU(m), I(M.ANTYPE(m)), M.DENS(m), M.THICK(m)});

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
        bool x = M.UBAR(1, n) != FREE, y = M.UBAR(2, n) != FREE;
        if (x && y) W.fmt("(1I4,2X,2E12.4)", {I(n), M.UBAR(1, n), M.UBAR(2, n)});
        if (x && !y) W.fmt("(1I4,2X,1E12.4)", {I(n), M.UBAR(1, n)});
        if (!x && y) W.fmt("(1I4,8X,1E12.4)", {I(n), M.UBAR(2, n)});
        if (M.SPRING(1, n) != 0.0 || M.SPRING(2, n) != 0.0)
            W.fmt("(1I4,12X,2E12.4)", {I(n), M.SPRING(1, n), M.SPRING(2, n)});
    }

    W.list({" "});
    W.list({RULE});
}

void results(const Model& M, const GlobalSystem& K, const Results& R, Writer& W) {
    W.list({RULE});
    for (int k = 0; k < 3; ++k) W.list({" "});
    W.list({"RISULTATI ANALISI"});
    W.list({"*****************"});
    W.list({"SPOSTAMENTI NODALI"});
    W.list({"------------------ "});
    W.list({"  N        UX            VY "});
    W.list({" "});
    for (int n = 1; n <= M.NNODES; ++n) W.fmt("(1I4,2X,2E15.5)", {I(n), K.F(2 * n - 1), K.F(2 * n)});
    W.list({" "});
    W.list({" "});

    W.list({"DEFORMAZIONI E TENSIONI"});
    W.list({"----------------------- "});
    W.list({"EL   PG  X  Y   EPSX      EPSY       GXY       EPSZ    SIGX       SIGY        TXY     SIGZ"});
    W.list({" "});
    W.list({"EL   PG  X  Y   EPSR      EPSY       GRY       EPST    SIGR       SIGY        TRY     SIGT"});
    W.list({"--------------------------------------------------"});

    for (int e = 1; e <= M.NELEMS; ++e) {
        int type = M.ANTYPE(M.ELMAT(e));
        for (int p = 1; p <= points_of(M, e); ++p) {
            auto eps = [&](int k) { return R.EPSV(k, p, e); };
            auto sig = [&](int k) { return R.SIGV(k, p, e); };
            double X = R.XP(p, e), Y = R.YP(p, e);
            if (type == PLANE_STRESS)
                W.fmt("(1I4,1X,1I3,2F11.4,4E12.4,2X,3E12.4)",
                      {I(e), I(p), X, Y, eps(1), eps(2), eps(3), eps(4), sig(1), sig(2), sig(3)});
            if (type == PLANE_STRAIN)
                W.fmt("(1I4,1X,1I3,2F11.4,3E12.4,2X,4E12.4)",
                      {I(e), I(p), X, Y, eps(1), eps(2), eps(3), sig(1), sig(2), sig(3), sig(4)});
            if (type == AXISYMMETRIC)
                W.fmt("(1I4,1X,1I3,2F11.4,4E12.4,2X,4E12.4)",
                      {I(e), I(p), X, Y, eps(1), eps(2), eps(3), eps(4), sig(1), sig(2), sig(3), sig(4)});
        }
        W.list({" "});
    }
}

void reactions(const Model& M, const Results& R, Writer& W) {
    W.list({" "});
    W.list({"REAZIONI VINCOLARI"});
    W.list({"------------------"});
    W.list({"NODO                   RX                       RY"});
    for (int n = 1; n <= M.NNODES; ++n) {
        double RX = R.reactions[static_cast<std::size_t>(2 * n - 2)], RY = R.reactions[static_cast<std::size_t>(2 * n - 1)];
        if (RX != 0.0 || RY != 0.0) W.list({I(n), RX, RY});
    }
}

}  // namespace

void WRITE_REPORT(Files& S, const Model& M, const GlobalSystem& K, const Results& R) {
    connect_report(S);
    S.report.text.clear();
    // Within the capacities the layout is kept to the column; beyond them node
    // and element numbers may outgrow their fields.
    Writer W{S.report, M.NNODES > MAXNOD || M.NELEMS > MAXEL, {}};
    input_echo(M, R, W);
    results(M, K, R, W);
    reactions(M, R, W);
    W.finish();
    S.report.commit();
}

}  // namespace planefe

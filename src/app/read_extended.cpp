// The sections after the acceleration record: thermal expansion, orthotropic
// materials, load cases and their combinations. A file that has none (its
// first line after the acceleration record that is not blank, if any, does
// not start a section) is read no further, as the main sections alone always
// were read.
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/read_model.hpp"
#include "app/reader.hpp"
#include "io/errors.hpp"

namespace planefe {
namespace {

// The sections, as the line that starts one names them.
enum class Section { NONE, EXPANSION, ORTHOTROPIC, BASE, CASE, FORCES, ACCELERATION, DISPLACEMENTS, TEMPERATURES, COMBINATION };

Section section_of(const std::string& word) {
    static const struct {
        const char* word;
        Section s;
    } table[] = {{"EXPANSION", Section::EXPANSION},       {"ORTHOTROPIC", Section::ORTHOTROPIC},
                 {"BASE", Section::BASE},                 {"CASE", Section::CASE},
                 {"FORCES", Section::FORCES},             {"ACCELERATION", Section::ACCELERATION},
                 {"DISPLACEMENTS", Section::DISPLACEMENTS}, {"TEMPERATURES", Section::TEMPERATURES},
                 {"COMBINATION", Section::COMBINATION}};
    for (const auto& t : table)
        if (word == t.word) return t.s;
    return Section::NONE;
}

constexpr const char* SECTIONS =
    "*EXPANSION, *ORTHOTROPIC, *BASE, *CASE, *FORCES, *ACCELERATION, *DISPLACEMENTS, *TEMPERATURES, *COMBINATION";

bool blank(int c) { return c == ' ' || c == '\t'; }

// The first blank-separated word of `text` from `at`, `at` moved past it.
std::string word_at(const std::string& text, std::size_t& at) {
    while (at < text.size() && blank(text[at])) ++at;
    std::size_t from = at;
    while (at < text.size() && !blank(text[at])) ++at;
    return text.substr(from, at - from);
}

std::string quoted(const std::string& s) { return "'" + (s.size() > 40 ? s.substr(0, 40) + "..." : s) + "'"; }

std::string number(double v) {
    char b[32];
    std::snprintf(b, sizeof b, "%.6g", v);
    return b;
}

}  // namespace

// The next line that is not blank, which must be a section line: true with
// its keyword, false at the end of the file. The first line after the
// acceleration record is only looked at: when it starts no section, false,
// and the rest of the file is not read.
bool Reader::next_keyword(Keyword& k, bool first) {
    Source& in = S.input;
    for (;;) {
        int c = in.peek();
        while (blank(c)) {
            in.get();
            c = in.peek();
        }
        if (c == EOF) return false;
        if (c != '\n') break;
        in.get();
    }
    k.line = in.line();
    std::string text;
    for (int c = in.get(); c != '\n' && c != EOF; c = in.get())
        if (text.size() < 1024) text += static_cast<char>(c);
    std::size_t at = 0;
    std::string head = word_at(text, at);
    bool starred = head.size() > 1 && head[0] == '*';
    k.word = starred ? head.substr(1) : "";
    k.name = word_at(text, at);
    if (starred && section_of(k.word) != Section::NONE) return true;
    if (first) return false;
    if (starred) refuse_at(E_INVALID, "unknown section " + quoted(head) + "; the sections are " + SECTIONS, k.line);
    refuse_at(E_INVALID, "a section line such as *CASE NAME expected, found " + quoted(head), k.line);
}

int Reader::count_record(const char* what) {
    read_values(S, {{&w.COUNT, nullptr, what}});
    check_count(w.COUNT, 0, what);
    return w.COUNT;
}

void Reader::expansion() {
    int n = count_record("the expansion count");
    if (M.ALPHA.v.empty()) M.ALPHA.size_to(MAXMAT, 0.0);
    for (int i = 1; i <= n; ++i) {
        read_values(S, {{&w.M, nullptr, "a material number"}, {nullptr, &w.ALPHA, "the expansion coefficient ALPHA"}});
        check_number(w.M, M.NMAT, "material number", "the material count");
        M.ALPHA(w.M) = w.ALPHA;
    }
    S.con.list({"LETTO DILATAZIONI", static_cast<std::int32_t>(n)});
}

void Reader::orthotropic() {
    int n = count_record("the orthotropic material count");
    if (M.IS_ORTHO.v.empty()) {
        M.IS_ORTHO.size_to(MAXMAT, 0);
        M.ORTHO.assign(static_cast<std::size_t>(MAXMAT), Orthotropic{});
    }
    for (int i = 1; i <= n; ++i) {
        Orthotropic& o = w.O;
        read_values(S, {{&w.M, nullptr, "a material number"},
                        {nullptr, &o.E1, "E1"},
                        {nullptr, &o.E2, "E2"},
                        {nullptr, &o.E3, "E3"},
                        {nullptr, &o.NU12, "NU12"},
                        {nullptr, &o.NU13, "NU13"},
                        {nullptr, &o.NU23, "NU23"},
                        {nullptr, &o.G12, "G12"},
                        {nullptr, &o.ANGLE, "the angle of axis 1"}});
        check_number(w.M, M.NMAT, "material number", "the material count");
        check_compliance(w.M, S.read_line);
        M.ORTHO[static_cast<std::size_t>(w.M - 1)] = o;
        M.IS_ORTHO(w.M) = 1;
    }
    S.con.list({"LETTO MAT. ORTOTROPI", static_cast<std::int32_t>(n)});
}

// The compliance of the material's constants, as its analysis type uses
// them, must be positive definite: E1, E2 and G12 positive and
// NU12^2 E2/E1 below 1 in plane stress; in plane strain and axisymmetry also
// E3 positive and the determinant of the normal compliance positive,
// 1 - NU12 NU21 - NU23 NU32 - NU13 NU31 - 2 NU21 NU32 NU13 > 0 with
// NU21 = NU12 E2/E1, NU32 = NU23 E3/E2, NU31 = NU13 E3/E1.
void Reader::check_compliance(int m, std::int64_t line) {
    const Orthotropic& o = w.O;
    int type = M.ANTYPE(m);
    bool solid = type == PLANE_STRAIN || type == AXISYMMETRIC;
    std::string why;
    auto positive = [&](double v, const char* name) {
        if (why.empty() && !(v > 0.0)) why = std::string(name) + " = " + number(v) + " is not positive";
    };
    positive(o.E1, "E1");
    positive(o.E2, "E2");
    if (solid) positive(o.E3, "E3");
    positive(o.G12, "G12");
    if (why.empty()) {
        double NU21 = o.NU12 * o.E2 / o.E1;
        double in_plane = 1.0 - o.NU12 * NU21;
        if (!(in_plane > 0.0))
            why = "1 - NU12 NU21 = " + number(in_plane) + " is not positive (NU21 = NU12 E2/E1 = " + number(NU21) + ")";
        if (why.empty() && solid) {
            double NU32 = o.NU23 * o.E3 / o.E2, NU31 = o.NU13 * o.E3 / o.E1;
            double det = 1.0 - o.NU12 * NU21 - o.NU23 * NU32 - o.NU13 * NU31 - 2.0 * NU21 * NU32 * o.NU13;
            if (!(det > 0.0))
                why = "1 - NU12 NU21 - NU23 NU32 - NU13 NU31 - 2 NU21 NU32 NU13 = " + number(det) + " is not positive";
        }
    }
    if (!why.empty())
        refuse_at(E_INVALID,
                  "the compliance of orthotropic material " + std::to_string(m) + " is not positive definite: " + why,
                  line);
}

// A name for a new case or combination, unused so far.
void Reader::unique_name(const Keyword& k) {
    if (k.name.empty()) refuse_at(E_INVALID, "*" + k.word + " needs a name", k.line);
    std::string why = name_fault(k.name);
    if (!why.empty()) refuse_at(E_INVALID, "the name " + quoted(k.name) + " of *" + k.word + ": " + why, k.line);
    for (const LoadCase& c : M.cases)
        if (c.name == k.name) refuse_at(E_INVALID, "the name " + quoted(k.name) + " is repeated: a load case has it", k.line);
    for (const Combination& c : M.combinations)
        if (c.name == k.name)
            refuse_at(E_INVALID, "the name " + quoted(k.name) + " is repeated: a combination has it", k.line);
}

void Reader::case_forces(LoadCase& c) {
    int n = count_record("the force count of a case");
    for (int i = 1; i <= n; ++i) {
        read_values(S, {{&w.N, nullptr, "a loaded node number"},
                        {nullptr, &w.FX, "the force FX"},
                        {nullptr, &w.FY, "the force FY"}});
        check_node(w.N, "loaded node");
        c.forces.push_back({w.N, w.FX, w.FY});
    }
}

void Reader::case_acceleration(LoadCase& c) {
    read_values(S, {{nullptr, &w.ACC, "the acceleration ACC"},
                    {nullptr, &w.CX, "the direction CX"},
                    {nullptr, &w.CY, "the direction CY"}});
    c.ACC = w.ACC;
    direction(c.ACC, c.GX, c.GY);
}

void Reader::case_displacements(LoadCase& c) {
    int n = count_record("the prescribed displacement count");
    for (int i = 1; i <= n; ++i) {
        read_values(S, {{&w.N, nullptr, "a constrained node number"},
                        {&w.FLX, nullptr, "the x flag"},
                        {&w.FLY, nullptr, "the y flag"},
                        {nullptr, &w.UX, "the prescribed UX"},
                        {nullptr, &w.UY, "the prescribed UY"}});
        check_node(w.N, "constrained node");
        for (int d = 1; d <= 2; ++d)
            if ((d == 1 ? w.FLX : w.FLY) == 1 && M.UBAR(d, w.N) == FREE)
                refuse(E_INVALID, "node " + std::to_string(w.N) + " is not held in " + (d == 1 ? "x" : "y") +
                                      " by the supports: every case shares their pattern");
        c.displacements.push_back({w.N, w.FLX, w.FLY, w.UX, w.UY});
    }
}

void Reader::case_temperatures(LoadCase& c) {
    int n = count_record("the temperature count");
    for (int i = 1; i <= n; ++i) {
        read_values(S, {{&w.N, nullptr, "a node number"}, {nullptr, &w.DT, "the temperature change DT"}});
        if (w.N < 1 || w.N > M.NNODES)
            refuse(E_LIMIT, "temperature change for node " + std::to_string(w.N) + ", which does not exist (the node count is " +
                                std::to_string(M.NNODES) + ")");
        c.temperatures.push_back({w.N, w.DT});
    }
}

void Reader::combination(const Keyword& k) {
    unique_name(k);
    Combination comb;
    comb.name = k.name;
    int n = count_record("the term count of a combination");
    for (int i = 1; i <= n; ++i) {
        read_values(S, {{nullptr, nullptr, "a load case's name", &w.NAME}, {nullptr, &w.FACTOR, "the factor"}});
        int found = -1;
        for (std::size_t c = 0; c < M.cases.size(); ++c)
            if (M.cases[c].name == w.NAME) found = static_cast<int>(c);
        if (found < 0)
            refuse(E_INVALID, "combination " + quoted(comb.name) + " names " + quoted(w.NAME) +
                                  ", which is not a load case given before it");
        comb.terms.emplace_back(found, w.FACTOR);
    }
    M.combinations.push_back(std::move(comb));
}

void Reader::extension() {
    Keyword k;
    if (!next_keyword(k, true)) return;
    w.ACC = M.ACC;
    // The case the case sections go to: the base case until the first
    // *CASE, none after a combination.
    int current = 0;
    bool named = false;
    do {
        Section s = section_of(k.word);
        // The base case is called BASE, unless named, once another case or a
        // combination needs a name for it.
        if ((s == Section::CASE || s == Section::COMBINATION) && M.cases[0].name.empty()) M.cases[0].name = "BASE";
        auto case_section = [&](bool base_too) -> LoadCase& {
            if (current < 0)
                refuse_at(E_INVALID, "*" + k.word + " after a combination: a case's sections follow its *CASE line", k.line);
            if (current == 0 && !base_too)
                refuse_at(E_INVALID,
                          "*" + k.word + " before the first *CASE: the base case's " +
                              (s == Section::FORCES ? "forces are those of the force section"
                               : s == Section::ACCELERATION ? "acceleration is that of the acceleration section"
                                                            : "prescribed values are those of the supports"),
                          k.line);
            return M.cases[static_cast<std::size_t>(current)];
        };
        switch (s) {
            case Section::EXPANSION: expansion(); break;
            case Section::ORTHOTROPIC: orthotropic(); break;
            case Section::BASE:
                if (M.cases.size() > 1 || !M.combinations.empty())
                    refuse_at(E_INVALID, "*BASE after a *CASE or *COMBINATION: it names the base case, the first", k.line);
                if (named) refuse_at(E_INVALID, "*BASE again: the base case is named " + quoted(M.cases[0].name), k.line);
                unique_name(k);
                M.cases[0].name = k.name;
                named = true;
                break;
            case Section::CASE:
                unique_name(k);
                M.cases.push_back(LoadCase{});
                M.cases.back().name = k.name;
                current = static_cast<int>(M.cases.size()) - 1;
                break;
            case Section::FORCES: case_forces(case_section(false)); break;
            case Section::ACCELERATION: case_acceleration(case_section(false)); break;
            case Section::DISPLACEMENTS: case_displacements(case_section(false)); break;
            case Section::TEMPERATURES: case_temperatures(case_section(true)); break;
            case Section::COMBINATION:
                combination(k);
                current = -1;
                break;
            case Section::NONE: break;
        }
    } while (next_keyword(k, false));
    S.con.list({"LETTO CASI", static_cast<std::int32_t>(M.cases.size())});
    if (!M.combinations.empty()) S.con.list({"LETTO COMBINAZIONI", static_cast<std::int32_t>(M.combinations.size())});
}

}  // namespace planefe

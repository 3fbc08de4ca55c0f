// One reading of a model, shared by the reader of the main sections
// (read_model.cpp) and of the sections after the acceleration record
// (read_extended.cpp): the file layer, the model being filled and the working
// values of the reads.
#pragma once

#include <cstdint>
#include <string>

#include "app/read_lines.hpp"
#include "io/files.hpp"
#include "model/model.hpp"

namespace planefe {

// The working values of the reads. A slash or a null leaves a value as the
// previous read into it set it (0 before the first), across records and
// sections alike: they are shared by the whole reading of a model, and a
// record of a kind that comes again after the acceleration record (a force,
// a prescribed value, an acceleration) shares them with the main sections.
struct Work {
    int N = 0, NEL = 0, T = 0, M = 0, NPG = 0, K = 0, FLX = 0, FLY = 0, COUNT = 0;
    int NODE[MAX_ELEMENT_NODES + 1] = {};  // N1, N2, ... of an element line
    double X = 0, Y = 0, Z = 0, E = 0, NU = 0, DENS = 0, THICK = 0, UX = 0, UY = 0, KX = 0, KY = 0, FX = 0, FY = 0,
           ACC = 0, CX = 0, CY = 0, ALPHA = 0, DT = 0, FACTOR = 0;
    Orthotropic O;
    std::string NAME;
};

// The line of a section keyword after the acceleration record: "*WORD",
// then for some a name.
struct Keyword {
    std::string word;  // without its star
    std::string name;  // the second word of the line, if any
    std::int64_t line = 0;
};

struct Reader {
    Files& S;
    Model& M;
    Work w;
    LinesAhead ahead;  // of the section being read

    // Ends the run with the error report of the line of the last value read.
    [[noreturn]] void refuse(int code, const std::string& text);
    [[noreturn]] void refuse_at(int code, const std::string& text, std::int64_t line);
    void check_count(int v, int cap, const char* what);
    void check_number(int v, int top, const char* what, const char* limit);
    void check_node(int n, const char* what) { check_number(n, M.NNODES, what, "the node count"); }

    // The lines parsed ahead by `pattern` (parse_lines) from the input's
    // place, parsed now where `ahead` does not hold them: the index of the
    // line there, or -1 where the input is not at a line's start or no
    // whole line is ahead.
    std::int64_t lines_here(std::string_view pattern);
    // As many of `count` records of `lines` lines each as the rest of the
    // file can hold: room for them is made at once.
    std::size_t records_backed(int count, int lines) const;
    // Takes the lines of `ahead` from..to-1, read as records.
    void took_lines(std::int64_t from, std::int64_t to);

    // The main sections, in the order of the file (read_model.cpp).
    void title();
    void nodes();
    void element_nodes();
    // One element's two records, read value by value.
    void element_record();
    void elements();
    void materials();
    void supports();
    void forces();
    void inertia();
    // GX, GY from ACC and the direction in w.CX, w.CY.
    void direction(double ACC, double& GX, double& GY);

    // The sections after the acceleration record (read_extended.cpp).
    void extension();
    bool next_keyword(Keyword& k, bool first);
    void expansion();
    void orthotropic();
    void check_compliance(int m, std::int64_t line);
    void unique_name(const Keyword& k);
    void case_forces(LoadCase& c);
    void case_acceleration(LoadCase& c);
    void case_displacements(LoadCase& c);
    void case_temperatures(LoadCase& c);
    void combination(const Keyword& k);
    int count_record(const char* what);
};

}  // namespace planefe

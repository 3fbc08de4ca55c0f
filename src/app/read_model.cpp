/*
 * Fills the model from the input file, section by section, then passes control to extension().
 * Text takes one of two paths: read_values handles single values with nulls, slashes and repeat
 * counts, while nodes() and elements() first try lines parsed ahead in bulk. A bulk line that is
 * not plain or not in range is left untaken, and the value-by-value path reads it again or refuses
 * it. Both paths update the working values in w, so a value left out later keeps the last one
 * read. Sections run in file order, because later ones are checked against counts that earlier
 * ones set.
 */
#include "app/read_model.hpp"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/reader.hpp"
#include "fem/element_kinds.hpp"
#include "io/errors.hpp"
#include "platform/fpe.hpp"
#include "platform/workers.hpp"

namespace planefe {
namespace {

// No number needs more characters; a longer value is refused, not buffered.
constexpr std::size_t MAX_TOKEN = 1024;

// The text parsed ahead at once in the large sections: enough for every
// thread to have lines of its own, little beside the model.
constexpr std::size_t LINES_AHEAD = std::size_t{4} << 20;

// Makes a token printable for an error message: bytes outside 32 to 126 become \x and two hex
// digits, so a tab shows as \x09. At most 40 bytes are converted, and dots mark a longer token.
std::string shown(std::string_view tok) {
    std::string s;
    for (char c : tok.substr(0, 40)) {
        // Without the cast a byte above 127 could be negative, and its shift would index outside
        // the hex table.
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 32 && u < 127) {
            s += c;
        } else {
            static const char hex[] = "0123456789ABCDEF";
            s += "\\x";
            s += hex[u >> 4];
            s += hex[u & 15];
        }
    }
    if (tok.size() > 40) s += "...";
    return s;
}

std::string at_line(std::int64_t line) { return " (line " + std::to_string(line) + ")"; }

// Throws instead of returning, so callers rely on nothing after it being executed; run_steps
// catches the error, writes the report and ends with status 1.
[[noreturn]] void fail(Files& S, int code, const std::string& text, std::int64_t line) {
    throw IoError{code, "READ", S.input.name(), text + at_line(line)};
}

// There is no line to blame at the end of the file, so the message names the last line that was
// there, or says that the file is empty.
[[noreturn]] void end_of_file(Files& S, const char* what) {
    std::int64_t last = S.input.last_line();
    std::string where = last == 0 ? "the file is empty" : "after line " + std::to_string(last);
    throw IoError{E_EOF, "READ", S.input.name(), std::string("end of file while ") + what + " was expected (" + where + ")"};
}

// The sign is taken off first, the digits are summed in 64 bits, and the range is tested once the
// sign is back. The slot is written last, so a refused token leaves it unchanged.
void assign_int(Files& S, const Slot& slot, std::string_view tok, std::int64_t line) {
    std::string_view body = tok;
    bool neg = false;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        neg = body[0] == '-';
        body.remove_prefix(1);
    }
    if (!digits(body))
        fail(S, E_INTEGER, std::string("integer expected for ") + slot.what + ", found '" + shown(tok) + "'", line);
    long long v = 0;
    for (char c : body) {
        v = v * 10 + (c - '0');
        // The limit is INT_MAX + 1 and not INT_MAX so that -2147483648 survives: its digits reach
        // 2147483648, which is in range once negated, while the same digits without a sign are
        // refused below. Stopping here also keeps a long row of digits from overflowing v.
        if (v > static_cast<long long>(INT_MAX) + 1)
            break;
    }
    if (neg) v = -v;
    if (v > INT_MAX || v < INT_MIN)
        fail(S, E_INT_RANGE,
             std::string("integer for ") + slot.what + " beyond the 32-bit range, found '" + shown(tok) + "'", line);
    *slot.i = static_cast<int>(v);
}


// real_form judges the spelling and reports whether strtod can read it as it stands, and a scale
// that decides whether the traps are masked. The token is a std::string because strtod needs the
// terminating null.
void assign_real(Files& S, const Slot& slot, const std::string& tok, std::int64_t line) {
    bool decimal = true;
    long scale = 0;
    if (!real_form(tok, decimal, scale))
        fail(S, E_REAL, std::string("real number expected for ") + slot.what + ", found '" + shown(tok) + "'", line);
    std::string normal;
    // strtod does not know the Fortran exponent letter D, so it is replaced in a copy: 1.5D3 is
    // converted as 1.5e3. The token itself stays as typed for the error message.
    if (!decimal) {
        normal = tok;
        normal[normal.find_first_of("Dd")] = 'e';
    }
    const char* text = decimal ? tok.c_str() : normal.c_str();
    double v = 0.0;
    // Only a value that may overflow can make the conversion raise a trapped
    // exception: those are converted with the traps masked (masking them
    // costs more than the conversion).
    if (scale > 300) {
        QuietFloat quiet;
        v = std::strtod(text, nullptr);
    } else {
        v = std::strtod(text, nullptr);
    }
    // Overflow shows as infinity. A value too small for a double is not refused: it is stored as
    // whatever strtod returns.
    if (std::isinf(v))
        fail(S, E_REAL_RANGE,
             std::string("real number for ") + slot.what + " beyond the range of a double, found '" + shown(tok) + "'",
             line);
    *slot.d = v;
}

void assign_name(Files& S, const Slot& slot, const std::string& tok, std::int64_t line) {
    std::string why = name_fault(tok);
    if (!why.empty()) fail(S, E_INVALID, std::string("name expected for ") + slot.what + ", found '" + shown(tok) + "': " + why, line);
    *slot.s = tok;
}

// The first pointer set decides the type, in the order name, integer, real. A slot with neither s
// nor i must have d, which is written without a test.
void assign(Files& S, const Slot& slot, const std::string& tok, std::int64_t line) {
    if (slot.s)
        assign_name(S, slot, tok, line);
    else if (slot.i)
        assign_int(S, slot, tok, line);
    else
        assign_real(S, slot, tok, line);
}

// A carriage return is no separator: the one before a line feed is already
// part of the line end, any other is a stray character of a value.
bool blank(int c) { return c == ' ' || c == '\t'; }

}  // namespace

// The answer is the reason itself, worded to follow a colon in an error message. Only ASCII
// letters pass, since the ranges are compared directly and do not depend on the locale.
std::string name_fault(std::string_view name) {
    if (name.empty()) return "it is empty";
    if (name.size() > MAX_NAME) return "it is longer than " + std::to_string(MAX_NAME) + " characters";
    for (char c : name) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '.' ||
                  c == '+' || c == '-';
        if (!ok) return "a name is made of letters, digits and the characters _ . + -";
    }
    return "";
}

// Walks the slots with k, which advances on a value, a null or one step of a repeat. Line ends
// count as blanks between values, so a record may run over several lines. With no slots it just
// skips the line.
void read_values(Files& S, std::span<const Slot> slots) {
    connect_input(S);
    Source& in = S.input;
    std::size_t k = 0;
    bool after_comma = true;  // a comma first in a read stands for a null value
    long long repeat = 0;
    std::string rep_value;
    std::int64_t rep_line = 0;
    std::string tok;
    while (k < slots.size()) {
        // A repeat is spent before more text is read. 3*1.5 fills three slots, and 3* with nothing
        // after it passes over three, leaving them unchanged. Repeats beyond the last slot are
        // dropped with the call.
        if (repeat > 0) {
            if (!rep_value.empty()) assign(S, slots[k], rep_value, rep_line);
            ++k;
            --repeat;
            continue;
        }
        int c = in.peek();
        while (blank(c) || c == '\n') {
            in.get();
            c = in.peek();
        }
        if (c == EOF) end_of_file(S, slots[k].what);
        if (c == ',') {
            S.read_line = in.line();
            in.get();
            // A comma is a null only when no value came since the last comma. In 1,,3 the first
            // comma just ends the 1, the second skips slot two, and the 3 goes to slot three.
            if (after_comma) ++k;
            after_comma = true;
            continue;
        }
        // A slash ends the record: the remaining slots keep their values and the rest of the line
        // is dropped.
        if (c == '/') {
            S.read_line = in.line();
            in.skip_line();
            return;
        }
        std::int64_t line = in.line();
        // Kept for refuse(), which checks values after the read has returned and must still name
        // the line they came from.
        S.read_line = line;
        tok.clear();
        std::size_t star = std::string::npos;  // the first '*', a repeat count before it
        while (c != EOF && c != '\n' && c != ',' && c != '/' && !blank(c)) {
            // Tested before the character is added, so 1024 characters are accepted and the next
            // one is refused.
            if (tok.size() == MAX_TOKEN)
                fail(S, E_TOO_LONG,
                     std::string("value for ") + slots[k].what + " longer than " + std::to_string(MAX_TOKEN) +
                         " characters, beginning '" + shown(tok) + "'",
                     line);
            if (c == '*' && star == std::string::npos) star = tok.size();
            tok += static_cast<char>(in.get());
            c = in.peek();
        }
        after_comma = false;
        if (star == std::string::npos) {
            assign(S, slots[k], tok, line);
            ++k;
            continue;
        }
        std::string_view count(tok.data(), star);
        // The count goes by its value: leading zeros are allowed.
        long long r = 0;
        bool ok = digits(count);
        // Stops once r passes INT_MAX, so a count of any length cannot overflow the 64-bit sum.
        for (std::size_t d = 0; ok && d < count.size() && r <= INT_MAX; ++d) r = r * 10 + (count[d] - '0');
        if (ok && r > INT_MAX)
            fail(S, E_REPEAT,
                 std::string("repeat count for ") + slots[k].what + " beyond the 32-bit range, found '" + shown(tok) +
                     "'",
                 line);
        // Refuses 0*5 as well as *5, whose empty count leaves r at 0.
        if (!ok || r < 1)
            fail(S, E_REPEAT,
                 std::string("repeat count of at least 1 expected for ") + slots[k].what + ", found '" + shown(tok) +
                     "'",
                 line);
        repeat = r;
        rep_value = tok.substr(star + 1);
        rep_line = line;
    }
    // The line end after the last value was only peeked at, so it goes here with any text before
    // it, and the next read starts on a fresh line.
    in.skip_line();
}

// Takes a whole line, keeps its first 72 characters and pads a shorter one with blanks, so an
// empty line gives 72 blanks. Only the end of the file before any character is an error.
// S.read_line is not changed.
std::string read_text(Files& S, const char* what) {
    connect_input(S);
    Source& in = S.input;
    if (in.peek() == EOF) end_of_file(S, what);
    std::string text;
    for (int c = in.get(); c != '\n' && c != EOF; c = in.get())
        if (text.size() < 72) text += static_cast<char>(c);
    text.resize(72, ' ');
    return text;
}

void Reader::refuse(int code, const std::string& text) { fail(S, code, text, S.read_line); }
void Reader::refuse_at(int code, const std::string& text, std::int64_t line) { fail(S, code, text, line); }

// A cap of 0 means no upper limit, as for elements, constraints and forces; zero itself is an
// accepted count.
void Reader::check_count(int v, int cap, const char* what) {
    if (v < 0) refuse(E_LIMIT, std::string(what) + " " + std::to_string(v) + " is negative");
    if (cap > 0 && v > cap)
        refuse(E_LIMIT, std::string(what) + " " + std::to_string(v) + " is above the limit of " + std::to_string(cap));
}

// Accepts 1 to top, both included, the range of the 1-based model tables. The limit text goes
// between the number and top in the message.
void Reader::check_number(int v, int top, const char* what, const char* limit) {
    if (v < 1) refuse(E_LIMIT, std::string(what) + " " + std::to_string(v) + " is below 1");
    if (v > top)
        refuse(E_LIMIT, std::string(what) + " " + std::to_string(v) + " is above " + limit + " " + std::to_string(top));
}

void Reader::title() { M.TITLE = read_text(S, "the title line"); }

std::int64_t Reader::lines_here(std::string_view pattern) {
    Source& in = S.input;
    // Parsed lines are whole lines, so they cannot stand for a record that would begin in the
    // middle of one.
    if (!in.at_line_start()) return -1;
    if (std::int64_t k = ahead.line_at(in.taken()); k >= 0) return k;
    std::string_view text = in.lines_ahead(LINES_AHEAD);
    std::size_t last = text.rfind('\n');
    // A last line without a line feed is not parsed ahead; the caller then reads it value by
    // value.
    if (last == std::string_view::npos) return -1;
    // Byte offset and line number of the first parsed line: the offset lets a later call find its
    // place again, the line number serves the error messages.
    ahead.first = in.taken();
    ahead.line = in.line();
    parse_lines(text.substr(0, last + 1), pattern, thread_count(), ahead.lines);
    return 0;
}

// Bounds a reservation by the bytes left, at two per line for a slash and its line end; the 1
// added allows for a last line without one. A count of 1000000 nodes with 100 bytes left reserves
// 51 records. The count must not be negative, as it is cast to unsigned.
std::size_t Reader::records_backed(int count, int lines) const {
    // A record ends its line, and the shortest is a slash.
    return static_cast<std::size_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(count), S.input.left() / (2 * lines) + 1));
}

void Reader::took_lines(std::int64_t from, std::int64_t to) {
    S.read_line = ahead.line + to - 1;
    S.input.take_lines(static_cast<std::size_t>(ahead.start(to) - ahead.start(from)), to - from);
}

void Reader::nodes() {
    read_text(S, "the node header line");
    read_values(S, {{&M.NNODES, nullptr, "the node count"}});
    check_count(M.NNODES, MAX_NODES, "node count");
    // The tables are sized once the records are there: a count that the
    // file does not back with records costs nothing.
    struct Node {
        int N;
        double X, Y, Z;
    };
    std::vector<Node> read;
    read.reserve(records_backed(M.NNODES, 1));
    // lines_here finds parsed lines by place alone, not by pattern, so lines left from another
    // pattern must not be there when a section starts.
    ahead = {};
    while (static_cast<int>(read.size()) < M.NNODES) {
        std::int64_t from = lines_here("IRRR"), k = from;
        for (; k >= 0 && k < static_cast<std::int64_t>(ahead.lines.size()) && static_cast<int>(read.size()) < M.NNODES; ++k) {
            const LineValues& l = ahead.lines[static_cast<std::size_t>(k)];
            // Leaves the loop before w is touched, so that read_values meets the same line with
            // the values of the record before it still in place for nulls.
            if (l.plain < 4 || l.i[0] < 1 || l.i[0] > M.NNODES) break;
            // The bulk path sets w too: a later line that ends early with a slash must find this
            // node's values there.
            w.N = l.i[0];
            w.X = l.x[0];
            w.Y = l.x[1];
            w.Z = l.x[2];
            read.push_back({w.N, w.X, w.Y, w.Z});
        }
        // Lines were used, so take them and look again. With none used, or none parsed (from is
        // -1), one record is read below by value, and then the bulk path gets another try.
        if (k > from) {
            took_lines(from, k);
            continue;
        }
        read_values(S, {{&w.N, nullptr, "a node number"},
                        {nullptr, &w.X, "the X coordinate"},
                        {nullptr, &w.Y, "the Y coordinate"},
                        {nullptr, &w.Z, "the Z coordinate"}});
        check_node(w.N, "node number");
        read.push_back({w.N, w.X, w.Y, w.Z});
    }
    ahead = LinesAhead{};
    M.size_node_tables();
    // Nodes may come in any order; where a number comes twice, the later line holds.
    for (const Node& n : read) {
        M.COORD(1, n.N) = n.X;
        M.COORD(2, n.N) = n.Y;
        M.COORD(3, n.N) = n.Z;
    }
    S.con.list({"LETTO NODI", static_cast<std::int32_t>(M.NNODES)});
}

// The node line of an element of kind T: its node numbers into NODE(1..T).
void Reader::element_nodes() {
    // Indexed by node place from 1, hence the empty first entry. w.T must be the node count of a
    // known kind, which element_record tests before it calls here.
    static const char* const what[] = {"",
                                       "node 1 of an element",
                                       "node 2 of an element",
                                       "node 3 of an element",
                                       "node 4 of an element",
                                       "node 5 of an element",
                                       "node 6 of an element",
                                       "node 7 of an element",
                                       "node 8 of an element",
                                       "node 9 of an element"};
    Slot slots[MAX_ELEMENT_NODES];
    for (int k = 1; k <= w.T; ++k) slots[k - 1] = {&w.NODE[k], nullptr, what[k]};
    read_values(S, std::span<const Slot>(slots, static_cast<std::size_t>(w.T)));
    // Checked after the whole read, so numbers kept by a null or slash are tested as well: they
    // are those of the element before, or 0, and refused, when no element set them.
    for (int k = 1; k <= w.T; ++k) check_node(w.NODE[k], "element node");
}

namespace {

// An element line as read, stored once the section is complete.
struct Element {
int NEL, T, M, NPG;
// Counted from 0 here, while w.NODE counts from 1; keep() and store() shift between the two.
int NODE[MAX_ELEMENT_NODES];
};

// Places beyond the element's own nodes are set to 0: with T = 3, entries 4 and up of its column
// are 0.
void store(Model& M, const Element& r) {
    for (int k = 1; k <= MAX_ELEMENT_NODES; ++k) M.CONNEC(k, r.NEL) = k <= r.T ? r.NODE[k - 1] : 0;
    M.ELMAT(r.NEL) = r.M;
    M.NPGAUSS(r.NEL) = r.NPG;
    M.ELTYPE(r.NEL) = r.T;
}

}  // namespace

// The kind is tested first because the later steps depend on it: the Gauss point limit applies
// only to kinds with npg_rule, and element_nodes reads w.T numbers.
void Reader::element_record() {
    read_values(S, {{&w.NEL, nullptr, "an element number"},
                    {&w.T, nullptr, "the number of element nodes"},
                    {&w.M, nullptr, "the material number"},
                    {&w.NPG, nullptr, "the number of Gauss points"}});
    const ElementKindRow* kind = element_kind(w.T);
    if (!kind) {
        S.con.list({"ATTENZIONE, TIPO ELEMENTO NON PREVISTO", static_cast<std::int32_t>(w.NEL)});
        // Not an error report: run_steps answers this with a stop line on the console and status
        // 0.
        throw OrderlyStop{};
    }
    check_number(w.NEL, M.NELEMS, "element number", "the element count");
    check_number(w.M, MAXMAT, "material number", "the limit of");
    if (kind->npg_rule && w.NPG > MOST_NPG)
        refuse(E_LIMIT, "quadrilateral " + std::to_string(w.NEL) + " has " + std::to_string(w.NPG) +
                            " Gauss points per direction, above the limit of " + std::to_string(MOST_NPG));
    // NMAT is the highest material number used, not how many differ, and it sets how many records
    // materials() reads: elements of materials 1 and 3 call for three.
    M.NMAT = std::max(M.NMAT, w.M);
    element_nodes();
}

void Reader::elements() {
    read_text(S, "the element header line");
    read_values(S, {{&M.NELEMS, nullptr, "the element count"}});
    check_count(M.NELEMS, 0, "element count");
    M.NMAT = 0;
    std::vector<Element> read;
    read.reserve(records_backed(M.NELEMS, 2));
    // Copies the working values into a record, after either path has filled them; unused node
    // places are zero.
    auto keep = [&] {
        Element r{w.NEL, w.T, w.M, w.NPG, {}};
        for (int k = 1; k <= w.T; ++k) r.NODE[k - 1] = w.NODE[k];
        read.push_back(r);
    };
    ahead = {};
    while (static_cast<int>(read.size()) < M.NELEMS) {
        // An element is two lines: its number, kind, material and rule, then its nodes.
        std::int64_t from = lines_here("IIIIIIIII"), k = from;
        // Both lines of an element must be parsed. Where the block ends between them, the element
        // is left to element_record, which reads on past the block, and the next lines_here parses
        // a new one.
        for (; k >= 0 && k + 1 < static_cast<std::int64_t>(ahead.lines.size()) && static_cast<int>(read.size()) < M.NELEMS; k += 2) {
            const LineValues& h = ahead.lines[static_cast<std::size_t>(k)];
            const LineValues& d = ahead.lines[static_cast<std::size_t>(k) + 1];
            // Comes before the kind lookup, which uses the second value of the line.
            if (h.plain < 4) break;
            const ElementKindRow* kind = element_kind(h.i[1]);
            if (!kind || h.i[0] < 1 || h.i[0] > M.NELEMS || h.i[2] < 1 || h.i[2] > MAXMAT ||
                (kind->npg_rule && h.i[3] > MOST_NPG) || d.plain < h.i[1])
                break;
            const std::int32_t* nodes = d.i;
            // The last test before w is written: an element is taken whole or not at all, so the
            // slower path starts from the previous element's values.
            if (std::any_of(nodes, nodes + h.i[1], [&](std::int32_t n) { return n < 1 || n > M.NNODES; })) break;
            w.NEL = h.i[0];
            w.T = h.i[1];
            w.M = h.i[2];
            w.NPG = h.i[3];
            for (int j = 1; j <= w.T; ++j) w.NODE[j] = nodes[j - 1];
            M.NMAT = std::max(M.NMAT, w.M);
            keep();
        }
        if (k > from) {
            took_lines(from, k);
            continue;
        }
        element_record();
        keep();
    }
    ahead = LinesAhead{};
    M.size_element_tables();
    // As many records are read as there are elements, so a number given twice means another is
    // missing: lines numbered 1, 2, 2 leave element 3 undefined and the run is refused.
    std::vector<char> defined(static_cast<std::size_t>(M.NELEMS) + 1, 0);
    for (const Element& r : read) {
        store(M, r);
        defined[static_cast<std::size_t>(r.NEL)] = 1;
    }
    for (int e = 1; e <= M.NELEMS; ++e)
        if (!defined[static_cast<std::size_t>(e)])
            refuse(E_UNDEFINED, "element " + std::to_string(e) + " is not defined by any element line");
    S.con.list({"LETTO EL", static_cast<std::int32_t>(M.NELEMS)});
}

// Reads NMAT records, whose numbers may come in any order and go up to MAXMAT. w.M and w.T also
// served the element lines, so a null in the first record keeps what the last element left there.
void Reader::materials() {
    read_text(S, "the material header line");
    std::vector<char> given(static_cast<std::size_t>(MAXMAT) + 1, 0);
    for (int i = 1; i <= M.NMAT; ++i) {
        read_values(S, {{&w.M, nullptr, "a material number"},
                        {&w.T, nullptr, "the analysis type"},
                        {nullptr, &w.E, "Young's modulus E"},
                        {nullptr, &w.NU, "Poisson's ratio NU"},
                        {nullptr, &w.DENS, "the density"},
                        {nullptr, &w.THICK, "the thickness"}});
        check_number(w.M, MAXMAT, "material number", "the limit of");
        M.PROPS(1, w.M) = w.E;
        M.PROPS(2, w.M) = w.NU;
        M.PROPS(3, w.M) = w.DENS;
        M.PROPS(4, w.M) = w.THICK;
        M.ANTYPE(w.M) = w.T;
        given[static_cast<std::size_t>(w.M)] = 1;
    }
    // Only a warning, given for each element concerned; the reading goes on.
    for (int e = 1; e <= M.NELEMS; ++e)
        if (!given[static_cast<std::size_t>(M.ELMAT(e))])
            std::fprintf(S.err, "warning: element %d uses material %d, which no material line defines\n", e,
                         M.ELMAT(e));
    std::fflush(S.err);
    S.con.list({"LETTO MAT", static_cast<std::int32_t>(M.NMAT)});
}

void Reader::supports() {
    read_text(S, "the constraint header line");
    // Every node starts free and without springs, because the records below touch only the nodes
    // they name.
    for (int n = 1; n <= M.NNODES; ++n) {
        M.UBAR(1, n) = FREE;
        M.UBAR(2, n) = FREE;
        M.SPRING(1, n) = 0.0;
        M.SPRING(2, n) = 0.0;
    }
    read_values(S, {{&M.NVINC, nullptr, "the constraint count"}});
    check_count(M.NVINC, 0, "constraint count");
    // A constraint takes two reads, the node and kind on one line and its values on the next,
    // since read_values drops the rest of a line. A kind other than 1 or 2 has no second read and
    // changes nothing.
    for (int i = 1; i <= M.NVINC; ++i) {
        read_values(S, {{&w.N, nullptr, "a constrained node number"}, {&w.K, nullptr, "the constraint kind"}});
        check_node(w.N, "constrained node");
        if (w.K == 1) {
            read_values(S, {{&w.FLX, nullptr, "the x flag"},
                            {&w.FLY, nullptr, "the y flag"},
                            {nullptr, &w.UX, "the prescribed UX"},
                            {nullptr, &w.UY, "the prescribed UY"}});
            // A flag other than 1 leaves the direction as it was, so one record may fix x and
            // another y of the same node.
            if (w.FLX == 1) M.UBAR(1, w.N) = w.UX;
            if (w.FLY == 1) M.UBAR(2, w.N) = w.UY;
        } else if (w.K == 2) {
            read_values(S,
                        {{nullptr, &w.KX, "the spring stiffness KX"}, {nullptr, &w.KY, "the spring stiffness KY"}});
            // Replaces both stiffnesses of the node; a second spring record does not add to the
            // first.
            M.SPRING(1, w.N) = w.KX;
            M.SPRING(2, w.N) = w.KY;
        }
    }
    S.con.list({"LETTO VINC", static_cast<std::int32_t>(M.NVINC)});
}

void Reader::forces() {
    read_text(S, "the force header line");
    // Nodes without a force record must hold zero.
    for (int n = 1; n <= M.NNODES; ++n) {
        M.FNODE(1, n) = 0.0;
        M.FNODE(2, n) = 0.0;
    }
    read_values(S, {{&M.NFORZE, nullptr, "the force count"}});
    check_count(M.NFORZE, 0, "force count");
    for (int i = 1; i <= M.NFORZE; ++i) {
        read_values(S, {{&w.N, nullptr, "a loaded node number"},
                        {nullptr, &w.FX, "the force FX"},
                        {nullptr, &w.FY, "the force FY"}});
        check_node(w.N, "loaded node");
        // Stored, not summed: of two records for the same node the later one holds.
        M.FNODE(1, w.N) = w.FX;
        M.FNODE(2, w.N) = w.FY;
    }
    S.con.list({"LETTO FORZE", static_cast<std::int32_t>(M.NFORZE)});
}

void Reader::inertia() {
    read_text(S, "the inertial header line");
    read_values(S, {{nullptr, &M.ACC, "the acceleration ACC"},
                    {nullptr, &w.CX, "the direction CX"},
                    {nullptr, &w.CY, "the direction CY"}});
    direction(M.ACC, M.GX, M.GY);
    S.con.list({"LETTO FORZE INERZIALI"});
}

// The direction (CX, CY) made a unit vector in place (a slash in a later
// acceleration record keeps it so), times ACC.
void Reader::direction(double ACC, double& GX, double& GY) {
    // For (3, 4) the length is 5 and the direction becomes (0.6, 0.8); with ACC = 10 this gives GX
    // = 6 and GY = 8.
    double L = std::sqrt(w.CY * w.CY + w.CX * w.CX);
    w.CX = w.CX / L;
    w.CY = w.CY / L;
    GX = ACC * w.CX;
    GY = ACC * w.CY;
}

// One Reader serves all sections, so its working values start at zero once and carry over. Nodes
// come before elements, whose node numbers are checked against NNODES, and elements before
// materials, which need NMAT and the element table.
void READ_MODEL(Files& S, Model& M) {
    Reader r{S, M, {}, {}};
    r.title();
    r.nodes();
    r.elements();
    r.materials();
    r.supports();
    r.forces();
    r.inertia();
    r.extension();
}

}  // namespace planefe

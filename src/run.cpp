/*
 * Runs one plane structure analysis as a console dialogue: gets two file names, reads and solves
 * the model, writes the report and turns the outcome into an exit status. The Session carries the
 * console, files, remaining arguments and model from step to step. Console writes a line end
 * before the next record, not after the current one, so finish has to close the last line. Errors
 * travel as exceptions up to run_steps, which prints them and ends the run early.
 */
#include "run.hpp"

#include <algorithm>
#include <climits>
#include <new>

#include "errors.hpp"
#include "fpe.hpp"
#include "input.hpp"
#include "report.hpp"
#include "solver.hpp"
#include "system.hpp"

namespace planefe {

// The first character of a record that starts a line is carriage control and is dropped; a record
// that continues an open line is written whole. Records " A" and " B" give "A", a line end and
// "B".
void Console::record(std::string_view rec, bool keep_open) {
    if (open) {
        std::fwrite(rec.data(), 1, rec.size(), out);
    } else {
        if (started) std::fputc('\n', out);
        if (!rec.empty()) std::fwrite(rec.data() + 1, 1, rec.size() - 1, out);
    }
    started = true;
    open = keep_open;
    std::fflush(out);
    console_written();
}

void Console::list(const std::vector<Item>& items) {
    for (const std::string& line : list_record(items)) record(line);
}

void Console::formatted(std::string_view layout, const std::vector<Item>& items) {
    Formatted f = formatted_record(layout, items);
    record(f.text, f.keep_open);
}

void Console::layer_line(std::string_view text) {
    // A line left open by a prompt is continued, as by any other record.
    if (started && !open) std::fputc('\n', out);
    std::fwrite(text.data(), 1, text.size(), out);
    started = true;
    open = false;
    std::fflush(out);
    console_written();
}

void Console::layer_prompt(std::string_view text) {
    layer_line(text);
    open = true;
}

// False only when the input ends before a single character; an empty line gives true, and a last
// line without a line end still counts.
bool Console::read_line(std::string& line) {
    line.clear();
    int c = 0;
    bool any = false;
    while ((c = std::fgetc(in)) != EOF) {
        any = true;
        if (c == '\n') break;
        // No file name is longer; the rest of an endless line is not kept.
        if (line.size() < PATH_MAX) line += static_cast<char>(c);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

void Console::finish() {
    if (started) std::fputc('\n', out);
    std::fflush(out);
}

// Counts down from width past trailing blanks: "BEAM" padded to 12 gives 4, all blanks give 0.
// name must hold at least width characters.
int TRIMLEN(std::string_view name, int width) {
    int used = width;
    for (int k = width; k >= 1; --k) {
        if (name[static_cast<std::size_t>(k - 1)] != ' ') break;
        --used;
    }
    return used;
}

namespace {

std::string strip_blanks(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Step 4 of the dialogue: one typed line into a 12-character name.
std::string read_name(Session& S) {
    std::string line;
    if (!S.con.read_line(line))
        throw IoError{E_CONSOLE_EOF, "READ", "console", "end of standard input while a file name was expected"};
    // Longer names are cut and shorter ones padded, so TRIMLEN can look at 12 characters:
    // "longfilename.dat" becomes "longfilename".
    line.resize(12, ' ');
    return line;
}

// The unit number's file name as the file layer opens it.
template <class Unit>
bool open_named(Session& S, Unit& unit, int number, const std::string& typed, std::string& why) {
    std::string name = strip_blanks(typed);
    // A blank answer falls back on the next command-line argument or a new prompt; a name got this
    // way is not cut to 12 characters.
    if (name.empty()) name = strip_blanks(obtain_name(S, number));
    return unit.open(name, why);
}

}  // namespace

// Arguments are used up in order through next_arg, which both units share; after them the user is
// asked until a line is not empty.
std::string obtain_name(Session& S, int unit) {
    if (S.next_arg < S.args.size()) return S.args[S.next_arg++];
    std::string line;
    do {
        S.con.layer_line("File name missing or blank - please enter file name");
        S.con.layer_prompt("UNIT " + std::to_string(unit) + "? ");
        if (!S.con.read_line(line))
            throw IoError{E_CONSOLE_EOF, "READ", "console",
                          "end of standard input while a file name for unit " + std::to_string(unit) +
                              " was expected"};
    } while (line.empty());
    return line;
}

void connect_input(Session& S) {
    if (S.input.connected()) return;
    std::string name = obtain_name(S, 1);
    std::string why;
    if (!S.input.open(strip_blanks(name), why))
        throw IoError{E_OPEN, "OPEN", name, "the input file cannot be opened: " + why};
}

void connect_report(Session& S) {
    // ReportFile::open sets connected only on success, so after a failed open in OPEN_FILES a name
    // is obtained anew here, and this time failure throws.
    if (S.report.connected) return;
    std::string name = obtain_name(S, 2);
    std::string why;
    if (!S.report.open(strip_blanks(name), why))
        throw IoError{E_OPEN, "OPEN", name, "the report file cannot be opened: " + why};
}

void OPEN_FILES(Session& S) {
    Console& C = S.con;
    C.list({"******************************************************"});
    C.list({"*                                                    *"});
    C.list({"*                 PLANE  STRUCTURES                  *"});
    C.list({"*                ===================                 *"});
    C.list({"*              ELEMENTS WITH  3, 4 NODES             *"});
    C.list({"******************************************************"});
    C.list({" "});
    C.list({" "});
    C.formatted("(1X,A,$)", {" TYPE INPUT FILE NAME     > "});
    S.input_name = read_name(S);
    int in_used = TRIMLEN(S.input_name, 12);
    // Continues and ends the line the prompt left open; without it the next prompt would join the
    // same line.
    C.list({" "});
    C.formatted("(1X,A,$)", {" TYPE OUTPUT FILE NAME    > "});
    S.report_name = read_name(S);
    int out_used = TRIMLEN(S.report_name, 12);
    C.list({" "});

    std::string why;
    std::string in_name = S.input_name.substr(0, static_cast<std::size_t>(in_used));
    // A failed open is only reported here, and the dialogue goes on.
    if (!open_named(S, S.input, 1, in_name, why)) C.list({" FILE " + in_name + " NON APRIBILE "});
    std::string out_name = S.report_name.substr(0, static_cast<std::size_t>(out_used));
    if (!open_named(S, S.report, 2, out_name, why)) C.list({" FILE " + out_name + " NON APRIBILE "});
    // The scratch streams live in memory and start empty.
    S.M.BSTREAM.rewind();
    S.M.DBSTREAM.rewind();
}

namespace {

// Names the equations that the elimination left without a pivot.
void warn_singular(Session& S) {
    Model& M = S.M;
    std::string list;
    int count = 0;
    for (int k = 1; k <= M.neq(); ++k) {
        // The last third of IPIV marks with 1 the equations that gave a pivot: with 8 equations,
        // equation 3 is at index 18.
        if (M.IPIV[static_cast<std::size_t>(2 * M.neq() + k - 1)] == 1) continue;
        // Every such equation is counted but only the first 20 are listed. Each node has two: 5 is
        // node 3 x, 6 is node 3 y.
        if (++count <= 20)
            list += (count > 1 ? ", " : "") + std::string("node ") + std::to_string((k + 1) / 2) +
                    (k % 2 ? " x" : " y");
    }
    if (count > 20) list += " and " + std::to_string(count - 20) + " more";
    std::fprintf(S.err, "warning: the stiffness matrix is singular; no pivot for %d equation%s: %s\n", count,
                 count == 1 ? "" : "s", list.c_str());
    std::fflush(S.err);
}

}  // namespace

// The order matters: the message needs NNODES from READ_MODEL, and SOLVE_RUN comes last because it
// overwrites KGLOB and FGLOB. A singular matrix only warns, so RUN still goes on to the report.
void ANALYSE(Session& S) {
    READ_MODEL(S);
    S.con.list({" "});
    S.con.list({"..... SOLUZIONE ......NEQ=", static_cast<std::int32_t>(2 * S.M.NNODES)});
    ASSEMBLE(S.M, S.err);
    LOAD_VECTOR(S.M);
    APPLY_SUPPORTS(S.M);
    SOLVE_RUN(S.M);
    if (S.M.IERR == 2) warn_singular(S);
}

void RUN(Session& S) {
    OPEN_FILES(S);
    ANALYSE(S);
    WRITE_REPORT(S);
}

void write_error_report(std::FILE* err, const IoError& e) {
    std::fprintf(err, "\nrun-time error F%04d: %s(%s)\n- %s\n", e.code, e.stmt.c_str(), e.file.c_str(),
                 e.description.c_str());
    std::fflush(err);
}

// Gives an exit status when the steps ended early and nullopt when they ran through; the caller
// must then finish the console itself. trap stands outside the try block and so lasts through the
// handlers.
std::optional<int> run_steps(Session& S, bool trap_faults, const std::function<void()>& steps) {
    FaultTrap trap(trap_faults, S.con.out);
    try {
        steps();
    } catch (const IoError& e) {
        S.con.finish();
        write_error_report(S.err, e);
        return 1;
    } catch (const std::bad_alloc&) {
        // A model within the capacities may still need more memory than the
        // machine gives: the dense system of 5000 nodes alone takes 800 MB.
        S.con.finish();
        write_error_report(S.err, IoError{E_MEMORY, "ALLOCATE", "model store",
                                          "not enough memory for a model of " + std::to_string(S.M.NNODES) +
                                              " nodes and " + std::to_string(S.M.NELEMS) + " elements"});
        return 1;
    } catch (const OrderlyStop&) {
        S.con.layer_line("Stop - Program terminated.");
        S.con.finish();
        return 0;
    }
    return std::nullopt;
}

int planefe_main(std::FILE* in, std::FILE* out, std::FILE* err, std::vector<std::string> args, bool trap_faults) {
    Session S;
    S.con.in = in;
    S.con.out = out;
    S.err = err;
    S.args = std::move(args);
    if (std::optional<int> early = run_steps(S, trap_faults, [&] { RUN(S); })) return *early;
    S.con.finish();
    // Status 2 marks a singular matrix, after WRITE_REPORT has run; status 1 comes from run_steps.
    return S.M.IERR == 2 ? 2 : 0;
}

}  // namespace planefe

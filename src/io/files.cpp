/*
 * Finds names for units 1 and 2 and opens them. open_typed comes first and reports a failure by
 * its return value, noting the name and reason in Files. The connect functions come later: they do
 * nothing for a connected unit, otherwise they obtain another name and throw if that fails too.
 */
#include "io/files.hpp"

#include "io/errors.hpp"

namespace planefe {
namespace {

std::string strip_blanks(const std::string& s) {
    std::size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    std::size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

}  // namespace

// Counts down from width, so name must hold at least width characters. "AB  " with width 4 gives
// 2, and an all-blank name gives 0; blanks inside a name are kept.
int TRIMLEN(std::string_view name, int width) {
    int used = width;
    for (int k = width; k >= 1; --k) {
        if (name[static_cast<std::size_t>(k - 1)] != ' ') break;
        --used;
    }
    return used;
}

std::string obtain_name(Files& F, int unit) {
    // An argument is used up once returned, whether or not its file then opens.
    if (F.next_arg < F.args.size()) return F.args[F.next_arg++];
    std::string line;
    do {
        F.con.layer_line("File name missing or blank - please enter file name");
        F.con.layer_prompt("UNIT " + std::to_string(unit) + "? ");
        if (!F.con.read_line(line)) {
            std::string why = "end of standard input while a file name for unit " + std::to_string(unit) +
                              " was expected";
            const std::string& failed = F.failed_name[unit];
            // Empty when no open_typed call failed for this unit; the message then leaves the file
            // out.
            if (!failed.empty())
                why += std::string(" (the ") + (unit == 1 ? "input" : "report") + " file " + failed +
                       " cannot be opened: " + F.failed_why[unit] + ")";
            throw IoError{E_CONSOLE_EOF, "READ", "console", why};
        }
    } while (line.empty());
    return line;
}

bool open_typed(Files& F, int unit, const std::string& typed, std::string& why) {
    std::string name = strip_blanks(typed);
    if (name.empty()) name = strip_blanks(obtain_name(F, unit));
    bool ok = unit == 1 ? F.input.open(name, why) : F.report.open(name, why);
    if (!ok) {
        // Indexed by the unit number itself, so entry 0 of the three stays unused.
        F.failed_name[unit] = name;
        F.failed_why[unit] = why;
    }
    return ok;
}

void connect_input(Files& F) {
    if (F.input.connected()) return;
    std::string name = obtain_name(F, 1);
    std::string why;
    // The name is opened without its outer blanks, but the error shows it as obtained.
    if (!F.input.open(strip_blanks(name), why))
        throw IoError{E_OPEN, "OPEN", name, "the input file cannot be opened: " + why};
}

void connect_report(Files& F) {
    if (F.report.connected) return;
    std::string name = obtain_name(F, 2);
    std::string why;
    if (!F.report.open(strip_blanks(name), why))
        throw IoError{E_OPEN, "OPEN", name, "the report file cannot be opened: " + why};
}

void write_error_report(std::FILE* err, const IoError& e) {
    std::fprintf(err, "\nrun-time error F%04d: %s(%s)\n- %s\n", e.code, e.stmt.c_str(), e.file.c_str(),
                 e.description.c_str());
    std::fflush(err);
}

}  // namespace planefe

// What the end-to-end tests of the program share: the console as a run with
// piped standard input shows it, a small model that runs to the end with its
// progress and its report, and the texts of the error reports.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/process.hpp"

namespace fixtures {

// The console up to the report prompt and the blank record after it.
inline const std::string BANNER =
    "******************************************************\n"
    "*                                                    *\n"
    "*                 PLANE  STRUCTURES                  *\n"
    "*                ===================                 *\n"
    "*              ELEMENTS WITH  3, 4 NODES             *\n"
    "******************************************************\n"
    " \n"
    " \n"
    " TYPE INPUT FILE NAME     >   \n"
    " TYPE OUTPUT FILE NAME    >   ";

// The two names typed at the prompts, each on its own line.
inline std::string typed(const std::string& input_name, const std::string& report_name) {
    return input_name + "\n" + report_name + "\n";
}

// A model that runs to the end: one quadrilateral, plane stress, two nodes
// held, a force on a third. Line numbers are those of the file.
inline const char* const GOOD_MODEL =
    "ONE QUADRILATERAL\n"             // 1
    "NODES\n"                         // 2
    "4\n"                             // 3
    "1 0.0 0.0 0.0\n"                 // 4
    "2 2.0 0.0 0.0\n"                 // 5
    "3 2.0 1.0 0.0\n"                 // 6
    "4 0.0 1.0 0.0\n"                 // 7
    "ELEMENTS\n"                      // 8
    "1\n"                             // 9
    "1 4 1 2\n"                       // 10
    "1 2 3 4\n"                       // 11
    "MATERIALS\n"                     // 12
    "1 1 210000.0 0.3 0.0 1.0\n"      // 13
    "CONSTRAINTS\n"                   // 14
    "2\n"                             // 15
    "1 1\n"                           // 16
    "1 1 0.0 0.0\n"                   // 17
    "4 1\n"                           // 18
    "1 1 0.0 0.0\n"                   // 19
    "FORCES\n"                        // 20
    "1\n"                             // 21
    "3 100.0 -50.0\n"                 // 22
    "INERTIAL\n"                      // 23
    "0.0 0.0 -1.0\n";                 // 24

// The first `n` lines of a text, each with its line end.
inline std::string first_lines(const std::string& text, int n) {
    std::size_t at = 0;
    for (int k = 0; k < n && at != std::string::npos; ++k) {
        at = text.find('\n', at);
        if (at != std::string::npos) ++at;
    }
    return at == std::string::npos ? text : text.substr(0, at);
}

// The text with its line `n` (1-based, without its line end) replaced.
inline std::string with_line(const std::string& text, int n, const std::string& line) {
    std::size_t a = first_lines(text, n - 1).size();
    std::size_t b = text.find('\n', a);
    return text.substr(0, a) + line + text.substr(b);
}

// The error report of a run that ended with an input/output failure.
inline std::string error_report(int code, const std::string& stmt, const std::string& file,
                                const std::string& description) {
    return "\nrun-time error F" + std::to_string(code) + ": " + stmt + "(" + file + ")\n- " + description + "\n";
}

inline const char* const OLD_REPORT = "an old report that a failed run must leave alone\r\n";

// The progress of GOOD_MODEL after its first record, which shows whole when
// it follows an open prompt and is the next line otherwise.
inline const std::string PROGRESS =
    "LETTO NODI          4\n"
    "LETTO EL          1\n"
    "LETTO MAT          1\n"
    "LETTO VINC          2\n"
    "LETTO FORZE          1\n"
    "LETTO FORZE INERZIALI\n"
    " \n"
    "..... SOLUZIONE ......NEQ=          8";

inline const std::string ASK = "\nFile name missing or blank - please enter file name\nUNIT ";

// The report of GOOD_MODEL from a run in an ordinary folder.
inline const std::string& good_report() {
    static const std::string text = [] {
        support::Folder dir;
        support::write_file(dir / "model.dat", GOOD_MODEL);
        support::Result r = support::run_planefe(dir.path, typed("model.dat", "new.rep"));
        EXPECT_EQ(r.status, 0) << r.err;
        return support::read_file(dir / "new.rep");
    }();
    return text;
}

// A folder holding the model and an old report.
struct Scene {
    support::Folder dir;
    Scene() {
        support::write_file(dir / "model.dat", GOOD_MODEL);
        support::write_file(dir / "old.rep", OLD_REPORT);
    }
};

}  // namespace fixtures

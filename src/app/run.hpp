// The run: the console, the file layer, the dialogue that opens the files,
// and RUN itself, which performs one analysis from start to end.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "io/records.hpp"
#include "io/report_file.hpp"
#include "io/source.hpp"
#include "model/model.hpp"

namespace planefe {

// The console. Every record's first character is a line-control character:
// a blank there starts a new line and is not shown. A record left open by "$"
// is followed by a record shown whole, with no line break of its own.
struct Console {
    std::FILE* in = nullptr;
    std::FILE* out = nullptr;
    bool started = false;
    bool open = false;

    void record(std::string_view rec, bool keep_open = false);
    void list(const std::vector<Item>& items);
    void formatted(std::string_view layout, const std::vector<Item>& items);
    // The file layer's own lines carry no control character.
    void layer_line(std::string_view text);
    void layer_prompt(std::string_view text);
    // One typed line without its line end; false at the end of standard input.
    bool read_line(std::string& line);
    // The console's last line is ended when the program ends.
    void finish();
};

struct Session {
    Console con;
    std::FILE* err = nullptr;
    std::vector<std::string> args;  // command-line arguments, used as file names
    std::size_t next_arg = 0;
    Source input;       // unit 1
    ReportFile report;  // unit 2
    Model M;
    std::string input_name;   // 12 characters as typed
    std::string report_name;  // 12 characters as typed
    int read_line = 0;        // input line of the last value read
};

int TRIMLEN(std::string_view name, int width);

// The file layer's naming of a unit whose name was blank or whose open failed:
// the next unused command-line argument, else the console dialogue.
std::string obtain_name(Session& S, int unit);

// Connects unit 1 or unit 2 through the file layer when the dialogue's open failed;
// a failure here ends the run with the error report.
void connect_input(Session& S);
void connect_report(Session& S);

void OPEN_FILES(Session& S);
// The steps of RUN between the opening of the files and the report: reading,
// assembly, loads, supports and solution, with the singular-system warning.
void ANALYSE(Session& S);
void RUN(Session& S);

struct IoError;
// The input/output error report on `err`, as the program prints it.
void write_error_report(std::FILE* err, const IoError& e);

// Runs `steps` with the floating-point traps armed when asked, and turns the
// ways a run ends early (the error report, the orderly stop, a model too big
// for the memory) into their messages: returns the exit status of an early
// end, with the console's last line ended, or nothing when the steps ran to
// their end.
std::optional<int> run_steps(Session& S, bool trap_faults, const std::function<void()>& steps);

// Everything the program does, on the given streams; returns the exit status.
// With trap_faults a floating-point fault ends the process at once.
int planefe_main(std::FILE* in, std::FILE* out, std::FILE* err, std::vector<std::string> args, bool trap_faults);

}  // namespace planefe

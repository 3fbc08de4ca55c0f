// The file layer: the console, the error stream and units 1 and 2 of a run
// with the names typed for them. A unit whose name was blank or whose open
// failed is named by the next unused command-line argument, else by the
// console dialogue, when it is first used.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "io/console.hpp"
#include "io/report_file.hpp"
#include "io/source.hpp"

namespace planefe {

struct IoError;

struct Files {
    Console con;
    std::FILE* err = nullptr;
    std::vector<std::string> args;  // command-line arguments, used as file names
    std::size_t next_arg = 0;
    Source input;       // unit 1
    ReportFile report;  // unit 2
    std::string input_name;   // 12 characters as typed
    std::string report_name;  // 12 characters as typed
    std::int64_t read_line = 0;  // input line of the last value read
    // The last name each unit failed to open and the system's reason, for
    // the message that ends the naming when no other name comes.
    std::string failed_name[3], failed_why[3];
};

int TRIMLEN(std::string_view name, int width);

// The file layer's naming of a unit whose name was blank or whose open failed:
// the next unused command-line argument, else the console dialogue.
std::string obtain_name(Files& F, int unit);

// Opens unit 1 or unit 2 on a typed name as the file layer does: blanks around
// the name are ignored and a blank name is obtained at once. False, with the
// reason in `why`, when the open fails.
bool open_typed(Files& F, int unit, const std::string& typed, std::string& why);

// Connects unit 1 or unit 2 through the file layer when the dialogue's open failed;
// a failure here ends the run with the error report.
void connect_input(Files& F);
void connect_report(Files& F);

// The input/output error report on `err`, as the program prints it.
void write_error_report(std::FILE* err, const IoError& e);

}  // namespace planefe

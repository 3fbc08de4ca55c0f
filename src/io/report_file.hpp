// The report file (unit 2). Records are collected in memory and the file is
// replaced only when the report is complete, so that a run that ends early
// leaves an existing report exactly as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace planefe {

struct ReportFile {
    bool connected = false;
    std::string path;
    // The report in pieces, in order: a large report is made by many threads
    // at once, each piece by one, and never joined in memory.
    std::vector<std::string> text;

    // Connects the unit: an existing file is kept as it is, a missing one is created.
    bool open(const std::string& name, std::string& why);
    // Appends one record of the report to `to`, ended by carriage return and
    // line feed unless kept open.
    static void add_record(std::string& to, std::string_view rec, bool keep_open);
    // Replaces the file's content by the pieces of the report, in order: a regular file through a
    // temporary file in the same folder renamed over it, keeping its permissions;
    // anything else is written directly. Throws IoError(E_WRITE) on failure.
    void commit();
};

}  // namespace planefe

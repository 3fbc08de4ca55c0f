// The report file (unit 2). Records are collected in memory and the file is
// replaced only when the report is complete, so that a run that ends early
// leaves an existing report exactly as it was.
#pragma once

#include <deque>
#include <string>
#include <string_view>

#include "io/output_file.hpp"

namespace planefe {

struct ReportFile {
    bool connected = false;
    std::string path;
    // The report in pieces, in order: a large report is made by many threads
    // at once, each piece by one, and never joined in memory. A piece keeps
    // its place in memory while later ones are added.
    std::deque<std::string> text;

    ReportFile() = default;
    ReportFile(const ReportFile&) = delete;
    ReportFile& operator=(const ReportFile&) = delete;
    // A temporary file of a report that was not committed is removed.
    ~ReportFile();

    // Connects the unit: an existing file is kept as it is, a missing one is
    // created. A regular file is refused (false, the reason in `why`) where
    // no file can be made beside it: it could only be rewritten in place,
    // and a run ended part-way would leave half a report.
    bool open(const std::string& name, std::string& why);
    // A new report: no pieces, nothing written ahead.
    void start();
    // Appends one record of the report to `to`, ended by carriage return and
    // line feed unless kept open.
    static void add_record(std::string& to, std::string_view rec, bool keep_open);
    // Writes the next finished piece ahead of commit, while later ones are
    // made (the pieces in their order, from one thread at a time): to the
    // temporary file beside a regular report file that commit completes and
    // renames over it, so that the file itself still changes only when the
    // report is complete. Where the file system allows, the pieces go to the
    // disk in large aligned blocks that bypass the page cache (whose fresh
    // pages cost more than the disk), else through it, each piece's
    // writeback started at once, so that commit's flush finds little left.
    // For another kind of file nothing is written before commit and false is
    // returned; true means that the piece is no longer needed: its memory
    // may be reused or released (a report of many load cases is not held
    // whole). A failure is kept for commit to report.
    bool write_ahead(const std::string& piece);
    // Replaces the file's content by the pieces of the report, in order (see
    // io/output_file: a regular file through a temporary file beside it,
    // keeping its permissions; anything else directly). Throws
    // IoError(E_WRITE) on failure.
    void commit();

private:
    void discard_ahead();
    void put_ahead(const char* data, std::size_t size);
    bool finish_ahead();
    bool ahead_tried_ = false;
    OutputFile ahead_;              // the temporary file written ahead, fd -1 for none
    std::size_t ahead_pieces_ = 0;  // the pieces already in it
    int ahead_err_ = 0;             // the first failure of a write ahead
    long long ahead_bytes_ = 0;     // bytes handed to the file (staged ones included)
    bool direct_ = false;           // the file takes direct writes of whole blocks
    char* block_ = nullptr;         // the block being gathered for a direct write
    std::size_t staged_ = 0;        // its bytes
};

}  // namespace planefe

// Malformed models, one case per class of bad input: each must end with the
// error report naming what was wrong and on which line, exit status 1, and an
// old report left as it was. The real executable runs with piped input.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"
#include "support/process.hpp"

using namespace fixtures;
using namespace support;

namespace {

// The report is read back after the program has ended, so comparing it with OLD_REPORT tells
// whether the run replaced the file or left it alone.
struct Outcome {
    Result run;
    std::string report;  // the report file afterwards
};

// With `options` before the file names (the solver, say).
Outcome run_model(const std::string& model, long long address_limit = -1, std::vector<std::string> options = {}) {
    // A folder of its own for each call, so that no run sees the report of the one before. The old
    // report is put there first: without it a refused run could not be told from one that had
    // damaged an existing file.
    Folder dir;
    write_file(dir / "model.dat", model);
    write_file(dir / "old.rep", OLD_REPORT);
    Options opt;
    // A limit of -1 sets none; callers that pass options but no limit give it explicitly to reach
    // the third parameter.
    opt.memory_limit = address_limit;
    // The command line carries the options and no file names; model.dat and old.rep are typed at
    // the prompts, which is why error reports name the file without its folder.
    opt.args = std::move(options);
    Result r = run_planefe(dir.path, typed("model.dat", "old.rep"), opt);
    // The report must be read here, while the folder is still in scope.
    return {r, read_file(dir / "old.rep")};
}

// The whole text expected on the standard error. It is compared for equality, so an extra warning
// or a second message fails the test as well. The file name is the one run_model types.
std::string read_error(int code, const std::string& description) {
    return error_report(code, "READ", "model.dat", description);
}

// Its lines, on which every line number below depends: 1 title; 2 and 3 node header and count; 4
// to 7 the nodes; 8 and 9 element header and count; 10 and 11 the single element and its nodes; 12
// and 13 material header and line; 14 and 15 constraint header and count; 16 to 19 two constraints
// of two lines each; 20 to 22 force header, count and force; 23 and 24 inertial header and
// acceleration.
const std::string GOOD = GOOD_MODEL;

// --- Truncated files: the model cut after every line -------------------------

struct Cut {
    int lines;         // lines kept
    const char* what;  // the item the next read expects
};

// The wording is the reader's own and is compared exactly. After 4, 6 or 18 lines the next item
// would be of a kind that another row already covers: a node number or an x flag.
const Cut CUTS[] = {
    {0, "the title line"},
    {1, "the node header line"},
    {2, "the node count"},
    {3, "a node number"},
    {5, "a node number"},
    {7, "the element header line"},
    {8, "the element count"},
    {9, "an element number"},
    {10, "node 1 of an element"},
    {11, "the material header line"},
    {12, "a material number"},
    {13, "the constraint header line"},
    {14, "the constraint count"},
    {15, "a constrained node number"},
    {16, "the x flag"},
    {17, "a constrained node number"},
    {19, "the force header line"},
    {20, "the force count"},
    {21, "a loaded node number"},
    {22, "the inertial header line"},
    {23, "the acceleration ACC"},
};

TEST(HostileInput, TruncatedAtEverySection) {
    for (const Cut& c : CUTS) {
        SCOPED_TRACE("cut after line " + std::to_string(c.lines));
        Outcome o = run_model(first_lines(GOOD, c.lines));
        EXPECT_EQ(o.run.status, 1);
        // With nothing read there is no last line to name, so the message has a form of its own
        // for the empty file.
        std::string where = c.lines == 0 ? "the file is empty" : "after line " + std::to_string(c.lines);
        EXPECT_EQ(o.run.err, read_error(6101, std::string("end of file while ") + c.what + " was expected (" + where + ")"));
        EXPECT_EQ(o.report, OLD_REPORT);
    }
}

TEST(HostileInput, TruncatedInsideALine) {
    Outcome o = run_model(first_lines(GOOD, 3) + "1 0.0 0.0");
    EXPECT_EQ(o.run.status, 1);
    EXPECT_EQ(o.run.err, read_error(6101, "end of file while the Z coordinate was expected (after line 4)"));
    EXPECT_EQ(o.report, OLD_REPORT);
}

// --- Every other class of refused input -------------------------------------

struct Bad {
    const char* name;
    // The complete model text, usually GOOD with one line replaced. A replacement holding line
    // ends adds lines and moves the later ones down.
    std::string model;
    int code;
    // The message without the code and file name that read_error adds; the line number at its end
    // is part of the comparison.
    std::string description;
};

// Far beyond the 1024 characters a value may have. The message quotes the first 40 digits, so the
// error text stays short however long the input is.
std::string huge_number() { return std::string(2'000'000, '1'); }

std::string two_copies_of_element_1() {
    std::string m = with_line(GOOD, 9, "2");
    return with_line(m, 11, "1 2 3 4\n1 4 1 2\n1 2 3 4");
}

const std::vector<Bad>& bad_models() {
    // Built on the first call and kept, since the test goes through the table once per solver and
    // some models are megabytes long. The binary row gives its length, 20, because the text
    // contains zero bytes that would otherwise end it early.
    static const std::vector<Bad> cases = {
        {"letter in a real", with_line(GOOD, 5, "2 2.0 A3 0.0"), 6103,
         "real number expected for the Y coordinate, found 'A3' (line 5)"},
        {"letter in an integer", with_line(GOOD, 10, "1 4 X 2"), 6102,
         "integer expected for the material number, found 'X' (line 10)"},
        {"point in an integer", with_line(GOOD, 3, "4.0"), 6102,
         "integer expected for the node count, found '4.0' (line 3)"},
        {"exponent in an integer", with_line(GOOD, 21, "1E0"), 6102,
         "integer expected for the force count, found '1E0' (line 21)"},
        {"integer beyond 32 bits", with_line(GOOD, 9, "2147483648"), 6104,
         "integer for the element count beyond the 32-bit range, found '2147483648' (line 9)"},
        {"negative integer beyond 32 bits", with_line(GOOD, 16, "-2147483649 1"), 6104,
         "integer for a constrained node number beyond the 32-bit range, found '-2147483649' (line 16)"},
        {"real beyond a double", with_line(GOOD, 22, "3 1E999 -50.0"), 6105,
         "real number for the force FX beyond the range of a double, found '1E999' (line 22)"},
        {"negative real beyond a double", with_line(GOOD, 13, "1 1 -1.8D308 0.3 0.0 1.0"), 6105,
         "real number for Young's modulus E beyond the range of a double, found '-1.8D308' (line 13)"},
        {"binary garbage", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\n\xff\xfe\0\n\x01\x02\x03\xff\n", 20), 6102,
         "integer expected for the node count, found '\\x01\\x02\\x03\\xFF' (line 3)"},
        {"one enormous line", std::string(8'000'000, 'A'), 6101,
         "end of file while the node header line was expected (after line 1)"},
        {"a line longer than any model needs", with_line(GOOD, 2, std::string((1 << 24) + 1, 'H')), 6109,
         "a line of more than 16777216 characters (line 2)"},
        {"one enormous number", with_line(GOOD, 3, huge_number()), 6107,
         "value for the node count longer than 1024 characters, beginning '" + std::string(40, '1') +
             "...' (line 3)"},
        {"node count above the limit", with_line(GOOD, 3, "1073741824"), 6201,
         "node count 1073741824 is above the limit of 1073741823 (line 3)"},
        {"element count beyond its records", with_line(GOOD, 9, "3001"), 6102,
         "integer expected for an element number, found 'MATERIALS' (line 12)"},
        {"negative node count", with_line(GOOD, 3, "-4"), 6201, "node count -4 is negative (line 3)"},
        {"negative constraint count", with_line(GOOD, 15, "-1"), 6201, "constraint count -1 is negative (line 15)"},
        {"negative force count", with_line(GOOD, 21, "-2"), 6201, "force count -2 is negative (line 21)"},
        {"node number above the node count", with_line(GOOD, 7, "5 0.0 1.0 0.0"), 6201,
         "node number 5 is above the node count 4 (line 7)"},
        {"node number zero", with_line(GOOD, 7, "0 0.0 1.0 0.0"), 6201, "node number 0 is below 1 (line 7)"},
        {"element node above the node count", with_line(GOOD, 11, "1 2 3 7"), 6201,
         "element node 7 is above the node count 4 (line 11)"},
        {"element number above the element count", with_line(GOOD, 10, "2 4 1 2"), 6201,
         "element number 2 is above the element count 1 (line 10)"},
        {"material number above the limit", with_line(GOOD, 10, "1 4 3001 2"), 6201,
         "material number 3001 is above the limit of 3000 (line 10)"},
        {"material line numbered zero", with_line(GOOD, 13, "0 1 210000.0 0.3 0.0 1.0"), 6201,
         "material number 0 is below 1 (line 13)"},
        {"constrained node below 1", with_line(GOOD, 18, "-4 1"), 6201, "constrained node -4 is below 1 (line 18)"},
        {"loaded node above the node count", with_line(GOOD, 22, "9 100.0 -50.0"), 6201,
         "loaded node 9 is above the node count 4 (line 22)"},
        {"element that no element line defines", two_copies_of_element_1(), 6202,
         "element 2 is not defined by any element line (line 13)"},
        {"NPGAUSS above 4 on a quadrilateral", with_line(GOOD, 10, "1 4 1 5"), 6201,
         "quadrilateral 1 has 5 Gauss points per direction, above the limit of 4 (line 10)"},
        {"repeat count of zero", with_line(GOOD, 3, "0*1"), 6106,
         "repeat count of at least 1 expected for the node count, found '0*1' (line 3)"},
        {"repeat count beyond 32 bits", with_line(GOOD, 22, "3 99999999999*0"), 6106,
         "repeat count for the force FX beyond the 32-bit range, found '99999999999*0' (line 22)"},
        {"repeat count beyond 32 bits after zeros", with_line(GOOD, 22, "3 0002147483648*0"), 6106,
         "repeat count for the force FX beyond the 32-bit range, found '0002147483648*0' (line 22)"},
        {"carriage return inside a line", with_line(GOOD, 4, "1\r0.0\r0.0\r0.0"), 6102,
         "integer expected for a node number, found '1\\x0D0.0\\x0D0.0\\x0D0.0' (line 4)"},
        {"carriage return before the line end's", with_line(GOOD, 22, "3 100.0 -50.0\r\r"), 6103,
         "real number expected for the force FY, found '-50.0\\x0D' (line 22)"},
        {"repeat count that is not a number", with_line(GOOD, 22, "3 a*0 0"), 6106,
         "repeat count of at least 1 expected for the force FX, found 'a*0' (line 22)"},
        {"slash first on a count line", with_line(GOOD, 21, "/"), 6103,
         "real number expected for the acceleration ACC, found 'INERTIAL' (line 23)"},
        {"words where a header line was taken", with_line(GOOD, 12, "\nMATERIALS"), 6102,
         "integer expected for a material number, found 'MATERIALS' (line 13)"},
    };
    return cases;
}

// The same on either global system: the reader refuses before one is chosen.
const std::vector<std::vector<std::string>> SOLVERS = {{}, {"--solver", "sparse"}};

TEST(HostileInput, EveryClassIsRefusedWithItsLine) {
    for (const std::vector<std::string>& solver : SOLVERS)
        for (const Bad& b : bad_models()) {
            // Names the row and the solver in a failure, as the same row runs once for each entry
            // of SOLVERS.
            SCOPED_TRACE(std::string(b.name) + (solver.empty() ? "" : ", sparse"));
            Outcome o = run_model(b.model, -1, solver);
            EXPECT_EQ(o.run.status, 1);
            EXPECT_EQ(o.run.err, read_error(b.code, b.description));
            EXPECT_EQ(o.report, OLD_REPORT);
        }
}

// A count of a thousand million costs no more than the records that follow
// it: with the address space held to 1 GB, sizing the tables by the count
// would fail before the reads run out.
TEST(HostileInput, HugeCountsCostNothing) {
#if defined(__SANITIZE_ADDRESS__)
    const long long limit = -1;  // the sanitizer reserves more address space than any limit allows
#else
    // 1 GiB, little more than one byte for each record announced by a count of 1000000000.
    const long long limit = 1LL << 30;
#endif
    Outcome nodes = run_model(with_line(GOOD, 3, "1000000000"), limit);
    EXPECT_EQ(nodes.run.status, 1);
    EXPECT_EQ(nodes.run.err, read_error(6102, "integer expected for a node number, found 'ELEMENTS' (line 8)"));
    Outcome elements = run_model(with_line(GOOD, 9, "1000000000"), limit);
    EXPECT_EQ(elements.run.status, 1);
    EXPECT_EQ(elements.run.err, read_error(6102, "integer expected for an element number, found 'MATERIALS' (line 12)"));
    // The three lines end in "4" and a line end, so the character at size() - 2 is the count's one
    // digit. It gives way to the ten digits and the line end stays.
    Outcome truncated = run_model(first_lines(GOOD, 3).replace(first_lines(GOOD, 3).size() - 2, 1, "1000000000"), limit);
    EXPECT_EQ(truncated.run.status, 1);
    EXPECT_EQ(truncated.run.err, read_error(6101, "end of file while a node number was expected (after line 3)"));
    // Constraint and force counts size nothing: the reads simply run out.
    Outcome forces = run_model(with_line(GOOD, 21, "2000000000"), limit);
    EXPECT_EQ(forces.run.status, 1);
    EXPECT_EQ(forces.run.err, read_error(6102, "integer expected for a loaded node number, found 'INERTIAL' (line 23)"));
    EXPECT_EQ(forces.report, OLD_REPORT);
}

// A model within the capacities whose dense system does not fit in the memory
// given: the error report, not an abort.
TEST(HostileInput, ModelTooBigForTheMemoryGiven) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer reserves more address space than the limit allows";
#else
    std::string m = "5000 NODES, NOTHING ELSE\nNODES\n5000\n";
    // No element uses the nodes, so they can all lie at the origin; their number alone sets the
    // size of the system.
    for (int n = 1; n <= 5000; ++n) m += std::to_string(n) + " 0 0 0\n";
    m += "ELEMENTS\n0\nMATERIALS\nCONSTRAINTS\n0\nFORCES\n0\nINERTIAL\n0 0 1\n";
    // At two equations per node the system has 10000 unknowns, and a full square of 100 million
    // coefficients takes 800 MB at eight bytes each, against the 537 MB allowed here. No solver
    // option is given, so the default choice is what is tested.
    Outcome o = run_model(m, 512LL << 20);
    EXPECT_EQ(o.run.status, 1);
    EXPECT_EQ(o.run.err, error_report(6500, "ALLOCATE", "model store",
                                      "not enough memory for a model of 5000 nodes and 0 elements"));
    EXPECT_EQ(o.report, OLD_REPORT);
#endif
}

// A device of endless zeros is one endless line: refused within a fraction
// of a second.
TEST(HostileInput, EndlessInputIsRefused) {
    Folder dir;
    write_file(dir / "old.rep", OLD_REPORT);
    Result zero = run_planefe(dir.path, typed("/dev/zero", "old.rep"));
    EXPECT_EQ(zero.status, 1);
    EXPECT_EQ(zero.err, error_report(6109, "READ", "/dev/zero", "a line of more than 16777216 characters (line 1)"));
    EXPECT_EQ(read_file(dir / "old.rep"), OLD_REPORT);
}

// Past 2^31 lines the line is still named right (a pipe that brings them:
// seconds of work, too slow unoptimised).
TEST(HostileInput, LinesPastTheSignedRangeAreNamedRight) {
#if defined(PLANEFE_SANITIZED)
    GTEST_SKIP() << "2^31 lines take minutes in the unoptimised build";
#else
    Folder dir;
    write_file(dir / "old.rep", OLD_REPORT);
    // A pipe spares the disk a file of more than 2 GB: the lines are read as they are written.
    ASSERT_EQ(::mkfifo((dir / "lines.dat").c_str(), 0666), 0);
    // Empties the parent's output buffers before the fork, so the child does not start with a copy
    // of text still waiting to be written.
    std::fflush(nullptr);
    pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // Opening the pipe for writing waits until the program opens it for reading, so the child
        // can start first. It leaves through _exit, which keeps it from running the test program's
        // own exit handlers.
        std::FILE* f = std::fopen((dir / "lines.dat").c_str(), "wb");
        // 2^24 line ends, written 128 times, make 2^31 blank lines.
        std::string block(1 << 24, '\n');
        bool ok = f && std::fputs("TITLE\nNODES\n", f) >= 0;
        for (int k = 0; ok && k < 128; ++k) ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
        ok = ok && std::fputs("\n\n\n\n\nx\n", f) >= 0;
        ::_exit(f && std::fclose(f) == 0 && ok ? 0 : 1);
    }
    Result lines = run_planefe(dir.path, typed("lines.dat", "old.rep"));
    int ws = 0;
    ::waitpid(writer, &ws, 0);
    EXPECT_EQ(lines.status, 1);
    // Lines 3 to 2 + 2^31 + 5 hold nothing and are passed over; the x is on the next.
    EXPECT_EQ(lines.err, error_report(6102, "READ", "lines.dat",
                                      "integer expected for the node count, found 'x' (line 2147483656)"));
    EXPECT_EQ(read_file(dir / "old.rep"), OLD_REPORT);
#endif
}

// --- Input that is odd but valid runs as the good model does -----------------

TEST(HostileInput, OddButValidSpellingsGiveTheSameReport) {
    for (const std::vector<std::string>& solver : SOLVERS) {
        // The reference is made anew for each solver, because the two systems need not give the
        // same bytes.
        Outcome good = run_model(GOOD, -1, solver);
        ASSERT_EQ(good.run.status, 0) << good.run.err;
        // Without this check a run that wrote nothing would leave the old report as the reference,
        // and variants that wrote nothing would match it.
        ASSERT_NE(good.report, OLD_REPORT);

        std::string crlf_tabs;
        for (char c : GOOD) {
            if (c == '\n') crlf_tabs += "\r\n";
            else if (c == ' ') crlf_tabs += "\t";
            else crlf_tabs += c;
        }
        // Repeats beyond what a read needs are dropped with the rest of the line: in "2*1
        // 99999999*0.0" two items take 1, the others 0.0, and nothing spills into the next record.
        // A repeat with no value after the star stands for nulls, which leave items as they were.
        // Blank lines are passed over where a value is awaited, unlike at a header.
        const std::vector<std::pair<const char*, std::string>> variants = {
            {"tabs and carriage returns", crlf_tabs},
            {"a leading zero in a repeat count", with_line(GOOD, 17, "00000000002*1 99999999*0.0")},
            {"a million blanks before a value", with_line(GOOD, 3, std::string(1'000'000, ' ') + "4")},
            {"repeat count of millions", with_line(GOOD, 17, "2*1 99999999*0.0")},
            {"repeat count of millions for nulls", with_line(GOOD, 19, "1 1 0.0 99999999*")},
            {"no line end after the last line", GOOD.substr(0, GOOD.size() - 1)},
            {"blank lines between value records", with_line(GOOD, 4, "\n\n1 0.0 0.0 0.0")},
        };
        for (const auto& [name, model] : variants) {
            SCOPED_TRACE(std::string(name) + (solver.empty() ? "" : ", sparse"));
            Outcome o = run_model(model, -1, solver);
            EXPECT_EQ(o.run.status, 0) << o.run.err;
            EXPECT_EQ(o.run.err, "");
            EXPECT_EQ(o.report, good.report);
        }
    }
}

// A slash ends a read: the items after it keep the values of the read before
// (node 3's), so node 4 takes node 3's coordinates where the slash cuts them off.
TEST(HostileInput, SlashInEveryPositionOfANodeLine) {
    // Node 3 as the report echoes it. Searching for it joined to the expected line of node 4 shows
    // that the two are adjacent and that node 3 itself was not disturbed.
    const std::string node3 = "     3           2.000         1.000          .000\r\n";
    // In the last row the empty place between the commas is a null: X keeps 2.0, Y becomes 7.0,
    // and the slash leaves Z at node 3's zero.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"4/", "     4           2.000         1.000          .000\r\n"},
        {"4 0.0/", "     4            .000         1.000          .000\r\n"},
        {"4 0.0 7.0/", "     4            .000         7.000          .000\r\n"},
        {"4 0.0 7.0 3.0/", "     4            .000         7.000         3.000\r\n"},
        {"4,,7.0,/", "     4           2.000         7.000          .000\r\n"},
    };
    for (const auto& [line, echo] : cases) {
        SCOPED_TRACE(line);
        Outcome o = run_model(with_line(GOOD, 7, line));
        // Some of these shapes move node 4 onto or past its neighbours, so the outcome of the
        // solution is left open; what is ruled out is status 1, a refused input.
        EXPECT_NE(o.run.status, 1) << o.run.err;
        EXPECT_NE(o.report.find(node3 + echo), std::string::npos) << o.report.substr(0, 800);
    }
    // A slash first on the line keeps the node number too: node 3 is given
    // again and node 4 keeps zero coordinates.
    Outcome o = run_model(with_line(GOOD, 7, "/"));
    EXPECT_NE(o.report.find(node3 + "     4            .000          .000          .000\r\n"), std::string::npos)
        << o.report.substr(0, 800);
}

// A material that no line defines is warned about, naming the element and the
// material; the run then goes on with the zero properties it has: type code 0
// and E = 0 give the element no stiffness (so the system is singular, exit
// status 2) and no result lines, and the report is still written.
TEST(HostileInput, UndefinedMaterialIsWarnedAndTheRunGoesOn) {
    std::string m = with_line(GOOD, 10, "1 4 2 2");
    m = with_line(m, 13, "1 1 210000.0 0.3 0.0 1.0\n1 1 210000.0 0.3 0.0 1.0");
    Outcome o = run_model(m);
    EXPECT_EQ(o.run.status, 2);
    EXPECT_EQ(o.run.err,
              "warning: element 1 uses material 2, which no material line defines\n"
              "warning: the stiffness matrix is singular: nothing holds node 2 (its elements have no stiffness)\n");
    EXPECT_NE(o.run.out.find("LETTO MAT          2"), std::string::npos);
    // The echo of material 2: zeros throughout, with type code 0 in the middle.
    EXPECT_NE(o.report.find("\r\n   2     .0000E+00   .0000E+00   0    .0000E+00   .0000E+00\r\n"), std::string::npos);
}

// --- Bad input in a larger model: the console up to the fault ---------------

// Element kinds are 3, 4, 6, 8 and 9 nodes; any other number stops the run.
TEST(HostileInput, ElementTypeStopLeavesTheOldReport) {
    // Values below, between and above the accepted kinds, and a valid one with its sign changed.
    for (const char* type : {"2", "5", "7", "10", "-4"}) {
        SCOPED_TRACE(std::string("type ") + type);
        Folder f;
        std::string model = support::grid(9, 9, 2, 1, true);
        // The 9 is the length of the text searched for, the line of element 5 with the line ends
        // around it. Were it not found, replace would throw, so the test cannot pass on an
        // unchanged model.
        model.replace(model.find("\n5 4 1 2\n"), 9, std::string("\n5 ") + type + " 1 2\n");
        support::write_file(f / "bad.dat", model);
        support::write_file(f / "old.rep", "old report\r\n");
        support::Result r = support::run_planefe(f.path, "bad.dat\nold.rep\n");
        // The stop comes while the elements are being read, so the node count is shown and the
        // LETTO EL line is not.
        EXPECT_EQ(r.out, BANNER +
                             "\nLETTO NODI        100"
                             "\nATTENZIONE, TIPO ELEMENTO NON PREVISTO          5"
                             "\nStop - Program terminated.\n");
        EXPECT_EQ(r.err, "");
        // This stop is a message on the console followed by a normal exit, unlike the reading
        // errors, which use the error stream and status 1.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(support::read_file(f / "old.rep"), "old report\r\n");
    }
}

TEST(HostileInput, ReadingErrorsAndRefusedInput) {
    struct Case {
        std::string from, to;  // a replacement in the model
        // Spelled out in full instead of being built by error_report, so the layout of the message
        // is checked too.
        std::string err;
        // The last console text before the error, showing how far reading had got: a fault in the
        // node section still ends at the output file prompt, one among the elements after the node
        // count.
        std::string out_tail;
    };
    const Case cases[] = {
        {"\n12 1.0 1.0 0.0\n", "\n12 1.0 A3 0.0\n",
         "\nrun-time error F6103: READ(bad.dat)\n- real number expected for the Y coordinate, found 'A3' (line 15)\n",
         " TYPE OUTPUT FILE NAME    >   \n"},
        {"\n100\n", "\n100.0\n",
         "\nrun-time error F6102: READ(bad.dat)\n- integer expected for the node count, found '100.0' (line 3)\n",
         " TYPE OUTPUT FILE NAME    >   \n"},
        {"\n81\n", "\n3001\n",
         "\nrun-time error F6102: READ(bad.dat)\n- integer expected for an element number, found 'MATERIALS' (line 268)\n",
         "LETTO NODI        100\n"},
        {"ACCELERATION\n0.0 0.0 1.0\n", "ACCELERATION\n0.0 0.0\n",
         "\nrun-time error F6101: READ(bad.dat)\n- end of file while the direction CY was expected (after line 282)\n",
         "LETTO FORZE          1\n"},
    };
    for (const Case& c : cases) {
        Folder f;
        std::string model = support::grid(9, 9, 2, 1, true);
        // Stops with the missing text named, before replace is given a position that does not
        // exist.
        ASSERT_NE(model.find(c.from), std::string::npos) << c.from;
        model.replace(model.find(c.from), c.from.size(), c.to);
        support::write_file(f / "bad.dat", model);
        support::write_file(f / "old.rep", "old\r\n");
        support::Result r = support::run_planefe(f.path, "bad.dat\nold.rep\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.substr(r.out.size() - c.out_tail.size()), c.out_tail);
        EXPECT_EQ(support::read_file(f / "old.rep"), "old\r\n");
    }
}

}  // namespace

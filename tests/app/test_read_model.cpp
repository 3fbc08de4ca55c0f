// The free-format value reader and READ_MODEL, in process.
#include <gtest/gtest.h>

#include <cstdio>

#include "app/read_model.hpp"
#include "io/errors.hpp"
#include "io/files.hpp"
#include "model/model.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"

using namespace planefe;

namespace {

// A session whose input file holds `text` and whose console goes nowhere.
struct Fixture {
    support::Folder tmp;
    const std::string dir = tmp.path;
    std::FILE* sink = std::fopen("/dev/null", "w");
    Files S;
    Model M;
    explicit Fixture(const std::string& text) {
        support::write_file(dir + "/in.dat", text);
        std::string why;
        if (!S.input.open(dir + "/in.dat", why)) std::abort();
        S.con.out = sink;
        S.err = sink;
    }
    ~Fixture() {
        std::fclose(sink);
    }
};

struct ReadCase {
    const char* text;
    const char* kinds;          // one letter per item: i integer, d double
    std::vector<double> want;   // values after the read (items start at 7)
    int code;                   // 0, or the error expected
    const char* message = "";   // part of the error description
};

void run_case(const ReadCase& c) {
    Fixture f(c.text);
    std::vector<int> ints(8, 7);
    std::vector<double> dbls(8, 7.0);
    std::vector<Slot> slots;
    std::string k = c.kinds;
    for (std::size_t n = 0; n < k.size(); ++n)
        slots.push_back(k[n] == 'i' ? Slot{&ints[n], nullptr, "an item"} : Slot{nullptr, &dbls[n], "an item"});
    try {
        read_values(f.S, slots);
        ASSERT_EQ(c.code, 0) << c.text;
        for (std::size_t n = 0; n < k.size(); ++n) {
            double got = k[n] == 'i' ? ints[n] : dbls[n];
            EXPECT_EQ(got, c.want[n]) << c.text << " item " << n;
        }
    } catch (const IoError& e) {
        ASSERT_EQ(e.code, c.code) << c.text << ": " << e.description;
        EXPECT_EQ(e.stmt, "READ");
        EXPECT_NE(e.description.find(c.message), std::string::npos) << e.description;
    }
}

}  // namespace

TEST(Reader, FreeFormatValues) {
    const ReadCase cases[] = {
        {"1 2.5 3\n", "idd", {1, 2.5, 3}, 0},
        {"1,2.5,3\n", "idd", {1, 2.5, 3}, 0},
        {"1 , 2.5 ,\t3\n", "idd", {1, 2.5, 3}, 0},
        {"\t1\t-2.5e1\n", "id", {1, -25}, 0},
        {"1\n\n\n   \n2 3\n", "iii", {1, 2, 3}, 0},
        {"1 2 3 4 5\n9\n", "ii", {1, 2}, 0},
        {"1,,3\n", "iii", {1, 7, 3}, 0},
        {",2\n", "ii", {7, 2}, 0},
        {"1,\n2\n", "ii", {1, 2}, 0},
        {"1 2/ 3\n", "iii", {1, 2, 7}, 0},
        {"/\n", "ii", {7, 7}, 0},
        {"3*4\n", "iii", {4, 4, 4}, 0},
        {"2*1.5 9\n", "ddd", {1.5, 1.5, 9}, 0},
        {"2* 5\n", "iii", {7, 7, 5}, 0},
        {"99999999*0\n", "dd", {0, 0}, 0},
        {"+5 -0\n", "ii", {5, 0}, 0},
        {"1D3 2d-1 .5 5. 1E+2\n", "ddddd", {1000, 0.2, 0.5, 5, 100}, 0},
        {"1e-400\n", "d", {0}, 0},
        {"1 2\r\n", "ii", {1, 2}, 0},
        {"2147483647 -2147483648\n", "ii", {2147483647, -2147483648.0}, 0},
        {"1.5\n", "i", {}, E_INTEGER, "integer expected for an item, found '1.5' (line 1)"},
        {"\n\nA3\n", "i", {}, E_INTEGER, "found 'A3' (line 3)"},
        {"1E2\n", "i", {}, E_INTEGER, "'1E2'"},
        {"x\n", "d", {}, E_REAL, "real number expected for an item, found 'x' (line 1)"},
        {"1.0.0\n", "d", {}, E_REAL, "'1.0.0'"},
        {"1E\n", "d", {}, E_REAL, "'1E'"},
        {"-\n", "d", {}, E_REAL, "'-'"},
        {"2147483648\n", "i", {}, E_INT_RANGE, "beyond the 32-bit range"},
        {"-99999999999999999999\n", "i", {}, E_INT_RANGE, "beyond the 32-bit range"},
        {"1E999\n", "d", {}, E_REAL_RANGE, "beyond the range of a double, found '1E999' (line 1)"},
        {"0*1\n", "i", {}, E_REPEAT, "repeat count of at least 1"},
        {"-2*1\n", "i", {}, E_REPEAT, "'-2*1'"},
        {"99999999999*1\n", "i", {}, E_REPEAT, "repeat count for an item beyond the 32-bit range"},
        {"00000000002*7\n", "ii", {7, 7}, 0},
        {"02147483647*7 1\n", "i", {7}, 0},
        {"1\r2\n", "i", {}, E_INTEGER, "'1\\x0D2'"},
        {"1 2\n", "iii", {}, E_EOF, "end of file while an item was expected (after line 1)"},
        {"", "i", {}, E_EOF, "end of file while an item was expected (the file is empty)"},
        {"1\x01\n", "i", {}, E_INTEGER, "'1\\x01'"},
        {"3*x\n", "i", {}, E_INTEGER, "'x'"},
    };
    for (const ReadCase& c : cases) run_case(c);
}

TEST(Reader, AnEnormousValueIsRefusedWithoutBeingKept) {
    run_case({(std::string(100000, '1') + "\n").c_str(), "i", {}, E_TOO_LONG, "longer than 1024 characters"});
}

TEST(Reader, TextLinesHoldSeventyTwoCharacters) {
    Fixture f(std::string(100, 'T') + "\r\nshort\n");
    EXPECT_EQ(read_text(f.S, "a title"), std::string(72, 'T'));
    EXPECT_EQ(read_text(f.S, "a title"), "short" + std::string(67, ' '));
    try {
        read_text(f.S, "the node header line");
        FAIL();
    } catch (const IoError& e) {
        EXPECT_EQ(e.code, E_EOF);
        EXPECT_EQ(e.description, "end of file while the node header line was expected (after line 2)");
    }
}

namespace {

const char* HEAD = "title\nnodes\n";

}  // namespace

TEST(Reader, WorkingValuesPersistFromRecordToRecord) {
    // A slash or a null leaves the value of the previous read: node 2 gets the
    // Z of node 1, and the force record keeps FY of the record before it.
    Fixture f(std::string(HEAD) +
              "3\n1 1.0 2.0 3.5\n2,4.0,5.0/\n3 , , 6 7\n"
              "el\n1\n1 3 1 1\n1 2 3\nmat\n1 1 100. 0.25 0. 1.\n"
              "vinc\n2\n1 1\n1 1 0. 0.\n2 3\n"
              "forze\n2\n1 5. 6.\n3 7./\nacc\n9.81 0 -1\n");
    READ_MODEL(f.S, f.M);
    Model& M = f.M;
    EXPECT_EQ(M.COORD(3, 2), 3.5);
    // "3 , , 6 7": the first comma separates, the second stands for a null X.
    EXPECT_EQ(M.COORD(1, 3), 4.0);
    EXPECT_EQ(M.COORD(2, 3), 6.0);
    EXPECT_EQ(M.COORD(3, 3), 7.0);
    EXPECT_EQ(M.FNODE(1, 3), 7.0);
    EXPECT_EQ(M.FNODE(2, 3), 6.0);
    EXPECT_EQ(M.UBAR(1, 1), 0.0);
    EXPECT_EQ(M.UBAR(1, 2), FREE);  // kind 3 reads nothing more
    EXPECT_EQ(M.GX, 0.0);
    EXPECT_EQ(M.GY, -9.81);
}

TEST(Reader, ModelSectionsAsStored) {
    // Materials 1 and 3 are used, so three material lines are read; line 2
    // carries number 5, above NMAT, which is stored but not used. Two force
    // records for node 2: the second replaces the first. Flags 1 and 0
    // prescribe only UX. The direction (3, 4) gives GX = 6 and GY = 8.
    Fixture f(std::string(HEAD) +
              "4\n1 0 0 0\n2 1 0 0\n3 1 1 0\n4 0 1 0\n"
              "el\n2\n2 3 3 0\n1 2 3\n1 4 1 2\n1 2 3 4\n"
              "mat\n1 1 100. 0.25 1. 1.\n5 2 7. 0.1 0. 1.\n3 3 200. 0.3 2. 1.\n"
              "vinc\n2\n1 1\n1 0 0.5 0.7\n4 2\n10. 20.\n"
              "forze\n2\n2 1. 2.\n2 3. 4.\nacc\n10 3 4\n");
    READ_MODEL(f.S, f.M);
    Model& M = f.M;
    EXPECT_EQ(M.NMAT, 3);
    EXPECT_EQ(M.ELTYPE(1), 4);
    EXPECT_EQ(M.NPGAUSS(1), 2);
    EXPECT_EQ(M.ELTYPE(2), 3);
    EXPECT_EQ(M.CONNEC(4, 2), 0);
    EXPECT_EQ(M.NPGAUSS(2), 0);
    EXPECT_EQ(M.ANTYPE(5), 2);
    EXPECT_EQ(M.PROPS(1, 5), 7.0);
    EXPECT_EQ(M.PROPS(1, 2), 0.0);
    EXPECT_EQ(M.UBAR(1, 1), 0.5);
    EXPECT_EQ(M.UBAR(2, 1), FREE);
    EXPECT_EQ(M.SPRING(2, 4), 20.0);
    EXPECT_EQ(M.FNODE(1, 2), 3.0);
    EXPECT_EQ(M.FNODE(2, 2), 4.0);
    EXPECT_DOUBLE_EQ(M.GX, 6.0);
    EXPECT_DOUBLE_EQ(M.GY, 8.0);
}

TEST(Reader, RefusedInputNamesTheValueAndTheLine) {
    struct Case {
        std::string text;
        int code;
        const char* message;
    };
    std::string nodes = "2\n1 0 0 0\n2 1 0 0\n";
    std::string tail = "mat\n1 1 1. 0. 0. 1.\nvinc\n0\nforze\n0\nacc\n0 0 1\n";
    const Case cases[] = {
        {"1073741824\n", E_LIMIT, "node count 1073741824 is above the limit of 1073741823 (line 3)"},
        {"-1\n", E_LIMIT, "node count -1 is negative (line 3)"},
        {"1000000000\n", E_EOF, "end of file while a node number was expected (after line 3)"},
        {"2\n1 0 0 0\n3 1 0 0\n", E_LIMIT, "node number 3 is above the node count 2 (line 5)"},
        {"2\n1 0 0 0\n0 1 0 0\n", E_LIMIT, "node number 0 is below 1 (line 5)"},
        {nodes + "el\n3001\n", E_EOF, "end of file while an element number was expected (after line 7)"},
        {nodes + "el\n-3\n", E_LIMIT, "element count -3 is negative (line 7)"},
        {nodes + "el\n1\n2 3 1 1\n1 2 1\n", E_LIMIT, "element number 2 is above the element count 1 (line 8)"},
        {nodes + "el\n1\n1 3 3001 1\n1 2 1\n", E_LIMIT, "material number 3001 is above the limit of 3000"},
        {nodes + "el\n1\n1 3 0 1\n1 2 1\n", E_LIMIT, "material number 0 is below 1"},
        {nodes + "el\n1\n1 3 1 1\n1 2 3\n", E_LIMIT, "element node 3 is above the node count 2 (line 9)"},
        {nodes + "el\n1\n1 4 1 5\n1 2 1 2\n", E_LIMIT,
         "quadrilateral 1 has 5 Gauss points per direction, above the limit of 4 (line 8)"},
        {nodes + "el\n1\n1 8 1 5\n1 2 1 2 1 2 1 2\n", E_LIMIT,
         "quadrilateral 1 has 5 Gauss points per direction, above the limit of 4 (line 8)"},
        {nodes + "el\n1\n1 9 1 3\n1 2 1 2 1 2 1 2 3\n", E_LIMIT, "element node 3 is above the node count 2 (line 9)"},
        {nodes + "el\n1\n1 6 1 3\n1 2 1 2 0 2\n", E_LIMIT, "element node 0 is below 1 (line 9)"},
        {nodes + "el\n1\n1 8 1 3\n1 2 1 2\n1 2\n", E_EOF, "end of file while node 7 of an element was expected"},
        {nodes + "el\n2\n1 3 1 1\n1 2 1\n1 3 1 1\n1 2 1\n" + tail, E_UNDEFINED,
         "element 2 is not defined by any element line"},
        {nodes + "el\n0\nmat\nvinc\n1\n3 1\n", E_LIMIT, "constrained node 3 is above the node count 2 (line 11)"},
        {nodes + "el\n0\nmat\nvinc\n-4\n", E_LIMIT, "constraint count -4 is negative"},
        {nodes + "el\n0\nmat\nvinc\n0\nforze\n1\n9 1. 1.\n", E_LIMIT, "loaded node 9 is above the node count 2"},
    };
    for (const Case& c : cases) {
        Fixture f(HEAD + c.text);
        try {
            READ_MODEL(f.S, f.M);
            ADD_FAILURE() << c.text;
        } catch (const IoError& e) {
            EXPECT_EQ(e.code, c.code) << c.text;
            EXPECT_NE(e.description.find(c.message), std::string::npos) << e.description;
        }
    }
}

// Quadratic elements: their node lines, which may run on over several lines,
// fill CONNEC to their last node and leave the slots past it 0. The six-node
// triangle's NPG is stored as read, whatever it is.
TEST(Reader, QuadraticElementLines) {
    std::string nodes = "9\n";
    for (int n = 1; n <= 9; ++n) nodes += std::to_string(n) + " " + std::to_string(n % 3) + " " + std::to_string(n / 3) + " 0\n";
    Fixture f(HEAD + nodes + "el\n3\n1 8 1 3\n1 2 3 4 5 6 7 8\n2 9 1 4\n9 8 7 6\n5 4 3 2 1\n3 6 1 7\n4 5 6 7 8 9\n" +
              "mat\n1 1 1. 0. 0. 1.\nvinc\n0\nforze\n0\nacc\n0 0 1\n");
    READ_MODEL(f.S, f.M);
    const Model& M = f.M;
    ASSERT_EQ(M.NELEMS, 3);
    EXPECT_EQ(M.ELTYPE(1), QUAD8);
    EXPECT_EQ(M.ELTYPE(2), QUAD9);
    EXPECT_EQ(M.ELTYPE(3), TRIANGLE6);
    EXPECT_EQ(M.NPGAUSS(3), 7);
    const int want[3][9] = {{1, 2, 3, 4, 5, 6, 7, 8, 0}, {9, 8, 7, 6, 5, 4, 3, 2, 1}, {4, 5, 6, 7, 8, 9, 0, 0, 0}};
    for (int e = 1; e <= 3; ++e)
        for (int k = 1; k <= MAX_ELEMENT_NODES; ++k) EXPECT_EQ(M.CONNEC(k, e), want[e - 1][k - 1]) << e << " " << k;
}

TEST(Reader, TablesAreSizedOnlyOnceTheirRecordsAreThere) {
    // A line claiming a thousand million nodes or elements, then the end of the
    // file: no table exists when the reads run out.
    Fixture nodes(std::string(HEAD) + "1000000000\n1 0 0 0\n");
    EXPECT_THROW(READ_MODEL(nodes.S, nodes.M), IoError);
    EXPECT_TRUE(nodes.M.COORD.v.empty());
    Fixture elements(std::string(HEAD) + "2\n1 0 0 0\n2 1 0 0\nel\n1000000000\n1 3 1 1\n1 2 1\n");
    EXPECT_THROW(READ_MODEL(elements.S, elements.M), IoError);
    EXPECT_EQ(elements.M.COORD.v.size(), 6u);
    EXPECT_TRUE(elements.M.CONNEC.v.empty());
}

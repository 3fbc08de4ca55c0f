// The free-format value reader and READ_MODEL, in process.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <thread>

#include "app/read_model.hpp"
#include "io/errors.hpp"
#include "io/files.hpp"
#include "model/model.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"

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

// --- Large sections: lines parsed ahead on all threads ----------------------

namespace {

// What READ_MODEL made of `text`: the model, or the error that ended it.
struct Read {
    Model M;
    int code = 0;  // the error's, -1 for an orderly stop
    std::string description;
};

// Read from a regular file (lines parsed ahead) or from a pipe (value by
// value, the pipe never being read ahead).
Read read_model_text(const std::string& text, bool through_pipe) {
    support::Folder tmp;
    const std::string path = tmp.path + "/in.dat";
    std::thread writer;
    if (through_pipe) {
        if (::mkfifo(path.c_str(), 0666) != 0) std::abort();
        // A reader that stops early closes the pipe: the writer then ends on EPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        writer = std::thread([&] {
            int fd = ::open(path.c_str(), O_WRONLY);
            for (std::size_t at = 0; fd >= 0 && at < text.size();) {
                ssize_t n = ::write(fd, text.data() + at, text.size() - at);
                if (n <= 0) break;
                at += static_cast<std::size_t>(n);
            }
            if (fd >= 0) ::close(fd);
        });
    } else {
        support::write_file(path, text);
    }
    Read r;
    {
        std::FILE* sink = std::fopen("/dev/null", "w");
        Files S;
        S.con.out = sink;
        S.err = sink;
        std::string why;
        if (!S.input.open(path, why)) std::abort();
        try {
            READ_MODEL(S, r.M);
        } catch (const IoError& e) {
            r.code = e.code;
            r.description = e.description;
        } catch (const OrderlyStop&) {
            r.code = -1;
        }
        std::fclose(sink);
    }
    if (writer.joinable()) writer.join();
    return r;
}

void expect_same_model(const Model& a, const Model& b, const char* what) {
    EXPECT_EQ(a.NNODES, b.NNODES) << what;
    EXPECT_EQ(a.NELEMS, b.NELEMS) << what;
    EXPECT_EQ(a.NMAT, b.NMAT) << what;
    EXPECT_EQ(a.NVINC, b.NVINC) << what;
    EXPECT_EQ(a.NFORZE, b.NFORZE) << what;
    EXPECT_TRUE(a.COORD.v == b.COORD.v) << what;  // bit for bit: no NaN is read
    EXPECT_TRUE(a.CONNEC.v == b.CONNEC.v) << what;
    EXPECT_TRUE(a.ELTYPE.v == b.ELTYPE.v && a.ELMAT.v == b.ELMAT.v && a.NPGAUSS.v == b.NPGAUSS.v) << what;
    EXPECT_TRUE(a.PROPS.v == b.PROPS.v && a.ANTYPE.v == b.ANTYPE.v) << what;
    EXPECT_TRUE(a.UBAR.v == b.UBAR.v && a.SPRING.v == b.SPRING.v && a.FNODE.v == b.FNODE.v) << what;
    EXPECT_EQ(a.GX, b.GX) << what;
    EXPECT_EQ(a.GY, b.GY) << what;
}

// The lines of a model, and the same lines with some of them written in
// every other way a read takes alike.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(text.substr(at, nl - at));
    return lines;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const std::string& l : lines) s += l + "\n";
    return s;
}

std::vector<std::string> words(const std::string& line) {
    std::vector<std::string> w;
    std::istringstream in(line);
    for (std::string t; in >> t;) w.push_back(t);
    return w;
}

std::string spelt_otherwise(const std::string& line, int form) {
    std::vector<std::string> w = words(line);
    auto with = [&](const std::string& sep) {
        std::string s;
        for (std::size_t k = 0; k < w.size(); ++k) s += (k ? sep : "") + w[k];
        return s;
    };
    switch (form) {
        case 0: return with(",");                                      // commas
        case 1: return with(" ") + "\r";                               // a carriage return before the line feed
        case 2: return with("\t") + " / ignored";                      // tabs, a slash and text after it
        case 3: return "\n  \t\n" + with(" ");                         // blank lines before
        case 4: return w[0] + "\n" + with(" ").substr(w[0].size() + 1);  // the record over two lines
        case 5: return "0000" + with(" ") + " 7 x";                    // leading zeros, more than the record needs
        case 6: {                                                      // a repeat count for the last value
            std::string last = w.back();
            w.back() = "1*" + last;
            return with(" ");
        }
        default: {  // a D exponent, or a value longer than a plain one may be
            std::string last = w.back();
            w.back() = last.find('.') == std::string::npos ? last : last + "D0";
            if (w.back() == last) w.back() = std::string(70, '0') + last;
            return with(" ");
        }
    }
}

std::string large_model(int nx, int ny) {
    support::Grid g;
    g.nx = nx;
    g.ny = ny;
    g.skew_x = 0.1;
    g.skew_y = 1.0 / 3.0;
    g.z_wave = 0.25;
    return support::grid_model(g);
}

}  // namespace

TEST(Reader, LargeSectionsParsedAheadReadAsValueByValue) {
    // More than the 4 MiB parsed at once in each section.
    const std::string plain = large_model(400, 300);
    std::vector<std::string> lines = lines_of(plain);
    const std::size_t element_text = plain.find("\nELEMENTS\n"), material_text = plain.find("\nMATERIALS\n");
    ASSERT_GT(element_text, std::size_t{4} << 20);
    ASSERT_GT(material_text - element_text, std::size_t{4} << 20);
    // Odd spellings spread over both sections, first and last records included.
    const std::size_t elements = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), "ELEMENTS") - lines.begin());
    std::vector<std::string> odd = lines;
    int form = 0;
    for (std::size_t k = 3; k + 1 < lines.size() && lines[k] != "MATERIALS"; k += 997) {
        std::size_t at = k == elements || k == elements + 1 ? elements + 2 : k;
        odd[at] = spelt_otherwise(lines[at], form++ % 8);
    }
    odd[3] = spelt_otherwise(lines[3], 4);
    odd[elements - 1] = spelt_otherwise(lines[elements - 1], 1);
    odd[elements + 2] = spelt_otherwise(lines[elements + 2], 4);  // a header over two lines
    std::size_t materials = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), "MATERIALS") - lines.begin());
    odd[materials - 1] = spelt_otherwise(lines[materials - 1], 0);
    // The material record's leading null keeps the number the last element gave.
    odd[materials + 1] = "," + lines[materials + 1].substr(lines[materials + 1].find(' '));

    Read file = read_model_text(plain, false);
    ASSERT_EQ(file.code, 0) << file.description;
    ASSERT_EQ(file.M.NNODES, 401 * 301);
    Read odd_file = read_model_text(joined(odd), false);
    ASSERT_EQ(odd_file.code, 0) << odd_file.description;
    Read odd_pipe = read_model_text(joined(odd), true);
    ASSERT_EQ(odd_pipe.code, 0) << odd_pipe.description;
    expect_same_model(odd_file.M, file.M, "odd spellings, regular file");
    expect_same_model(odd_pipe.M, file.M, "odd spellings, pipe");
    EXPECT_EQ(file.M.COORD(2, 2), 1.0 / 3.0);
}

TEST(Reader, FaultsDeepInLargeSectionsAreNamedAsValueByValue) {
    // Enough for every thread to parse lines of its own.
    const std::vector<std::string> lines = lines_of(large_model(180, 120));
    const std::size_t elements = static_cast<std::size_t>(std::find(lines.begin(), lines.end(), "ELEMENTS") - lines.begin());
    const std::size_t node = 20003, header = elements + 2 + 2 * 9001;  // 0-based: file lines node + 1, header + 1
    struct Case {
        std::size_t line;
        std::string text;
        int code;  // -1 for the orderly stop of an unknown element kind
    };
    const Case cases[] = {
        {node, "20001 1.0 x 0.0", E_REAL},
        {node, "20001 1.0 1E400 0.0", E_REAL_RANGE},
        {node, "0 1.0 2.0 0.0", E_LIMIT},
        {node, "99999999999 1.0 2.0 0.0", E_INT_RANGE},
        {node, "20001 1.0 2.0 0*5", E_REPEAT},
        {header, "9002 5 1 2", -1},
        {header, "9002 4 1 9", E_LIMIT},
        {header, "9002 4 0 2", E_LIMIT},
        {header, "99999 4 1 2", E_LIMIT},
        {header + 1, "1 2 3 0", E_LIMIT},
        // The next header's first value is read as the fourth node, and the
        // node line after it as a header naming no kind.
        {header + 1, "1 2 3", -1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> bad = lines;
        bad[c.line] = c.text;
        Read file = read_model_text(joined(bad), false);
        Read pipe = read_model_text(joined(bad), true);
        EXPECT_EQ(file.code, c.code) << c.text << ": " << file.description;
        EXPECT_EQ(file.code, pipe.code) << c.text;
        EXPECT_EQ(file.description, pipe.description) << c.text;
    }
    std::vector<std::string> bad = lines;
    bad[node] = "20001 1.0 x 0.0";
    EXPECT_EQ(read_model_text(joined(bad), false).description,
              "real number expected for the Y coordinate, found 'x' (line 20004)");
}

// Runs of the program on models of a few thousand elements, which assembly,
// recovery and the report share among threads: the console, the warnings,
// the report and a fault are the same for any thread count.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>

#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"
#include "support/process.hpp"

using namespace fixtures;
using namespace support;

namespace {

// A block of nx x ny unit cells whose kinds cycle through two three-node
// triangles (the second numbered clockwise every seventh cell), a four-node
// quadrilateral, two six-node triangles, an eight- and a nine-node
// quadrilateral; two materials, plane stress and plane strain, by column.
// The left edge is clamped, the right top corner loaded, gravity acts.
// Nodes no element uses are left out. `material_of(e)` may give an element
// another material.
struct MixedBlock {
    int nx = 80, ny = 50;  // over 5000 elements: more than one batch of assembly
    std::map<int, int> material_of;  // element -> material
    std::string materials = "1 1 2.1E5 0.3 7.8E-9 1.0\n2 2 7.0E4 0.33 2.7E-9 1.0\n";
    mutable std::vector<int> kinds;  // of every element, as text() made them

    std::string text() const {
        int w = 2 * nx + 1;
        std::vector<int> id(static_cast<std::size_t>(w) * (2 * ny + 1), 0);
        struct El {
            std::vector<int> points;  // grid points, later node numbers
            int npg;
            int mat;
        };
        std::vector<El> els;
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                auto p = [&](int di, int dj) { return (2 * j + dj) * w + 2 * i + di; };
                int mat = 1 + i % 2;
                switch ((i + 3 * j) % 5) {
                    case 0: {
                        bool clockwise = (i + j * nx) % 7 == 0;
                        els.push_back({{p(0, 0), p(2, 0), p(2, 2)}, 1, mat});
                        if (clockwise)
                            els.push_back({{p(0, 0), p(0, 2), p(2, 2)}, 1, mat});
                        else
                            els.push_back({{p(0, 0), p(2, 2), p(0, 2)}, 1, mat});
                        break;
                    }
                    case 1:
                        els.push_back({{p(0, 0), p(2, 0), p(2, 2), p(0, 2)}, 2, mat});
                        break;
                    case 2:
                        els.push_back({{p(0, 0), p(2, 0), p(2, 2), p(1, 0), p(2, 1), p(1, 1)}, 3, mat});
                        els.push_back({{p(0, 0), p(2, 2), p(0, 2), p(1, 1), p(1, 2), p(0, 1)}, 3, mat});
                        break;
                    case 3:
                        els.push_back({{p(0, 0), p(2, 0), p(2, 2), p(0, 2), p(1, 0), p(2, 1), p(1, 2), p(0, 1)}, 3, mat});
                        break;
                    default:
                        els.push_back(
                            {{p(0, 0), p(2, 0), p(2, 2), p(0, 2), p(1, 0), p(2, 1), p(1, 2), p(0, 1), p(1, 1)}, 3, mat});
                }
            }
        kinds.clear();
        for (El& e : els) {
            kinds.push_back(static_cast<int>(e.points.size()));
            for (int q : e.points) id[static_cast<std::size_t>(q)] = 1;
        }
        std::string nodes;
        int n = 0;
        for (std::size_t q = 0; q < id.size(); ++q) {
            if (!id[q]) continue;
            id[q] = ++n;
            nodes += std::to_string(n) + " " + std::to_string(static_cast<double>(q % w) / 2) + " " +
                     std::to_string(static_cast<double>(q / w) / 2) + " 0.0\n";
        }
        std::string elements;
        for (std::size_t k = 0; k < els.size(); ++k) {
            int e = static_cast<int>(k) + 1;
            auto m = material_of.find(e);
            int mat = m == material_of.end() ? els[k].mat : m->second;
            elements += std::to_string(e) + " " + std::to_string(els[k].points.size()) + " " + std::to_string(mat) +
                        " " + std::to_string(els[k].npg) + "\n";
            for (std::size_t a = 0; a < els[k].points.size(); ++a) {
                if (a) elements += ' ';
                elements += std::to_string(id[static_cast<std::size_t>(els[k].points[a])]);
            }
            elements += "\n";
        }
        std::string supports;
        int held = 0;
        for (int j = 0; j <= 2 * ny; ++j)
            if (int node = id[static_cast<std::size_t>(j) * w]) {
                supports += std::to_string(node) + " 1\n1 1 0.0 0.0\n";
                ++held;
            }
        int tip = id[id.size() - 1];
        return "MIXED BLOCK\nNODES\n" + std::to_string(n) + "\n" + nodes + "ELEMENTS\n" + std::to_string(els.size()) +
               "\n" + elements + "MATERIALS\n" + materials + "CONSTRAINTS\n" + std::to_string(held) + "\n" + supports +
               "FORCES\n1\n" + std::to_string(tip) + " 0.0 -100.0\nINERTIAL\n9810.0 0.0 -1.0\n";
    }
};

struct Outcome {
    Result r;
    std::string report;
};

Outcome run_with(const std::string& model, const std::vector<std::string>& args, long long file_limit = -1) {
    Folder dir;
    write_file(dir / "model.dat", model);
    write_file(dir / "old.rep", OLD_REPORT);
    Options opt;
    opt.args = args;
    opt.file_limit = file_limit;
    Outcome out;
    out.r = run_planefe(dir.path, typed("model.dat", "old.rep"), opt);
    out.report = read_file(dir / "old.rep");
    // Nothing is left behind but the two files.
    EXPECT_EQ(list(dir.path), (std::vector<std::string>{"model.dat", "old.rep"}));
    return out;
}

TEST(Threads, SparseRunsGiveTheSameBytesForAnyThreadCount) {
    std::string model = MixedBlock{}.text();
    Outcome one = run_with(model, {"--solver", "sparse", "--threads", "1"});
    ASSERT_EQ(one.r.status, 0) << one.r.err;
    // The clockwise triangles are named, in element order.
    EXPECT_NE(one.r.err.find("warning: triangle 2 is numbered clockwise"), std::string::npos);
    EXPECT_NE(one.report.find("DEFORMAZIONI E TENSIONI"), std::string::npos);
    for (const char* threads : {"4", "7"}) {
        SCOPED_TRACE(threads);
        Outcome many = run_with(model, {"--solver", "sparse", "--threads", threads});
        EXPECT_EQ(many.r.status, 0);
        EXPECT_EQ(many.r.out, one.r.out);
        EXPECT_EQ(many.r.err, one.r.err);
        EXPECT_TRUE(many.report == one.report) << "the reports differ";
    }
}

// A large report goes to its temporary file while it is made; a disk that
// fills on the way leaves the old report as it was and no temporary file.
// Written ahead in blocks while it is made, a report of several blocks has
// the bytes of the same report written whole at the end (to a pipe, which
// takes nothing ahead); a file-size limit that stops the second block
// part-way ends the run as a full disk does.
TEST(Threads, AReportWrittenAheadInBlocksIsTheReportWrittenWhole) {
    // A small system with a long report: 3000 quadrilaterals of 4 x 4
    // points, four load cases.
    support::Grid g;
    g.nx = 60;
    g.ny = 50;
    g.npg = 4;
    std::string model = support::grid_model(g);
    for (int c = 2; c <= 4; ++c)
        model += "*CASE case" + std::to_string(c) + "\n*FORCES\n1\n" + std::to_string(100 * c) + " 1.0 -2.0\n";
    Outcome ahead = run_with(model, {"--solver", "sparse"});
    ASSERT_EQ(ahead.r.status, 0) << ahead.r.err;
    ASSERT_GT(ahead.report.size(), std::size_t{16} << 20) << "the report must span two blocks of 8 MB and more";

    Folder dir;
    write_file(dir / "model.dat", model);
    ASSERT_EQ(::mkfifo((dir / "pipe.rep").c_str(), 0666), 0);
    // Held open for reading and writing here, the pipe never blocks the
    // run's opens; it is drained on a thread of its own until the run ends.
    int fd = ::open((dir / "pipe.rep").c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string whole;
    std::atomic<bool> ended{false};
    std::thread reader([&] {
        char buf[1 << 16];
        for (;;) {
            bool last = ended.load();
            pollfd p{fd, POLLIN, 0};
            ::poll(&p, 1, 50);
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0) whole.append(buf, static_cast<std::size_t>(n));
            if (last) return;
        }
    });
    Options opt;
    opt.args = {"--solver", "sparse"};
    Result piped = run_planefe(dir.path, typed("model.dat", "pipe.rep"), opt);
    ended = true;
    reader.join();
    ::close(fd);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, ahead.r.out);
    EXPECT_TRUE(whole == ahead.report) << "the reports differ";

    Outcome limited = run_with(model, {"--solver", "sparse"}, 12 << 20);
    EXPECT_EQ(limited.r.status, 1);
    EXPECT_EQ(limited.r.err.substr(limited.r.err.find("\nrun-time error")),
              error_report(6301, "WRITE", "old.rep", "the report cannot be written: File too large"));
    EXPECT_EQ(limited.report, OLD_REPORT);
}

TEST(Threads, ALargeReportThatFillsTheDiskLeavesTheOldOne) {
    std::string model = MixedBlock{}.text();
    Outcome full = run_with(model, {"--solver", "sparse"}, 1 << 20);
    EXPECT_EQ(full.r.status, 1);
    EXPECT_EQ(full.r.err.substr(full.r.err.find("\nrun-time error")),
              error_report(6301, "WRITE", "old.rep", "the report cannot be written: File too large"));
    EXPECT_EQ(full.report, OLD_REPORT);
}

TEST(Threads, TheExactPathGivesTheSameBytesForAnyThreadCount) {
    MixedBlock b;
    b.nx = 16;
    b.ny = 12;  // about 270 elements, within the capacities
    std::string model = b.text();
    Outcome one = run_with(model, {"--threads", "1"});
    ASSERT_EQ(one.r.status, 0) << one.r.err;
    Outcome many = run_with(model, {"--threads", "7"});
    EXPECT_EQ(many.r.out, one.r.out);
    EXPECT_EQ(many.r.err, one.r.err);
    EXPECT_TRUE(many.report == one.report) << "the reports differ";
}

// The warning lines of `err` about elements numbered below `limit`.
std::string warnings_before(const std::string& err, int limit) {
    std::string out;
    for (std::size_t at = 0; at < err.size();) {
        std::size_t end = err.find('\n', at);
        std::string line = err.substr(at, end - at + 1);
        at = end + 1;
        std::size_t k = line.find("triangle ");
        if (k == std::string::npos) k = line.find("quadrilateral ");
        if (k != std::string::npos && std::stoi(line.substr(line.find(' ', k) + 1)) < limit) out += line;
    }
    return out;
}

// Two elements whose routines fault in different ways, far apart in the
// numbering: the run names the fault of the one first in element order,
// after the warnings of the elements before it, whatever the thread count.
TEST(Threads, AFaultInAssemblyIsTheFirstInElementOrder) {
    // Material 3: plane stress with NU = 1 (1 - NU NU is zero); material 4:
    // E near 1E308, whose elasticity matrix overflows.
    const std::string materials = "1 1 2.1E5 0.3 7.8E-9 1.0\n2 2 7.0E4 0.33 2.7E-9 1.0\n"
                                  "3 1 1000.0 1.0 0.0 1.0\n4 1 1.7E308 0.3 0.0 1.0\n";
    struct Case {
        const char* solver;
        int nx, ny, early, late;
    };
    // The exact system on a block within the capacities, the sparse one on
    // the large block.
    const Case cases[] = {{"exact", 16, 12, 50, 250}, {"sparse", 80, 50, 300, 5000}};
    for (const Case& c : cases) {
        MixedBlock plain;
        plain.nx = c.nx;
        plain.ny = c.ny;
        Outcome clean = run_with(plain.text(), {"--solver", c.solver, "--threads", "1"});
        ASSERT_EQ(clean.r.status, 0) << clean.r.err;
        for (bool divide_first : {true, false}) {
            MixedBlock b;
            b.nx = c.nx;
            b.ny = c.ny;
            b.materials = materials;
            int divide = divide_first ? c.early : c.late, overflow = divide_first ? c.late : c.early;
            b.material_of = {{divide, 3}, {overflow, 4}};
            std::string model = b.text();
            std::string kind = divide_first ? "divide by zero" : "overflow";
            for (const char* threads : {"1", "7"}) {
                SCOPED_TRACE(std::string(c.solver) + ", " + kind + ", threads " + threads);
                Outcome r = run_with(model, {"--solver", c.solver, "--threads", threads});
                EXPECT_EQ(r.r.status, 1);
                std::string tail = "\nrun-time error F6400: floating-point fault\n- floating-point error: " + kind + "\n";
                ASSERT_GE(r.r.err.size(), tail.size());
                EXPECT_EQ(r.r.err.substr(r.r.err.size() - tail.size()), tail);
                // The material that divides by zero is named first, then the
                // warnings of the elements before the fault, all of them.
                std::string before = r.r.err.substr(0, r.r.err.size() - tail.size());
                EXPECT_EQ(before, "warning: material 3: NU = 1 divides by zero in plane stress (1 - NU^2 = 0)\n" +
                                      warnings_before(clean.r.err, c.early));
                EXPECT_EQ(r.report, OLD_REPORT);
            }
        }
    }
}

// A plane stress element of zero stiffness (E = 0) among stiff ones: the
// system is solved, and the recovery of its strains divides by E. The fault
// ends the run the same way whatever the thread count.
TEST(Threads, AFaultInTheRecoveryEndsTheRun) {
    MixedBlock b;
    b.materials += "3 1 0.0 0.3 0.0 1.0\n";
    // A four-node element of the second batch: its corners are shared with
    // its neighbours.
    b.text();
    int soft = 0;
    for (std::size_t e = 4500; e <= b.kinds.size() && !soft; ++e)
        if (b.kinds[e - 1] == 4) soft = static_cast<int>(e);
    ASSERT_GT(soft, 0);
    b.material_of = {{soft, 3}};
    std::string model = b.text();
    for (const char* threads : {"1", "7"}) {
        SCOPED_TRACE(threads);
        Outcome r = run_with(model, {"--solver", "sparse", "--threads", threads});
        EXPECT_EQ(r.r.status, 1);
        std::string tail = "\nrun-time error F6400: floating-point fault\n- floating-point error: divide by zero\n";
        ASSERT_GE(r.r.err.size(), tail.size());
        EXPECT_EQ(r.r.err.substr(r.r.err.size() - tail.size()), tail);
        EXPECT_EQ(r.report, OLD_REPORT);
    }
}

}  // namespace

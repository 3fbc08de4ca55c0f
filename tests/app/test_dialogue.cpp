// The console dialogue, the opening of the files and the ways a run ends,
// through the real executable.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"
#include "support/process.hpp"

namespace {

using fixtures::BANNER;

const std::string PROGRESS_100 =
    "\nLETTO NODI        100"
    "\nLETTO EL         81"
    "\nLETTO MAT          1"
    "\nLETTO VINC          3"
    "\nLETTO FORZE          1"
    "\nLETTO FORZE INERZIALI"
    "\n "
    "\n..... SOLUZIONE ......NEQ=        200\n";

const std::string LAYER = "\nFile name missing or blank - please enter file name\n";

struct Folder {
    support::Folder tmp;
    const std::string dir = tmp.path;
    Folder() { support::write_file(dir + "/grid.dat", support::grid(9, 9, 2, 1, true)); }
    std::string path(const std::string& name) const { return tmp / name; }
};

}  // namespace

TEST(Dialogue, NormalRun) {
    Folder f;
    support::Result r = support::run_planefe(f.dir, "grid.dat\ngrid.rep\n");
    EXPECT_EQ(r.out, BANNER + PROGRESS_100);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::string report = support::read_file(f.path("grid.rep"));
    EXPECT_EQ(report.substr(0, 52), " =================================================\r\n");
    EXPECT_NE(report.find("\r\n REAZIONI VINCOLARI\r\n"), std::string::npos);
}

TEST(Dialogue, NamesAreTrimmedAndCutToTwelveCharacters) {
    Folder f;
    // Leading and trailing blanks are ignored when opening.
    support::Result r = support::run_planefe(f.dir, "   grid.dat   \n  out.rep\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(support::exists(f.path("out.rep")));
    // Only the first 12 characters are used: "grid.dat.longer" opens "grid.dat.lon".
    support::write_file(f.path("grid.dat.lon"), support::grid(9, 9, 2, 1, true));
    r = support::run_planefe(f.dir, "grid.dat.longer\nreport-file-name.txt\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(support::exists(f.path("report-file-")));
}

TEST(Dialogue, MissingInputFileWithoutArguments) {
    Folder f;
    support::Result r = support::run_planefe(f.dir, "nofile.dat\ngrid.rep\n");
    EXPECT_EQ(r.out, BANNER + "\n FILE nofile.dat NON APRIBILE " + LAYER + "UNIT 1? \n");
    EXPECT_EQ(r.err, "\nrun-time error F6010: READ(console)\n"
                     "- end of standard input while a file name for unit 1 was expected\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Dialogue, MissingInputFileTakesTheNextArgument) {
    Folder f;
    support::Result r = support::run_planefe(f.dir, "nofile.dat\ngrid.rep\n", {.args = {"grid.dat"}});
    EXPECT_EQ(r.out, BANNER + "\n FILE nofile.dat NON APRIBILE " + PROGRESS_100);
    EXPECT_EQ(r.status, 0);
}

TEST(Dialogue, FallBackDialogueRepeatsWhileTheLineIsEmpty) {
    Folder f;
    support::Result r = support::run_planefe(f.dir, "nofile.dat\ngrid.rep\n\n" + f.path("grid.dat") + "\n");
    // The name typed at "UNIT 1? " is not cut to 12 characters; the record
    // after the open prompt brings no line break of its own.
    EXPECT_EQ(r.out, BANNER + "\n FILE nofile.dat NON APRIBILE " + LAYER + "UNIT 1? " + LAYER + "UNIT 1? " + " " +
                         PROGRESS_100.substr(1));
    EXPECT_EQ(r.status, 0);
}

TEST(Dialogue, FallBackNameThatCannotBeOpenedEndsTheRun) {
    Folder f;
    support::Result r = support::run_planefe(f.dir, "nofile.dat\ngrid.rep\n", {.args = {"other.dat"}});
    EXPECT_EQ(r.err, "\nrun-time error F6001: OPEN(other.dat)\n"
                     "- the input file cannot be opened: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Dialogue, BlankNamesAreObtainedAtOnce) {
    Folder f;
    support::Result r = support::run_planefe(f.dir, "\n   \n", {.args = {"grid.dat", "blank.rep"}});
    EXPECT_EQ(r.out, BANNER + PROGRESS_100);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(support::exists(f.path("blank.rep")));

    r = support::run_planefe(f.dir, "\ngrid.rep\ngrid.dat\n");
    EXPECT_EQ(r.out, BANNER + LAYER + "UNIT 1? " + " " + PROGRESS_100.substr(1));
    EXPECT_EQ(r.status, 0);
}

TEST(Dialogue, ReportThatCannotBeOpenedIsNamedAtTheFirstRecord) {
    Folder f;
    support::Result r = support::run_planefe(f.dir, "grid.dat\nno/such.rep\n" + f.path("late.rep") + "\n");
    EXPECT_EQ(r.out, BANNER + "\n FILE no/such.rep NON APRIBILE " + PROGRESS_100.substr(0, PROGRESS_100.size() - 1) +
                         LAYER + "UNIT 2? \n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(support::exists(f.path("late.rep")));
}

TEST(Dialogue, EndOfStandardInputWhileANameIsRead) {
    Folder f;
    support::Result r = support::run_planefe(f.dir, "grid.dat\n");
    EXPECT_EQ(r.out, BANNER.substr(0, BANNER.find(" TYPE OUTPUT")) + " TYPE OUTPUT FILE NAME    > \n");
    EXPECT_EQ(r.err, "\nrun-time error F6010: READ(console)\n- end of standard input while a file name was expected\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Dialogue, ElementTypeStopLeavesTheOldReport) {
    Folder f;
    std::string model = support::grid(9, 9, 2, 1, true);
    model.replace(model.find("\n5 4 1 2\n"), 9, "\n5 6 1 2\n");
    support::write_file(f.path("bad.dat"), model);
    support::write_file(f.path("old.rep"), "old report\r\n");
    support::Result r = support::run_planefe(f.dir, "bad.dat\nold.rep\n");
    EXPECT_EQ(r.out, BANNER +
                         "\nLETTO NODI        100"
                         "\nATTENZIONE, TIPO ELEMENTO NON PREVISTO          5"
                         "\nStop - Program terminated.\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(support::read_file(f.path("old.rep")), "old report\r\n");
}

TEST(Dialogue, ReadingErrorsAndRefusedInput) {
    struct Case {
        std::string from, to;  // a replacement in the model
        std::string err;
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
         "\nrun-time error F6201: READ(bad.dat)\n- element count 3001 is above the limit of 3000 (line 105)\n",
         "LETTO NODI        100\n"},
        {"ACCELERATION\n0.0 0.0 1.0\n", "ACCELERATION\n0.0 0.0\n",
         "\nrun-time error F6101: READ(bad.dat)\n- end of file while the direction CY was expected (after line 282)\n",
         "LETTO FORZE          1\n"},
    };
    for (const Case& c : cases) {
        Folder f;
        std::string model = support::grid(9, 9, 2, 1, true);
        ASSERT_NE(model.find(c.from), std::string::npos) << c.from;
        model.replace(model.find(c.from), c.from.size(), c.to);
        support::write_file(f.path("bad.dat"), model);
        support::write_file(f.path("old.rep"), "old\r\n");
        support::Result r = support::run_planefe(f.dir, "bad.dat\nold.rep\n");
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out.substr(r.out.size() - c.out_tail.size()), c.out_tail);
        EXPECT_EQ(support::read_file(f.path("old.rep")), "old\r\n");
    }
}

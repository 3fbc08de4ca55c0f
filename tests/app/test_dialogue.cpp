// The console dialogue and the file layer's naming of the files, through the
// real executable.
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"
#include "support/models.hpp"
#include "support/process.hpp"

namespace {

using namespace fixtures;
using namespace support;

// Progress of the grid model: 10 x 10 nodes, 9 x 9 elements and 2 * 100 = 200 equations. Every
// record carries its line break in front, so a test drops the first character where the record
// continues an open "UNIT" prompt.
const std::string PROGRESS_100 =
    "\nLETTO NODI        100"
    "\nLETTO EL         81"
    "\nLETTO MAT          1"
    "\nLETTO VINC          3"
    "\nLETTO FORZE          1"
    "\nLETTO FORZE INERZIALI"
    "\n "
    "\n..... SOLUZIONE ......NEQ=        200\n";

// The request without its "UNIT" line. Its leading line break is dropped where it follows a prompt
// that is still open.
const std::string LAYER = "\nFile name missing or blank - please enter file name\n";

// A folder holding the grid model as grid.dat.
struct GridFolder {
    // Declared before dir, which is initialized from it; members are built in the order of
    // declaration.
    support::Folder tmp;
    const std::string dir = tmp.path;
    GridFolder() { support::write_file(dir + "/grid.dat", support::grid(9, 9, 2, 1, true)); }
    std::string path(const std::string& name) const { return tmp / name; }
};

}  // namespace

TEST(Dialogue, NormalRun) {
    GridFolder f;
    support::Result r = support::run_planefe(f.dir, "grid.dat\ngrid.rep\n");
    EXPECT_EQ(r.out, BANNER + PROGRESS_100);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
    std::string report = support::read_file(f.path("grid.rep"));
    // The first 52 characters are one blank, 49 equals signs and the CR LF that ends the record.
    EXPECT_EQ(report.substr(0, 52), " =================================================\r\n");
    EXPECT_NE(report.find("\r\n REAZIONI VINCOLARI\r\n"), std::string::npos);
}

TEST(Dialogue, NamesAreTrimmedAndCutToTwelveCharacters) {
    GridFolder f;
    // Leading and trailing blanks are ignored when opening.
    support::Result r = support::run_planefe(f.dir, "   grid.dat   \n  out.rep\n");
    // The padded input name has 14 characters but its last letter is the 11th, so a cut at 12
    // takes only blanks away.
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(support::exists(f.path("out.rep")));
    // Only the first 12 characters are used: "grid.dat.longer" opens "grid.dat.lon".
    support::write_file(f.path("grid.dat.lon"), support::grid(9, 9, 2, 1, true));
    // No file has the full name "grid.dat.longer" and no further line is typed, so status 0 needs
    // the shortened name to open.
    r = support::run_planefe(f.dir, "grid.dat.longer\nreport-file-name.txt\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(support::exists(f.path("report-file-")));
}

TEST(Dialogue, MissingInputFileWithoutArguments) {
    GridFolder f;
    support::Result r = support::run_planefe(f.dir, "nofile.dat\ngrid.rep\n");
    // Both console names are used up and there are no arguments, so the request meets the end of
    // input. The prompt's line is closed before the run ends.
    EXPECT_EQ(r.out, BANNER + "\n FILE nofile.dat NON APRIBILE " + LAYER + "UNIT 1? \n");
    // The message keeps the first cause, the file that could not be opened, beside the end of
    // input that stopped the run.
    EXPECT_EQ(r.err, "\nrun-time error F6010: READ(console)\n"
                     "- end of standard input while a file name for unit 1 was expected (the input file "
                     "nofile.dat cannot be opened: No such file or directory)\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Dialogue, MissingInputFileTakesTheNextArgument) {
    GridFolder f;
    support::Result r = support::run_planefe(f.dir, "nofile.dat\ngrid.rep\n", {.args = {"grid.dat"}});
    // An argument answers the request silently: neither LAYER nor a "UNIT" prompt is shown.
    EXPECT_EQ(r.out, BANNER + "\n FILE nofile.dat NON APRIBILE " + PROGRESS_100);
    EXPECT_EQ(r.status, 0);
}

TEST(Dialogue, FallBackDialogueRepeatsWhileTheLineIsEmpty) {
    GridFolder f;
    // The first two lines answer the console prompts, the empty third makes the request repeat,
    // and the fourth gives the full path.
    support::Result r = support::run_planefe(f.dir, "nofile.dat\ngrid.rep\n\n" + f.path("grid.dat") + "\n");
    // The name typed at "UNIT 1? " is not cut to 12 characters; the line after
    // the open prompt, the repeated request as well as the next record, brings
    // no line break of its own.
    EXPECT_EQ(r.out, BANNER + "\n FILE nofile.dat NON APRIBILE " + LAYER + "UNIT 1? " + LAYER.substr(1) + "UNIT 1? " +
                         " " + PROGRESS_100.substr(1));
    EXPECT_EQ(r.status, 0);
}

TEST(Dialogue, FallBackNameThatCannotBeOpenedEndsTheRun) {
    GridFolder f;
    support::Result r = support::run_planefe(f.dir, "nofile.dat\ngrid.rep\n", {.args = {"other.dat"}});
    // Only an empty name is asked for again. A replacement name that fails to open ends the run
    // with F6001, an OPEN error, where running out of input gives F6010.
    EXPECT_EQ(r.err, "\nrun-time error F6001: OPEN(other.dat)\n"
                     "- the input file cannot be opened: No such file or directory\n");
    EXPECT_EQ(r.status, 1);
}

TEST(Dialogue, BlankNamesAreObtainedAtOnce) {
    GridFolder f;
    // An empty line and a line of blanks both count as no name. The arguments then serve in order,
    // the first for the input and the second for the report, with no prompt shown.
    support::Result r = support::run_planefe(f.dir, "\n   \n", {.args = {"grid.dat", "blank.rep"}});
    EXPECT_EQ(r.out, BANNER + PROGRESS_100);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(support::exists(f.path("blank.rep")));

    // Only the input name is blank here, so the third line answers the single request for unit 1.
    r = support::run_planefe(f.dir, "\ngrid.rep\ngrid.dat\n");
    EXPECT_EQ(r.out, BANNER + LAYER + "UNIT 1? " + " " + PROGRESS_100.substr(1));
    EXPECT_EQ(r.status, 0);

    // Three empty names: the repeated request continues the open "UNIT 1? "
    // line, and the report's own request follows the open input prompt.
    r = support::run_planefe(f.dir, "\n\n\ngrid.dat\nthree.rep\n");
    // Lines one and two are the blank console names, line three is an empty answer for unit 1, and
    // lines four and five name the input and the report. Both requests come before the progress.
    EXPECT_EQ(r.out, BANNER + LAYER + "UNIT 1? " + LAYER.substr(1) + "UNIT 1? " + LAYER.substr(1) + "UNIT 2? " +
                         " " + PROGRESS_100.substr(1));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(support::exists(f.path("three.rep")));
}

TEST(Dialogue, ReportThatCannotBeOpenedIsNamedAtTheFirstRecord) {
    GridFolder f;
    support::Result r = support::run_planefe(f.dir, "grid.dat\nno/such.rep\n" + f.path("late.rep") + "\n");
    // Unlike a blank report name, one that cannot be opened is replaced only after the whole
    // progress has been shown. The progress loses its final line break here because LAYER brings
    // one.
    EXPECT_EQ(r.out, BANNER + "\n FILE no/such.rep NON APRIBILE " + PROGRESS_100.substr(0, PROGRESS_100.size() - 1) +
                         LAYER + "UNIT 2? \n");
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(support::exists(f.path("late.rep")));
}

TEST(Dialogue, EndOfStandardInputWhileANameIsRead) {
    GridFolder f;
    support::Result r = support::run_planefe(f.dir, "grid.dat\n");
    // BANNER ends its open prompt with three blanks, but here one blank and a line break are
    // expected, so the prompt is written out again.
    EXPECT_EQ(r.out, BANNER.substr(0, BANNER.find(" TYPE OUTPUT")) + " TYPE OUTPUT FILE NAME    > \n");
    // No file has failed yet, so the message names neither a unit nor a cause, unlike the one for
    // a missing input file.
    EXPECT_EQ(r.err, "\nrun-time error F6010: READ(console)\n- end of standard input while a file name was expected\n");
    EXPECT_EQ(r.status, 1);
}

// The file layer's naming: typed at its prompt (empty lines ask again), or
// the command-line arguments in the order the opens need them.
TEST(Dialogue, FallBackNamingForInputAndReport) {
    Scene s;
    // After the two console names come two empty lines and then the model, hence three requests
    // for unit 1. The extra blank after the last "1? " is the start of the next record.
    Result input = run_planefe(s.dir.path, typed("", "old.rep") + "\n\nmodel.dat\n");
    EXPECT_EQ(input.status, 0) << input.err;
    EXPECT_EQ(input.out, BANNER + ASK + "1? " + ASK.substr(1) + "1? " + ASK.substr(1) + "1?  " + PROGRESS + "\n");
    // The expected report comes from a separate run with ordinary names, so equality shows that
    // the way a file was named leaves no trace in the report.
    EXPECT_EQ(read_file(s.dir / "old.rep"), good_report());

    // The old text is put back before each part, so a report left by the part before cannot
    // satisfy the next comparison.
    write_file(s.dir / "old.rep", OLD_REPORT);
    Result missing = run_planefe(s.dir.path, typed("none.dat", "old.rep") + "model.dat\n");
    EXPECT_EQ(missing.status, 0) << missing.err;
    EXPECT_EQ(missing.out, BANNER + "\n FILE none.dat NON APRIBILE " + ASK + "1?  " + PROGRESS + "\n");
    EXPECT_EQ(read_file(s.dir / "old.rep"), good_report());

    write_file(s.dir / "old.rep", OLD_REPORT);
    Result report = run_planefe(s.dir.path, typed("model.dat", "nodir/x.rep") + "old.rep\n");
    EXPECT_EQ(report.status, 0) << report.err;
    EXPECT_EQ(report.out, BANNER + "\n FILE nodir/x.rep NON APRIBILE \n" + PROGRESS + ASK + "2? \n");
    EXPECT_EQ(read_file(s.dir / "old.rep"), good_report());

    // The blank report name is named inside its open, before the input file's
    // first read takes the next argument.
    write_file(s.dir / "old.rep", OLD_REPORT);
    Options opt;
    // The report's name comes first although the input is opened first: the missing input waits
    // for its first read, while the blank report name takes its argument at once.
    opt.args = {"old.rep", "model.dat"};
    Result args = run_planefe(s.dir.path, typed("none.dat", ""), opt);
    EXPECT_EQ(args.status, 0) << args.err;
    EXPECT_EQ(args.out, BANNER + "\n FILE none.dat NON APRIBILE \n" + PROGRESS + "\n");
    EXPECT_EQ(read_file(s.dir / "old.rep"), good_report());
    // The exact list shows that the failed name none.dat left no file behind.
    EXPECT_EQ(list(s.dir.path), (std::vector<std::string>{"model.dat", "old.rep"}));
}

TEST(Dialogue, OptionsComeBeforeTheFileNames) {
    GridFolder f;
    support::Result help = support::run_planefe(f.dir, "", {.args = {"--help"}});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix; the
    // version check below does the same.
    EXPECT_EQ(help.out.rfind("Usage: planefe [OPTION]... [INPUT-FILE [REPORT-FILE]]\n", 0), 0u) << help.out;
    EXPECT_NE(help.out.find("   TYPE INPUT FILE NAME     >"), std::string::npos);
    EXPECT_NE(help.out.find("   TYPE OUTPUT FILE NAME    >"), std::string::npos);
    EXPECT_NE(help.out.find("--threads N"), std::string::npos);

    support::Result version = support::run_planefe(f.dir, "", {.args = {"--version"}});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("planefe ", 0), 0u);
    EXPECT_EQ(version.out.back(), '\n');

    support::Result bad = support::run_planefe(f.dir, "grid.dat\ngrid.rep\n", {.args = {"--bogus", "grid.dat"}});
    EXPECT_EQ(bad.status, 1);
    // Not even the banner appears: the option is refused before the dialogue starts, so the typed
    // names are not used and no report is made.
    EXPECT_EQ(bad.out, "");
    EXPECT_EQ(bad.err, "planefe: unknown option '--bogus'\nTry 'planefe --help' for more information.\n");
    EXPECT_FALSE(support::exists(f.path("grid.rep")));

    // With options the run is the run without them, to the byte.
    support::Result plain = support::run_planefe(f.dir, "grid.dat\nplain.rep\n");
    // The "--" ends the options, and the two blank lines leave both names to the arguments after
    // it.
    support::Result two = support::run_planefe(f.dir, "\n\n", {.args = {"--threads", "2", "--", "grid.dat", "two.rep"}});
    EXPECT_EQ(two.status, 0) << two.err;
    EXPECT_EQ(two.err, "");
    EXPECT_EQ(support::read_file(f.path("two.rep")), support::read_file(f.path("plain.rep")));
    EXPECT_EQ(plain.out, BANNER + PROGRESS_100);
}

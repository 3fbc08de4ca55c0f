#include <gtest/gtest.h>

#include "io/errors.hpp"
#include "io/records.hpp"

using namespace planefe;

namespace {

std::string blanks(int n) { return std::string(static_cast<std::size_t>(n), ' '); }

struct FieldCase {
    const char* layout;
    Item value;
    std::string field;
};

}  // namespace

TEST(Records, FieldsOfTheExamples) {
    const FieldCase cases[] = {
        {"(I4)", std::int32_t(12), blanks(2) + "12"},
        {"(I4)", std::int32_t(-123), "-123"},
        {"(I3)", std::int32_t(-100), "***"},
        {"(F14.3)", 1.5, blanks(9) + "1.500"},
        {"(F11.4)", 0.5, blanks(6) + ".5000"},
        {"(F11.4)", 0.0, blanks(6) + ".0000"},
        {"(F11.4)", -0.00004, blanks(6) + ".0000"},
        {"(F11.4)", -0.0, blanks(6) + ".0000"},
        {"(F11.4)", 9.99996, blanks(4) + "10.0000"},
        {"(F11.4)", 1.0E6, std::string(11, '*')},
        {"(E12.4)", 123.45, blanks(3) + ".1235E+03"},
        {"(E12.4)", -123.45, blanks(2) + "-.1235E+03"},
        {"(E12.4)", 0.0, blanks(3) + ".0000E+00"},
        {"(E12.4)", 1.0E100, blanks(3) + ".1000+101"},
        {"(E15.5)", 1.0, blanks(5) + ".10000E+01"},
        // Beyond the examples: carries, tiny values, three-digit negative exponents.
        {"(F11.4)", 0.00005, blanks(6) + ".0001"},
        {"(F11.4)", -0.99996, blanks(4) + "-1.0000"},
        {"(F11.4)", -999999.5, std::string(11, '*')},
        {"(E12.4)", 9.99996, blanks(3) + ".1000E+02"},
        {"(E12.4)", -1.0E-200, blanks(2) + "-.1000-199"},
        {"(E12.4)", 5e-324, blanks(3) + ".4941-323"},
        {"(E12.4)", -0.0, blanks(3) + ".0000E+00"},
        {"(F14.3)", 123456789012345678.0, "**************"},
        {"(F14.3)", 1234567890.0625, "1234567890.063"},
        {"(E15.5)", 1.7976931348623157e308, blanks(5) + ".17977+309"},
    };
    for (const FieldCase& c : cases) {
        Formatted f = formatted_record(c.layout, {c.value});
        EXPECT_EQ(f.text, c.field) << c.layout;
        EXPECT_FALSE(f.keep_open);
    }
}

TEST(Records, ListDirectedNumbers) {
    const std::pair<double, std::string> doubles[] = {
        {1.5, blanks(7) + "1.500000000000000"},
        {-2.0, blanks(6) + "-2.000000000000000"},
        {0.001, blanks(2) + "1.000000000000000E-003"},
        {0.0, blanks(2) + "0.000000000000000E+000"},
        {-0.0, blanks(2) + "0.000000000000000E+000"},
        {1.0E8, blanks(2) + "1.000000000000000E+008"},
        {9.81, blanks(7) + "9.810000000000001"},
        {-9.81, blanks(6) + "-9.810000000000001"},
        {1234567.125, " 1234567.125000000000000"},
        {-100.000000038504300, "    -100.000000038504300"},
        {12345678.0, blanks(2) + "1.234567800000000E+007"},
        {0.99999999999999999, blanks(7) + "1.000000000000000"},
        {1.0E-300, blanks(2) + "1.000000000000000E-300"},
    };
    for (const auto& [v, text] : doubles) EXPECT_EQ(list_double(v), text) << v;
    EXPECT_EQ(list_integer(42), blanks(9) + "42");
    EXPECT_EQ(list_integer(-2147483647 - 1), "-2147483648");
}

TEST(Records, ListDirectedRecords) {
    using L = std::vector<std::string>;
    EXPECT_EQ(list_record({"LETTO NODI", std::int32_t(100)}), L{" LETTO NODI" + blanks(8) + "100"});
    EXPECT_EQ(list_record({" "}), L{"  "});
    auto r = list_record({std::int32_t(1), 1.5, -2.0});
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].size(), 62u);
    EXPECT_EQ(r[0], " " + list_integer(1) + " " + list_double(1.5) + " " + list_double(-2.0));

    std::string heading =
        "EL   PG  X  Y   EPSX      EPSY       GXY       EPSZ    SIGX       SIGY        TXY     SIGZ";
    ASSERT_EQ(heading.size(), 90u);
    EXPECT_EQ(list_record({heading}), (L{" " + heading.substr(0, 79), " XY     SIGZ"}));

    // Three doubles fit in 79 columns; a fourth goes whole to a new record
    // that it opens without a separating blank.
    r = list_record({1.0, 2.0, 3.0, 4.0});
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].size(), 75u);
    EXPECT_EQ(r[1], " " + list_double(4.0));

    // A text exactly filling the record ends it; what follows starts a new one.
    std::string t79(79, 'a');
    EXPECT_EQ(list_record({t79}), L{" " + t79});
    EXPECT_EQ(list_record({t79, std::int32_t(5)}), (L{" " + t79, " " + list_integer(5)}));
    // A number needs fewer columns than are left, counting its blank.
    std::string t67(67, 'b');
    EXPECT_EQ(list_record({t67, std::int32_t(5)}), (L{" " + t67 + list_integer(5)}));
    std::string t68(68, 'b');
    EXPECT_EQ(list_record({t68, std::int32_t(5)}), (L{" " + t68, " " + list_integer(5)}));
}

TEST(Records, LayoutsEndAtTheFirstDescriptorWithoutAnItem) {
    const char* material = "(1I4,2X,2E12.4,1X,1I3,1X,2E12.4)";
    Formatted f = formatted_record(material, {std::int32_t(3), 100.0, 0.0});
    EXPECT_EQ(f.text, "   3" + blanks(2) + "   .1000E+03   .0000E+00");
    EXPECT_EQ(f.text.size(), 30u);
    f = formatted_record(material, {std::int32_t(1), 2.1e5, 0.3, std::int32_t(1), 7.85e-9, 1.0});
    EXPECT_EQ(f.text, "   1     .2100E+06   .3000E+00   1    .7850E-08   .1000E+01");

    f = formatted_record("(1X,A,$)", {" TYPE INPUT FILE NAME     > "});
    EXPECT_EQ(f.text, "  TYPE INPUT FILE NAME     > ");
    EXPECT_TRUE(f.keep_open);

    f = formatted_record("(1I4,8X,1E12.4)", {std::int32_t(7), -0.5});
    EXPECT_EQ(f.text, "   7" + blanks(8) + "  -.5000E+00");
    f = formatted_record("(1I4,2X,2E15.5)", {std::int32_t(2), -4.8677e-4, 1.0});
    EXPECT_EQ(f.text, "   2      -.48677E-03     .10000E+01");
    // Trailing blanks of nX are never written.
    f = formatted_record("(1I4,5X)", {std::int32_t(1)});
    EXPECT_EQ(f.text, "   1");
}

TEST(Records, WideIntegersKeepTheirDigitsWhenAsked) {
    const char* node = "(1I4,2X,2E15.5)";
    EXPECT_EQ(formatted_record(node, {std::int32_t(12345), 1.0}).text, "****       .10000E+01");
    EXPECT_EQ(formatted_record(node, {std::int32_t(12345), 1.0}, true).text, "12345       .10000E+01");
    EXPECT_EQ(formatted_record(node, {std::int32_t(1234), 1.0}, true).text, "1234       .10000E+01");
    EXPECT_EQ(formatted_record("(1I4,2X,3I6)", {std::int32_t(7), std::int32_t(1000000), std::int32_t(2), std::int32_t(-123456)}, true).text,
              "   7  1000000     2-123456");
    // Reals keep their asterisks: only integers widen.
    EXPECT_EQ(formatted_record("(1F6.1)", {1.0e9}, true).text, "******");
}

TEST(Records, AnItemOfTheWrongKindIsAnError) {
    EXPECT_THROW(formatted_record("(1I4)", {1.0}), IoError);
    EXPECT_THROW(formatted_record("(1E12.4)", {std::int32_t(1)}), IoError);
    EXPECT_THROW(formatted_record("(A)", {std::int32_t(1)}), IoError);
}

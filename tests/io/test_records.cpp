#include <gtest/gtest.h>

#include "io/errors.hpp"
#include "io/records.hpp"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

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
        // Values no run reports (a fault ends it first), shown as a field too narrow.
        {"(F11.4)", NAN, std::string(11, '*')},
        {"(E12.4)", -INFINITY, std::string(12, '*')},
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
        {INFINITY, std::string(24, '*')},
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

namespace {

// Values where the fast arithmetic of the F and E fields could go wrong:
// random bit patterns (every exponent, subnormals, infinities and NaNs), ties
// and near-ties of the digit kept, numbers whose 17-digit expansion rounds to
// a tie (a 4 followed by 9s, or a 5 followed by 0s), powers of ten and their
// neighbours, and the sizes a report holds.
std::vector<double> hard_values(int count) {
    std::mt19937_64 g(2024);
    std::vector<double> out;
    auto near = [&](double v) {
        out.push_back(v);
        double up = v, down = v;
        for (int k = 0; k < 2; ++k) {
            up = std::nextafter(up, INFINITY);
            down = std::nextafter(down, -INFINITY);
            out.push_back(up);
            out.push_back(down);
        }
    };
    for (int k = 0; k < count; ++k) {
        std::uint64_t bits = g();
        double v;
        std::memcpy(&v, &bits, sizeof v);
        out.push_back(v);
        // A tie at a digit of a random decimal, written out and read back.
        char text[64];
        int digits = 1 + static_cast<int>(g() % 16), exp10 = static_cast<int>(g() % 80) - 40;
        std::uint64_t n = g() % 10000000000000000ULL;
        std::snprintf(text, sizeof text, "%llu5e%d", static_cast<unsigned long long>(n % (std::uint64_t(1) << (digits * 3))), exp10);
        near(std::strtod(text, nullptr));
        std::snprintf(text, sizeof text, "0.%0*llu4999999999999999e%d", digits,
                      static_cast<unsigned long long>(n % 1000000), exp10);
        near(std::strtod(text, nullptr));
        std::snprintf(text, sizeof text, "0.%0*llu50000000000000001e%d", digits,
                      static_cast<unsigned long long>(n % 1000000), exp10);
        near(std::strtod(text, nullptr));
        // Halves and small ratios exactly representable in binary.
        near(static_cast<double>(static_cast<std::int64_t>(g() % 2000001) - 1000000) / (1 << (g() % 20)));
        // Report-sized values.
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        near(u(g) * std::pow(10.0, static_cast<int>(g() % 30) - 15));
    }
    for (int k = -325; k <= 309; ++k) {
        near(std::pow(10.0, k));
        near(-9.99995 * std::pow(10.0, k));
        near(9.5 * std::pow(10.0, k));
    }
    for (double v : {0.0, -0.0, 0.5, 1.5, 2.5, 9.99995, 99999.5, 0.00005, 0x1p-1074, 0x1p-1022, DBL_MAX, 1e14, 1e15,
                     9.99999999999999e14, 123456.78905, 0.123456789012345})
        near(v);
    return out;
}

}  // namespace

TEST(Records, FastFieldsMatchTheExactExpansion) {
#ifdef PLANEFE_SANITIZED
    const int count = 3000;
#else
    const int count = 8000;
#endif
    struct Field {
        char kind;
        int w, d;
    };
    // The report's own fields, narrow fields whose asterisks must agree, and
    // every precision the fast paths take (and some they leave).
    std::vector<Field> fields = {{'F', 11, 4}, {'F', 13, 4}, {'F', 14, 3}, {'E', 12, 4}, {'E', 15, 5},
                                 {'F', 6, 2},  {'E', 8, 4}};
    for (int d = 0; d <= 17; ++d) {
        fields.push_back({'F', 40, d});
        fields.push_back({'E', 40, d});
    }
    for (double v : hard_values(count))
        for (const Field& f : fields) {
            std::string fast, exact;
            if (f.kind == 'F') {
                append_F(fast, v, f.w, f.d);
                append_F_exact(exact, v, f.w, f.d);
            } else {
                append_E(fast, v, f.w, f.d);
                append_E_exact(exact, v, f.w, f.d);
            }
            ASSERT_EQ(fast, exact) << f.kind << f.w << "." << f.d << " of " << std::hexfloat << v;
        }
}

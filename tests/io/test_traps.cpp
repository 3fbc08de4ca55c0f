// With the floating-point traps armed, number conversion in both directions
// must not raise a trapped exception of its own: a trap here kills the test.
#include <gtest/gtest.h>

#include <fenv.h>

#include <cfloat>
#include <cmath>

#include "app/read_model.hpp"
#include "io/errors.hpp"
#include "io/files.hpp"
#include "platform/fpe.hpp"
#include "io/records.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"

using namespace planefe;

TEST(Traps, ConversionsRaiseNothingThatTraps) {
    support::Folder tmp;
    const std::string& dir = tmp.path;
    support::write_file(dir + "/in.dat", "1E-400 4.9E-324 1.7976931348623157E308 0.1 1E999\n");
    Files S;
    std::string why;
    ASSERT_TRUE(S.input.open(dir + "/in.dat", why));
    double v[5] = {};
    {
        FaultTrap trap(true, nullptr);
        for (double x : {5e-324, DBL_MIN, DBL_MAX, -DBL_MAX, 0.1, 1e-310, 9.999999999999999e22}) {
            formatted_record("(1E12.4,1F11.4,1E15.5)", {x, x, x});
            list_record({x});
        }
        read_values(S, {{nullptr, &v[0], "a"}, {nullptr, &v[1], "b"}, {nullptr, &v[2], "c"}, {nullptr, &v[3], "d"}});
        EXPECT_EQ(fegetexcept(), FE_DIVBYZERO | FE_OVERFLOW | FE_INVALID);
    }
    EXPECT_EQ(v[0], 0.0);
    EXPECT_EQ(v[1], 5e-324);
    EXPECT_EQ(v[2], DBL_MAX);
    EXPECT_EQ(v[3], 0.1);
}

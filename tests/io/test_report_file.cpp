// The report's pieces written ahead of the commit, gathered into blocks of
// 8 MB for writes that bypass the page cache, the rest written at the
// commit: the file has the pieces' bytes in their order, whatever their
// sizes and wherever the blocks end.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "io/report_file.hpp"
#include "support/files.hpp"
#include "support/folder.hpp"

using namespace planefe;
using namespace support;

namespace {

constexpr std::size_t MB = std::size_t{1} << 20;

// Bytes that differ from piece to piece and along each piece, so that a
// piece out of place, repeated or cut shows.
std::string piece_of(std::size_t size, std::uint32_t seed) {
    std::string s(size, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

TEST(ReportFile, PiecesWrittenAheadInBlocksAreThePiecesInOrder) {
    struct Case {
        const char* what;
        std::vector<std::size_t> sizes;
        std::size_t ahead;  // the pieces written ahead, the rest at the commit
    };
    const Case cases[] = {
        {"small pieces across two blocks", {3 * MB, 5 * MB + 1, 4 * MB - 1, 7, 2 * MB}, 5},
        {"one piece larger than two blocks", {100, 17 * MB + 3, 1}, 3},
        {"whole blocks, nothing left to stage", {8 * MB, 4 * MB, 4 * MB}, 3},
        {"pieces still held at the commit", {6 * MB, 6 * MB, 6 * MB, 5}, 2},
        {"nothing written ahead", {9 * MB, 1}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        write_file(dir / "old.rep", "old report\r\n");
        ReportFile R;
        std::string why;
        ASSERT_TRUE(R.open(dir / "old.rep", why)) << why;
        R.start();
        std::string expected;
        for (std::size_t k = 0; k < c.sizes.size(); ++k) {
            R.text.push_back(piece_of(c.sizes[k], static_cast<std::uint32_t>(k)));
            expected += R.text.back();
        }
        for (std::size_t k = 0; k < c.ahead; ++k) {
            ASSERT_TRUE(R.write_ahead(R.text[k]));
            R.text[k].clear();  // written: the commit must not need it
        }
        R.commit();
        EXPECT_TRUE(read_file(dir / "old.rep") == expected) << "the file differs from its pieces";
    }
}

}  // namespace

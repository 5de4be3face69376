// The pread copier on its own: pieces spread over the pool land where they belong, and a range
// the file no longer holds fails its own job only. And where raw_range_of sends a dataset once
// the file shrank under HDF5.

#include "log/raw_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <numeric>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/h5_fixture.h"

namespace pktlog {
void PrintTo(raw_read r, std::ostream* os) {
    *os << (r == raw_read::copy ? "copy" : r == raw_read::h5dread ? "h5dread" : "fail");
}
}  // namespace pktlog

namespace {

TEST(RawCopy, CopiesEveryPieceAndFailsOnlyAShortRange) {
    const std::string path = fixture::temp_path("raw.bin");
    std::vector<std::uint32_t> words(3'000'000);  // 12 MB: many pieces
    std::iota(words.begin(), words.end(), 7u);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(words.data()),
               static_cast<std::streamsize>(words.size() * 4));
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);

    const std::uint64_t size = words.size() * 4;
    std::vector<std::uint32_t> whole(words.size()), tail(1000), past(1000);
    pktlog::raw_copy jobs[] = {
        {{fd, 0, size}, whole.data(), false},
        {{fd, size - 4000, 4000}, tail.data(), false},
        // Ends 4 bytes past the file, as when it shrank during the load.
        {{fd, size - 3996, 4000}, past.data(), false},
    };
    {
        pktlog::raw_copier copier(jobs);
        copier.wait();
    }
    ::close(fd);

    EXPECT_TRUE(jobs[0].ok);
    EXPECT_EQ(whole, words);
    EXPECT_TRUE(jobs[1].ok);
    EXPECT_EQ(tail, std::vector<std::uint32_t>(words.end() - 1000, words.end()));
    EXPECT_FALSE(jobs[2].ok);
}

// A file cut after HDF5 opened it, at a place relative to p_t's range: HDF5 still takes the
// range as inside its end of allocation, and its POSIX driver would read zeros for the bytes cut
// off, so only a range the file still holds wholly may be copied, and none goes to H5Dread.
enum class cut_at { nowhere, range_end, one_byte_short, inside, range_start, zero };
struct cut_case {
    const char* label;
    cut_at where;
    pktlog::raw_read want;
};
void PrintTo(const cut_case& row, std::ostream* os) { *os << row.label; }

// The file's new size for a cut of the range [offset, offset + bytes).
std::uint64_t cut_size(cut_at where, std::uint64_t offset, std::uint64_t bytes) {
    switch (where) {
        case cut_at::nowhere:
        case cut_at::range_end:
            return offset + bytes;
        case cut_at::one_byte_short:
            return offset + bytes - 1;
        case cut_at::inside:
            return offset + bytes / 2;
        case cut_at::range_start:
            return offset;
        case cut_at::zero:
            break;
    }
    return 0;
}

class RawRangeOfCutFile : public testing::TestWithParam<std::tuple<cut_case, hsize_t>> {};

TEST_P(RawRangeOfCutFile, CopiesOnlyWhatTheFileStillHolds) {
    const auto& [cc, userblock] = GetParam();
    const std::string path = fixture::temp_path("cut.h5");
    const std::size_t n = 1000;
    {
        fixture::Handle fcpl(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
        if (userblock) H5Pset_userblock(fcpl.get(), userblock);
        fixture::Handle file(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, fcpl.get(), H5P_DEFAULT),
                             H5Fclose);
        ASSERT_TRUE(file.valid());
        fixture::Handle g = fixture::create_group(file.get(), "a");
        fixture::write_node_datasets(g.get(), fixture::make_node(n, 4));
    }
    fixture::Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
    fixture::Handle dset(H5Dopen2(file.get(), "a/p_t", H5P_DEFAULT), H5Dclose);
    ASSERT_TRUE(dset.valid());
    const std::uint64_t offset = H5Dget_offset(dset.get()), bytes = n * 8;
    ASSERT_GE(offset, userblock);
    if (cc.where != cut_at::nowhere) {
        const off_t size = static_cast<off_t>(cut_size(cc.where, offset, bytes));
        ASSERT_EQ(::truncate(path.c_str(), size), 0);
    }

    pktlog::raw_range range;
    pktlog::file_watch watch;
    EXPECT_EQ(pktlog::raw_range_of(dset.get(), H5T_STD_U64LE, n, watch.source_of(dset.get()), range),
              cc.want);
    if (cc.want == pktlog::raw_read::copy) {
        EXPECT_EQ(range.offset, offset);
        EXPECT_EQ(range.bytes, bytes);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    RawCopy, RawRangeOfCutFile,
    testing::Combine(
        testing::Values(
            cut_case{"not_cut", cut_at::nowhere, pktlog::raw_read::copy},
            cut_case{"cut_right_after_the_range", cut_at::range_end, pktlog::raw_read::copy},
            cut_case{"cut_one_byte_short", cut_at::one_byte_short, pktlog::raw_read::fail},
            cut_case{"cut_inside", cut_at::inside, pktlog::raw_read::fail},
            cut_case{"cut_at_its_start", cut_at::range_start, pktlog::raw_read::fail},
            cut_case{"cut_to_nothing", cut_at::zero, pktlog::raw_read::fail}),
        testing::Values(hsize_t{0}, hsize_t{4096})),
    [](const auto& row) {
        return std::string(std::get<0>(row.param).label) +
               (std::get<1>(row.param) ? "_user_block" : "");
    });
// clang-format on

}  // namespace

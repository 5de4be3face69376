// The pread copier on its own: pieces spread over the pool land where they belong, and a range
// the file no longer holds fails its own job only.

#include "log/raw_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <numeric>
#include <vector>

#include "tests/support/h5_fixture.h"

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

}  // namespace

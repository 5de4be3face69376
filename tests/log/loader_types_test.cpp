// Datasets stored in other types than the store's: HDF5 converts them on the read, clamping
// values that the unsigned memory type cannot hold.

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using pktlog::pkt_log;

// Each value indexes field_names, so the enum and the name array must keep the same order and
// count.
enum field { f_t, f_w, f_y0, f_y1, f_c, f_id };
const char* const field_names[] = {"p_t", "p_w", "p_y0", "p_y1", "p_c", "p_id"};

// One row of the suite: field f is written in file_type from ints, or from floats when ints is
// empty, and expected holds what the loader must store for each element. The size of expected sets
// the dataset length n, so the list used for writing must hold at least that many values.
struct type_case {
    const char* label;
    field f;
    hid_t (*file_type)();        // HDF5's type ids are run-time values
    std::vector<int64_t> ints;   // written from native int64 when not empty
    std::vector<double> floats;  // otherwise written from native double
    std::vector<uint64_t> expected;
};
// Test names in ctest show the row label, not the row's bytes.
void PrintTo(const type_case& row, std::ostream* os) { *os << row.label; }

// Reads element i of field f back from slot 0 of the loaded log, widened to uint64_t so that one
// comparison serves every field width. The final return 0 is reached only for a value outside the
// enum.
uint64_t stored(field f, std::size_t i) {
    const pktlog::node_pkts& s = pkt_log.slots[0];
    switch (f) {
        case f_t:
            return s.pkt_t[i];
        case f_w:
            return s.pkt_w[i];
        case f_y0:
            return s.pkt_y0[i];
        case f_y1:
            return s.pkt_y1[i];
        case f_c:
            return s.pkt_c[i];
        case f_id:
            return s.pkt_id[i];
    }
    return 0;
}

class StoredType : public testing::TestWithParam<type_case> {};

// Writes one "node" group whose five ordinary fields use their usual little-endian file types, and
// whose field tc.f uses the row's type. The test then loads the file and checks the converted
// field against expected and the other five fields against the data written.
TEST_P(StoredType, IsConvertedToTheStoreType) {
    const type_case& tc = GetParam();
    const std::size_t n = tc.expected.size();
    // make_node(n) supplies values for all six fields; its values for the row's field are never
    // written.
    fixture::NodeData d = fixture::make_node(n);
    const std::string path = fixture::temp_path("types.h5");
    {
        fixture::Handle file = fixture::create_file(path);
        fixture::Handle g = fixture::create_group(file.get(), "node");
        const hid_t loc = g.get();
        const std::vector<hsize_t> dims{n};
        // Writes field f from its native type into its usual little-endian file type, but skips
        // the row's field, so that the write_dataset below is the only dataset under that name.
        auto put = [&](field f, auto natural_file, auto natural_mem, const auto& v) {
            if (f != tc.f) fixture::write_vector(loc, field_names[f], natural_file, natural_mem, v);
        };
        put(f_t, H5T_STD_U64LE, H5T_NATIVE_UINT64, d.t);
        put(f_w, H5T_STD_U16LE, H5T_NATIVE_UINT16, d.w);
        put(f_y0, H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y0);
        put(f_y1, H5T_STD_U16LE, H5T_NATIVE_UINT16, d.y1);
        put(f_c, H5T_STD_U32LE, H5T_NATIVE_UINT32, d.c);
        put(f_id, H5T_STD_U64LE, H5T_NATIVE_UINT64, d.id);
        // Both branches write with dims {n}, so the chosen list must hold at least n values.
        if (!tc.ints.empty())
            fixture::write_dataset(loc, field_names[tc.f], tc.file_type(), H5T_NATIVE_INT64,
                                   tc.ints.data(), dims);
        else
            fixture::write_dataset(loc, field_names[tc.f], tc.file_type(), H5T_NATIVE_DOUBLE,
                                   tc.floats.data(), dims);
    }

    const auto r = loadtest::load_captured(path);

    // Streaming r.out shows the loader's captured output when the load fails.
    ASSERT_EQ(r.result, 0) << r.out;
    ASSERT_EQ(pkt_log.slots[0].n_pkts, n);
    for (std::size_t i = 0; i < n; ++i)
        EXPECT_EQ(stored(tc.f, i), tc.expected[i]) << "element " << i;
    // The other five fields are untouched by the odd one.
    const pktlog::node_pkts& s = pkt_log.slots[0];
    for (std::size_t i = 0; i < n; ++i) {
        if (tc.f != f_t) {
            EXPECT_EQ(s.pkt_t[i], d.t[i]);
        }
        if (tc.f != f_w) {
            EXPECT_EQ(s.pkt_w[i], d.w[i]);
        }
        if (tc.f != f_y0) {
            EXPECT_EQ(s.pkt_y0[i], d.y0[i]);
        }
        if (tc.f != f_y1) {
            EXPECT_EQ(s.pkt_y1[i], d.y1[i]);
        }
        if (tc.f != f_c) {
            EXPECT_EQ(s.pkt_c[i], d.c[i]);
        }
        if (tc.f != f_id) {
            EXPECT_EQ(s.pkt_id[i], d.id[i]);
        }
    }
}

// Saturation ceilings: 65535 for the 16-bit p_w and p_y1 rows, and 4294967295 for the 32-bit p_c
// row.
constexpr uint64_t u16max = std::numeric_limits<uint16_t>::max();
constexpr uint64_t u32max = std::numeric_limits<uint32_t>::max();

// The float rows truncate toward zero: 3.7 stores 3 and 12.9 stores 12. The clamped rows saturate
// at both ends: p_w from i32 stores -1 as 0 and 70000 as 65535, p_c from i64 stores 5000000000 as
// 4294967295, p_t from i8 stores -128 as 0, and p_y1 from double stores -2.5 as 0 and 1e9 as
// 65535. Each row's label becomes its test name.
INSTANTIATE_TEST_SUITE_P(
    Loader, StoredType,
    testing::Values(
        type_case{"big_endian_p_c",
                  f_c,
                  [] { return H5T_STD_U32BE; },
                  {0xFF112233, 0x80FFFFFF, 0, 0xFFFFFFFF},
                  {},
                  {0xFF112233, 0x80FFFFFF, 0, 0xFFFFFFFF}},
        type_case{
            "p_t_as_u32", f_t, [] { return H5T_STD_U32LE; }, {1, 4294967295}, {}, {1, 4294967295}},
        type_case{"p_t_as_big_endian_i64",
                  f_t,
                  [] { return H5T_STD_I64BE; },
                  {5000000000, 9000000000},
                  {},
                  {5000000000, 9000000000}},
        type_case{"p_w_as_u8", f_w, [] { return H5T_STD_U8LE; }, {0, 255, 7}, {}, {0, 255, 7}},
        type_case{"p_y0_as_big_endian_i16",
                  f_y0,
                  [] { return H5T_STD_I16BE; },
                  {0, 32767, 12},
                  {},
                  {0, 32767, 12}},
        type_case{"p_id_as_u16", f_id, [] { return H5T_STD_U16LE; }, {1, 65535}, {}, {1, 65535}},
        type_case{"p_w_as_float",
                  f_w,
                  [] { return H5T_IEEE_F32LE; },
                  {},
                  {1.0, 3.7, 65535.0},
                  {1, 3, 65535}},
        type_case{"p_t_as_big_endian_double",
                  f_t,
                  [] { return H5T_IEEE_F64BE; },
                  {},
                  {0.0, 5e9, 12.9},
                  {0, 5000000000, 12}},
        type_case{"p_w_clamped_from_i32",
                  f_w,
                  [] { return H5T_STD_I32LE; },
                  {-1, 70000, 5},
                  {},
                  {0, u16max, 5}},
        type_case{"p_c_clamped_from_i64",
                  f_c,
                  [] { return H5T_STD_I64LE; },
                  {-7, 5000000000},
                  {},
                  {0, u32max}},
        type_case{
            "p_t_clamped_from_i8", f_t, [] { return H5T_STD_I8LE; }, {-128, 127}, {}, {0, 127}},
        type_case{"p_y1_clamped_from_double",
                  f_y1,
                  [] { return H5T_IEEE_F64LE; },
                  {},
                  {-2.5, 1e9},
                  {0, u16max}}),
    [](const auto& row) { return std::string(row.param.label); });

}  // namespace

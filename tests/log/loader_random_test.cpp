// Randomised structure test: many generated files with random trees of groups, datasets of
// random types, ranks, lengths and storage layouts (so both the copy and the read path of the
// loader are taken), and soft, dangling and external links. The load must never
// crash or write out of bounds, must load exactly the groups a plain model of the walk expects,
// and every filled slot must hold what HDF5 itself reads from the file.
//
// The seed is fixed; PKTVIEW_LOADER_SEED overrides it to explore other files.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/layout_fixture.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using fixture::Handle;
using pktlog::pkt_log;

constexpr int n_files = 200;
constexpr uint64_t default_seed = 20240611;

const char* const node_fields[] = {"p_t", "p_w", "p_y0", "p_y1", "p_c", "p_id"};

// What the walk should make of a root member.
enum class outcome { not_group, valid_node, invalid_node };

class generator {
public:
    explicit generator(uint64_t seed) : rng_(seed) {}

    // Writes one file; returns the expected outcome of every root member by name.
    std::map<std::string, outcome> write_file(const std::string& path) {
        std::map<std::string, outcome> members;
        path_ = path;
        Handle file = create_file(path);
        const int n_members = uniform(0, 7);
        for (int i = 0; i < n_members; ++i) {
            const std::string name = fresh_name(members);
            members[name] = add_root_member(file.get(), name, members, path);
        }
        return members;
    }

private:
    std::mt19937_64 rng_;
    std::string path_;  // the file being written; prefix of its external raw data files

    // Creation order tracked (as the fixtures do), and now and then a user block or aligned
    // allocations, so raw data lies at many kinds of offsets.
    Handle create_file(const std::string& path) {
        Handle fcpl(H5Pcreate(H5P_FILE_CREATE), H5Pclose);
        H5Pset_link_creation_order(fcpl.get(), H5P_CRT_ORDER_TRACKED | H5P_CRT_ORDER_INDEXED);
        if (chance(0.2)) H5Pset_userblock(fcpl.get(), chance(0.5) ? 512 : 4096);
        Handle fapl(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
        if (chance(0.5)) H5Pset_alignment(fapl.get(), 1, chance(0.5) ? 8 : 64);
        Handle f(H5Fcreate(path.c_str(), H5F_ACC_TRUNC, fcpl.get(), fapl.get()), H5Fclose);
        if (!f) throw std::runtime_error("H5Fcreate " + path);
        return f;
    }

    layouttest::storage random_storage() {
        using layouttest::storage;
        const int roll = uniform(0, 99);
        storage s = roll < 50   ? storage::contiguous
                    : roll < 65 ? storage::chunked
                    : roll < 77 ? storage::deflate
                    : roll < 87 ? storage::compact
                    : roll < 94 ? storage::external
                                : storage::unwritten;
        return layouttest::storage_available(s) ? s : storage::chunked;
    }

    // Writes a dataset; one-dimensional ones in a random layout.
    void write(hid_t loc, const std::string& name, hid_t file_type, hid_t mem_type,
               const void* data, const std::vector<hsize_t>& dims) {
        if (dims.size() == 1)
            layouttest::write_stored(loc, name, file_type, mem_type, data, dims[0],
                                     random_storage(), path_);
        else
            fixture::write_dataset(loc, name, file_type, mem_type, data, dims);
    }

    int uniform(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    std::string fresh_name(const std::map<std::string, outcome>& taken) {
        static const char alphabet[] = "abAB01_z";
        for (;;) {
            std::string s;
            const int len = uniform(1, 3);
            for (int i = 0; i < len; ++i)
                s += alphabet[uniform(0, static_cast<int>(sizeof alphabet) - 2)];
            if (!taken.count(s)) return s;
        }
    }

    outcome add_root_member(hid_t root, const std::string& name,
                            const std::map<std::string, outcome>& earlier,
                            const std::string& path) {
        const int roll = uniform(0, 99);
        if (roll < 55) return add_node_group(root, name);
        if (roll < 63) {
            fixture::create_group(root, name);  // empty group: p_t is missing
            return outcome::invalid_node;
        }
        if (roll < 73) {
            add_random_dataset(root, name, uniform(0, 3), uniform(0, 50));
            return outcome::not_group;
        }
        if (roll < 76) {
            Handle t(H5Tcopy(H5T_STD_I32BE), H5Tclose);
            H5Tcommit2(root, name.c_str(), t.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
            return outcome::not_group;
        }
        if (roll < 88) {
            // Soft link to an earlier root member, or to nothing.
            std::vector<std::pair<std::string, outcome>> targets(earlier.begin(), earlier.end());
            if (!targets.empty() && chance(0.7)) {
                const auto& [target, o] = targets[static_cast<std::size_t>(
                    uniform(0, static_cast<int>(targets.size()) - 1))];
                H5Lcreate_soft(("/" + target).c_str(), root, name.c_str(), H5P_DEFAULT,
                               H5P_DEFAULT);
                return o;
            }
            H5Lcreate_soft("/no/such/thing", root, name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
            return outcome::not_group;
        }
        if (roll < 93) {
            const std::string missing = path + ".absent.h5";
            H5Lcreate_external(missing.c_str(), "/g", root, name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
            return outcome::not_group;
        }
        H5Lcreate_soft("/", root, name.c_str(), H5P_DEFAULT, H5P_DEFAULT);  // the root itself
        return outcome::invalid_node;
    }

    outcome add_node_group(hid_t root, const std::string& name) {
        Handle g = fixture::create_group(root, name);
        const int len = chance(0.2) ? uniform(0, 3) : uniform(0, 50);
        bool valid = true;
        for (const char* field : node_fields) {
            if (!chance(0.07)) {
                add_numeric_dataset(g.get(), field, {static_cast<hsize_t>(len)}, field);
                continue;
            }
            valid = false;
            switch (uniform(0, 5)) {
                case 0:
                    break;  // missing
                case 1:
                    add_numeric_dataset(g.get(), field, {});
                    break;
                case 2:
                    add_numeric_dataset(g.get(), field,
                                        {static_cast<hsize_t>(len), hsize_t(uniform(1, 3))});
                    break;
                case 3:
                    add_numeric_dataset(g.get(), field,
                                        {static_cast<hsize_t>(len + uniform(1, 5))});
                    break;
                case 4:
                    add_string_dataset(g.get(), field, {static_cast<hsize_t>(len)});
                    break;
                default:
                    fixture::create_group(g.get(), field);
                    break;
            }
        }
        add_extras(g.get());
        return valid ? outcome::valid_node : outcome::invalid_node;
    }

    void add_extras(hid_t g) {
        const int n = uniform(0, 3);
        for (int i = 0; i < n; ++i) {
            const std::string name = "x" + std::to_string(i);
            switch (uniform(0, 3)) {
                case 0:
                    add_random_dataset(g, name, uniform(0, 3), uniform(0, 50));
                    break;
                case 1: {
                    Handle sub = fixture::create_group(g, name);
                    add_random_dataset(sub.get(), "p_t", 1, uniform(0, 10));
                    break;
                }
                case 2:
                    H5Lcreate_soft(chance(0.5) ? "/missing" : "p_t", g, name.c_str(), H5P_DEFAULT,
                                   H5P_DEFAULT);
                    break;
                default: {
                    Handle s(H5Screate(H5S_SCALAR), H5Sclose);
                    Handle a(H5Acreate2(g, name.c_str(), H5T_STD_U8LE, s.get(), H5P_DEFAULT,
                                        H5P_DEFAULT),
                             H5Aclose);
                    const uint8_t v = 1;
                    H5Awrite(a.get(), H5T_NATIVE_UINT8, &v);
                    break;
                }
            }
        }
    }

    std::vector<hsize_t> random_dims(int rank, int len) {
        std::vector<hsize_t> dims;
        if (rank >= 1) dims.push_back(static_cast<hsize_t>(len));
        for (int r = 1; r < rank; ++r) dims.push_back(static_cast<hsize_t>(uniform(0, 4)));
        return dims;
    }

    void add_random_dataset(hid_t loc, const std::string& name, int rank, int len) {
        const auto dims = random_dims(rank, len);
        if (chance(0.2))
            add_string_dataset(loc, name, dims);
        else
            add_numeric_dataset(loc, name, dims);
    }

    static hsize_t count(const std::vector<hsize_t>& dims) {
        hsize_t n = 1;
        for (hsize_t d : dims) n *= d;
        return n;
    }

    // The store's own type of a node field: the one a dataset must have to be copied as it lies.
    static hid_t store_type(const std::string& field) {
        if (field == "p_t" || field == "p_id") return H5T_STD_U64LE;
        if (field == "p_c") return H5T_STD_U32LE;
        return H5T_STD_U16LE;
    }

    // field: the node field the dataset stands for, if any; it often gets the store's type.
    void add_numeric_dataset(hid_t loc, const std::string& name, const std::vector<hsize_t>& dims,
                             const char* field = nullptr) {
        static const std::vector<hid_t (*)()> ints = {
            [] { return H5T_STD_U8LE; },  [] { return H5T_STD_I8LE; },
            [] { return H5T_STD_U16LE; }, [] { return H5T_STD_I16BE; },
            [] { return H5T_STD_U32BE; }, [] { return H5T_STD_I32LE; },
            [] { return H5T_STD_U64LE; }, [] { return H5T_STD_I64BE; },
            [] { return H5T_STD_U64BE; }, [] { return H5T_STD_I16LE; }};
        static const std::vector<hid_t (*)()> floats = {
            [] { return H5T_IEEE_F32LE; }, [] { return H5T_IEEE_F32BE; },
            [] { return H5T_IEEE_F64LE; }, [] { return H5T_IEEE_F64BE; }};
        const std::size_t n = count(dims);
        if (chance(0.75)) {
            // Raw random bytes in the stored type itself: every bit pattern is a valid integer.
            const hid_t type = field && chance(0.5) ? store_type(field)
                                                    : ints[static_cast<std::size_t>(uniform(
                                                          0, static_cast<int>(ints.size()) - 1))]();
            std::vector<unsigned char> bytes(n * H5Tget_size(type));
            for (auto& b : bytes) b = static_cast<unsigned char>(uniform(0, 255));
            write(loc, name, type, type, bytes.data(), dims);
        } else {
            // Finite values only: in range, negative, and beyond 64 bits (clamped on the read).
            const hid_t type =
                floats[static_cast<std::size_t>(uniform(0, static_cast<int>(floats.size()) - 1))]();
            std::vector<double> v(n);
            for (double& x : v) {
                switch (uniform(0, 3)) {
                    case 0:
                        x = std::uniform_real_distribution<double>(-1e3, 1e3)(rng_);
                        break;
                    case 1:
                        x = std::uniform_real_distribution<double>(0, 7e4)(rng_);
                        break;
                    case 2:
                        x = std::uniform_real_distribution<double>(0, 3e19)(rng_);
                        break;
                    default:
                        x = uniform(0, 100);
                        break;
                }
            }
            write(loc, name, type, H5T_NATIVE_DOUBLE, v.data(), dims);
        }
    }

    void add_string_dataset(hid_t loc, const std::string& name, const std::vector<hsize_t>& dims) {
        const std::size_t n = count(dims);
        Handle t(H5Tcopy(H5T_C_S1), H5Tclose);
        if (chance(0.5)) {
            const std::size_t size = static_cast<std::size_t>(uniform(1, 8));
            H5Tset_size(t.get(), size);
            std::vector<char> chars(n * size);
            for (char& ch : chars) ch = static_cast<char>(uniform('0', '9'));
            fixture::write_dataset(loc, name, t.get(), t.get(), chars.data(), dims);
        } else {
            H5Tset_size(t.get(), H5T_VARIABLE);
            std::vector<std::string> strs(n);
            std::vector<const char*> ptrs;
            for (auto& s : strs) {
                s = std::to_string(uniform(0, 99999));
                ptrs.push_back(s.c_str());
            }
            fixture::write_dataset(loc, name, t.get(), t.get(), ptrs.data(), dims);
        }
    }
};

// What HDF5 itself reads for one dataset, into a buffer sized from that dataset's extent.
template <class T>
std::vector<T> read_back(hid_t file, const std::string& path, hid_t mem_type) {
    Handle d(H5Dopen2(file, path.c_str(), H5P_DEFAULT), H5Dclose);
    Handle s(H5Dget_space(d.get()), H5Sclose);
    std::vector<T> v(static_cast<std::size_t>(H5Sget_simple_extent_npoints(s.get())));
    if (!v.empty()) {
        EXPECT_GE(H5Dread(d.get(), mem_type, H5S_ALL, H5S_ALL, H5P_DEFAULT, v.data()), 0);
    }
    return v;
}

template <class T>
void expect_matches(const pktlog::pkt_array<T>& a, std::uint32_t n_pkts, const std::vector<T>& v,
                    const std::string& what) {
    ASSERT_EQ(v.size(), n_pkts) << what;
    ASSERT_EQ(a.size(), v.size()) << what;
    for (std::size_t i = 0; i < v.size(); ++i) ASSERT_EQ(a[i], v[i]) << what << "[" << i << "]";
}

void expect_slot_matches_file(hid_t file, int k) {
    const pktlog::node_pkts& s = pkt_log.slots[k];
    const std::string base = pkt_log.node_names[static_cast<std::size_t>(k)] + "/";
    expect_matches(s.pkt_t, s.n_pkts, read_back<uint64_t>(file, base + "p_t", H5T_STD_U64LE),
                   base + "p_t");
    expect_matches(s.pkt_w, s.n_pkts, read_back<uint16_t>(file, base + "p_w", H5T_STD_U16LE),
                   base + "p_w");
    expect_matches(s.pkt_y0, s.n_pkts, read_back<uint16_t>(file, base + "p_y0", H5T_STD_U16LE),
                   base + "p_y0");
    expect_matches(s.pkt_y1, s.n_pkts, read_back<uint16_t>(file, base + "p_y1", H5T_STD_U16LE),
                   base + "p_y1");
    expect_matches(s.pkt_c, s.n_pkts, read_back<uint32_t>(file, base + "p_c", H5T_STD_U32LE),
                   base + "p_c");
    expect_matches(s.pkt_id, s.n_pkts, read_back<uint64_t>(file, base + "p_id", H5T_STD_U64LE),
                   base + "p_id");
}

// Tallies which of slot k's datasets the loader copies as they lie and which it reads with H5Dread.
void count_paths(const std::string& path, int k, int& copied, int& read) {
    if (pkt_log.slots[k].n_pkts == 0) return;
    const std::string base = pkt_log.node_names[static_cast<std::size_t>(k)] + "/";
    for (const char* ds : loadtest::node_datasets)
        (loadtest::takes_raw_copy(path, base + ds) ? copied : read)++;
}

// The walk as a plain model: name order, stop at a non-group or a bad node before the fourth
// group, skip groups past the third.
void expected_walk(const std::map<std::string, outcome>& members, int& result,
                   std::vector<std::string>& names) {
    result = 0;
    names.clear();
    for (const auto& [name, o] : members) {  // std::map orders names byte by byte
        if (o == outcome::not_group) {
            result = -1;
            return;
        }
        if (names.size() == pktlog::MAX_NODES) continue;
        if (o == outcome::invalid_node) {
            result = -1;
            return;
        }
        names.push_back(name);
    }
}

uint64_t seed_from_env() {
    const char* s = std::getenv("PKTVIEW_LOADER_SEED");
    return s ? std::strtoull(s, nullptr, 10) : default_seed;
}

TEST(LoaderRandom, GeneratedFilesLoadSafelyAndMatchHdf5) {
    const uint64_t seed = seed_from_env();
    // The generated files break the format on purpose; HDF5's stack for each would drown the
    // test output.
    H5E_auto2_t old_func = nullptr;
    void* old_data = nullptr;
    H5Eget_auto2(H5E_DEFAULT, &old_func, &old_data);
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);

    int loaded_files = 0, failed_files = 0, copied_arrays = 0, read_arrays = 0;
    for (int i = 0; i < n_files && !testing::Test::HasFatalFailure(); ++i) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ", file " + std::to_string(i));
        const std::string path = fixture::temp_path("random.h5");
        std::map<std::string, outcome> members;
        {
            generator gen(seed * 1000003u + static_cast<uint64_t>(i));
            members = gen.write_file(path);
        }

        const auto r = loadtest::load_captured(path);

        int want_result = 0;
        std::vector<std::string> want_names;
        expected_walk(members, want_result, want_names);
        EXPECT_EQ(r.result, want_result) << r.out;
        EXPECT_LE(pkt_log.n_nodes_view, pktlog::MAX_NODES);
        EXPECT_EQ(pkt_log.n_nodes, pkt_log.n_nodes_view);
        ASSERT_EQ(pkt_log.node_names.size(), static_cast<std::size_t>(pkt_log.n_nodes));
        EXPECT_EQ(pkt_log.node_names, want_names) << r.out;
        (r.result == 0 ? loaded_files : failed_files)++;

        Handle file(H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT), H5Fclose);
        ASSERT_TRUE(file.valid());
        for (int k = 0; k < pkt_log.n_nodes; ++k) {
            expect_slot_matches_file(file.get(), k);
            count_paths(path, k, copied_arrays, read_arrays);
        }
        for (int k = pkt_log.n_nodes; k < pktlog::MAX_NODES; ++k) loadtest::expect_empty_slot(k);
        file.reset();
        std::filesystem::remove(path);
    }
    H5Eset_auto2(H5E_DEFAULT, old_func, old_data);
    // Both paths must be exercised, or the generator has drifted.
    EXPECT_GT(loaded_files, n_files / 10);
    EXPECT_GT(failed_files, n_files / 10);
    EXPECT_GT(copied_arrays, 50);
    EXPECT_GT(read_arrays, 50);
    std::printf("arrays copied: %d, read: %d\n", copied_arrays, read_arrays);
}

}  // namespace

#pragma once
// Shared by the hostile-input tests: a load run in a forked child with a hang guard, and the
// small files and datasets those tests are built from.

#include <hdf5.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/h5_fixture.h"

namespace hostiletest {

// A load that hangs is killed after this long; a good one takes milliseconds.
constexpr unsigned hang_guard_s = 10;

// An environment variable set in the loading child only.
struct env_var {
    const char* name;
    std::string value;
};

// Runs the load of path in a child and checks everything it printed, its result, the nodes
// counted and, when given, what slot 0 holds. env is set in the child only. HDF5 reads
// HDF5_EXTFILE_PREFIX and HDF5_VDS_PREFIX once, as the library starts: the child restarts the
// library after setting them, as a viewer started with them would find it.
void expect_load_in_child(const std::string& path, const std::string& want_out, int want_result,
                          int want_nodes, const std::vector<env_var>& env = {},
                          const fixture::NodeData* want_slot0 = nullptr);

// A FIFO or a directory at a fresh temp path.
std::string make_fifo(const std::string& name);
std::string make_dir(const std::string& name);

// Dataset k's stored type, in the loader's order (loadtest::node_datasets).
hid_t node_type(int k);

// A dataset of n elements whose raw data HDF5 keeps in the file `name` (H5Pset_external),
// never written through HDF5: the file is the test's to make, or to leave missing.
void external_dataset(hid_t g, const char* ds, hid_t type, const std::string& name, hsize_t n);

// Writes a log at path whose one group "a" holds d, but for p_w, which make_p_w makes in the
// group instead (an external, virtual or oddly typed dataset).
void write_log_with_own_p_w(const std::string& path, const fixture::NodeData& d,
                            const std::function<void(hid_t group)>& make_p_w);

}  // namespace hostiletest

#include "log/input_guards.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace pktlog {

namespace {

enum class kind { missing, regular, other };

kind kind_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return kind::missing;
    return S_ISREG(st.st_mode) ? kind::regular : kind::other;
}

// The directory HDF5 takes a file's relative external links from: the
// file's own, made absolute from the working directory as HDF5 does.
std::string directory_of(const std::string& file) {
    const auto slash = file.rfind('/');
    std::string dir = slash == std::string::npos ? std::string() : file.substr(0, slash);
    if (!file.empty() && file[0] == '/') return dir;
    char cwd[PATH_MAX];
    if (!getcwd(cwd, sizeof cwd)) return dir;
    return dir.empty() ? std::string(cwd) : std::string(cwd) + "/" + dir;
}

// The paths HDF5 1.10 tries for an external link's target, in its order: an
// absolute target as it is, then the target's last component (for an absolute
// one) under each HDF5_EXT_PREFIX entry, beside the linking file, and as it
// stands (from the working directory).
std::vector<std::string> target_candidates(const std::string& parent, std::string target) {
    std::vector<std::string> out;
    if (!target.empty() && target[0] == '/') {
        out.push_back(target);
        target = target.substr(target.rfind('/') + 1);
    }
    const std::string parent_dir = directory_of(parent);
    if (const char* env = std::getenv("HDF5_EXT_PREFIX")) {
        const std::string prefixes = env;
        std::size_t from = 0;
        while (from <= prefixes.size()) {
            const auto colon = prefixes.find(':', from);
            std::string prefix = prefixes.substr(
                from, colon == std::string::npos ? std::string::npos : colon - from);
            const std::string origin = "${ORIGIN}";
            if (prefix.compare(0, origin.size(), origin) == 0)
                prefix = parent_dir + prefix.substr(origin.size());
            if (!prefix.empty()) out.push_back(prefix + "/" + target);
            if (colon == std::string::npos) break;
            from = colon + 1;
        }
    }
    out.push_back(parent_dir + "/" + target);
    out.push_back(target);
    return out;
}

// HDF5 calls this before it opens an external link's target. HDF5 opens the
// first candidate that is an HDF5 file; a FIFO or device met before it would
// block that open forever, and a directory is no log either.
herr_t refuse_irregular_target(const char* parent_file, const char*, const char* target,
                               const char*, unsigned*, hid_t, void*) {
    for (const std::string& path : target_candidates(parent_file, target)) {
        switch (kind_of(path)) {
            case kind::missing:
                break;
            case kind::other:
                return -1;
            case kind::regular: {
                htri_t hdf5 = 0;
                H5E_BEGIN_TRY { hdf5 = H5Fis_hdf5(path.c_str()); }
                H5E_END_TRY
                if (hdf5 > 0) return 0;
                break;
            }
        }
    }
    return 0;  // nothing to open: HDF5 fails the link by itself
}

}  // namespace

bool regular_or_missing(const char* path) { return kind_of(path) != kind::other; }

h5_handle guarded_access(hid_t cls) {
    h5_handle plist(H5Pcreate(cls), H5Pclose);
    if (plist && H5Pset_elink_cb(plist.get(), refuse_irregular_target, nullptr) < 0) plist.reset();
    return plist;
}

std::string irregular_raw_data_file(hid_t dset) {
    h5_handle dcpl(H5Dget_create_plist(dset), H5Pclose);
    const int count = dcpl ? H5Pget_external_count(dcpl.get()) : 0;
    if (count <= 0) return {};
    // HDF5 1.10 opens each name as it stands, or under HDF5_EXTFILE_PREFIX when that is set
    // ("${ORIGIN}" being the dataset's file's directory).
    std::string prefix;
    if (const char* env = std::getenv("HDF5_EXTFILE_PREFIX")) prefix = env;
    if (prefix == ".") prefix.clear();
    const std::string origin = "${ORIGIN}";
    if (prefix.compare(0, origin.size(), origin) == 0) {
        char file[PATH_MAX] = "";
        H5Fget_name(dset, file, sizeof file);
        prefix = directory_of(file) + prefix.substr(origin.size());
    }
    for (int k = 0; k < count; ++k) {
        char name[PATH_MAX] = "";
        off_t offset = 0;
        hsize_t size = 0;
        if (H5Pget_external(dcpl.get(), static_cast<unsigned>(k), sizeof name, name, &offset,
                            &size) < 0)
            continue;
        const std::string path = prefix.empty() ? std::string(name) : prefix + "/" + name;
        if (kind_of(path) == kind::other) return path;
    }
    return {};
}

std::optional<std::uint64_t> memory_available() {
    std::ifstream meminfo("/proc/meminfo");
    std::uint64_t available = 0, swap_free = 0;
    bool have_available = false, have_swap = false;
    for (std::string key; meminfo >> key;) {
        std::uint64_t kib = 0;
        meminfo >> kib;
        meminfo.ignore(INT_MAX, '\n');
        if (key == "MemAvailable:") {
            available = kib;
            have_available = true;
        } else if (key == "SwapFree:") {
            swap_free = kib;
            have_swap = true;
        }
    }
    if (!have_available || !have_swap) return std::nullopt;
    return (available + swap_free) * 1024;
}

}  // namespace pktlog

#include "log/input_guards.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "log/h5_names.h"

namespace pktlog {

namespace {

enum class kind { missing, regular, directory, blocking };

// stat() itself never blocks. HDF5 skips a directory where it searches (its open fails at
// once); a FIFO, a socket or a device may block the open, or answer it with endless bytes.
kind kind_of(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return kind::missing;
    if (S_ISREG(st.st_mode)) return kind::regular;
    return S_ISDIR(st.st_mode) ? kind::directory : kind::blocking;
}

// prefix and name joined by one separator, as HDF5 builds a searched name.
std::string join(const std::string& prefix, const std::string& name) {
    if (prefix.empty()) return name;
    return prefix.back() == '/' ? prefix + name : prefix + "/" + name;
}

// path with each run of '/' made one: HDF5's own ${ORIGIN} expansion leaves "dir//sub", and
// the path named in a line should read as the folder does.
std::string tidy(std::string path) {
    path.erase(
        std::unique(path.begin(), path.end(), [](char a, char b) { return a == '/' && b == '/'; }),
        path.end());
    return path;
}

// The directory of file, made absolute from the working directory as HDF5 makes it.
std::string directory_of(const std::string& file) {
    std::string path = file;
    if (path.empty() || path[0] != '/') {
        std::error_code ec;
        const std::filesystem::path cwd = std::filesystem::current_path(ec);
        if (!ec) path = join(cwd.string(), path);
    }
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The linking file's directory as it was opened and as resolved through symlinks: HDF5 looks
// beside both (the second through the file's "actual name").
std::vector<std::string> directories_of(const std::string& file) {
    std::vector<std::string> dirs{directory_of(file)};
    if (char* real = realpath(file.c_str(), nullptr)) {
        dirs.push_back(directory_of(real));
        std::free(real);
    }
    return dirs;
}

constexpr std::string_view origin = "${ORIGIN}";

// The paths to look at, each once, in the order found.
class path_list {
public:
    void add(const std::string& raw) {
        std::string path = tidy(raw);
        if (!path.empty() && std::find(paths_.begin(), paths_.end(), path) == paths_.end())
            paths_.push_back(std::move(path));
    }

    // name under prefix as it stands and with a leading ${ORIGIN} replaced by each of dirs:
    // HDF5 1.10 expands it in a dataset's prefixes but not in HDF5_EXT_PREFIX, and looking
    // at both costs a stat. An absolute name stands alone, as HDF5 combines the two.
    void add_under(const std::string& prefix, const std::string& name,
                   const std::vector<std::string>& dirs) {
        if (prefix.empty()) return;
        if (!name.empty() && name[0] == '/') return add(name);
        add(join(prefix, name));
        if (prefix.compare(0, origin.size(), origin) != 0) return;
        for (const std::string& dir : dirs) add(join(dir + prefix.substr(origin.size()), name));
    }

    const std::vector<std::string>& paths() const { return paths_; }

private:
    std::vector<std::string> paths_;
};

// Every path HDF5 1.10 may try for target, named in file, in its search for an external link's
// target or a virtual dataset's source: an absolute target as it stands, then the name (an
// absolute target's last component) under each entry of the environment variable env_name,
// under the access list's own prefix, beside the file, and as it stands from the working
// directory. HDF5 goes on past a candidate it fails to open, so every one counts.
std::vector<std::string> search_candidates(const std::string& file, const std::string& target,
                                           const char* env_name, const std::string& own_prefix) {
    const std::vector<std::string> dirs = directories_of(file);
    path_list out;
    std::string name = target;
    if (!target.empty() && target[0] == '/') {
        out.add(target);
        name = target.substr(target.rfind('/') + 1);
    }
    if (const char* env = std::getenv(env_name)) {
        const std::string value = env;
        for (std::size_t from = 0; from <= value.size();) {
            const std::size_t colon = std::min(value.find(':', from), value.size());
            out.add_under(value.substr(from, colon - from), name, dirs);
            from = colon + 1;
        }
        out.add_under(value, name, dirs);  // a dataset's prefix takes the whole value
    }
    out.add_under(own_prefix, name, dirs);
    for (const std::string& dir : dirs) out.add(join(dir, name));
    out.add(name);
    return out.paths();
}

bool any_blocks(const std::vector<std::string>& paths) {
    return std::any_of(paths.begin(), paths.end(),
                       [](const std::string& p) { return kind_of(p) == kind::blocking; });
}

// The access list whose callback this is travels as its id: the callback reads the list's
// external-link prefix, if one is ever set. HDF5 keeps copies of a dataset's list after the
// loader closes its own; a closed id reads as no prefix, which is what the loader's have.
void* as_user_data(hid_t plist) {
    return reinterpret_cast<void*>(static_cast<std::intptr_t>(plist));
}

std::string elink_prefix(void* user_data) {
    const hid_t plist = static_cast<hid_t>(reinterpret_cast<std::intptr_t>(user_data));
    std::string prefix;
    H5E_BEGIN_TRY {
        prefix = sized_string(
            [&](char* buf, std::size_t size) { return H5Pget_elink_prefix(plist, buf, size); });
    }
    H5E_END_TRY
    return prefix;
}

// HDF5 calls this before it searches for an external link's target.
herr_t refuse_blocking_target(const char* parent_file, const char*, const char* target, const char*,
                              unsigned*, hid_t, void* user_data) {
    const std::string prefix = elink_prefix(user_data);
    return any_blocks(search_candidates(parent_file, target, "HDF5_EXT_PREFIX", prefix)) ? -1 : 0;
}

std::string efile_prefix(hid_t dapl) {
    return sized_string(
        [&](char* buf, std::size_t size) { return H5Pget_efile_prefix(dapl, buf, size); });
}

std::string virtual_prefix(hid_t dapl) {
    return sized_string(
        [&](char* buf, std::size_t size) { return H5Pget_virtual_prefix(dapl, buf, size); });
}

// External raw data file k of dcpl. H5Pget_external copies at most size bytes with no
// terminator when the name fills them, and does not say the name's length: the buffer grows
// until the name ends inside it.
std::string external_name(hid_t dcpl, unsigned k) {
    for (std::size_t size = PATH_MAX;; size *= 2) {
        std::string buf(size, '\0');
        off_t offset = 0;
        hsize_t bytes = 0;
        if (H5Pget_external(dcpl, k, size, buf.data(), &offset, &bytes) < 0) return {};
        if (buf.back() == '\0') return buf.c_str();
    }
}

// A virtual source's file name for block (its "%b"), "%%" being a plain '%'.
std::string source_name(const std::string& pattern, hsize_t block, bool& numbered) {
    std::string name;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == 'b') {
            name += std::to_string(block);
            numbered = true;
            ++i;
        } else {
            name += pattern[i];
            if (pattern[i] == '%' && i + 1 < pattern.size() && pattern[i + 1] == '%') ++i;
        }
    }
    return name;
}

// The first blocking path of a virtual source. A name numbered with "%b" names one file per
// block: HDF5 tries blocks 0, 1, ... while sources are found and then `gap` missing ones.
std::string blocking_source(const std::string& file, const std::string& pattern,
                            const std::string& own_prefix, hsize_t gap) {
    hsize_t first_missing = 0;
    for (hsize_t block = 0; block - first_missing <= gap; ++block) {
        bool numbered = false;
        const std::string name = source_name(pattern, block, numbered);
        bool found = false;
        for (const std::string& path :
             search_candidates(file, name, "HDF5_VDS_PREFIX", own_prefix)) {
            const kind k = kind_of(path);
            if (k == kind::blocking) return path;
            found = found || k == kind::regular;
        }
        if (!numbered) break;
        if (found) first_missing = block + 1;
    }
    return {};
}

}  // namespace

bool regular_or_missing(const char* path) {
    const kind k = kind_of(path);
    return k == kind::missing || k == kind::regular;
}

h5_handle guarded_access(hid_t cls) {
    h5_handle plist(H5Pcreate(cls), H5Pclose);
    if (plist &&
        H5Pset_elink_cb(plist.get(), refuse_blocking_target, as_user_data(plist.get())) < 0)
        plist.reset();
    return plist;
}

std::string irregular_raw_data_file(hid_t dset) {
    h5_handle dcpl(H5Dget_create_plist(dset), H5Pclose);
    const int count = dcpl ? H5Pget_external_count(dcpl.get()) : 0;
    if (count <= 0) return {};
    // The prefix HDF5 opens this dataset's names under (HDF5_EXTFILE_PREFIX as the library
    // read it at start, or the access list's), ${ORIGIN} expanded; none for ".".
    h5_handle dapl(H5Dget_access_plist(dset), H5Pclose);
    const std::string used_prefix = dapl ? efile_prefix(dapl.get()) : std::string();
    const std::vector<std::string> dirs = directories_of(file_name_of(dset));
    const char* env = std::getenv("HDF5_EXTFILE_PREFIX");
    for (unsigned k = 0; k < static_cast<unsigned>(count); ++k) {
        const std::string name = external_name(dcpl.get(), k);
        if (name.empty()) continue;
        // Where HDF5 opens it, anything but a regular file refuses it; elsewhere, what blocks.
        const std::string used =
            tidy(used_prefix.empty() || name[0] == '/' ? name : join(used_prefix, name));
        const kind at_used = kind_of(used);
        if (at_used != kind::missing && at_used != kind::regular) return used;
        path_list others;
        others.add(name);
        if (env) others.add_under(env, name, dirs);
        for (const std::string& path : others.paths())
            if (kind_of(path) == kind::blocking) return path;
    }
    return {};
}

std::string blocking_virtual_source(hid_t dset) {
    h5_handle dcpl(H5Dget_create_plist(dset), H5Pclose);
    std::size_t count = 0;
    if (!dcpl || H5Pget_layout(dcpl.get()) != H5D_VIRTUAL ||
        H5Pget_virtual_count(dcpl.get(), &count) < 0)
        return {};
    // The dataset's own prefix for its sources (HDF5_VDS_PREFIX as the library read it at
    // start, or the access list's), ${ORIGIN} expanded; and the gap of missing numbered
    // sources that HDF5 looks past, which only the last-available view has.
    h5_handle dapl(H5Dget_access_plist(dset), H5Pclose);
    std::string own_prefix;
    hsize_t gap = 0;
    H5D_vds_view_t view = H5D_VDS_FIRST_MISSING;
    if (dapl) {
        own_prefix = virtual_prefix(dapl.get());
        if (H5Pget_virtual_view(dapl.get(), &view) < 0 || view != H5D_VDS_LAST_AVAILABLE ||
            H5Pget_virtual_printf_gap(dapl.get(), &gap) < 0)
            gap = 0;
    }
    const std::string file = file_name_of(dset);
    for (std::size_t i = 0; i < count; ++i) {
        const std::string pattern = sized_string([&](char* buf, std::size_t size) {
            return H5Pget_virtual_filename(dcpl.get(), i, buf, size);
        });
        if (pattern.empty() || pattern == ".") continue;  // "." is the dataset's own file
        std::string path = blocking_source(file, pattern, own_prefix, gap);
        if (!path.empty()) return path;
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

#pragma once
// Strings from HDF5's (buffer, size) -> length getters, read whole.

#include <hdf5.h>

#include <cstddef>
#include <string>

namespace pktlog {

// get(nullptr, 0) gives the length; the second call fills a buffer sized for it.
template <class Get>
std::string sized_string(Get get) {
    const auto length = get(nullptr, 0);
    if (length <= 0) return {};
    std::string s(static_cast<std::size_t>(length) + 1, '\0');
    if (get(s.data(), s.size()) < 0) return {};
    s.resize(static_cast<std::size_t>(length));
    return s;
}

// The name HDF5 opened obj's file by: the path given to H5Fopen, or the one an
// external link resolved to.
inline std::string file_name_of(hid_t obj) {
    return sized_string([&](char* buf, std::size_t size) { return H5Fget_name(obj, buf, size); });
}

}  // namespace pktlog

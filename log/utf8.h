#pragma once
// HDF5 link names are arbitrary bytes; node names shown in labels must be valid UTF-8.

#include <string>
#include <string_view>

namespace pktlog {

// Returns s with every ill-formed UTF-8 subsequence replaced by U+FFFD (one per maximal
// subpart, the Unicode recommended practice); valid input comes back unchanged.
std::string utf8_with_replacement(std::string_view s);

}  // namespace pktlog

// The walk of the root group: order, what stops it, what it skips, and the lines it prints.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "log/pkt_log.h"
#include "tests/log/load_helpers.h"
#include "tests/support/h5_fixture.h"

namespace {

using fixture::NodeData;
using loadtest::expect_empty_slot;
using loadtest::expect_slot;
using loadtest::load_captured;
using pktlog::pkt_log;

// Every load prints this line first, before looking at any member; each test builds its whole
// expected output from these helpers and compares the captured text exactly.
std::string loading_line(const std::string& path) { return "Loading data from " + path + "\n"; }
// One line per loaded node, in slot order; the tests pass the length of the node's t data as n, so
// an empty node prints 0.
std::string pkts_line(const std::string& name, std::size_t n) {
    return "Pkts for " + name + ": " + std::to_string(n) + "\n";
}
// Printed when the walk meets a root member that is not a group; error_line always follows it, and
// the walk ends there.
const std::string invalid_line =
    "Invalid HDF5 file structure - root group must contain only named groups!\n";
// The last line of every failed load, including files that never open, where it directly follows
// the loading line.
const std::string error_line = "HD5 ERROR! -1\n";
// Printed for each group past the third, in name order; the walk goes on after it, so a later
// non-group still fails the load.
std::string left_out_line(const std::string& name) {
    return "Node group '" + name + "' left out: only 3 node groups are loaded\n";
}

// ---- name order -------------------------------------------------------------------------

struct order_case {
    const char* label;
    // Names are written in this order, so the file's creation order differs from name order.
    std::vector<std::string> created;  // creation order
    // Expected node_names after the load, which is also the order of the pkts lines.
    std::vector<std::string> slots;    // expected slot order
};
// Test names in ctest show the row label, not the row's bytes.
void PrintTo(const order_case& row, std::ostream* os) { *os << row.label; }

class NameOrder : public testing::TestWithParam<order_case> {};

// Each created name gets a node of i + 2 packets, so a slot filled from the wrong group shows a
// wrong size. For created_out_of_order, zeta has 2 packets, alpha 3 and mu 4, so the output must
// read alpha 3, mu 4, zeta 2.
TEST_P(NameOrder, FillsSlotsInByteOrderOfNames) {
    const order_case& c = GetParam();
    std::vector<std::pair<std::string, NodeData>> nodes;
    for (std::size_t i = 0; i < c.created.size(); ++i)
        nodes.emplace_back(c.created[i], fixture::make_node(i + 2, i));  // sizes tell them apart
    const std::string path = fixture::temp_path("order.h5");
    fixture::write_log(path, nodes);

    const auto r = load_captured(path);

    EXPECT_EQ(r.result, 0);
    // nodes is kept in creation order, so each expected slot name is looked up there to find its
    // packet count.
    std::string want = loading_line(path);
    for (const std::string& name : c.slots) {
        for (const auto& [n, d] : nodes)
            if (n == name) want += pkts_line(name, d.t.size());
    }
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(pkt_log.n_nodes, static_cast<int>(c.slots.size()));
    EXPECT_EQ(pkt_log.n_nodes_view, static_cast<int>(c.slots.size()));
    EXPECT_EQ(pkt_log.node_names, c.slots);
    for (std::size_t k = 0; k < c.slots.size(); ++k)
        for (const auto& [n, d] : nodes)
            if (n == c.slots[k]) expect_slot(static_cast<int>(k), d);
    // Slots past the loaded count must stay empty; two_nodes_leave_third_slot checks this for slot
    // 2.
    for (std::size_t k = c.slots.size(); k < pktlog::MAX_NODES; ++k)
        expect_empty_slot(static_cast<int>(k));
}

// digits_byte_by_byte: '1' (0x31) sorts before '2' (0x32), so node10 comes first.
// upper_case_first: 'Z' (0x5A) sorts before 'a' (0x61). prefix_first: a name sorts before any
// longer name that starts with it.
INSTANTIATE_TEST_SUITE_P(
    Loader, NameOrder,
    testing::Values(
        order_case{"created_out_of_order", {"zeta", "alpha", "mu"}, {"alpha", "mu", "zeta"}},
        order_case{"digits_byte_by_byte", {"node2", "node10"}, {"node10", "node2"}},
        order_case{"upper_case_first", {"mu", "alpha", "Zeta"}, {"Zeta", "alpha", "mu"}},
        // Bytes compare unsigned: a UTF-8 lead byte sorts after every ASCII letter.
        order_case{"unsigned_bytes", {"\xC3\xA9t\xC3\xA9", "z"}, {"z", "\xC3\xA9t\xC3\xA9"}},
        order_case{"prefix_first", {"ab", "a"}, {"a", "ab"}},
        order_case{"two_nodes_leave_third_slot", {"b", "a"}, {"a", "b"}}),
    [](const auto& row) { return std::string(row.param.label); });

// ---- root members that are not groups ---------------------------------------------------

struct bad_member_case {
    const char* label;
    const char* name;  // "c" sorts after the groups a and b, "0" before them
    // Adds the bad member to the root; the third argument is the file's own path, which only the
    // external-link case uses.
    std::function<void(hid_t root, const std::string& name, const std::string& dir)> add;
    // Every case below uses invalid_line.
    std::string line;  // the line the walk stops with, as printed
};
void PrintTo(const bad_member_case& row, std::ostream* os) { *os << row.label; }

class BadRootMember : public testing::TestWithParam<bad_member_case> {};

// The file holds complete groups a (3 packets) and b (4 packets) plus one bad member, so the test
// shows whether groups the walk reached before the stop stay loaded.
TEST_P(BadRootMember, StopsTheWalkKeepingEarlierGroups) {
    const bad_member_case& c = GetParam();
    const std::string path = fixture::temp_path("badmember.h5");
    const NodeData a = fixture::make_node(3, 1), b = fixture::make_node(4, 2);
    {
        fixture::Handle file = fixture::create_file(path);
        for (const auto& [name, d] : {std::pair{"a", &a}, std::pair{"b", &b}}) {
            fixture::Handle g = fixture::create_group(file.get(), name);
            fixture::write_node_datasets(g.get(), *d);
        }
        // The bad member is added last; the file handle closes at the end of this block, before
        // the loader opens the file.
        c.add(file.get(), c.name, path);
    }

    const auto r = load_captured(path);

    EXPECT_EQ(r.result, -1);
    // "c" > "b", so the walk loads a and b before it stops. "0" (0x30) < "b", so the walk stops
    // before it reaches any group.
    const bool after = std::string(c.name) > "b";
    const int loaded = after ? 2 : 0;
    const std::string want =
        after ? loading_line(path) + pkts_line("a", 3) + pkts_line("b", 4) + c.line + error_line
              : loading_line(path) + c.line + error_line;
    EXPECT_EQ(r.out, want);
    EXPECT_EQ(pkt_log.n_nodes, loaded);
    EXPECT_EQ(pkt_log.n_nodes_view, loaded);
    ASSERT_EQ(pkt_log.node_names.size(), static_cast<std::size_t>(loaded));
    // Only the "after" cases have filled slots whose content can be checked.
    if (after) {
        EXPECT_EQ(pkt_log.node_names, (std::vector<std::string>{"a", "b"}));
        expect_slot(0, a);
        expect_slot(1, b);
    }
    for (int k = loaded; k < pktlog::MAX_NODES; ++k) expect_empty_slot(k);
}

// The unnamed third parameter lets the function fit the std::function signature of add.
void add_dataset(hid_t root, const std::string& name, const std::string&) {
    fixture::write_vector(root, name, H5T_STD_U64LE, H5T_NATIVE_UINT64,
                          std::vector<uint64_t>{1, 2, 3});
}
void add_named_type(hid_t root, const std::string& name, const std::string&) {
    fixture::Handle t(H5Tcopy(H5T_STD_U32LE), H5Tclose);
    H5Tcommit2(root, name.c_str(), t.get(), H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT);
}
void add_dangling_soft(hid_t root, const std::string& name, const std::string&) {
    H5Lcreate_soft("/no/such/group", root, name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
}
// The link resolves to the dataset a/p_t, so the member is still not a group, even though its
// target exists.
void add_soft_to_dataset(hid_t root, const std::string& name, const std::string&) {
    H5Lcreate_soft("/a/p_t", root, name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
}
// Nothing creates the file this name refers to, so the external link cannot resolve.
void add_external_missing(hid_t root, const std::string& name, const std::string& path) {
    const std::string missing = path + ".missing.h5";
    H5Lcreate_external(missing.c_str(), "/g", root, name.c_str(), H5P_DEFAULT, H5P_DEFAULT);
}

// The dataset and dangling-link cases run both before and after the groups; the other cases run
// only after them.
INSTANTIATE_TEST_SUITE_P(
    Loader, BadRootMember,
    testing::Values(
        bad_member_case{"dataset_after", "c", add_dataset, invalid_line},
        bad_member_case{"dataset_first", "0", add_dataset, invalid_line},
        bad_member_case{"named_type_after", "c", add_named_type, invalid_line},
        bad_member_case{"dangling_soft_link_after", "c", add_dangling_soft, invalid_line},
        bad_member_case{"dangling_soft_link_first", "0", add_dangling_soft, invalid_line},
        bad_member_case{"soft_link_to_dataset", "c", add_soft_to_dataset, invalid_line},
        bad_member_case{"external_link_to_missing_file", "c", add_external_missing, invalid_line}),
    [](const auto& row) { return std::string(row.param.label); });

// ---- files that cannot be opened --------------------------------------------------------

struct unopenable_case {
    const char* label;
    // Called once per test run, so each case creates its file on demand inside the temp directory.
    std::function<std::string()> make_path;
};
void PrintTo(const unopenable_case& row, std::ostream* os) { *os << row.label; }

class UnopenableFile : public testing::TestWithParam<unopenable_case> {};

// The loader must fail before reading any member: the output has no pkts line, and the node counts
// and names stay empty.
TEST_P(UnopenableFile, FailsWithoutVisitingAnything) {
    const std::string path = GetParam().make_path();
    const auto r = load_captured(path);
    EXPECT_EQ(r.result, -1);
    EXPECT_EQ(r.out, loading_line(path) + error_line);
    EXPECT_EQ(pkt_log.n_nodes, 0);
    EXPECT_EQ(pkt_log.n_nodes_view, 0);
    EXPECT_TRUE(pkt_log.node_names.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Loader, UnopenableFile,
    testing::Values(unopenable_case{"missing",
                                    [] { return fixture::temp_path("does-not-exist.h5"); }},
                    unopenable_case{"not_hdf5",
                                    [] {
                                        const std::string p = fixture::temp_path("text.h5");
                                        // An HDF5 signature check fails on a plain text file, so
                                        // this case reaches the open but not the walk.
                                        std::ofstream(p) << "just some text, not HDF5\n";
                                        return p;
                                    }},
                    unopenable_case{"empty_file",
                                    [] {
                                        const std::string p = fixture::temp_path("empty.h5");
                                        // The braces make this a temporary that creates a
                                        // zero-byte file and closes it at once; with parentheses
                                        // the line would declare a variable named p.
                                        std::ofstream{p};
                                        return p;
                                    }}),
    [](const auto& row) { return std::string(row.param.label); });

// ---- members that are groups in other ways, extras, empties -----------------------------

TEST(Loader, SoftLinkToGroupLoadsUnderTheLinkName) {
    // The soft link and its target both appear as root members, so the same group loads twice,
    // under two names.
    const std::string path = fixture::temp_path("softlink.h5");
    const NodeData d = fixture::make_node(5);
    {
        fixture::Handle file = fixture::create_file(path);
        fixture::Handle g = fixture::create_group(file.get(), "real");
        fixture::write_node_datasets(g.get(), d);
        ASSERT_GE(H5Lcreate_soft("/real", file.get(), "alias", H5P_DEFAULT, H5P_DEFAULT), 0);
    }
    const auto r = load_captured(path);
    EXPECT_EQ(r.result, 0);
    // "alias" sorts before "real", so the link's slot comes first, and both slots hold identical
    // data.
    EXPECT_EQ(r.out, loading_line(path) + pkts_line("alias", 5) + pkts_line("real", 5));
    EXPECT_EQ(pkt_log.node_names, (std::vector<std::string>{"alias", "real"}));
    expect_slot(0, d);
    expect_slot(1, d);
}

// The node lives in a second file; the slot is named after the link, not after the group in the
// other file.
TEST(Loader, ExternalLinkToGroupInAnotherFileLoads) {
    const std::string other = fixture::temp_path("other.h5");
    const NodeData d = fixture::make_node(3, 7);
    fixture::write_log(other, {{"inner", d}});
    const std::string path = fixture::temp_path("extlink.h5");
    {
        fixture::Handle file = fixture::create_file(path);
        ASSERT_GE(H5Lcreate_external(other.c_str(), "/inner", file.get(), "outer", H5P_DEFAULT,
                                     H5P_DEFAULT),
                  0);
    }
    const auto r = load_captured(path);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(pkt_log.node_names, (std::vector<std::string>{"outer"}));
    expect_slot(0, d);
}

// Only the six node datasets of a top-level group count; other datasets, subgroups, dangling links
// and attributes neither stop the load nor change the slot.
TEST(Loader, ExtraMembersAndAttributesAreIgnored) {
    const std::string path = fixture::temp_path("extras.h5");
    const NodeData d = fixture::make_node(4);
    {
        fixture::Handle file = fixture::create_file(path);
        fixture::Handle g = fixture::create_group(file.get(), "node");
        fixture::write_node_datasets(g.get(), d);
        // Other datasets (of other lengths and ranks), a subgroup, links and attributes.
        fixture::write_vector(g.get(), "p_extra", H5T_STD_I8LE, H5T_NATIVE_INT8,
                              std::vector<int8_t>{1, 2, 3, 4, 5, 6, 7});
        const uint16_t grid[6] = {1, 2, 3, 4, 5, 6};
        fixture::write_dataset(g.get(), "matrix", H5T_STD_U16LE, H5T_NATIVE_UINT16, grid, {2, 3});
        fixture::Handle sub = fixture::create_group(g.get(), "sub");
        // This subgroup is a complete node, but only root members are walked, so it must not load
        // or print a line.
        fixture::write_node_datasets(sub.get(), fixture::make_node(9));
        H5Lcreate_soft("/nowhere", g.get(), "dangling", H5P_DEFAULT, H5P_DEFAULT);
        fixture::Handle s(H5Screate(H5S_SCALAR), H5Sclose);
        const int v = 42;
        // The same attribute goes on the root and on the node group; attributes are not links, so
        // the root one does not stop the walk.
        for (hid_t loc : {file.get(), g.get()}) {
            fixture::Handle a(
                H5Acreate2(loc, "note", H5T_STD_I32LE, s.get(), H5P_DEFAULT, H5P_DEFAULT),
                H5Aclose);
            H5Awrite(a.get(), H5T_NATIVE_INT, &v);
        }
    }
    const auto r = load_captured(path);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out, loading_line(path) + pkts_line("node", 4));
    EXPECT_EQ(pkt_log.n_nodes_view, 1);
    expect_slot(0, d);
}

// A root with no members is still a successful load, and its output is the loading line alone.
TEST(Loader, EmptyRootGroupSucceedsWithNoNode) {
    const std::string path = fixture::temp_path("emptyroot.h5");
    fixture::write_log(path, {});
    const auto r = load_captured(path);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out, loading_line(path));
    EXPECT_EQ(pkt_log.n_nodes, 0);
    EXPECT_EQ(pkt_log.n_nodes_view, 0);
    EXPECT_TRUE(pkt_log.node_names.empty());
}

// Zero-length datasets still form a valid node: slot 0 is named x and counted, but holds no
// packets.
TEST(Loader, EmptyDatasetsFillASlotWithNoPackets) {
    const std::string path = fixture::temp_path("emptydata.h5");
    const NodeData full = fixture::make_node(2);
    fixture::write_log(path, {{"x", NodeData{}}, {"y", full}});
    const auto r = load_captured(path);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out, loading_line(path) + pkts_line("x", 0) + pkts_line("y", 2));
    EXPECT_EQ(pkt_log.n_nodes_view, 2);
    EXPECT_EQ(pkt_log.node_names, (std::vector<std::string>{"x", "y"}));
    expect_empty_slot(0);
    expect_slot(1, full);
}

// 1500 packets, far more than the small nodes above.
TEST(Loader, SlotHoldsEveryPacketOfALargerNode) {
    const std::string path = fixture::temp_path("n1500.h5");
    const NodeData d = fixture::make_node(1500);
    fixture::write_log(path, {{"n", d}});
    const auto r = load_captured(path);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out, loading_line(path) + pkts_line("n", 1500));
    expect_slot(0, d);
}

// ---- more than three node groups --------------------------------------------------------

TEST(Loader, FourthAndFifthGroupsAreLeftOutWithALine) {
    // Groups a to e get 1 to 5 packets, so the output has six lines: loading, three pkts lines and
    // two left-out lines.
    const std::string path = fixture::temp_path("five.h5");
    std::vector<std::pair<std::string, NodeData>> nodes;
    for (int i = 0; i < 5; ++i)
        nodes.emplace_back(std::string(1, static_cast<char>('a' + i)),
                           fixture::make_node(i + 1, i));
    fixture::write_log(path, nodes);

    const auto r = load_captured(path);

    EXPECT_EQ(r.result, 0);
    const auto lines = loadtest::split_lines(r.out);
    ASSERT_EQ(lines.size(), 6u) << r.out;
    const std::string loaded =
        loading_line(path) + pkts_line("a", 1) + pkts_line("b", 2) + pkts_line("c", 3);
    // rfind with position 0 matches only at the start, so this checks that the output begins with
    // the loaded lines.
    EXPECT_EQ(r.out.rfind(loaded, 0), 0u) << r.out;
    EXPECT_EQ(lines[4] + "\n", left_out_line("d"));
    EXPECT_EQ(lines[5] + "\n", left_out_line("e"));
    EXPECT_EQ(pkt_log.n_nodes, 3);
    EXPECT_EQ(pkt_log.n_nodes_view, 3);
    EXPECT_EQ(pkt_log.node_names, (std::vector<std::string>{"a", "b", "c"}));
    for (int k = 0; k < 3; ++k) expect_slot(k, nodes[static_cast<std::size_t>(k)].second);
}

// Group d is left out rather than loaded, but the dataset e after it still ends the walk with -1.
// The three groups already loaded stay in their slots.
TEST(Loader, MemberPastTheThirdGroupMustStillBeAGroup) {
    const std::string path = fixture::temp_path("fourthbad.h5");
    {
        fixture::Handle file = fixture::create_file(path);
        for (const char* name : {"a", "b", "c", "d"}) {
            fixture::Handle g = fixture::create_group(file.get(), name);
            fixture::write_node_datasets(g.get(), fixture::make_node(1));
        }
        add_dataset(file.get(), "e", path);
    }
    const auto r = load_captured(path);
    EXPECT_EQ(r.result, -1);
    const auto lines = loadtest::split_lines(r.out);
    // Expected lines: loading, pkts for a, b and c, left out d, invalid, then the error line.
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[4] + "\n", left_out_line("d"));
    EXPECT_EQ(lines[5] + "\n", invalid_line);
    EXPECT_EQ(lines[6] + "\n", error_line);
    EXPECT_EQ(pkt_log.n_nodes_view, 3);
}

// ---- names that are not UTF-8 -----------------------------------------------------------

TEST(Loader, InvalidUtf8NamesLoadWithReplacementCharacters) {
    const std::string path = fixture::temp_path("utf8.h5");
    const NodeData a = fixture::make_node(2, 1), b = fixture::make_node(3, 2);
    // Raw bytes in the file; the datasets are found under the raw name.
    fixture::write_log(path, {{"bad\xFFname", a}, {"caf\xC3\xA9", b}});

    const auto r = load_captured(path);

    EXPECT_EQ(r.result, 0);
    // The invalid byte 0xFF becomes the replacement character U+FFFD, which is EF BF BD in UTF-8;
    // the valid multi-byte name stays unchanged. The datasets are still read under the raw name.
    EXPECT_EQ(pkt_log.node_names, (std::vector<std::string>{"bad\xEF\xBF\xBDname", "caf\xC3\xA9"}));
    expect_slot(0, a);
    expect_slot(1, b);
}

}  // namespace

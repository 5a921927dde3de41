// Property lists through FileUtils: both formats, every type, and input that
// must be refused without a crash.

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>

#include "TestSupport.h"
#include "engine/storage/FileUtils.h"
#include "engine/storage/PropertyList.h"

using engine::FileUtils;
using engine::PropertyList;
using engine::Value;
using engine::ValueMap;
using engine::ValueVector;
using testsupport::LogCapture;
using testsupport::ScratchDir;

namespace {

// 2020-01-01T00:00:00Z in Unix seconds.
constexpr double kNewYear2020 = 1577836800.0;

// The tree every format test loads, built with libplist itself.
plist_t makeEveryType() {
    plist_t root = plist_new_dict();
    plist_dict_set_item(root, "name", plist_new_string("tri <hop> & \"co\""));
    plist_dict_set_item(root, "count", plist_new_uint(42));
    // The cast wraps to 2^64 - 7; the expected map wants it read back as -7.
    plist_dict_set_item(root, "negative", plist_new_uint(static_cast<uint64_t>(-7)));
    plist_dict_set_item(root, "big", plist_new_uint(uint64_t(1) << 40));
    // 0.625 is 5/8, exact in binary, so the comparison needs no tolerance.
    plist_dict_set_item(root, "ratio", plist_new_real(0.625));
    plist_dict_set_item(root, "on", plist_new_bool(1));
    plist_dict_set_item(root, "off", plist_new_bool(0));
    // libplist counts dates from 2001-01-01, which is 978307200 in Unix seconds. The difference
    // here is 599529600 and fits an int32_t.
    plist_dict_set_item(root, "when", plist_new_date(static_cast<int32_t>(kNewYear2020 - 978307200.0), 0));
    plist_dict_set_item(root, "bytes", plist_new_data("\x00\x01\xff", 3));
    plist_t list = plist_new_array();
    plist_array_append_item(list, plist_new_uint(1));
    plist_array_append_item(list, plist_new_string("two"));
    plist_t inner = plist_new_dict();
    plist_dict_set_item(inner, "deep", plist_new_bool(1));
    // The array takes over `inner`, and the root takes over the array, so one plist_free on the
    // root releases the whole tree.
    plist_array_append_item(list, inner);
    plist_dict_set_item(root, "list", list);
    plist_dict_set_item(root, "empty", plist_new_dict());
    return root;
}

// Mirrors makeEveryType() entry by entry: a change to one needs the same change in the other.
ValueMap everyTypeExpected() {
    return ValueMap{
        {"name", Value("tri <hop> & \"co\"")},
        {"count", Value(42)},
        {"negative", Value(-7)},
        {"big", Value(int64_t(1) << 40)},
        {"ratio", Value(0.625)},
        {"on", Value(true)},
        {"off", Value(false)},
        {"when", Value(kNewYear2020)},  // XML dates carry whole seconds
        {"bytes", Value(std::string("\x00\x01\xff", 3))},
        {"list", Value(ValueVector{Value(1), Value("two"), Value(ValueMap{{"deep", Value(true)}})})},
        {"empty", Value(ValueMap{})},
    };
}

std::string serialise(plist_t node, bool binary) {
    char* out = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(node, &out, &length);
    else
        plist_to_xml(node, &out, &length);
    // The length is passed because binary output holds zero bytes. The string is a copy, so
    // libplist's buffer can be freed right after.
    std::string bytes(out, length);
    std::free(out);
    return bytes;
}

// A binary property list made by hand: objects are already-encoded bytes;
// references are two bytes wide.
std::string bplist(const std::vector<std::string>& objects, uint64_t root = 0) {
    // Lays out the header, the objects, the offset table and a 32-byte trailer. For {dictOf(1, 2),
    // kKey, kTrue} the objects start at 8, 13 and 15, the table at 16 and the trailer at 28, which
    // makes 60 bytes.
    std::string out = "bplist00";
    std::vector<uint32_t> offsets;
    for (const auto& o : objects) {
        offsets.push_back(static_cast<uint32_t>(out.size()));
        out += o;
    }
    uint64_t table = out.size();
    // Offsets are written high byte first in four bytes, which has to agree with the offset size
    // in the trailer.
    for (uint32_t off : offsets)
        for (int s = 24; s >= 0; s -= 8) out += static_cast<char>((off >> s) & 0xFF);
    out += std::string(6, '\0');
    out += '\x04';  // offset size
    out += '\x02';  // reference size
    for (uint64_t v : {uint64_t(objects.size()), root, table})
        for (int s = 56; s >= 0; s -= 8) out += static_cast<char>((v >> s) & 0xFF);
    return out;
}

std::string arrayOf(const std::vector<uint16_t>& refs) {
    std::string o;
    // The marker's low four bits hold a count up to 14; the value 15 says that a separate length
    // follows, as in 0xAF.
    if (refs.size() < 15) {
        o += static_cast<char>(0xA0 | refs.size());
    } else {
        o += '\xAF';
        o += '\x11';  // two-byte length
        o += static_cast<char>(refs.size() >> 8);
        o += static_cast<char>(refs.size() & 0xFF);
    }
    for (uint16_t r : refs) {
        o += static_cast<char>(r >> 8);
        o += static_cast<char>(r & 0xFF);
    }
    return o;
}

// A one-entry dictionary {objects[key]: objects[value]}.
std::string dictOf(uint16_t key, uint16_t value) {
    // The key reference comes before the value reference: dictOf(1, 2) gives D1 00 01 00 02.
    return std::string{'\xD1', char(key >> 8), char(key & 0xFF), char(value >> 8), char(value & 0xFF)};
}

const std::string kTrue = "\x09";
// The hex escape stops before the k, which is not a hex digit, so this is two bytes: a marker for
// one character of text, then the character.
const std::string kKey = "\x51k";  // the text "k"

// `depth` counts the arrays alone; the dictionary around them is one more level.
std::string nestedXml(int depth) {
    std::string s = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>";
    for (int i = 0; i < depth; ++i) s += "<array>";
    for (int i = 0; i < depth; ++i) s += "</array>";
    return s + "</dict></plist>";
}

class PropertyListTest : public ::testing::Test {
protected:
    // Dropping the shared instance on both sides keeps a resource root set by one test from
    // reaching the next.
    void SetUp() override { FileUtils::destroyInstance(); }
    void TearDown() override { FileUtils::destroyInstance(); }
    FileUtils* files() { return FileUtils::getInstance(); }
    ScratchDir dir;
};

TEST_F(PropertyListTest, LoadsEveryTypeFromXmlAndBinary) {
    plist_t tree = makeEveryType();
    for (bool binary : {false, true}) {
        SCOPED_TRACE(binary ? "binary" : "xml");
        std::string name = binary ? "every.bplist" : "every.plist";
        dir.write(name, serialise(tree, binary));
        files()->setResourceRoot(dir.path());
        // Wrapping both maps in Value compares the whole trees, types included, in one check.
        EXPECT_EQ(Value(files()->getValueMapFromFile(name)), Value(everyTypeExpected()));
    }
    plist_free(tree);
}

TEST_F(PropertyListTest, WrittenMapReadsBackTheSame) {
    ValueMap map = everyTypeExpected();
    map.erase("bytes");        // raw bytes come back as text; covered above
    map["nothing"] = Value();  // nulls are left out
    map["deep"] = Value(ValueMap{{"a", Value(ValueVector{Value(ValueVector{Value(-1.5)})})}});
    ASSERT_TRUE(files()->writeValueMapToFile(map, dir.file("out.plist")));
    map.erase("nothing");
    EXPECT_EQ(Value(files()->getValueMapFromFile(dir.file("out.plist"))), Value(map));
    EXPECT_NE(testsupport::readFile(dir.file("out.plist")).find("<?xml"), std::string::npos);
}

TEST_F(PropertyListTest, ArrayRootLoadsAsVectorOnly) {
    dir.write("list.plist",
              "<?xml version=\"1.0\"?><plist version=\"1.0\"><array><integer>3</integer>"
              "<!-- </array> a comment must not end the array --><string>x</string></array></plist>");
    files()->setResourceRoot(dir.path());
    EXPECT_EQ(Value(files()->getValueVectorFromFile("list.plist")), Value(ValueVector{Value(3), Value("x")}));
    LogCapture log;
    EXPECT_TRUE(files()->getValueMapFromFile("list.plist").empty());
    EXPECT_TRUE(log.has("fileutils", "not a dictionary"));
}

TEST_F(PropertyListTest, NestingWithinTheLimitLoads) {
    // The innermost array is empty and the loop below stops on it, so it counts one step fewer
    // than there are arrays: three arrays give 2, and kMaxDepth - 2 arrays give kMaxDepth - 3.
    std::string xml = nestedXml(PropertyList::kMaxDepth - 2);
    ValueMap map = files()->getValueMapFromData(reinterpret_cast<const uint8_t*>(xml.data()), xml.size());
    ASSERT_EQ(map.size(), 1u);
    const Value* v = &map["k"];
    int depth = 0;
    while (v->getType() == Value::Type::Vector && !v->asValueVector().empty()) {
        v = &v->asValueVector()[0];
        ++depth;
    }
    EXPECT_EQ(depth, PropertyList::kMaxDepth - 3);

    // A long binary chain just inside the limit, and a wide shared object.
    std::vector<std::string> chain;
    // Array i refers to object i + 1, and the last one to kTrue at index 400. The length has to
    // stay below the parser's depth limit.
    for (int i = 0; i < 400; ++i) chain.push_back(arrayOf({static_cast<uint16_t>(i + 1)}));
    chain.push_back(kTrue);
    // Object 2 names object 3 three times, and that names kTrue twice, so five objects expand to
    // six values. Sharing alone must not be refused.
    std::string bin = bplist({dictOf(1, 2), kKey, arrayOf({3, 3, 3}), arrayOf({4, 4}), kTrue});
    EXPECT_EQ(files()->getValueMapFromData(reinterpret_cast<const uint8_t*>(bin.data()), bin.size()).size(),
              1u);
    std::string longChain = bplist(chain);
    // The root is an array, which the map getters would answer with an empty map, so the parser is
    // called directly.
    EXPECT_FALSE(
        PropertyList::parse(reinterpret_cast<const uint8_t*>(longChain.data()), longChain.size()).isNull());
}

TEST_F(PropertyListTest, BrokenOrHostileInputGivesAnEmptyMap) {
    // Each would crash, hang or exhaust memory in the parser if let through,
    // or is plainly malformed.
    std::vector<std::string> exponential;
    // Both entries of an array refer to the next object, so the values double at each of the 60
    // levels while the file stays a few hundred bytes long.
    for (uint16_t i = 0; i < 60; ++i) exponential.push_back(arrayOf({uint16_t(i + 1), uint16_t(i + 1)}));
    exponential.push_back(kTrue);
    std::vector<std::string> deepChain;
    for (uint16_t i = 0; i < 3000; ++i) deepChain.push_back(arrayOf({uint16_t(i + 1)}));
    deepChain.push_back(kTrue);
    std::string manyArrays = "<plist><array>";
    // The `<=` makes one inner array more than kMaxContainers, so the limit is passed even without
    // counting the outer array.
    for (size_t i = 0; i <= PropertyList::kMaxContainers; ++i) manyArrays += "<array/>";
    manyArrays += "</array></plist>";
    std::string goodBinary = bplist({dictOf(1, 2), kKey, kTrue});
    std::string badTable = goodBinary;
    // The last byte is the low byte of the table's position: 16 becomes 127, in a file of 60
    // bytes.
    badTable[badTable.size() - 1] = '\x7F';  // offset table points past the end

    // Binary strings with a zero byte inside are built with an explicit length, as a bare literal
    // would end at that byte. In the cycle case the dictionary's value is reference 0, the
    // dictionary itself. The overlong text claims 0x7FFFFFFF bytes and brings none.
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "hello, not a property list"},
        {"truncated xml", "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>a</key><str"},
        {"truncated binary", goodBinary.substr(0, goodBinary.size() - 10)},
        {"bad offset table", badTable},
        {"xml nested 100000 deep", nestedXml(100000)},
        {"xml nested past the limit", nestedXml(PropertyList::kMaxDepth + 5)},
        {"xml with too many arrays", manyArrays},
        {"binary that expands to 2^60 values", bplist(exponential)},
        {"binary chain 3000 deep", bplist(deepChain)},
        {"binary cycle", bplist({dictOf(1, 0), kKey})},
        {"binary reference out of range", bplist({dictOf(1, 9), kKey})},
        {"binary unknown marker", bplist({dictOf(1, 2), kKey, "\xE0"})},
        {"binary key holding a NUL", bplist({dictOf(1, 2), std::string("\x53k\0y", 4), kTrue})},
        {"binary UTF-16 text holding a NUL", bplist({dictOf(1, 2), kKey, std::string("\x62\0a\0\0", 5)})},
        {"xml key holding a NUL", "<plist><dict><key>a&#x00;b</key><true/></dict></plist>"},
        {"xml text holding a NUL", "<plist><array><string>a&#0;</string></array></plist>"},
        {"binary text longer than the file", bplist({dictOf(1, 2), kKey, "\x5F\x12\x7F\xFF\xFF\xFF"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so that lines logged by an earlier one cannot satisfy the
        // check below.
        LogCapture log;
        dir.write("bad.plist", c.bytes);
        // The same bytes go in through a file and through memory, since both ways have to refuse
        // them.
        EXPECT_TRUE(files()->getValueMapFromFile(dir.file("bad.plist")).empty());
        EXPECT_TRUE(
            files()
                ->getValueMapFromData(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size())
                .empty());
        // A refusal has to leave a trace, and under the tag of FileUtils rather than that of some
        // other part.
        EXPECT_FALSE(log.lines().empty());
        for (auto& line : log.lines()) EXPECT_EQ(line.tag, "fileutils");
    }
    LogCapture log;
    // A file that is not there gives an empty result as well, with its name in the log.
    EXPECT_TRUE(files()->getValueMapFromFile(dir.file("missing.plist")).empty());
    EXPECT_TRUE(files()->getValueVectorFromFile(dir.file("missing.plist")).empty());
    EXPECT_TRUE(log.has("fileutils", "missing.plist"));
}

}  // namespace

// Every resource the game names must be in the tree the build made: the
// explicit list beside this file, and every file name the game's sources
// spell out in a string literal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "assets/tools/ImageFile.h"

namespace fs = std::filesystem;

namespace {

// Checks that the tree under kResources holds what the game asks for, by comparing it with a fixed
// list, with the build's manifest and with the file names in the sources. For the sources,
// stringLiterals feeds resourceNames, and isMade then looks each name up in what tree() found on
// disk. The picture tests load images and compare their sizes. The tests only read the tree, so
// they can run in any order.
const std::string kResources = TRIHOP_TEST_RESOURCE_DIR;

// Blank lines and lines starting with '#' are dropped. A file that cannot be opened gives an empty
// list, so a caller that loops over the result needs its own check that it held something.
std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    return lines;
}

// The string literals of C++ source text, leaving out comments and
// character literals.
std::vector<std::string> stringLiterals(const std::string& code) {
    std::vector<std::string> out;
    // Each branch leaves i on the last character of what it consumed, and the loop's ++i then
    // steps past it.
    for (size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        if (c == '/' && i + 1 < code.size() && code[i + 1] == '/') {
            i = code.find('\n', i);
            if (i == std::string::npos) break;
        } else if (c == '/' && i + 1 < code.size() && code[i + 1] == '*') {
            i = code.find("*/", i + 2);
            if (i == std::string::npos) break;
            // Moves from the star to the slash of the closing mark. Otherwise that slash would be
            // read next and could open a new comment with the character after it.
            ++i;
        } else if (c == '"' || c == '\'') {
            std::string text;
            for (++i; i < code.size() && code[i] != c; ++i) {
                // An escape adds the character after the backslash without the backslash, and an
                // escaped quote does not end the literal.
                if (code[i] == '\\' && i + 1 < code.size()) ++i;
                text += code[i];
            }
            // Character literals are walked through but not kept: passing over them whole stops
            // the quote in '"' from opening a string.
            if (c == '"') out.push_back(text);
        }
    }
    return out;
}

// Literals that name a resource file: they end in a resource extension and
// have a name before it.
std::vector<std::string> resourceNames(const std::string& code) {
    // A character is required before the dot, so a bare ".jpg" is refused while "logo%d.png"
    // passes on its 'd'. The extension must end the literal, so "x.png.html" is refused too.
    static const std::regex named(R"(.*[A-Za-z0-9_%\-\]]\.(png|jpg|plist|mp3|ttf|fsh)$)");
    std::vector<std::string> names;
    for (auto& s : stringLiterals(code))
        if (std::regex_match(s, named)) names.push_back(s);
    return names;
}

// A name may carry printf fields ("logo%d.png") and may be given without
// its folder ("bg-shop.png" joined to a folder constant): it is made when
// some file of the tree ends with it.
bool isMade(const std::string& name, const std::vector<std::string>& tree) {
    // The name is turned into a regex piece by piece: "logo%d.png" becomes logo[0-9]+\.png, which
    // logo1.png satisfies.
    std::string pattern;
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '%') {
            // Steps over a width or precision, so "%02d" is treated like "%d". A percent sign with
            // no known conversion after it falls through and is matched as itself.
            size_t j = i + 1;
            while (j < name.size() && (isdigit(name[j]) || name[j] == '.')) ++j;
            if (j < name.size() && (name[j] == 'd' || name[j] == 'i' || name[j] == 'u')) {
                pattern += "[0-9]+";
                i = j;
                continue;
            }
            if (j < name.size() && name[j] == 's') {
                pattern += ".+";
                i = j;
                continue;
            }
        }
        if (std::string("\\^$.|?*+()[]{}").find(name[i]) != std::string::npos) pattern += '\\';
        pattern += name[i];
    }
    // A folder prefix has to end in a slash, so "cell.png" finds Images/Shop/cell.png but
    // "ell.png" does not.
    const std::regex re("(.*/)?" + pattern);
    for (const auto& f : tree)
        if (std::regex_match(f, re)) return true;
    return false;
}

// Paths are relative to kResources and use forward slashes on every platform, as isMade's pattern
// expects. A missing root makes the iterator throw.
std::vector<std::string> tree() {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(kResources))
        if (e.is_regular_file()) files.push_back(fs::relative(e.path(), kResources).generic_string());
    return files;
}

}  // namespace

TEST(ResourceTree, ScannerFindsResourceNamesInCodeOnly) {
    // Each line sets a trap, such as a name in a comment, a quote as a character literal or a bare
    // extension. The last literal is read as say "hi.ttf" with its closing quote, so it does not
    // end in .ttf.
    const std::string code = R"CODE(
        auto a = Sprite::create("menuCoin.png");   // "commented.png"
        /* "blocked.mp3" */ std::string url = "http://example.invalid/x.png.html";
        char q = '"'; play(kSounds + "box-open.mp3");
        sprintf(buf, "logo%d.png", n); auto ext = ".jpg"; auto e = "say \"hi.ttf\"";
    )CODE";
    EXPECT_EQ(resourceNames(code), (std::vector<std::string>{"menuCoin.png", "box-open.mp3", "logo%d.png"}));

    const std::vector<std::string> files = {"logo1.png", "Sound/box-open.mp3", "Images/Shop/cell.png"};
    EXPECT_TRUE(isMade("logo%d.png", files));
    EXPECT_TRUE(isMade("box-open.mp3", files));
    EXPECT_TRUE(isMade("Images/Shop/cell.png", files));
    EXPECT_FALSE(isMade("logo%d.jpg", files));
    EXPECT_FALSE(isMade("Shop/box-open.mp3", files));
    EXPECT_FALSE(isMade("ell.png", files));
}

TEST(ResourceTree, EveryListedResourceWasMade) {
    const auto listed = readLines(TRIHOP_TEST_RESOURCE_LIST);
    // A list that could not be read comes back empty, and the loop below would then pass without
    // checking a thing.
    ASSERT_GT(listed.size(), 130u);
    for (const auto& path : listed) {
        const fs::path full = fs::path(kResources) / path;
        // The order of the two tests matters: file_size throws for a file that is not there, and
        // && keeps it from being reached.
        EXPECT_TRUE(fs::is_regular_file(full) && fs::file_size(full) > 0) << "missing or empty: " << path;
    }
}

TEST(ResourceTree, EveryResourceTheGameNamesWasMade) {
    const fs::path game = fs::path(TRIHOP_TEST_SOURCE_DIR) / "game";
    std::set<std::string> names;
    if (fs::is_directory(game)) {
        for (const auto& e : fs::recursive_directory_iterator(game)) {
            const auto ext = e.path().extension();
            if (!e.is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".hpp" && ext != ".cc"))
                continue;
            std::ifstream in(e.path());
            std::stringstream code;
            code << in.rdbuf();
            for (auto& n : resourceNames(code.str())) names.insert(n);
        }
    }
    // Also reached when the game folder is absent; the test then reports a skip, not a pass that
    // checked nothing.
    if (names.empty()) GTEST_SKIP() << "no resource names in game/ yet";
    const auto files = tree();
    for (const auto& n : names)
        EXPECT_TRUE(isMade(n, files)) << "the game names " << n << " but the build did not make it";
}

TEST(ResourceTree, ManifestListsExactlyTheGeneratedFiles) {
    auto manifest = readLines(kResources + "/manifest.txt");
    std::set<std::string> listed(manifest.begin(), manifest.end());
    EXPECT_EQ(listed.size(), manifest.size()) << "duplicates in the manifest";
    for (const auto& f : listed) EXPECT_TRUE(fs::is_regular_file(fs::path(kResources) / f)) << f;
    for (const auto& l : readLines(TRIHOP_TEST_RESOURCE_LIST))
        EXPECT_TRUE(listed.count(l)) << l << " not in manifest";
}

// Sizes the game's layout relies on.
TEST(ResourceTree, PicturesHaveTheSizesTheLayoutNeeds) {
    using assetkit::Image;
    const Image holder = Image::load(kResources + "/ball-invisible.png");
    ASSERT_TRUE(holder.valid());
    EXPECT_EQ(holder.width(), holder.height());
    bool transparent = true;
    for (int y = 0; y < holder.height(); ++y)
        for (int x = 0; x < holder.width(); ++x) transparent &= holder.alpha(x, y) == 0;
    EXPECT_TRUE(transparent) << "the character holder must not show";

    for (int id = 7809; id <= 7838; ++id) {
        const std::string p =
            "SkeletalAnimation/Spine/" + std::to_string(id) + "/ball" + std::to_string(id) + ".png";
        const Image c = Image::load(kResources + "/" + p);
        ASSERT_TRUE(c.valid()) << p;
        EXPECT_EQ(c.width(), holder.width()) << p;
        EXPECT_EQ(c.height(), holder.height()) << p;
    }

    // Backgrounds fill the widest screen of their device class at full height.
    struct Need {
        const char* suffix;
        int minWidth;
    };
    for (int n = 1; n <= 3; ++n) {
        for (Need need : {Need{"", 800}, Need{"_ipad", 1100}, Need{"_4", 1400}}) {
            const std::string p = "background" + std::to_string(n) + need.suffix + ".png";
            const Image b = Image::load(kResources + "/" + p);
            ASSERT_TRUE(b.valid()) << p;
            EXPECT_GE(b.width(), need.minWidth) << p;
            EXPECT_EQ(b.height(), 1334) << p;
        }
        // A theme's buttons match the other themes' ones in size.
        for (const char* button : {"volumeOn", "volumeOff", "info", "buttonmarket", "logo"}) {
            const Image first = Image::load(kResources + "/" + button + "1.png");
            const Image other = Image::load(kResources + "/" + button + std::to_string(n) + ".png");
            ASSERT_TRUE(first.valid() && other.valid()) << button << n;
            EXPECT_EQ(other.width(), first.width()) << button << n;
            EXPECT_EQ(other.height(), first.height()) << button << n;
        }
    }
    const Image page = Image::load(kResources + "/Images/Shop/market-bg.png");
    ASSERT_TRUE(page.valid());
    // 3 * 170 + 2 * 25 is 560, so with the upper limit below the width has to lie between 560 and
    // 580, while the height has only the lower limit.
    EXPECT_GE(page.width(), 3 * 170 + 2 * 25);
    EXPECT_GE(page.height(), 3 * 170 + 2 * 25);
    EXPECT_LE(page.width(), 580) << "one shop page is 580 units wide";
}

namespace {

// Every picture has its dense twin under hd/, at exactly twice its size, and
// hd/ holds nothing else.
TEST(ResourceTree, EveryPictureHasADenseTwiceTheSize) {
    using assetkit::Image;
    int pictures = 0;
    std::set<std::string> plain;
    // This pass also collects the plain names. The search for dense files without a plain one
    // needs a second pass, since an hd/ line may come before its plain line.
    for (const std::string& f : readLines(kResources + "/manifest.txt")) {
        const bool picture = f.ends_with(".png") || f.ends_with(".jpg");
        if (f.starts_with("hd/")) {
            EXPECT_TRUE(picture) << f;
            continue;
        }
        if (!picture) continue;
        plain.insert(f);
        const Image small = Image::load(kResources + "/" + f);
        const Image dense = Image::load(kResources + "/hd/" + f);
        ASSERT_TRUE(small.valid()) << f;
        ASSERT_TRUE(dense.valid()) << "hd/" << f;
        EXPECT_EQ(dense.width(), 2 * small.width()) << f;
        EXPECT_EQ(dense.height(), 2 * small.height()) << f;
        ++pictures;
    }
    for (const std::string& f : readLines(kResources + "/manifest.txt")) {
        if (f.starts_with("hd/")) {
            // Drops the three characters of "hd/", so hd/logo1.png is looked up as logo1.png.
            EXPECT_TRUE(plain.count(f.substr(3))) << f << " has no plain picture";
        }
    }
    EXPECT_GT(pictures, 100);
}

}  // namespace

/*
 * Turns atlas text and skeleton bytes into checked structures, writes a skeleton back to bytes,
 * and computes bone transforms for a moment of an animation. The skeleton parser pulls fields
 * through a reader that remembers its first error, and hands out a result only if the whole input
 * was consumed without one. The pose code repeats none of the parser's checks: it relies on
 * parents preceding children, timeline bones being in range, and each timeline having at least one
 * key in time order. A skeleton built by hand must keep the same rules. The binary writer mirrors
 * the parser field by field, so a layout change has to be made in both.
 */
#include "engine/ui/SkeletonData.h"

#include <cmath>
#include <cstring>
#include <set>
#include <sstream>

#include "engine/base/Log.h"

namespace engine {

namespace {

constexpr const char* kTag = "skeleton";
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;

// ---- the binary reader -------------------------------------------------------

class Reader {
public:
    // Borrows the bytes without copying them, so the buffer must outlive the reader.
    Reader(const uint8_t* data, size_t size) : _data(data), _size(size) {}

    // The stored reason doubles as the failure flag, so the text given to fail() must not be
    // empty.
    bool failed() const { return !_error.empty(); }
    const std::string& error() const { return _error; }
    size_t errorOffset() const { return _errorAt; }
    bool atEnd() const { return _pos == _size; }
    size_t pos() const { return _pos; }

    void fail(const std::string& why) {
        // Only the first reason and its offset are kept. Callers may go on checking after a
        // failure, and the log still names the original cause.
        if (_error.empty()) {
            _error = why;
            _errorAt = _pos;
        }
    }

    uint8_t u8() {
        // After a failure reads return 0 and do not advance, so a caller can read several fields
        // in a row and test failed() once.
        if (failed()) return 0;
        if (_pos + 1 > _size) {
            fail("file ends early");
            return 0;
        }
        return _data[_pos++];
    }
    uint16_t u16() {
        // Low byte first: 0x34 then 0x12 gives 0x1234. Two statements fix the order of the reads,
        // which a single expression would leave open.
        uint16_t lo = u8();
        uint16_t hi = u8();
        return static_cast<uint16_t>(lo | (hi << 8));
    }
    // A finite float within kMaxMagnitude.
    float number(const char* what) {
        if (failed()) return 0;
        if (_pos + 4 > _size) {
            fail("file ends early");
            return 0;
        }
        // Assembling the bits by shifts makes the result independent of the host's byte order: the
        // bytes 00 00 80 3f give 0x3f800000, which is 1.0.
        uint32_t bits = uint32_t(_data[_pos]) | (uint32_t(_data[_pos + 1]) << 8) |
                        (uint32_t(_data[_pos + 2]) << 16) | (uint32_t(_data[_pos + 3]) << 24);
        float v;
        std::memcpy(&v, &bits, sizeof v);
        // The finite test is needed besides the range test, because a comparison with NaN is false
        // and would let it through. The position has not moved yet, so the error offset points at
        // the value's first byte.
        if (!std::isfinite(v) || std::fabs(v) > SkeletonData::kMaxMagnitude) {
            fail(std::string(what) + " is not a number in range");
            return 0;
        }
        _pos += 4;
        return v;
    }
    // u8 length, then that many bytes (no NUL).
    std::string text(const char* what) {
        size_t n = u8();
        if (failed()) return {};
        // The length byte is already consumed here, so the error offset is that of the first text
        // byte.
        if (_pos + n > _size) {
            fail("file ends early");
            return {};
        }
        std::string s(reinterpret_cast<const char*>(_data + _pos), n);
        if (s.find('\0') != std::string::npos) {
            fail(std::string(what) + " holds a NUL");
            return {};
        }
        _pos += n;
        return s;
    }

private:
    const uint8_t* _data;
    size_t _size;
    size_t _pos = 0;
    std::string _error;
    size_t _errorAt = 0;
};

void putU8(std::string& out, uint8_t v) { out.push_back(static_cast<char>(v)); }
void putU16(std::string& out, uint16_t v) {
    putU8(out, static_cast<uint8_t>(v & 0xff));
    putU8(out, static_cast<uint8_t>(v >> 8));
}
// Counterpart of Reader::number(): copies the float's bits and emits them lowest byte first.
void putFloat(std::string& out, float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    for (int i = 0; i < 4; ++i) putU8(out, static_cast<uint8_t>(bits >> (8 * i)));
}
void putText(std::string& out, const std::string& s) {
    // The length and the appended bytes are cut alike, so a 300-byte string becomes a length of
    // 255 followed by 255 bytes and the next field still starts where the reader expects it.
    putU8(out, static_cast<uint8_t>(std::min<size_t>(s.size(), 255)));
    out.append(s, 0, std::min<size_t>(s.size(), 255));
}

// The value of a timeline at `time`.
Keyframe sample(const Timeline& t, float time) {
    const auto& keys = t.keys;
    // front() and back() need at least one key. These two returns also settle the single-key
    // timeline, so the search below has two or more.
    if (time <= keys.front().time) return keys.front();
    if (time >= keys.back().time) return keys.back();
    // Stops at the first key not earlier than `time`; the last key is later than `time`, so the
    // index stays in range. Two keys at the same time make a jump: with keys at 0, 1, 1 and 2,
    // time 1 gives the first of the pair, and any later time starts from the second.
    size_t i = 1;
    while (i < keys.size() && keys[i].time < time) ++i;
    const Keyframe& k0 = keys[i - 1];
    const Keyframe& k1 = keys[i];
    float span = k1.time - k0.time;
    // Keys of 10 at time 0 and 30 at time 2, sampled at 0.5, give f = 0.25 and a value of 15.
    float f = span > 0 ? (time - k0.time) / span : 1.0f;
    return {time, k0.a + (k1.a - k0.a) * f, k0.b + (k1.b - k0.b) * f};
}

// Atlas page names are plain relative paths.
bool isPlainRelativePath(const std::string& p) {
    if (p.empty() || p[0] == '/' || p.find('\\') != std::string::npos) return false;
    std::stringstream parts(p);
    std::string part;
    // Only a whole ".." component is refused: "a/../b.png" fails, while "a..b.png" passes.
    while (std::getline(parts, part, '/'))
        if (part == "..") return false;
    return true;
}

bool parseSide(const std::string& token, int* out) {
    // Five digits make at most 99999, so v cannot overflow before the range check. Signs fail the
    // digit test. Zero is accepted, since a region may start at 0; callers that need a positive
    // size check for it themselves.
    if (token.empty() || token.size() > 5) return false;
    int v = 0;
    for (char c : token) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    if (v > Atlas::kMaxPageSide) return false;
    *out = v;
    return true;
}

}  // namespace

// ---- atlas ---------------------------------------------------------------------

const AtlasRegion* Atlas::findRegion(const std::string& name) const {
    // parse() refuses repeated names, so the first match is the only one in a parsed atlas. The
    // pointer refers into `regions` and is lost if that vector reallocates.
    for (const auto& r : regions)
        if (r.name == name) return &r;
    return nullptr;
}

std::unique_ptr<Atlas> Atlas::parse(const std::string& text, const std::string& what) {
    auto refuse = [&](size_t line, const char* why) {
        log::warn(kTag, "%s: line %zu: %s", what.c_str(), line, why);
        return nullptr;
    };
    if (text.size() > kMaxBytes) return refuse(0, "file too large");
    if (text.find('\0') != std::string::npos) return refuse(0, "NUL in the file");
    auto atlas = std::make_unique<Atlas>();
    std::set<std::string> names;
    std::stringstream lines(text);
    std::string line;
    size_t number = 0;
    bool sawHeader = false;
    while (std::getline(lines, line)) {
        ++number;
        // getline strips only the newline, so files with CRLF endings would otherwise keep a
        // carriage return.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::stringstream words(line);
        std::vector<std::string> t;
        // Words split at whitespace, so names cannot contain spaces: a space in a region name
        // makes seven words and fails the count below.
        for (std::string w; words >> w;) t.push_back(w);
        // Blank and comment lines are skipped before the header test, so they may precede the
        // header.
        if (t.empty() || t[0][0] == '#') continue;
        if (!sawHeader) {
            if (t.size() != 2 || t[0] != "trihop-atlas" || t[1] != "1")
                return refuse(number, "not a version 1 atlas (\"trihop-atlas 1\" first)");
            sawHeader = true;
            continue;
        }
        if (t[0] == "page") {
            AtlasPage page;
            if (t.size() != 4) return refuse(number, "page needs a file, a width and a height");
            if (!isPlainRelativePath(t[1])) return refuse(number, "page file must be a plain relative path");
            if (!parseSide(t[2], &page.width) || !parseSide(t[3], &page.height) || page.width == 0 ||
                page.height == 0)
                return refuse(number, "page size out of range");
            if (atlas->pages.size() >= kMaxPages) return refuse(number, "too many pages");
            page.file = t[1];
            atlas->pages.push_back(page);
        } else if (t[0] == "region") {
            int x, y, w, h;
            if (t.size() != 6) return refuse(number, "region needs a name, x, y, width and height");
            if (atlas->pages.empty()) return refuse(number, "region before any page");
            if (!parseSide(t[2], &x) || !parseSide(t[3], &y) || !parseSide(t[4], &w) || !parseSide(t[5], &h))
                return refuse(number, "region numbers out of range");
            // A region belongs to the latest page line above it, so the order of lines carries
            // meaning.
            const AtlasPage& page = atlas->pages.back();
            // Each number is at most kMaxPageSide, so the sums cannot overflow. On a page 128
            // wide, x = 100 with w = 28 just fits and w = 29 is refused.
            if (w == 0 || h == 0 || x + w > page.width || y + h > page.height)
                return refuse(number, "region outside its page");
            // The set covers the whole atlas, so a name cannot recur on another page either; slots
            // look regions up by name alone.
            if (!names.insert(t[1]).second) return refuse(number, "region name used twice");
            if (atlas->regions.size() >= kMaxRegions) return refuse(number, "too many regions");
            atlas->regions.push_back({t[1], static_cast<int>(atlas->pages.size() - 1),
                                      Rect(float(x), float(y), float(w), float(h))});
        } else {
            return refuse(number, "unknown line (page, region or # comment)");
        }
    }
    // Reached when the text is empty or holds only blank lines and comments.
    if (!sawHeader) return refuse(number, "empty atlas");
    if (atlas->pages.empty()) return refuse(number, "no page");
    return atlas;
}

// ---- skeleton ------------------------------------------------------------------

int SkeletonData::findBone(const std::string& name) const {
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i].name == name) return static_cast<int>(i);
    return -1;
}

const AnimationData* SkeletonData::findAnimation(const std::string& name) const {
    // The result points into `animations`, so it stays valid only while that vector is unchanged.
    for (const auto& a : animations)
        if (a.name == name) return &a;
    return nullptr;
}

// Works in three passes: copy the setup values, apply the timelines to them, then build the world
// transforms. The last pass needs the final local values of a bone and its ancestors, so it cannot
// be merged with the timeline loop.
std::vector<BonePose> SkeletonData::pose(const AnimationData* animation, float time) const {
    std::vector<BonePose> out(bones.size());
    for (size_t i = 0; i < bones.size(); ++i) {
        const BoneData& b = bones[i];
        out[i] = {b.x, b.y, b.rotation, b.scaleX, b.scaleY, {}};
    }
    if (animation) {
        // Timelines on one bone accumulate instead of replacing each other: a setup rotation of 10
        // with two rotate timelines at 15 and 5 gives 30.
        for (const Timeline& t : animation->timelines) {
            Keyframe k = sample(t, time);
            BonePose& p = out[static_cast<size_t>(t.bone)];
            switch (t.kind) {
                case TimelineKind::Rotate:
                    p.rotation += k.a;
                    break;
                case TimelineKind::Translate:
                    p.x += k.a;
                    p.y += k.b;
                    break;
                case TimelineKind::Scale:
                    p.scaleX *= k.a;
                    p.scaleY *= k.b;
                    break;
            }
        }
    }
    // Index order is enough because a parent's index is lower than its child's, so the parent's
    // world transform is already final when it is read.
    for (size_t i = 0; i < bones.size(); ++i) {
        BonePose& p = out[i];
        // Scale applies first, then rotation, then the offset. Multiplying by the parent's world
        // transform passes the parent's scale and rotation on to the child.
        AffineTransform local = AffineTransform::translation(p.x, p.y) *
                                AffineTransform::rotation(p.rotation * kDegToRad) *
                                AffineTransform::scaling(p.scaleX, p.scaleY);
        int parent = bones[i].parent;
        p.world = parent < 0 ? local : out[static_cast<size_t>(parent)].world * local;
    }
    return out;
}

std::unique_ptr<SkeletonData> SkeletonData::parse(const uint8_t* data, size_t size, const std::string& what) {
    Reader in(data, size);
    auto skeleton = std::make_unique<SkeletonData>();
    // The single exit of parse(). Trailing bytes are reported only if nothing failed earlier, and
    // a failure drops the whole skeleton, including any half-read record pushed before a loop
    // stopped. Success moves the skeleton out, so it is called once.
    auto done = [&]() -> std::unique_ptr<SkeletonData> {
        if (!in.failed() && !in.atEnd()) in.fail("bytes after the end");
        if (in.failed()) {
            log::warn(kTag, "%s: byte %zu: %s", what.c_str(), in.errorOffset(), in.error().c_str());
            return nullptr;
        }
        return std::move(skeleton);
    };
    if (size > kMaxBytes) {
        in.fail("file too large");
        return done();
    }
    // Four bytes of tag plus the version byte. The size test comes first so that memcmp does not
    // read past a short buffer.
    if (size < 5 || std::memcmp(data, "TSKL", 4) != 0) {
        in.fail("not a skeleton file (no \"TSKL\")");
        return done();
    }
    // Steps over the tag compared above, keeping the reader's offsets equal to file offsets.
    for (int i = 0; i < 4; ++i) in.u8();
    if (in.u8() != kVersion) {
        in.fail("unknown version");
        return done();
    }

    size_t boneCount = in.u8();
    // Zero bones are refused because there must be a root; slot and animation counts may be zero.
    if (!in.failed() && (boneCount == 0 || boneCount > kMaxBones)) in.fail("bone count out of range");
    for (size_t i = 0; i < boneCount && !in.failed(); ++i) {
        BoneData b;
        b.name = in.text("bone name");
        uint8_t parent = in.u8();
        if (in.failed()) break;
        if (b.name.empty()) in.fail("bone without a name");
        if (i == 0 && parent != 0xff) in.fail("the first bone must be the root");
        // Bone 3 may name parents 0 to 2. The root marker 0xff is also caught here, as it exceeds
        // any allowed index, so a second root is refused. pose() depends on this order.
        if (i > 0 && parent >= i) in.fail("a bone's parent must come before it");
        b.parent = parent == 0xff ? -1 : parent;
        b.x = in.number("bone x");
        b.y = in.number("bone y");
        b.rotation = in.number("bone rotation");
        b.scaleX = in.number("bone scale x");
        b.scaleY = in.number("bone scale y");
        skeleton->bones.push_back(b);
    }

    size_t slotCount = in.u8();
    if (!in.failed() && slotCount > kMaxSlots) in.fail("slot count out of range");
    for (size_t i = 0; i < slotCount && !in.failed(); ++i) {
        SlotData s;
        s.name = in.text("slot name");
        s.bone = in.u8();
        // Drawing indexes the pose with this value unchecked, so it has to be in range here.
        if (!in.failed() && static_cast<size_t>(s.bone) >= boneCount)
            in.fail("slot on a bone that does not exist");
        s.region = in.text("slot region");
        s.x = in.number("slot x");
        s.y = in.number("slot y");
        s.rotation = in.number("slot rotation");
        s.width = in.number("slot width");
        s.height = in.number("slot height");
        if (!in.failed() && (s.width < 0 || s.height < 0)) in.fail("slot size is negative");
        s.color.r = in.u8();
        s.color.g = in.u8();
        s.color.b = in.u8();
        s.color.a = in.u8();
        skeleton->slots.push_back(s);
    }

    size_t animationCount = in.u8();
    if (!in.failed() && animationCount > kMaxAnimations) in.fail("animation count out of range");
    for (size_t i = 0; i < animationCount && !in.failed(); ++i) {
        AnimationData a;
        a.name = in.text("animation name");
        a.duration = in.number("animation duration");
        // Zero is refused as well as negatives, because looped playback takes the time modulo the
        // duration.
        if (!in.failed() && (a.duration <= 0 || a.duration > kMaxDuration)) in.fail("duration out of range");
        size_t timelineCount = in.u16();
        if (!in.failed() && timelineCount > kMaxTimelines) in.fail("timeline count out of range");
        for (size_t t = 0; t < timelineCount && !in.failed(); ++t) {
            Timeline line;
            line.bone = in.u8();
            uint8_t kind = in.u8();
            size_t keyCount = in.u16();
            // Leaves before the checks below, which would otherwise judge the zeros a failed read
            // returns.
            if (in.failed()) break;
            if (static_cast<size_t>(line.bone) >= boneCount)
                in.fail("timeline on a bone that does not exist");
            // Keeps the cast below within the three enumerators for any timeline that survives
            // parsing.
            if (kind > 2) in.fail("unknown timeline kind");
            // An empty timeline is refused because sample() reads the first and last key without
            // asking.
            if (keyCount == 0 || keyCount > kMaxKeys) in.fail("key count out of range");
            line.kind = static_cast<TimelineKind>(kind);
            for (size_t k = 0; k < keyCount && !in.failed(); ++k) {
                Keyframe key;
                key.time = in.number("key time");
                key.a = in.number("key value");
                // Rotate keys carry the second value too, so a key takes 12 bytes whatever its
                // kind.
                key.b = in.number("key value");
                if (in.failed()) break;
                if (key.time < 0 || key.time > a.duration) in.fail("key time outside the animation");
                // Equal times pass, which lets an animation jump from one value to another at a
                // single moment.
                if (!line.keys.empty() && key.time < line.keys.back().time) in.fail("key times go backwards");
                line.keys.push_back(key);
            }
            a.timelines.push_back(std::move(line));
        }
        skeleton->animations.push_back(std::move(a));
    }
    return done();
}

// Performs no checks of its own: counts and indices are narrowed to the width of their fields, so
// the data should already be within the limits parse() enforces. The string holds zero bytes, so
// use its size and not a C string length.
std::string SkeletonData::toBinary(const SkeletonData& data) {
    std::string out = "TSKL";
    putU8(out, kVersion);
    putU8(out, static_cast<uint8_t>(data.bones.size()));
    for (const auto& b : data.bones) {
        putText(out, b.name);
        // The root's -1 is stored as 0xff, which cannot be confused with a real index because
        // kMaxBones is 128.
        putU8(out, b.parent < 0 ? 0xff : static_cast<uint8_t>(b.parent));
        for (float v : {b.x, b.y, b.rotation, b.scaleX, b.scaleY}) putFloat(out, v);
    }
    putU8(out, static_cast<uint8_t>(data.slots.size()));
    for (const auto& s : data.slots) {
        putText(out, s.name);
        putU8(out, static_cast<uint8_t>(s.bone));
        putText(out, s.region);
        for (float v : {s.x, s.y, s.rotation, s.width, s.height}) putFloat(out, v);
        for (uint8_t c : {s.color.r, s.color.g, s.color.b, s.color.a}) putU8(out, c);
    }
    putU8(out, static_cast<uint8_t>(data.animations.size()));
    for (const auto& a : data.animations) {
        putText(out, a.name);
        putFloat(out, a.duration);
        // Timeline and key counts take two bytes, since their limits exceed 255; the other counts
        // fit in one.
        putU16(out, static_cast<uint16_t>(a.timelines.size()));
        for (const auto& t : a.timelines) {
            putU8(out, static_cast<uint8_t>(t.bone));
            putU8(out, static_cast<uint8_t>(t.kind));
            putU16(out, static_cast<uint16_t>(t.keys.size()));
            for (const auto& k : t.keys) {
                putFloat(out, k.time);
                putFloat(out, k.a);
                putFloat(out, k.b);
            }
        }
    }
    return out;
}

}  // namespace engine

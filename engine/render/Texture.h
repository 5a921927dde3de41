#pragma once
// Texture: a picture in memory (RGBA8, straight alpha, rows from the top),
// uploaded to the GL context the first time it is drawn there. Without a GL
// context (render mode `none`) it is never uploaded, but its size and pixels
// are known all the same. A texture may be made from a file's header alone
// and decode its pixels the first time anything asks for them, or have them
// decoded ahead on a background thread while the program does other work.
//
// Sizes seen by nodes are in design units: a picture of the dense set has
// two pixels per unit (content scale 2), every other one pixel.
//
// TextureCache: one texture per file, loaded from PNG or JPEG.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class Texture : public Ref {
public:
    struct FileOptions {
        // Read only the size now (PNG); decode when the pixels are first needed.
        bool decodeOnFirstUse = false;
        // With decodeOnFirstUse: start decoding now on the background
        // decoder, so that the first use finds the pixels ready (the same
        // pixels as a decode on the spot).
        bool decodeAhead = false;
        // Pixels per design unit.
        int contentScale = 1;
    };
    // Loads a PNG or JPEG file (an absolute path, or a name under the
    // resource root). Null, with a log line, when it cannot be read.
    static RefPtr<Texture> createWithFile(const std::string& path);
    static RefPtr<Texture> createWithFile(const std::string& path, const FileOptions& options);
    // From RGBA8 pixels, straight alpha, `width * height * 4` bytes, top row first.
    static RefPtr<Texture> createWithPixels(int width, int height, std::vector<uint8_t> rgba);
    // A plain white 2x2 texture (the shared one behind colour-only quads).
    static Texture* white();

    ~Texture() override;

    int getPixelsWide() const { return _width; }
    int getPixelsHigh() const { return _height; }
    // Pixels per design unit (1, or 2 for the dense set).
    int getContentScale() const { return _scale; }
    // Size in design units.
    Size getContentSize() const {
        return Size(static_cast<float>(_width) / static_cast<float>(_scale),
                    static_cast<float>(_height) / static_cast<float>(_scale));
    }
    // RGBA8, straight alpha, top row first (decoded now if not yet).
    const std::vector<uint8_t>& getPixels() const;
    // One pixel (x from the left, y from the top, in pixels); transparent
    // black outside.
    Color4B getPixel(int x, int y) const;
    // False while the pixels are still only in the file.
    bool isDecoded() const { return !_pending; }
    // Every pixel's alpha is 255. The renderer draws such a picture with
    // blending off where that gives the same pixels; it asks as it records
    // a draw, so a picture still only in the file (or decoding in the
    // background) is decoded now, as its draw would in this frame anyway.
    bool isOpaque() const;
    // The file it came from ("" when made from pixels).
    const std::string& getPath() const { return _path; }

    // Changes with every change of what the texture shows (its pixels, its
    // sampling), and no two textures share one: equal revisions draw equal
    // pixels (the renderer's partial redraw relies on it).
    uint64_t revision() const { return _revision; }
    // Replaces the picture (labels re-render into the same texture).
    void setPixels(int width, int height, std::vector<uint8_t> rgba);

    // Smooth (linear, the default) or blocky (nearest) sampling.
    void setAntiAlias(bool on);
    bool isAntiAlias() const { return _antiAlias; }

    // GL side, used by the GL renderer: binds the texture to unit 0 in the
    // current context, uploading it first when needed. False when no GL
    // context is current.
    bool bind();
    // True when the texture lives in the current GL context.
    bool isUploaded() const;
    // True when bind() has to upload (not there yet, or changed since).
    bool needsUpload() const { return _dirty || !isUploaded(); }

    // Decodes ahead on a background thread (see FileOptions::decodeAhead).
    struct AheadJob;

private:
    Texture() = default;
    void releaseGL();
    void decode() const;
    void findOpacity() const;

    int _width = 0, _height = 0;
    int _scale = 1;
    mutable std::vector<uint8_t> _pixels;
    mutable bool _pending = false;             // pixels not decoded yet
    mutable bool _opaque = false;              // every alpha is 255
    mutable std::shared_ptr<AheadJob> _ahead;  // decoding in the background
    // Premultiplied for the upload, made by the background decoder; freed
    // once uploaded (empty: made at the upload).
    mutable std::vector<uint8_t> _upload;
    std::string _path;
    bool _antiAlias = true;
    bool _dirty = true;
    uint64_t _revision = nextRevision();
    static uint64_t nextRevision();
    unsigned _glName = 0;
    uint64_t _glContext = 0;
};

class TextureCache {
public:
    static TextureCache* getInstance();
    // Drops every texture and the cache itself.
    static void destroyInstance();

    // The texture of a file, loaded once. Null (and a log line) when the file
    // is missing or not a picture.
    RefPtr<Texture> addImage(const std::string& path);

    // Files loaded from now on are read to their size only and decoded when
    // their pixels are first needed (runs that draw nothing). Off by default.
    void setDecodeOnFirstUse(bool on) { _decodeOnFirstUse = on; }
    // With decode on first use: pictures asked for one by one (not those of
    // preload()) start decoding at once on a background thread, ready for
    // their first draw (a display that draws). Off by default.
    void setDecodeAhead(bool on) { _decodeAhead = on; }
    // Where the framebuffer has clearly more pixels than design units (at
    // least kDenseFrameScale), a resource name is looked up first in the
    // dense set ("hd/" + name, two pixels per unit). Off by default: only a
    // display that draws turns it on.
    void setDenseSetAllowed(bool on) { _denseAllowed = on; }
    // The frame's pixels per design unit, handed in by the director whenever
    // its view changes; 0 while there is no director (no dense set then).
    static void setFrameScale(float scale);
    static float frameScale();
    static constexpr float kDenseFrameScale = 1.25f;
    static constexpr const char* kDenseFolder = "hd/";
    // Loads the files ahead of use; answers how many loaded.
    size_t preload(const std::vector<std::string>& paths);
    // The cached texture of a file, or null (does not load).
    Texture* getTextureForKey(const std::string& path) const;
    void removeTexture(Texture* texture);
    void removeTextureForKey(const std::string& path);
    // Drops textures nobody else holds.
    void removeUnusedTextures();
    void removeAll();
    size_t count() const { return _textures.size(); }

private:
    TextureCache() = default;
    std::string keyFor(const std::string& path) const;

    std::unordered_map<std::string, RefPtr<Texture>> _textures;
    RefPtr<Texture> add(const std::string& path, bool ahead);

    bool _decodeOnFirstUse = false;
    bool _decodeAhead = false;
    bool _denseAllowed = false;
};

}  // namespace engine

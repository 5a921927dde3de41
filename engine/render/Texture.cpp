#include "engine/render/Texture.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "engine/base/Log.h"
#include "engine/render/Image.h"
#include "engine/render/internal/GLContext.h"
#include "engine/storage/FileUtils.h"

namespace engine {

// A picture decoding on the background decoder. The decoder thread fills
// `pixels` and `error` while `state` is Running; the texture reads them
// once it sees Done (both under the decoder's lock).
struct Texture::AheadJob {
    enum State { Queued, Running, Done, Dropped };
    std::string path;
    State state = Queued;
    bool ok = false;
    bool opaque = false;  // every alpha of `pixels` is 255
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> premultiplied;  // of `pixels`, when not opaque
    std::string error;
};

namespace {

bool everyAlphaIs255(const std::vector<uint8_t>& rgba) {
    bool opaque = !rgba.empty();
    for (size_t i = 3; i < rgba.size() && opaque; i += 4) opaque = rgba[i] == 255;
    return opaque;
}

// Straight alpha to premultiplied, as textures go up to GL.
std::vector<uint8_t> premultiply(const std::vector<uint8_t>& rgba) {
    std::vector<uint8_t> up(rgba.size());
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        const unsigned a = rgba[i + 3];
        up[i] = static_cast<uint8_t>((rgba[i] * a + 127) / 255);
        up[i + 1] = static_cast<uint8_t>((rgba[i + 1] * a + 127) / 255);
        up[i + 2] = static_cast<uint8_t>((rgba[i + 2] * a + 127) / 255);
        up[i + 3] = static_cast<uint8_t>(a);
    }
    return up;
}

// One background thread that decodes pictures in the order they were asked
// for. A picture needed before its turn is decoded by the caller instead,
// so nothing is decoded twice and nobody waits behind other pictures.
class AheadDecoder {
public:
    using Job = Texture::AheadJob;

    static AheadDecoder& instance() {
        static AheadDecoder decoder;
        return decoder;
    }

    std::shared_ptr<Job> submit(const std::string& path) {
        auto job = std::make_shared<Job>();
        job->path = path;
        std::lock_guard<std::mutex> lock(_mutex);
        if (!_thread.joinable()) _thread = std::thread([this] { run(); });
        _queue.push_back(job);
        _wake.notify_one();
        return job;
    }

    // The job's pixels, decoded here if the thread has not started on it.
    void finish(Job& job) {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            if (job.state == Job::Running) _done.wait(lock, [&] { return job.state == Job::Done; });
            if (job.state == Job::Done) return;
            job.state = Job::Running;  // taken from the queue: the thread skips it
        }
        decode(job);
        std::lock_guard<std::mutex> lock(_mutex);
        job.state = Job::Done;
    }

    // The texture is gone: a job not started yet is never decoded.
    void drop(Job& job) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (job.state == Job::Queued) job.state = Job::Dropped;
    }

private:
    AheadDecoder() = default;
    ~AheadDecoder() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _stopping = true;
            _wake.notify_one();
        }
        if (_thread.joinable()) _thread.join();
    }

    // On the decoder thread the upload's copy is made too; a texture that
    // decodes its own picture leaves that to its upload.
    static void decode(Job& job, bool forUpload = false) {
        job.ok = image::load(job.path, &job.width, &job.height, &job.pixels, &job.error);
        job.opaque = job.ok && everyAlphaIs255(job.pixels);
        if (forUpload && job.ok && !job.opaque) job.premultiplied = premultiply(job.pixels);
    }

    void run() {
        std::unique_lock<std::mutex> lock(_mutex);
        for (;;) {
            _wake.wait(lock, [&] { return _stopping || !_queue.empty(); });
            if (_stopping) return;
            std::shared_ptr<Job> job = std::move(_queue.front());
            _queue.pop_front();
            if (job->state != Job::Queued) continue;  // taken by its texture, or dropped
            job->state = Job::Running;
            lock.unlock();
            decode(*job, true);
            lock.lock();
            job->state = Job::Done;
            _done.notify_all();
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake, _done;
    std::deque<std::shared_ptr<Job>> _queue;
    std::thread _thread;
    bool _stopping = false;
};

// A relative name goes through the resource root; an absolute path is used as it is.
std::string resolvePath(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    std::string full = FileUtils::getInstance()->fullPathForFilename(path);
    return full.empty() ? path : full;
}
}  // namespace

RefPtr<Texture> Texture::createWithFile(const std::string& path) {
    return createWithFile(path, FileOptions());
}

RefPtr<Texture> Texture::createWithFile(const std::string& path, const FileOptions& options) {
    if (path.empty()) {
        log::warn("render", "texture: empty file name");
        return nullptr;
    }
    const std::string full = resolvePath(path);
    RefPtr<Texture> t(new Texture());
    t->_path = full;
    t->_scale = options.contentScale == 2 ? 2 : 1;
    std::string error;
    if (options.decodeOnFirstUse && image::readSize(full, &t->_width, &t->_height, &error)) {
        t->_pending = true;
        if (options.decodeAhead) t->_ahead = AheadDecoder::instance().submit(full);
        return t;
    }
    if (!image::load(full, &t->_width, &t->_height, &t->_pixels, &error)) {
        log::warn("render", "texture: cannot load %s: %s", path.c_str(), error.c_str());
        return nullptr;
    }
    t->findOpacity();
    return t;
}

void Texture::findOpacity() const { _opaque = everyAlphaIs255(_pixels); }

void Texture::decode() const {
    _pending = false;
    int w = 0, h = 0;
    std::string error;
    bool ok, opacityKnown = false;
    if (_ahead) {
        AheadDecoder::instance().finish(*_ahead);
        ok = _ahead->ok;
        w = _ahead->width;
        h = _ahead->height;
        _pixels = std::move(_ahead->pixels);
        _upload = std::move(_ahead->premultiplied);
        error = std::move(_ahead->error);
        _opaque = _ahead->opaque;
        opacityKnown = true;
        _ahead.reset();
    } else {
        ok = image::load(_path, &w, &h, &_pixels, &error);
    }
    if (!ok || w != _width || h != _height) {
        // The header promised a picture the file does not hold: keep the
        // size, show nothing.
        log::warn("render", "texture: cannot decode %s: %s", _path.c_str(),
                  error.empty() ? "size differs from its header" : error.c_str());
        _pixels.assign(static_cast<size_t>(_width) * static_cast<size_t>(_height) * 4, 0);
        _upload.clear();
        opacityKnown = false;
    }
    if (!opacityKnown) findOpacity();
}

bool Texture::isOpaque() const {
    if (_pending) decode();
    return _opaque;
}

const std::vector<uint8_t>& Texture::getPixels() const {
    if (_pending) decode();
    return _pixels;
}

RefPtr<Texture> Texture::createWithPixels(int width, int height, std::vector<uint8_t> rgba) {
    if (width <= 0 || height <= 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        log::warn("render", "texture: %dx%d needs %d bytes, got %zu", width, height, width * height * 4,
                  rgba.size());
        return nullptr;
    }
    RefPtr<Texture> t(new Texture());
    t->_width = width;
    t->_height = height;
    t->_pixels = std::move(rgba);
    t->findOpacity();
    return t;
}

Texture* Texture::white() {
    static RefPtr<Texture> w = createWithPixels(2, 2, std::vector<uint8_t>(16, 255));
    return w.get();
}

Texture::~Texture() {
    if (_ahead) AheadDecoder::instance().drop(*_ahead);
    releaseGL();
}

Color4B Texture::getPixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= _width || y >= _height) return Color4B(0, 0, 0, 0);
    if (_pending) decode();
    const uint8_t* p = &_pixels[(static_cast<size_t>(y) * _width + x) * 4];
    return Color4B(p[0], p[1], p[2], p[3]);
}

void Texture::setPixels(int width, int height, std::vector<uint8_t> rgba) {
    if (width < 0 || height < 0 || rgba.size() != static_cast<size_t>(width) * height * 4) {
        log::warn("render", "texture: setPixels with a wrong buffer size");
        return;
    }
    _width = width;
    _height = height;
    _pixels = std::move(rgba);
    _upload.clear();
    _pending = false;
    if (_ahead) AheadDecoder::instance().drop(*_ahead);
    _ahead.reset();
    findOpacity();
    _dirty = true;
    _revision = nextRevision();
}

void Texture::setAntiAlias(bool on) {
    if (_antiAlias == on) return;
    _antiAlias = on;
    _dirty = true;
    _revision = nextRevision();
}

uint64_t Texture::nextRevision() {
    static std::atomic<uint64_t> next{0};
    return ++next;
}

bool Texture::isUploaded() const { return _glName != 0 && _glContext == glcontext::current(); }

void Texture::releaseGL() {
    if (_glName && _glContext == glcontext::current()) {
        GLuint name = _glName;
        glDeleteTextures(1, &name);
    }
    _glName = 0;
    _glContext = 0;
}

bool Texture::bind() {
    const uint64_t ctx = glcontext::current();
    if (ctx == 0) return false;
    if (_glContext != ctx) {
        // Made in another context (gone now, or never had one): start afresh.
        _glName = 0;
        _glContext = ctx;
        _dirty = true;
    }
    if (!_glName) {
        GLuint name = 0;
        glGenTextures(1, &name);
        _glName = name;
        _dirty = true;
    }
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, _glName);
    if (_pending) decode();
    if (_dirty) {
        _dirty = false;
        const GLint filter = _antiAlias ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        if (_width > 0 && _height > 0) {
            // Premultiplied on the way up (by the background decoder when it
            // decoded the picture); the copy in memory stays straight. An
            // opaque picture is the same either way and goes up as it is.
            const bool opaque = _opaque;
            if (!opaque && _upload.size() != _pixels.size()) _upload = premultiply(_pixels);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, _width, _height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         opaque ? _pixels.data() : _upload.data());
            std::vector<uint8_t>().swap(_upload);
        } else {
            const uint8_t clear[4] = {0, 0, 0, 0};
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear);
        }
    }
    return true;
}

// ---- cache -------------------------------------------------------------------

namespace {
TextureCache* gCache = nullptr;
float gFrameScale = 0;
}  // namespace

void TextureCache::setFrameScale(float scale) { gFrameScale = scale; }

float TextureCache::frameScale() { return gFrameScale; }

TextureCache* TextureCache::getInstance() {
    if (!gCache) gCache = new TextureCache();
    return gCache;
}

void TextureCache::destroyInstance() {
    delete gCache;
    gCache = nullptr;
}

std::string TextureCache::keyFor(const std::string& path) const { return resolvePath(path); }

RefPtr<Texture> TextureCache::addImage(const std::string& path) { return add(path, _decodeAhead); }

RefPtr<Texture> TextureCache::add(const std::string& path, bool ahead) {
    const std::string key = keyFor(path);
    auto it = _textures.find(key);
    if (it != _textures.end()) return it->second;
    Texture::FileOptions options;
    options.decodeOnFirstUse = _decodeOnFirstUse;
    options.decodeAhead = _decodeOnFirstUse && ahead;
    std::string file = key;
    // The dense picture, where the framebuffer is sharp enough to show it;
    // cached under the plain name, so callers never see the difference.
    if (_denseAllowed && gFrameScale >= kDenseFrameScale && !path.empty() && path[0] != '/') {
        const std::string dense = FileUtils::getInstance()->fullPathForFilename(kDenseFolder + path);
        if (!dense.empty()) {
            file = dense;
            options.contentScale = 2;
        }
    }
    RefPtr<Texture> t = Texture::createWithFile(file, options);
    if (!t) return nullptr;
    _textures.emplace(key, t);
    return t;
}

size_t TextureCache::preload(const std::vector<std::string>& paths) {
    size_t n = 0;
    // Pictures for later: read to their size only, decoded when first drawn.
    for (const auto& p : paths)
        if (add(p, false)) ++n;
    return n;
}

Texture* TextureCache::getTextureForKey(const std::string& path) const {
    auto it = _textures.find(keyFor(path));
    return it == _textures.end() ? nullptr : it->second.get();
}

void TextureCache::removeTexture(Texture* texture) {
    for (auto it = _textures.begin(); it != _textures.end(); ++it) {
        if (it->second.get() == texture) {
            _textures.erase(it);
            return;
        }
    }
}

void TextureCache::removeTextureForKey(const std::string& path) { _textures.erase(keyFor(path)); }

void TextureCache::removeUnusedTextures() {
    for (auto it = _textures.begin(); it != _textures.end();) {
        if (it->second->getReferenceCount() == 1)
            it = _textures.erase(it);
        else
            ++it;
    }
}

void TextureCache::removeAll() { _textures.clear(); }

}  // namespace engine

/*
 * Turns a texture and a rectangle within it into a quad for the renderer. The factories that take
 * a file or a texture run an init method and answer null when it fails. Each change of texture or
 * rectangle here ends in setTextureRect, which keeps the content size in step with the rectangle.
 * draw works out the texture coordinates afresh on each call, so a new rectangle or flip needs no
 * invalidation.
 */
#include "engine/ui/Sprite.h"

#include "engine/base/Log.h"

namespace engine {

RefPtr<Sprite> Sprite::create() { return makeInit<Sprite>(); }

RefPtr<Sprite> Sprite::create(const std::string& file) {
    RefPtr<Sprite> s(new Sprite());
    if (!s->initWithFile(file)) return nullptr;
    return s;
}

RefPtr<Sprite> Sprite::create(const std::string& file, const Rect& rect) {
    RefPtr<Texture> t = TextureCache::getInstance()->addImage(file);
    if (!t) return nullptr;
    return createWithTexture(t, rect);
}

RefPtr<Sprite> Sprite::createWithTexture(RefPtr<Texture> texture) {
    RefPtr<Sprite> s(new Sprite());
    if (!s->initWithTexture(texture.get())) return nullptr;
    return s;
}

RefPtr<Sprite> Sprite::createWithTexture(RefPtr<Texture> texture, const Rect& rect) {
    RefPtr<Sprite> s(new Sprite());
    if (!s->initWithTexture(texture.get(), rect)) return nullptr;
    return s;
}

Sprite::Sprite() { _anchorPoint = Vec2(0.5f, 0.5f); }
Sprite::~Sprite() = default;

bool Sprite::init() {
    _texture.reset();
    setTextureRect(Rect());
    return true;
}

bool Sprite::initWithFile(const std::string& file) {
    RefPtr<Texture> t = TextureCache::getInstance()->addImage(file);
    if (!t) return false;
    return initWithTexture(t.get());
}

bool Sprite::initWithTexture(Texture* texture) {
    if (!texture) {
        log::warn("render", "sprite: no texture");
        return false;
    }
    return initWithTexture(texture, Rect(Vec2(), texture->getContentSize()));
}

bool Sprite::initWithTexture(Texture* texture, const Rect& rect) {
    if (!texture) {
        log::warn("render", "sprite: no texture");
        return false;
    }
    _texture = texture;
    setTextureRect(rect);
    return true;
}

void Sprite::setTexture(Texture* texture) {
    _texture = texture;
    // Null is accepted: the empty rectangle makes the content size zero, and draw then skips the
    // sprite.
    setTextureRect(texture ? Rect(Vec2(), texture->getContentSize()) : Rect());
}

bool Sprite::setTexture(const std::string& file) {
    RefPtr<Texture> t = TextureCache::getInstance()->addImage(file);
    if (!t) return false;
    setTexture(t.get());
    return true;
}

void Sprite::setTextureRect(const Rect& rect) {
    _rect = rect;
    setContentSize(rect.size);
}

GLProgramState* Sprite::getGLProgramState() const {
    return _programState ? _programState.get() : GLProgramState::getDefault();
}

void Sprite::setBlendAdditive(bool additive) {
    _blend = additive ? BlendFunc::additive() : BlendFunc::alphaPremultiplied();
}

QuadUV Sprite::textureCoords() const {
    QuadUV uv;
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    // Without a texture, or with one that has no pixels, the full 0..1 range stays and the
    // divisions are skipped.
    if (_texture && _texture->getPixelsWide() > 0 && _texture->getPixelsHigh() > 0) {
        // The rectangle is in design units, like the texture's content size.
        const float tw = _texture->getContentSize().width;
        const float th = _texture->getContentSize().height;
        // For example, a rectangle at x 32, 64 wide, in a texture 128 wide gives u0 = 0.25 and u1
        // = 0.75.
        u0 = _rect.getMinX() / tw;
        u1 = _rect.getMaxX() / tw;
        v0 = _rect.getMinY() / th;  // top edge of the rectangle
        v1 = _rect.getMaxY() / th;  // bottom edge
    }
    // Swapping the ends mirrors the picture inside the same quad; the rectangle and the content
    // size stay as they are.
    if (_flippedX) std::swap(u0, u1);
    if (_flippedY) std::swap(v0, v1);
    // v counts down from the top of the picture, so the bottom corners take v1, the larger value
    // when unflipped.
    uv.bottomLeft = Vec2(u0, v1);
    uv.bottomRight = Vec2(u1, v1);
    uv.topLeft = Vec2(u0, v0);
    uv.topRight = Vec2(u1, v0);
    return uv;
}

void Sprite::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    if (!renderer || _displayedOpacity == 0 || _contentSize.width <= 0 || _contentSize.height <= 0) return;
    // The quad's size comes from _contentSize but its coordinates from _rect, so a content size
    // changed on its own stretches the picture.
    renderer->drawQuad(nodeToWorld, Rect(Vec2(), _contentSize), textureCoords(),
                       Renderer::premultiply(_displayedColor, _displayedOpacity), _texture.get(),
                       getGLProgramState(), _blend);
}

}  // namespace engine

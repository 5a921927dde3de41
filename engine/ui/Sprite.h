#pragma once
// Sprite: a picture (or part of one) drawn as a textured quad, anchored at its
// centre by default. Its content size is the texture rectangle's size, one
// texture pixel per design unit. The displayed colour multiplies the picture
// (tint) and the displayed opacity fades it. Without a texture it draws its
// texture rectangle in plain colour (white by default).
//
// Works in every render mode: without GL the size is known and nothing is drawn.

#include <string>

#include "engine/core/Node.h"
#include "engine/render/GLProgram.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {

class Sprite : public Node {
public:
    // An empty sprite (no texture, zero size).
    static RefPtr<Sprite> create();
    // The whole picture in `file` (through the texture cache). Null when the
    // file cannot be loaded.
    static RefPtr<Sprite> create(const std::string& file);
    // Part of the picture: `rect` in texture pixels, origin at the top left.
    static RefPtr<Sprite> create(const std::string& file, const Rect& rect);
    static RefPtr<Sprite> createWithTexture(RefPtr<Texture> texture);
    static RefPtr<Sprite> createWithTexture(RefPtr<Texture> texture, const Rect& rect);

    Sprite();
    ~Sprite() override;
    bool init() override;
    bool initWithFile(const std::string& file);
    bool initWithTexture(Texture* texture);
    bool initWithTexture(Texture* texture, const Rect& rect);

    // Replaces the texture; the texture rectangle becomes the whole picture.
    void setTexture(Texture* texture);
    // Loads through the texture cache; false (texture kept) when it cannot.
    bool setTexture(const std::string& file);
    Texture* getTexture() const { return _texture.get(); }

    // The part of the texture shown, in texture pixels (origin top left);
    // the content size follows it.
    void setTextureRect(const Rect& rect);
    const Rect& getTextureRect() const { return _rect; }

    void setFlippedX(bool flipped) { _flippedX = flipped; }
    void setFlippedY(bool flipped) { _flippedY = flipped; }
    bool isFlippedX() const { return _flippedX; }
    bool isFlippedY() const { return _flippedY; }

    // The program and uniforms the sprite draws with; null or
    // setDefaultProgram() goes back to the standard one.
    void setGLProgramState(GLProgramState* state) { _programState = state; }
    GLProgramState* getGLProgramState() const;
    void setDefaultProgram() { _programState.reset(); }

    void setBlendFunc(BlendFunc blend) { _blend = blend; }
    BlendFunc getBlendFunc() const { return _blend; }
    // Additive blending (glows, sparks) or back to normal.
    void setBlendAdditive(bool additive);

    // The texture coordinates of the quad, after the rectangle and the flips.
    QuadUV textureCoords() const;

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

protected:
    RefPtr<Texture> _texture;
    RefPtr<GLProgramState> _programState;
    Rect _rect;
    BlendFunc _blend = BlendFunc::alphaPremultiplied();
    bool _flippedX = false, _flippedY = false;
};

}  // namespace engine

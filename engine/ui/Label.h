#pragma once
// Label: UTF-8 text in a TrueType font, drawn as one texture (SDL_ttf).
//
// Without dimensions the content size is the text's size (one line per
// '\n'); with a width the text wraps at word boundaries inside it (and
// inside words that are longer than a line); with a height too the content
// size is the whole box and the text sits in it by the vertical alignment.
// An outline makes the text `width` bigger on every side. A shadow is drawn
// outside the content box and does not change its size.
//
// Text is measured as soon as it changes, in every render mode (SDL_ttf needs
// no video), so layouts are right without GL; a label with a whole box (width
// and height), whose size the text does not change, measures it when its
// lines or its picture are first needed. The picture is made only when the
// label is drawn or its texture is asked for. Layout is in design units
// (one font pixel is one unit); the picture is drawn at the framebuffer's
// pixels per unit, so text stays sharp on large screens.

#include <string>
#include <vector>

#include "engine/core/Node.h"
#include "engine/render/Renderer.h"
#include "engine/render/Texture.h"

namespace engine {

enum class TextHAlignment { Left, Center, Right };
enum class TextVAlignment { Top, Center, Bottom };

class Label : public Node {
public:
    // Null (and a log line) when the font cannot be opened.
    static RefPtr<Label> createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                       Size dimensions = Size(0, 0),
                                       TextHAlignment hAlignment = TextHAlignment::Left,
                                       TextVAlignment vAlignment = TextVAlignment::Top);
    // A font by name: a font file when `fontName` names one, otherwise the
    // system font (see setSystemFontFile).
    static RefPtr<Label> createWithSystemFont(const std::string& text, const std::string& fontName,
                                              float fontSize, Size dimensions = Size(0, 0),
                                              TextHAlignment hAlignment = TextHAlignment::Left,
                                              TextVAlignment vAlignment = TextVAlignment::Top);
    // The file behind system fonts (default: DejaVu Sans from fonts-dejavu-core).
    static void setSystemFontFile(const std::string& path);
    static const std::string& getSystemFontFile();
    // Drops the open fonts and restores the system font file (tests).
    static void destroyFontCache();

    Label();
    ~Label() override;
    bool initWithTTF(const std::string& text, const std::string& fontFile, float fontSize, Size dimensions,
                     TextHAlignment hAlignment, TextVAlignment vAlignment);

    void setString(const std::string& text);
    const std::string& getString() const { return _text; }

    // The glyphs' colour (white by default); the node colour tints on top.
    void setTextColor(Color4B color);
    Color4B getTextColor() const { return _textColor; }

    void enableOutline(Color4B color, int width = 1);
    void enableShadow(Color4B color = Color4B(0, 0, 0, 128), Size offset = Size(2, -2), int blur = 0);
    // Removes outline and shadow.
    void disableEffect();
    int getOutlineSize() const { return _outline; }

    void setDimensions(float width, float height) { setDimensions(Size(width, height)); }
    void setDimensions(Size dimensions);
    Size getDimensions() const { return _dimensions; }
    void setWidth(float width) { setDimensions(Size(width, _dimensions.height)); }

    void setAlignment(TextHAlignment h) { setAlignment(h, _vAlignment); }
    void setAlignment(TextHAlignment h, TextVAlignment v);
    void setHorizontalAlignment(TextHAlignment h) { setAlignment(h, _vAlignment); }
    void setVerticalAlignment(TextVAlignment v) { setAlignment(_hAlignment, v); }
    TextHAlignment getHorizontalAlignment() const { return _hAlignment; }
    TextVAlignment getVerticalAlignment() const { return _vAlignment; }

    // A new font size (the font file stays); false when it cannot be opened.
    bool setFontSize(float size);
    float getFontSize() const { return _fontSize; }
    const std::string& getFontFile() const { return _fontFile; }
    // The font's line advance in design units.
    float getLineHeight() const {
        measureIfPending();
        return _lineHeight;
    }
    // The lines after wrapping.
    const std::vector<std::string>& getLines() const {
        measureIfPending();
        return _lines;
    }
    int getStringNumLines() const { return static_cast<int>(getLines().size()); }

    // The rendered text (made now if needed); null for empty text. Its
    // pixels cover the content box plus the shadow's margins, at
    // getRasterScale() pixels per unit (1 until drawn on a larger framebuffer).
    Texture* getTexture();
    float getRasterScale() const { return _rasterScale; }

    void draw(Renderer* renderer, const AffineTransform& nodeToWorld) override;

private:
    void relayout();
    // Wraps and measures the text (lines, their widths, the text's size);
    // false when the font cannot be had.
    bool measure() const;
    void measureIfPending() const {
        if (_measurePending) measure();
    }
    void rasterize();
    // Shadow margins around the content box (left, right, top, bottom), in
    // picture pixels at the raster scale.
    void shadowMargins(int* left, int* right, int* top, int* bottom) const;

    std::string _text;
    std::string _fontFile;  // as resolved
    float _fontSize = 12;
    Size _dimensions;
    TextHAlignment _hAlignment = TextHAlignment::Left;
    TextVAlignment _vAlignment = TextVAlignment::Top;
    Color4B _textColor{255, 255, 255, 255};
    Color4B _outlineColor{0, 0, 0, 255};
    int _outline = 0;
    bool _shadow = false;
    Color4B _shadowColor{0, 0, 0, 128};
    Size _shadowOffset{2, -2};
    int _shadowBlur = 0;

    // What measure() finds; a whole box leaves it pending until it is needed.
    mutable std::vector<std::string> _lines;
    mutable std::vector<int> _lineWidths;
    mutable float _lineHeight = 0;
    mutable Size _textSize;  // lines plus outline, before the box
    mutable bool _measurePending = false;
    RefPtr<Texture> _texture;
    float _rasterScale = 1;
    bool _pictureDirty = true;
};

}  // namespace engine

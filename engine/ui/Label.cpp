/*
 * Lays out text into lines and paints it, with optional outline and shadow, into one picture drawn
 * as a single quad. Layout works in design units: relayout sets the content size, and measure
 * wraps the text into the shared line list. Painting waits until getTexture finds the picture
 * marked dirty; rasterize then renders those same lines at the current raster scale. Setters lay
 * out again when sizes or line breaks can change, and otherwise only mark the picture dirty.
 */
#include "engine/ui/Label.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_ttf.h>

#include <algorithm>
#include <cmath>

#include "engine/base/Log.h"
#include "engine/ui/internal/LabelFonts.h"

namespace engine {

namespace {

int widthOf(TTF_Font* font, const std::string& s) { return labelfonts::textWidth(font, s); }

// Byte length of the UTF-8 sequence that starts with `c`.
size_t utf8Length(unsigned char c) {
    if (c < 0x80) return 1;
    if ((c >> 5) == 0x6) return 2;
    if ((c >> 4) == 0xe) return 3;
    if ((c >> 3) == 0x1e) return 4;
    // A stray continuation byte or invalid lead counts as one byte, so breakWord always moves
    // forward.
    return 1;
}

// Splits a word that is wider than `maxWidth` at character boundaries.
void breakWord(TTF_Font* font, const std::string& word, int maxWidth, std::vector<std::string>* out,
               std::string* rest) {
    std::string line;
    for (size_t i = 0; i < word.size();) {
        size_t n = std::min(utf8Length(static_cast<unsigned char>(word[i])), word.size() - i);
        std::string next = line + word.substr(i, n);
        // The empty-line test lets one character through even when it alone is wider than
        // maxWidth, so each pushed line holds at least one. The tail goes to `rest`, not `out`,
        // since the next word may still join it.
        if (!line.empty() && widthOf(font, next) > maxWidth) {
            out->push_back(line);
            line = word.substr(i, n);
        } else {
            line = next;
        }
        i += n;
    }
    *rest = line;
}

// Greedy word wrap of one paragraph.
void wrapParagraph(TTF_Font* font, const std::string& text, int maxWidth, std::vector<std::string>* out) {
    if (maxWidth <= 0 || widthOf(font, text) <= maxWidth) {
        out->push_back(text);
        return;
    }
    std::vector<std::string> words;
    size_t start = 0;
    // Runs of spaces give empty words, which put the spaces back when a line is joined; at the
    // start of a line they vanish. The loop ends because the last word sets start to size + 1.
    while (start <= text.size()) {
        size_t sp = text.find(' ', start);
        if (sp == std::string::npos) sp = text.size();
        words.push_back(text.substr(start, sp - start));
        start = sp + 1;
    }
    std::string line;
    for (const std::string& w : words) {
        std::string candidate = line.empty() ? w : line + " " + w;
        if (widthOf(font, candidate) <= maxWidth) {
            line = candidate;
            continue;
        }
        // With room for five equal-width characters, "a bbbbbbb c" becomes "a", "bbbbb" and "bb
        // c": the long word starts on a line of its own and its tail stays open for the next word.
        if (!line.empty()) out->push_back(line);
        if (widthOf(font, w) > maxWidth)
            breakWord(font, w, maxWidth, out, &line);
        else
            line = w;
    }
    out->push_back(line);
}

// A picture being composed: straight-alpha RGBA, top row first.
struct Canvas {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Canvas(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 4, 0) {}

    // Paints `color` through an 8-bit coverage mask placed at (x, y).
    void paint(const std::vector<uint8_t>& mask, int mw, int mh, int x, int y, Color4B color) {
        for (int j = 0; j < mh; ++j) {
            const int cy = y + j;
            if (cy < 0 || cy >= h) continue;
            for (int i = 0; i < mw; ++i) {
                const int cx = x + i;
                if (cx < 0 || cx >= w) continue;
                const unsigned cov = mask[static_cast<size_t>(j) * mw + i];
                if (!cov) continue;
                // Source-over blending on straight alpha: coverage scales the colour's alpha, and
                // the mixed channels are divided by the resulting alpha oa. Full coverage of red
                // with alpha 128 on an empty pixel gives sa = oa = 0.502, so red stays 255 and
                // alpha becomes 128.
                const float sa = cov * color.a / (255.0f * 255.0f);
                uint8_t* d = &px[(static_cast<size_t>(cy) * w + cx) * 4];
                const float da = d[3] / 255.0f;
                const float oa = sa + da * (1 - sa);
                if (oa <= 0) continue;
                auto mix = [&](uint8_t s, uint8_t dc) {
                    return static_cast<uint8_t>(std::lround((s * sa + dc * da * (1 - sa)) / oa));
                };
                d[0] = mix(color.r, d[0]);
                d[1] = mix(color.g, d[1]);
                d[2] = mix(color.b, d[2]);
                d[3] = static_cast<uint8_t>(std::lround(oa * 255));
            }
        }
    }
};

// The coverage of one rendered line (white glyphs, their alpha).
bool renderMask(TTF_Font* font, const std::string& line, std::vector<uint8_t>* mask, int* w, int* h) {
    if (line.empty()) return false;
    SDL_Surface* s = TTF_RenderUTF8_Blended(font, line.c_str(), SDL_Color{255, 255, 255, 255});
    if (!s) {
        log::warn("render", "label: cannot render text: %s", TTF_GetError());
        return false;
    }
    // RGBA32 puts alpha in byte 3 of each pixel on any byte order, which the copy below relies on;
    // rows are stepped by pitch, as SDL may pad them.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!rgba) return false;
    *w = rgba->w;
    *h = rgba->h;
    mask->assign(static_cast<size_t>(rgba->w) * rgba->h, 0);
    SDL_LockSurface(rgba);
    for (int y = 0; y < rgba->h; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(rgba->pixels) + static_cast<size_t>(y) * rgba->pitch;
        for (int x = 0; x < rgba->w; ++x) (*mask)[static_cast<size_t>(y) * rgba->w + x] = row[x * 4 + 3];
    }
    SDL_UnlockSurface(rgba);
    SDL_FreeSurface(rgba);
    return true;
}

// A box blur of `radius`, run twice (close to a Gaussian).
void blur(std::vector<uint8_t>* mask, int w, int h, int radius) {
    if (radius <= 0) return;
    std::vector<uint8_t> tmp(mask->size());
    const int span = 2 * radius + 1;
    for (int pass = 0; pass < 2; ++pass) {
        // A sliding window: one cell leaves the sum and one enters, so the cost per cell does not
        // grow with radius. Cells outside the mask count as 0. With radius 1, a row 0 0 90 0 0
        // becomes 0 30 30 30 0 and, after the second pass, 10 20 30 20 10: a reach of 2 * radius
        // on each side, which shadowMargins allows for.
        for (int y = 0; y < h; ++y) {
            int sum = 0;
            for (int x = -radius; x <= radius; ++x) sum += (x >= 0 && x < w) ? (*mask)[y * w + x] : 0;
            for (int x = 0; x < w; ++x) {
                tmp[y * w + x] = static_cast<uint8_t>(sum / span);
                int out = x - radius, in = x + radius + 1;
                if (out >= 0) sum -= (*mask)[y * w + out];
                if (in < w) sum += (*mask)[y * w + in];
            }
        }
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            for (int y = -radius; y <= radius; ++y) sum += (y >= 0 && y < h) ? tmp[y * w + x] : 0;
            for (int y = 0; y < h; ++y) {
                (*mask)[y * w + x] = static_cast<uint8_t>(sum / span);
                int out = y - radius, in = y + radius + 1;
                if (out >= 0) sum -= tmp[out * w + x];
                if (in < h) sum += tmp[in * w + x];
            }
        }
    }
}

}  // namespace

RefPtr<Label> Label::createWithTTF(const std::string& text, const std::string& fontFile, float fontSize,
                                   Size dimensions, TextHAlignment h, TextVAlignment v) {
    RefPtr<Label> l(new Label());
    if (!l->initWithTTF(text, fontFile, fontSize, dimensions, h, v)) return nullptr;
    return l;
}

namespace {
const char* kDefaultSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
std::string& systemFontFile() {
    static std::string path = kDefaultSystemFont;
    return path;
}
}  // namespace

RefPtr<Label> Label::createWithSystemFont(const std::string& text, const std::string& fontName,
                                          float fontSize, Size dimensions, TextHAlignment h,
                                          TextVAlignment v) {
    // Only a name that resolves to nothing falls back to the system font file; initWithTTF still
    // fails if that is not found either.
    const std::string file = labelfonts::resolve(fontName).empty() ? systemFontFile() : fontName;
    return createWithTTF(text, file, fontSize, dimensions, h, v);
}

void Label::setSystemFontFile(const std::string& path) { systemFontFile() = path; }
const std::string& Label::getSystemFontFile() { return systemFontFile(); }

void Label::destroyFontCache() {
    labelfonts::clear();
    systemFontFile() = kDefaultSystemFont;
}

Label::Label() { _anchorPoint = Vec2(0.5f, 0.5f); }
Label::~Label() = default;

bool Label::initWithTTF(const std::string& text, const std::string& fontFile, float fontSize, Size dimensions,
                        TextHAlignment h, TextVAlignment v) {
    const std::string path = labelfonts::resolve(fontFile);
    if (path.empty()) {
        log::warn("render", "label: font %s not found", fontFile.c_str());
        return false;
    }
    if (fontSize <= 0) {
        log::warn("render", "label: font size %g", fontSize);
        return false;
    }
    // The font is fetched as a check before any field is stored, so a failed init leaves the label
    // unchanged. Sizes are rounded to whole numbers: 23.6 asks for 24.
    if (!labelfonts::get(path, static_cast<int>(std::lround(fontSize)), 0)) return false;
    _fontFile = path;
    _fontSize = fontSize;
    _text = text;
    _dimensions = dimensions;
    _hAlignment = h;
    _vAlignment = v;
    relayout();
    return true;
}

void Label::setString(const std::string& text) {
    if (text == _text) return;
    _text = text;
    relayout();
}

void Label::setTextColor(Color4B color) {
    if (color == _textColor) return;
    _textColor = color;
    _pictureDirty = true;
}

// The outline pads the text on both sides and narrows the wrap width, so it can change line breaks
// and needs a relayout. A negative width counts as none.
void Label::enableOutline(Color4B color, int width) {
    _outlineColor = color;
    _outline = std::max(0, width);
    relayout();
}

// The shadow lies outside the content size, in margins that rasterize adds to the picture, so the
// layout stays as it is.
void Label::enableShadow(Color4B color, Size offset, int blurRadius) {
    _shadow = true;
    _shadowColor = color;
    _shadowOffset = offset;
    _shadowBlur = std::max(0, blurRadius);
    _pictureDirty = true;
}

void Label::disableEffect() {
    _shadow = false;
    if (_outline) {
        _outline = 0;
        relayout();
    }
    _pictureDirty = true;
}

void Label::setDimensions(Size d) {
    if (d == _dimensions) return;
    _dimensions = d;
    relayout();
}

// Alignment only shifts lines inside the box; neither wrapping nor content size depends on it.
void Label::setAlignment(TextHAlignment h, TextVAlignment v) {
    if (h == _hAlignment && v == _vAlignment) return;
    _hAlignment = h;
    _vAlignment = v;
    _pictureDirty = true;
}

bool Label::setFontSize(float size) {
    // The font is tried at the new size first, so on failure the old size and layout remain.
    if (size <= 0 || !labelfonts::get(_fontFile, static_cast<int>(std::lround(size)), 0)) return false;
    _fontSize = size;
    relayout();
    return true;
}

// A dimension of 0 or less is open and takes its size from the text: (200, 0) wraps at 200 and
// grows in height. If measuring fails, the old content size stays.
void Label::relayout() {
    _pictureDirty = true;
    if (_dimensions.width > 0 && _dimensions.height > 0) {
        // The box is the content size whatever the text: measured when needed.
        _measurePending = true;
        setContentSize(_dimensions);
        return;
    }
    if (!measure()) return;
    Size content = _textSize;
    if (_dimensions.width > 0) content.width = _dimensions.width;
    if (_dimensions.height > 0) content.height = _dimensions.height;
    setContentSize(content);
}

// Measures with the font that has no outline. The pending flag is cleared even if the font is
// missing, so a failed measure leaves the line list empty and does not stay pending.
bool Label::measure() const {
    _measurePending = false;
    _lines.clear();
    _lineWidths.clear();
    TTF_Font* font = labelfonts::get(_fontFile, static_cast<int>(std::lround(_fontSize)), 0);
    if (!font) return false;
    _lineHeight = static_cast<float>(TTF_FontLineSkip(font));
    // The outline takes its width from both sides: a box 100 wide with outline 2 wraps at 96. The
    // minimum of 1 matters because wrapParagraph reads 0 as no wrapping.
    const int maxWidth = _dimensions.width > 0
                             ? std::max(1, static_cast<int>(std::floor(_dimensions.width)) - 2 * _outline)
                             : 0;
    if (!_text.empty()) {
        size_t start = 0;
        // The `<=` keeps the paragraph after a final newline: "a\n" gives "a" and an empty line.
        while (start <= _text.size()) {
            size_t nl = _text.find('\n', start);
            if (nl == std::string::npos) nl = _text.size();
            wrapParagraph(font, _text.substr(start, nl - start), maxWidth, &_lines);
            start = nl + 1;
        }
    }
    int widest = 0;
    for (const auto& line : _lines) {
        _lineWidths.push_back(widthOf(font, line));
        widest = std::max(widest, _lineWidths.back());
    }
    if (_lines.empty()) {
        _textSize = Size(0, 0);
    } else {
        _textSize = Size(static_cast<float>(widest + 2 * _outline),
                         _lineHeight * static_cast<float>(_lines.size()) + 2.0f * _outline);
    }
    return true;
}

// Picture pixels added on each side for the shadow; rasterize and draw must get the same values,
// or the text shifts against its node. With offset (2, -3), blur 1 and scale 2, dx = 4, dy = 6 and
// b = 4, giving left 4, right 8, top 4, bottom 10.
void Label::shadowMargins(int* left, int* right, int* top, int* bottom) const {
    *left = *right = *top = *bottom = 0;
    if (!_shadow) return;
    const float k = _rasterScale;
    const int dx = static_cast<int>(std::lround(_shadowOffset.width * k));
    const int dy = static_cast<int>(std::lround(-_shadowOffset.height * k));  // rows go down
    const int b = static_cast<int>(std::lround(_shadowBlur * k)) * 2;
    *left = std::max(0, -dx) + b;
    *right = std::max(0, dx) + b;
    *top = std::max(0, -dy) + b;
    *bottom = std::max(0, dy) + b;
}

void Label::rasterize() {
    measureIfPending();
    // Cleared before the early return below, so a label with no font or no lines is not tried
    // again by each getTexture until something marks it dirty.
    _pictureDirty = false;
    const float k = _rasterScale;
    int boxW = static_cast<int>(std::ceil(_contentSize.width * k));
    int boxH = static_cast<int>(std::ceil(_contentSize.height * k));
    const int size = std::max(1, static_cast<int>(std::lround(_fontSize * k)));
    const int outline = _outline > 0 ? std::max(1, static_cast<int>(std::lround(_outline * k))) : 0;
    TTF_Font* font = labelfonts::get(_fontFile, size, 0);
    TTF_Font* outlineFont = outline > 0 ? labelfonts::get(_fontFile, size, outline) : nullptr;
    if (!font || _lines.empty() || boxW <= 0 || boxH <= 0) {
        _texture.reset();
        return;
    }
    // Glyphs at another size do not scale exactly: a label sized by its
    // text grows its picture to fit the text at this size.
    std::vector<int> widths;
    for (const auto& line : _lines) widths.push_back(widthOf(font, line) + 2 * outline);
    const float lineSkip = static_cast<float>(TTF_FontLineSkip(font));
    const int blockH =
        static_cast<int>(std::ceil(lineSkip * static_cast<float>(_lines.size()))) + 2 * outline;
    if (_dimensions.width <= 0) boxW = std::max(boxW, *std::max_element(widths.begin(), widths.end()));
    if (_dimensions.height <= 0) boxH = std::max(boxH, blockH);
    int ml, mr, mt, mb;
    shadowMargins(&ml, &mr, &mt, &mb);
    Canvas canvas(boxW + ml + mr, boxH + mt + mb);

    // Where the text block starts inside the box (the lines are the ones laid
    // out in design units).
    int top = 0;
    // When the text is taller than a fixed box, top turns negative for Center and Bottom: boxH 40
    // and blockH 60 give -10 and -20. paint skips the pixels that fall off the canvas.
    if (_vAlignment == TextVAlignment::Center)
        top = (boxH - blockH) / 2;
    else if (_vAlignment == TextVAlignment::Bottom)
        top = boxH - blockH;

    struct Placed {
        std::vector<uint8_t> mask;
        int w = 0, h = 0, x = 0, y = 0;
    };
    std::vector<Placed> glyphs, outlines;
    for (size_t i = 0; i < _lines.size(); ++i) {
        const int lineW = widths[i];
        int x = 0;
        if (_hAlignment == TextHAlignment::Center)
            x = (boxW - lineW) / 2;
        else if (_hAlignment == TextHAlignment::Right)
            x = boxW - lineW;
        const int y = top + static_cast<int>(std::lround(static_cast<float>(i) * lineSkip));
        Placed g;
        if (renderMask(font, _lines[i], &g.mask, &g.w, &g.h)) {
            // The outlined rendering is larger by the outline on each side, so the plain glyphs
            // move in by that much to sit centred in it.
            g.x = ml + x + outline;
            g.y = mt + y + outline;
            glyphs.push_back(std::move(g));
        }
        if (outlineFont) {
            Placed o;
            if (renderMask(outlineFont, _lines[i], &o.mask, &o.w, &o.h)) {
                o.x = ml + x;
                o.y = mt + y;
                outlines.push_back(std::move(o));
            }
        }
    }
    if (_shadow) {
        // The shadow is the shape of the whole text, outline included.
        const int dx = static_cast<int>(std::lround(_shadowOffset.width * k));
        const int dy = static_cast<int>(std::lround(-_shadowOffset.height * k));
        std::vector<uint8_t> shape(static_cast<size_t>(canvas.w) * canvas.h, 0);
        // The maximum, not the sum, joins the masks, so an outline and its own glyphs cannot
        // overflow 255 where they overlap.
        for (const auto* set : {&outlines, &glyphs})
            for (const Placed& p : *set)
                for (int j = 0; j < p.h; ++j)
                    for (int i = 0; i < p.w; ++i) {
                        const int cx = p.x + i + dx, cy = p.y + j + dy;
                        if (cx < 0 || cy < 0 || cx >= canvas.w || cy >= canvas.h) continue;
                        uint8_t& s = shape[static_cast<size_t>(cy) * canvas.w + cx];
                        s = std::max(s, p.mask[static_cast<size_t>(j) * p.w + i]);
                    }
        blur(&shape, canvas.w, canvas.h, static_cast<int>(std::lround(_shadowBlur * k)));
        canvas.paint(shape, canvas.w, canvas.h, 0, 0, _shadowColor);
    }
    // All outlines come before all glyphs, so one line's outline does not cover the letters of its
    // neighbour.
    for (const Placed& o : outlines) canvas.paint(o.mask, o.w, o.h, o.x, o.y, _outlineColor);
    for (const Placed& g : glyphs) canvas.paint(g.mask, g.w, g.h, g.x, g.y, _textColor);

    if (_texture)
        _texture->setPixels(canvas.w, canvas.h, std::move(canvas.px));
    else
        _texture = Texture::createWithPixels(canvas.w, canvas.h, std::move(canvas.px));
}

Texture* Label::getTexture() {
    if (_pictureDirty) rasterize();
    return _texture.get();
}

void Label::draw(Renderer* renderer, const AffineTransform& nodeToWorld) {
    if (!renderer || _displayedOpacity == 0 || getLines().empty()) return;
    // Framebuffer pixels per design unit, in quarter steps so that a slight
    // change of window size does not make the picture again.
    const float view = renderer->viewSize().height;
    float scale = view > 0 ? renderer->framebufferHeight() / view : 1.0f;
    // A framebuffer 1152 high over a view of 720 gives 1.6, which becomes 1.5. This must precede
    // getTexture and shadowMargins, which both use the stored scale.
    scale = std::clamp(std::round(scale * 4) / 4, 0.5f, 4.0f);
    if (scale != _rasterScale) {
        _rasterScale = scale;
        _pictureDirty = true;
    }
    Texture* t = getTexture();
    if (!t) return;
    int ml, mr, mt, mb;
    shadowMargins(&ml, &mr, &mt, &mb);
    // The picture covers the box plus the shadow margins; the box's lower
    // left is the node's origin.
    const float k = _rasterScale;
    // The quad is sized from the texture, not from the content size, because rasterize may have
    // grown the picture beyond the box; dividing by the scale returns to design units.
    const Rect r(-ml / k, -mb / k, t->getPixelsWide() / k, t->getPixelsHigh() / k);
    // The node's colour and opacity are applied here, so fading a label does not make its picture
    // again.
    renderer->drawQuad(nodeToWorld, r, QuadUV{}, Renderer::premultiply(_displayedColor, _displayedOpacity), t,
                       nullptr, BlendFunc::alphaPremultiplied());
}

}  // namespace engine

/*
 * Turns the shown nodes of a scene's canvases into one vertex array and a list of batches over it.
 * BuildUiDrawList gathers and sorts the root canvases, then sends a Walker down each; the walker
 * carries the clip rectangle and the alpha from parent to child. Before adding quads it calls
 * SetState, because AddQuad appends to the last batch. The order of batches is the drawing order,
 * so quads may join only the last one.
 */
#include "engine/render/UiDrawList.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Scene.h"
#include "engine/platform/VideoPlayer.h"
#include "engine/render/ClipPlayback.h"
#include "engine/render/Font.h"
#include "engine/render/TextLayout.h"
#include "engine/render/UiAssets.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/Shadow.h"

namespace Engine {
namespace {

// Exact comparison is enough here: two clips that differ by rounding merely cost one more batch.
bool SameRect(const UiRect& a, const UiRect& b) {
    return a.min == b.min && a.max == b.max;
}

// State shared by one walk. `clip` has a meaning only while `clipped` is true, and `glyphs` is a
// scratch buffer kept between texts to reuse its memory.
struct Walker {
    UiAssets& assets;
    UiDrawList& out;
    std::vector<GlyphQuad> glyphs;
    bool clipped = false;
    UiRect clip;

    // Effects draw the graphic again, moved, in their colour, before the graphic itself.
    template <class DrawFn>
    void WithEffects(const Node& node, glm::vec2 unit, float alpha, glm::vec4 color, DrawFn&& draw) {
        if (const auto* s = node.GetComponent<Shadow>()) {
            glm::vec4 c = s->effectColor;
            // The graphic's alpha already includes the canvas groups, so effects fade along with
            // it: an effect at 0.5 on a graphic at 0.5 is drawn at 0.25.
            c.a *= color.a;
            draw(s->effectDistance * unit, c, true);
        }
        if (const auto* o = node.GetComponent<Outline>()) {
            glm::vec4 c = o->effectColor;
            c.a *= color.a;
            glm::vec2 d = o->effectDistance * unit;
            // Four copies, one towards each corner: a distance of (1, 1) at scale 2 puts them at
            // (±2, ±2) pixels.
            for (glm::vec2 k : {glm::vec2(1, 1), glm::vec2(-1, 1), glm::vec2(1, -1), glm::vec2(-1, -1)})
                draw(d * k, c, true);
        }
        draw(glm::vec2(0.0f), color, false);
    }

    // A node draws itself before its children, so they land on top of it. Being hidden, or
    // reaching zero alpha, ends the walk for the whole subtree.
    void Visit(const Node& node, const UiFrame& frame, float alpha) {
        if (!node.IsShown()) return;
        if (const auto* group = node.GetComponent<CanvasGroup>()) alpha *= group->alpha;
        if (alpha <= 0.0f) return;
        UiRect r = frame.ScreenRect();
        // Only a node without children is skipped, since children may extend beyond their parent's
        // rectangle and still be visible.
        if (clipped &&
            (r.max.x < clip.min.x || r.min.x > clip.max.x || r.max.y < clip.min.y || r.min.y > clip.max.y) &&
            node.ChildCount() == 0)
            return;  // wholly outside the scroll view
        if (const auto* image = node.GetComponent<Image>()) {
            glm::vec4 c = image->color;
            c.a *= alpha;
            if (c.a > 0.0f)
                WithEffects(node, frame.scale, alpha, c, [&](glm::vec2 offset, glm::vec4 color, bool) {
                    DrawImage(*image, frame, UiRect{r.min + offset, r.max + offset}, color);
                });
        }
        if (const auto* text = node.GetComponent<Text>(); text && !text->text.empty()) {
            glm::vec4 c = text->color;
            c.a *= alpha;
            if (c.a > 0.0f)
                WithEffects(node, frame.scale, alpha, c, [&](glm::vec2 offset, glm::vec4 color, bool) {
                    DrawText(*text, frame, UiRect{r.min + offset, r.max + offset}, color);
                });
        }
        if (const auto* player = node.GetComponent<VideoPlayer>(); player && player->IsPlaying())
            if (auto* clip = dynamic_cast<ClipPlayback*>(player->Playback())) DrawVideo(*clip, r, alpha);
        // Saved because a mask applies to descendants only: the node's own graphics are already
        // out under the outer clip, and siblings visited later must find that clip again.
        const bool wasClipped = clipped;
        const UiRect oldClip = clip;
        if (node.GetComponent<Mask>()) {
            clip = clipped ? clip.Intersect(r) : r;
            clipped = true;
        }
        for (const auto& child : node.Children()) Visit(*child, ChildFrame(frame, *child), alpha);
        clipped = wasClipped;
        clip = oldClip;
    }

    void DrawVideo(ClipPlayback& playback, const UiRect& r, float alpha) {
        if (playback.ClipScene()) {
            out.AddVideo(playback, clipped ? r.Intersect(clip) : r);
            return;
        }
        const std::string& frame = playback.CurrentFrame();
        // An empty texture name would stand for the sprite atlas in SetState, so with no current
        // frame nothing is drawn.
        if (frame.empty()) return;
        out.SetState(clipped, clip, nullptr, &frame);
        Quad(r.min, r.max, {0, 0}, {1, 1}, {1, 1, 1, alpha}, UiFill::Sprite);
    }

    // Drops empty and inverted rectangles, so callers may pass zero-width borders or a fill of 0
    // unchecked.
    void Quad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 c, UiFill fill) {
        if (max.x <= min.x || max.y <= min.y) return;
        out.AddQuad(min, max, uvMin, uvMax, c, fill);
    }

    // The cases are tried in order: no sprite gives a solid rectangle, then sliced, then tiled,
    // and the rest is one stretched quad. A sliced image whose sprite has no border falls through
    // to that last case.
    void DrawImage(const Image& image, const UiFrame& frame, UiRect r, glm::vec4 c) {
        const AtlasSprite* sprite = image.sprite.empty() ? nullptr : assets.Atlas().Find(image.sprite);
        if (!sprite) {
            out.SetState(clipped, clip, nullptr, nullptr);
            glm::vec2 max = r.max;
            if (image.imageType == ImageType::Filled)
                max.x = r.min.x + r.Width() * std::clamp(image.fillAmount, 0.0f, 1.0f);
            Quad(r.min, max, {0, 0}, {0, 0}, c, UiFill::Solid);
            return;
        }
        // SetState needs a pointer to an empty string to ask for the atlas; a null pointer would
        // accept whatever texture the batch has.
        static const std::string kAtlas;
        out.SetState(clipped, clip, nullptr, sprite->packed ? &kAtlas : &image.sprite);
        const glm::vec2 uv0 = sprite->uvMin, uv1 = sprite->uvMax;
        // At least 1 per axis, as the sizes are divisors below.
        const glm::vec2 px(static_cast<float>(std::max(1, sprite->size.x)),
                           static_cast<float>(std::max(1, sprite->size.y)));
        auto uvAt = [&](glm::vec2 f) { return uv0 + (uv1 - uv0) * f; };

        if (image.imageType == ImageType::Sliced && sprite->border != glm::vec4(0.0f)) {
            // Border widths in screen pixels, shrunk together when the rectangle is too small.
            const float k = std::max(image.pixelsPerUnitMultiplier, 1e-3f);
            // Border components run left, bottom, right, top, as the cuts in xs and ys show.
            glm::vec4 b =
                sprite->border * glm::vec4(frame.scale.x, frame.scale.y, frame.scale.x, frame.scale.y) * k;
            // Left and right borders of 30 in a rectangle 40 wide are scaled by 2/3 to 20 each,
            // which leaves the middle column no width.
            float sx = b.x + b.z > r.Width() ? r.Width() / (b.x + b.z) : 1.0f;
            float sy = b.y + b.w > r.Height() ? r.Height() / (b.y + b.w) : 1.0f;
            b *= glm::vec4(sx, sy, sx, sy);
            const float xs[4] = {r.min.x, r.min.x + b.x, r.max.x - b.z, r.max.x};
            const float ys[4] = {r.min.y, r.min.y + b.y, r.max.y - b.w, r.max.y};
            // Texture cuts use the unscaled border, so a shrunk corner still shows its whole
            // artwork. A sprite 64 wide with borders of 16 is cut at 0, 0.25, 0.75 and 1.
            const float us[4] = {0, sprite->border.x / px.x, 1 - sprite->border.z / px.x, 1};
            const float vs[4] = {0, sprite->border.y / px.y, 1 - sprite->border.w / px.y, 1};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    Quad({xs[i], ys[j]}, {xs[i + 1], ys[j + 1]}, uvAt({us[i], vs[j]}),
                         uvAt({us[i + 1], vs[j + 1]}), c, UiFill::Sprite);
            return;
        }
        if (image.imageType == ImageType::Tiled) {
            glm::vec2 tile = px * frame.scale;
            // Rounded up so that a partial tile covers the remainder: 100 pixels with tiles of 32
            // need 4. The cap of 64 per axis bounds the image at 4096 quads.
            int nx = std::min(64, static_cast<int>(std::ceil(r.Width() / std::max(tile.x, 1.0f))));
            int ny = std::min(64, static_cast<int>(std::ceil(r.Height() / std::max(tile.y, 1.0f))));
            for (int j = 0; j < ny; ++j)
                for (int i = 0; i < nx; ++i) {
                    glm::vec2 a = r.min + tile * glm::vec2(i, j);
                    glm::vec2 b = glm::min(a + tile, r.max);
                    // The last tile is cut at the rectangle's edge and its texture with it: 4
                    // pixels left of a 32-pixel tile show 0.125 of the sprite.
                    Quad(a, b, uv0, uvAt((b - a) / tile), c, UiFill::Sprite);
                }
            return;
        }
        // Shrinks the longer side around the centre: a square sprite in 200x100 gets 100x100. This
        // precedes the fill, which is then a share of the fitted rectangle.
        if (image.preserveAspect) {
            float aspect = px.x / px.y;
            glm::vec2 size = r.Size();
            if (size.x / std::max(size.y, 1e-3f) > aspect)
                size.x = size.y * aspect;
            else
                size.y = size.x / aspect;
            glm::vec2 centre = r.Center();
            r = UiRect{centre - size * 0.5f, centre + size * 0.5f};
        }
        glm::vec2 max = r.max;
        glm::vec2 uvMax = uv1;
        if (image.imageType == ImageType::Filled) {
            float fill = std::clamp(image.fillAmount, 0.0f, 1.0f);
            max.x = r.min.x + r.Width() * fill;
            // The texture is cut by the same share as the rectangle, so a partly filled sprite is
            // cropped and not squeezed.
            uvMax.x = uv0.x + (uv1.x - uv0.x) * fill;
        }
        Quad(r.min, max, uv0, uvMax, c, UiFill::Sprite);
    }

    // Runs once per effect copy as well as for the text itself. The offset moves the rectangle
    // without resizing it, so the copies are laid out for the same box.
    void DrawText(const Text& text, const UiFrame& frame, const UiRect& r, glm::vec4 c) {
        const Font& font = assets.FontFor(text.font);
        if (!font.Loaded()) return;
        out.SetState(clipped, clip, &font, nullptr);
        TextLayoutResult layout = LayoutText(font, text.text, SettingsFor(text, r, frame.scale.y));
        glyphs.clear();
        PlaceText(font, layout, r, text.alignment, glyphs);
        for (const GlyphQuad& g : glyphs) Quad(g.min, g.max, g.uvMin, g.uvMax, c, UiFill::Glyph);
    }
};

void FindRootCanvases(Node& node, std::vector<std::pair<Node*, int>>& out) {
    if (const Canvas* c = node.GetComponent<Canvas>()) {
        out.push_back({&node, c->sortingOrder});
        return;  // canvases below a canvas are laid out as part of it
    }
    for (const auto& child : node.Children()) FindRootCanvases(*child, out);
}

}  // namespace

void UiDrawList::SetState(bool clipped, const UiRect& clip, const Font* font, const std::string* texture) {
    if (!batches.empty()) {
        UiBatch& b = batches.back();
        bool sameClip = b.clipped == clipped && (!clipped || SameRect(b.clip, clip));
        // A font or texture conflicts only once quads using it are in the batch. A sprite followed
        // by text therefore shares one batch under an equal clip, while text in a second font
        // starts another.
        bool fontFits = !font || !b.hasGlyphs || b.font == font;
        bool textureFits = !texture || !b.hasSprites || b.texture == *texture;
        if (sameClip && fontFits && textureFits) {
            if (font) b.font = font;
            if (texture) b.texture = *texture;
            return;
        }
    }
    // The batch begins at the current end of the vertices, which keeps the ranges of successive
    // batches adjacent.
    UiBatch next{vertices.size(), 0, clipped, clip, font, texture ? *texture : std::string()};
    if (!batches.empty() && !font) next.font = batches.back().font;
    batches.push_back(next);
}

void UiDrawList::AddQuad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 color,
                         UiFill fill) {
    if (batches.empty()) batches.push_back(UiBatch{vertices.size(), 0, false, {}, nullptr, {}, false, false});
    const float f = static_cast<float>(fill);
    UiVertex a{min, uvMin, color, f}, b{{max.x, min.y}, {uvMax.x, uvMin.y}, color, f},
        c{max, uvMax, color, f}, d{{min.x, max.y}, {uvMin.x, uvMax.y}, color, f};
    // With a bottom-left origin the corners a, b, c, d run counter-clockwise from bottom-left, and
    // both triangles keep that winding.
    vertices.insert(vertices.end(), {a, b, c, a, c, d});
    batches.back().count += 6;
    // These flags fix the batch's font or texture: from here on SetState opens a new batch for a
    // different one.
    if (fill == UiFill::Glyph) batches.back().hasGlyphs = true;
    if (fill == UiFill::Sprite) batches.back().hasSprites = true;
}

void UiDrawList::AddVideo(ClipPlayback& playback, const UiRect& rect) {
    UiBatch b{vertices.size(), 0, true, rect, nullptr, {}, false, false};
    b.video = &playback;
    // The batch holds no vertices; its place in the list says when the video is drawn. Without the
    // blank batch pushed after it, quads with an equal clip could join the video's batch.
    batches.push_back(b);
    // What follows starts a batch of its own.
    batches.push_back(UiBatch{vertices.size(), 0, false, {}, nullptr, {}, false, false});
}

void BuildUiDrawList(Scene& scene, UiAssets& assets, UiDrawList& out) {
    out.Clear();
    std::vector<std::pair<Node*, int>> canvases;
    for (const auto& root : scene.Roots()) FindRootCanvases(*root, canvases);
    // Stable, so canvases of equal order keep their tree order; higher orders come later and end
    // up on top.
    std::stable_sort(canvases.begin(), canvases.end(), [](auto& x, auto& y) { return x.second < y.second; });
    Walker w{assets, out, {}, false, {}};
    for (auto& [node, order] : canvases) {
        // The walk starts at the canvas and never visits the nodes above it, so hidden ancestors
        // have to be checked here.
        if (!node->IsShownInHierarchy()) continue;
        w.Visit(*node, RootCanvasFrame(*node->GetComponent<Canvas>()), 1.0f);
    }
    // Such batches come from state changes that no quad followed and from the blank one after a
    // video. They cover no vertices, so the other batches' indices stay right.
    std::erase_if(out.batches, [](const UiBatch& b) { return b.count == 0 && !b.video; });
}

}  // namespace Engine

#include "engine/render/UiDrawList.h"

#include <algorithm>
#include <string_view>

#include "engine/core/Scene.h"
#include "engine/render/Font.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphics.h"
#include "engine/ui/RectTransform.h"

namespace Engine {
namespace {

struct Walker {
    const Font& font;
    UiDrawList& out;
    std::vector<GlyphQuad> glyphs;

    void Visit(const Node& node, const UiFrame& frame, float alpha) {
        if (!node.IsShown()) return;
        if (const auto* group = node.GetComponent<CanvasGroup>()) alpha *= group->alpha;
        if (alpha <= 0.0f) return;
        UiRect r = frame.ScreenRect();
        if (const auto* image = node.GetComponent<Image>()) {
            glm::vec4 c = image->color;
            c.a *= alpha;
            glm::vec2 max = r.max;
            if (image->imageType == ImageType::Filled)
                max.x = r.min.x + r.Width() * std::clamp(image->fillAmount, 0.0f, 1.0f);
            if (c.a > 0.0f) out.AddQuad(r.min, max, font.WhiteUv(), font.WhiteUv(), c);
        }
        if (const auto* text = node.GetComponent<Text>(); text && !text->text.empty())
            DrawText(*text, frame, r, alpha);
        for (const auto& child : node.Children()) Visit(*child, ChildFrame(frame, *child), alpha);
    }

    void DrawText(const Text& text, const UiFrame& frame, const UiRect& r, float alpha) {
        glm::vec4 c = text.color;
        c.a *= alpha;
        if (c.a <= 0.0f) return;
        const float size = static_cast<float>(text.fontSize) * frame.scale.y;
        const float lineHeight = font.LineHeight(size);
        std::vector<std::string_view> lines;
        std::string_view all = text.text;
        for (std::size_t start = 0;;) {
            std::size_t nl = all.find('\n', start);
            lines.push_back(
                all.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
            if (nl == std::string_view::npos) break;
            start = nl + 1;
        }
        const int a = static_cast<int>(text.alignment);
        const int column = a % 3, row = a / 3;  // 0 left/upper, 1 centre/middle, 2 right/lower
        const float block = lineHeight * static_cast<float>(lines.size());
        float top = row == 0 ? r.max.y : row == 1 ? r.Center().y + block * 0.5f : r.min.y + block;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            glyphs.clear();
            float width = 0;
            font.Layout(lines[i], size, glyphs, width);
            float x = column == 0 ? r.min.x : column == 1 ? r.Center().x - width * 0.5f : r.max.x - width;
            float baseline = top - font.Ascent(size) - lineHeight * static_cast<float>(i);
            for (const GlyphQuad& g : glyphs)
                out.AddQuad({x + g.min.x, baseline + g.min.y}, {x + g.max.x, baseline + g.max.y}, g.uvMin,
                            g.uvMax, c);
        }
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

void UiDrawList::AddQuad(glm::vec2 min, glm::vec2 max, glm::vec2 uvMin, glm::vec2 uvMax, glm::vec4 color) {
    UiVertex a{min, uvMin, color}, b{{max.x, min.y}, {uvMax.x, uvMin.y}, color}, c{max, uvMax, color},
        d{{min.x, max.y}, {uvMin.x, uvMax.y}, color};
    vertices.insert(vertices.end(), {a, b, c, a, c, d});
}

void BuildUiDrawList(Scene& scene, const Font& font, UiDrawList& out) {
    out.Clear();
    std::vector<std::pair<Node*, int>> canvases;
    for (const auto& root : scene.Roots()) FindRootCanvases(*root, canvases);
    std::stable_sort(canvases.begin(), canvases.end(), [](auto& x, auto& y) { return x.second < y.second; });
    Walker w{font, out, {}};
    for (auto& [node, order] : canvases) {
        if (!node->IsShownInHierarchy()) continue;
        w.Visit(*node, RootCanvasFrame(*node->GetComponent<Canvas>()), 1.0f);
    }
}

}  // namespace Engine

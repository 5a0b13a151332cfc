/*
 * Draws the interface's triangles by walking a batch list with one program, one vertex buffer and
 * two texture units. Init must succeed before Draw is called. Draw refreshes the sprite atlas,
 * lets Begin set the GL state, copies the vertices in one go and issues a call per non-empty
 * batch, rebinding textures when they change. Unit 0 holds a font atlas and unit 1 the sprite
 * atlas or a batch's own texture, while a per-vertex fill value selects which of them, if either,
 * the shader samples.
 */
#include "engine/render/GlUiRenderer.h"

#include <epoxy/gl.h>

#include <cmath>

#include "engine/render/Font.h"
#include "engine/render/GlProgram.h"
#include "engine/render/GpuResources.h"
#include "engine/render/UiAssets.h"

namespace Engine {
namespace {

// Maps pixels with the origin at the bottom left to clip space: x = 480 on a screen 1920 wide
// gives 480 / 1920 * 2 - 1 = -0.5.
const char* kVertex = R"(
layout(location = 0) in vec2 aPosition;
layout(location = 1) in vec2 aUv;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aFill;
uniform vec2 uScreen;
out vec2 vUv;
out vec4 vColor;
out float vFill;
void main() {
    vUv = aUv;
    vColor = aColor;
    vFill = aFill;
    gl_Position = vec4(aPosition / uScreen * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Fill 0 uses the glyph atlas's red channel as coverage, 1 tints a sprite texel and 2 gives the
// plain colour. The thresholds lie halfway between, so small interpolation errors do not matter,
// but a triangle's three vertices must agree on the value.
const char* kFragment = R"(
in vec2 vUv;
in vec4 vColor;
in float vFill;
uniform sampler2D uGlyphs;
uniform sampler2D uSprites;
out vec4 oColor;
void main() {
    if (vFill < 0.5) {
        oColor = vec4(vColor.rgb, vColor.a * texture(uGlyphs, vUv).r);
    } else if (vFill < 1.5) {
        oColor = vColor * texture(uSprites, vUv);
    } else {
        oColor = vColor;
    }
}
)";

}  // namespace

// Needs the GL context current. After an Init that failed early, the ids still at 0 are skipped.
GlUiRenderer::~GlUiRenderer() {
    for (auto& [font, tex] : _fontTextures) glDeleteTextures(1, &tex);
    if (_atlasTexture) glDeleteTextures(1, &_atlasTexture);
    if (_vbo) glDeleteBuffers(1, &_vbo);
    if (_vao) glDeleteVertexArrays(1, &_vao);
    if (_program) glDeleteProgram(_program);
}

bool GlUiRenderer::Init(std::string& error) {
    _program = BuildGlProgram(kVertex, kFragment, CurrentShaderDialect(), error);
    if (!_program) return false;
    _screenLocation = glGetUniformLocation(_program, "uScreen");
    // Sampler uniforms are stored in the program in use, so it is bound first and they need
    // setting just once. The units 0 and 1 must match those Draw activates.
    glUseProgram(_program);
    glUniform1i(glGetUniformLocation(_program, "uGlyphs"), 0);
    glUniform1i(glGetUniformLocation(_program, "uSprites"), 1);

    glGenVertexArrays(1, &_vao);
    glGenBuffers(1, &_vbo);
    glBindVertexArray(_vao);
    // Each attribute pointer captures the buffer bound at that moment, so _vbo has to be bound
    // before the calls below. The locations match those in kVertex.
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
    const auto stride = static_cast<GLsizei>(sizeof(UiVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(UiVertex, uv)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(UiVertex, fill)));
    glBindVertexArray(0);

    glGenTextures(1, &_atlasTexture);
    glBindTexture(GL_TEXTURE_2D, _atlasTexture);
    // Reserves storage without contents; UploadAtlas fills it later with glTexSubImage2D, which
    // cannot allocate.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, SpriteAtlas::kSize, SpriteAtlas::kSize, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    // Two mip levels at most: the atlas's two-pixel padding keeps those free of neighbours.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return true;
}

// The cache key is the font's address and the pixels are read on the first call alone, so a font
// must be loaded before it is first drawn and keep its address and atlas afterwards. A cached
// texture is returned without being bound; that is left to the caller.
unsigned GlUiRenderer::FontTexture(const Font& font) {
    if (auto it = _fontTextures.find(&font); it != _fontTextures.end()) return it->second;
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, Font::kAtlasSize, Font::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 font.Atlas().data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    _fontTextures.emplace(&font, tex);
    return tex;
}

void GlUiRenderer::UploadAtlas(UiAssets& assets) {
    if (!assets.Atlas().TakeDirty()) return;
    const ImageRgba& px = assets.Atlas().Pixels();
    glBindTexture(GL_TEXTURE_2D, _atlasTexture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, px.width, px.height, GL_RGBA, GL_UNSIGNED_BYTE, px.pixels.data());
    // Minified sprites also sample level 1, which would keep the old picture without this.
    glGenerateMipmap(GL_TEXTURE_2D);
}

// Sets all the state that Draw's batches share except the scissor and textures, so that Draw can
// call it again after a video callback has changed GL state.
void GlUiRenderer::Begin(int width, int height) {
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    // Alpha uses GL_ONE so that coverage accumulates: 0.5 over 0.5 gives 0.5 + 0.5 * 0.5 = 0.75,
    // where GL_SRC_ALPHA would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(_program);
    glUniform2f(_screenLocation, static_cast<float>(width), static_cast<float>(height));
    glBindVertexArray(_vao);
    glBindBuffer(GL_ARRAY_BUFFER, _vbo);
}

void GlUiRenderer::Draw(const UiDrawList& list, UiAssets& assets, GpuResources& textures, int width,
                        int height, RenderStats& stats,
                        const std::function<void(const UiBatch&)>& drawVideo) {
    // Returns before UploadAtlas, so a changed atlas stays pending until a list with batches
    // arrives.
    if (list.batches.empty()) return;
    UploadAtlas(assets);
    Begin(width, height);
    const std::size_t bytes = list.vertices.size() * sizeof(UiVertex);
    if (bytes > _capacity) {
        // Grow by doubling so a steady interface stops reallocating.
        _capacity = std::max(bytes, _capacity * 2);
        // Replaces the storage and drops the old vertices, which are rewritten in full next. With
        // a capacity of 1000 bytes, a need of 1200 allocates 2000 and a need of 5000 allocates
        // 5000.
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(_capacity), nullptr, GL_DYNAMIC_DRAW);
    }
    if (bytes) glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), list.vertices.data());
    // Starting from null makes the first drawn batch bind its font, since UploadAtlas may have
    // bound another texture on the active unit.
    const Font* boundFont = nullptr;
    // Which texture is bound; after a video batch nothing is (a flag, not a sentinel name, which
    // GCC 12 misreads under -Wrestrict at -O3).
    std::string boundTexture;
    bool textureBound = false;
    for (const UiBatch& b : list.batches) {
        if (b.video) {
            if (drawVideo) {
                drawVideo(b);
                Begin(width, height);
                boundFont = nullptr;
                textureBound = false;
            }
            // Without a callback, video batches are skipped.
            continue;
        }
        if (b.count == 0) continue;
        const Font* font = b.font ? b.font : &assets.DefaultFont();
        if (font != boundFont) {
            // The unit is chosen before FontTexture runs, because a first upload binds its texture
            // on the active unit.
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, FontTexture(*font));
            boundFont = font;
        }
        // An empty name stands for the sprite atlas, so an empty boundTexture alone could not tell
        // "atlas bound" from "nothing bound".
        if (!textureBound || b.texture != boundTexture) {
            glActiveTexture(GL_TEXTURE1);
            glBindTexture(GL_TEXTURE_2D, b.texture.empty() ? _atlasTexture : textures.Texture(b.texture).id);
            boundTexture = b.texture;
            textureBound = true;
        }
        if (b.clipped) {
            glEnable(GL_SCISSOR_TEST);
            int x0 = static_cast<int>(std::floor(b.clip.min.x)),
                y0 = static_cast<int>(std::floor(b.clip.min.y));
            int x1 = static_cast<int>(std::ceil(b.clip.max.x)),
                y1 = static_cast<int>(std::ceil(b.clip.max.y));
            // Rounds outwards so partly covered pixels stay visible: 10.4 to 20.2 becomes x = 10,
            // width 11. An inverted clip gets size 0, as glScissor rejects negative sizes.
            glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glDrawArrays(GL_TRIANGLES, static_cast<GLint>(b.first), static_cast<GLsizei>(b.count));
        stats.CountDraw(b.count / 3, 1);
    }
    // A scissor left on would also limit later clears and draws by other code.
    glDisable(GL_SCISSOR_TEST);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(0);
}

std::vector<std::uint8_t> GlUiRenderer::ReadPixels(int width, int height) const {
    // The cast makes the product size_t arithmetic; 1920 by 1080 needs 8,294,400 bytes.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

}  // namespace Engine

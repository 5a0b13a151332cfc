/*
 * Creates GL meshes and textures the first time a name is asked for and returns the cached ones
 * from then on, until the destructor frees them. Failures are cached as well, a missing mesh as
 * null and an unreadable picture as a white texture, so they are neither retried nor reported
 * again. Static meshes are filled through Upload on creation, while dynamic ones start empty and
 * wait for a later Upload. Instanced attributes read from one shared buffer, which BindInstances
 * attaches to the vertex array bound at the time. A GL context must be current from construction
 * to destruction.
 */
#include "engine/render/GpuResources.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <filesystem>

#include "engine/content/Content.h"
#include "engine/core/Log.h"
#include "engine/render/MeshLibrary.h"
#include "engine/render/ProceduralTextures.h"

namespace Engine {
namespace {

constexpr GLuint kInstanceAttrib = 4;  // model takes 4..7, then colour 8, glow 9, params 10

// Needs the mesh's vertex array and vertex buffer bound, since the pointers are recorded from
// both.
void SetVertexLayout() {
    const auto stride = static_cast<GLsizei>(sizeof(MeshVertex));
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, stride,
                          reinterpret_cast<void*>(offsetof(MeshVertex, color)));
    // Divisor 1 advances these seven attributes once per instance instead of once per vertex. They
    // are enabled here without pointers, so BindInstances has to run before the mesh is drawn.
    for (GLuint i = 0; i < 7; ++i) {
        glEnableVertexAttribArray(kInstanceAttrib + i);
        glVertexAttribDivisor(kInstanceAttrib + i, 1);
    }
}

}  // namespace

GpuResources::GpuResources() {
    glGenBuffers(1, &_instanceBuffer);
}

GpuResources::~GpuResources() {
    auto free = [](GpuMesh& m) {
        if (m.vao) glDeleteVertexArrays(1, &m.vao);
        if (m.vbo) glDeleteBuffers(1, &m.vbo);
        if (m.ibo) glDeleteBuffers(1, &m.ibo);
    };
    for (auto& [n, m] : _meshes)
        if (m) free(*m);
    for (auto& [n, m] : _dynamic) free(*m);
    for (auto& [n, t] : _textures)
        if (t.id) glDeleteTextures(1, &t.id);
    if (_instanceBuffer) glDeleteBuffers(1, &_instanceBuffer);
}

// offset is the byte position of the first instance to draw, so several groups can share the
// buffer. Attribute 4 + i reads at offset + i * 16, which puts the colour, attribute 8, 64 bytes
// in. The buffer stays bound to GL_ARRAY_BUFFER afterwards.
void GpuResources::BindInstances(std::size_t offset) const {
    glBindBuffer(GL_ARRAY_BUFFER, _instanceBuffer);
    const auto stride = static_cast<GLsizei>(sizeof(InstanceData));
    for (GLuint i = 0; i < 7; ++i)
        glVertexAttribPointer(kInstanceAttrib + i, 4, GL_FLOAT, GL_FALSE, stride,
                              reinterpret_cast<void*>(offset + i * sizeof(glm::vec4)));
}

GpuMesh GpuResources::Create(const MeshData& data, bool dynamic) const {
    GpuMesh m;
    glGenVertexArrays(1, &m.vao);
    glGenBuffers(1, &m.vbo);
    glGenBuffers(1, &m.ibo);
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    // The index buffer binding belongs to the vertex array, so it is made while m.vao is bound and
    // comes back whenever that array is bound.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
    SetVertexLayout();
    // A dynamic mesh keeps capacity 0 here, so its first Upload with data allocates the storage.
    if (!dynamic) Upload(m, data);
    glBindVertexArray(0);
    return m;
}

void GpuResources::Upload(GpuMesh& m, const MeshData& data) const {
    // Bound first because the index uploads below go to whichever index buffer the current vertex
    // array holds.
    glBindVertexArray(m.vao);
    glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
    const auto vbytes = static_cast<GLsizeiptr>(data.vertices.size() * sizeof(MeshVertex));
    const auto ibytes = static_cast<GLsizeiptr>(data.indices.size() * sizeof(std::uint32_t));
    // Buffers only grow, so a mesh that changes every frame stops reallocating.
    if (data.vertices.size() > m.vertexCapacity) {
        // Room for 100 vertices grows to 200 when 120 are needed, and straight to 500 when 500
        // are. The old contents are lost, which is harmless as the whole mesh is written next.
        m.vertexCapacity = std::max(data.vertices.size(), m.vertexCapacity * 2);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m.vertexCapacity * sizeof(MeshVertex)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    if (vbytes) glBufferSubData(GL_ARRAY_BUFFER, 0, vbytes, data.vertices.data());
    if (data.indices.size() > m.indexCapacity) {
        m.indexCapacity = std::max(data.indices.size(), m.indexCapacity * 2);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(m.indexCapacity * sizeof(std::uint32_t)), nullptr,
                     GL_DYNAMIC_DRAW);
    }
    if (ibytes) glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, 0, ibytes, data.indices.data());
    // Counts the indices of this upload, not the capacity, so leftovers from a larger earlier mesh
    // are not drawn.
    m.indexCount = static_cast<int>(data.indices.size());
    m.boundsCentre = (data.BoundsMin() + data.BoundsMax()) * 0.5f;
    m.boundsRadius = data.BoundingRadius();
    glBindVertexArray(0);
}

const GpuMesh* GpuResources::Mesh(std::string_view name) {
    if (auto it = _meshes.find(name); it != _meshes.end()) return it->second.get();
    const MeshData* data = MeshLibrary::Find(name);
    if (!data) {
        Log::Warning("No mesh named \"" + std::string(name) + "\"; renderers using it draw nothing");
        _meshes.emplace(std::string(name), nullptr);
        return nullptr;
    }
    auto mesh = std::make_unique<GpuMesh>(Create(*data, false));
    // The mesh sits behind a unique_ptr, so the returned pointer stays valid while the map grows.
    return _meshes.emplace(std::string(name), std::move(mesh)).first->second.get();
}

GpuMesh& GpuResources::DynamicMesh(std::string_view name) {
    if (auto it = _dynamic.find(name); it != _dynamic.end()) return *it->second;
    // Created without data, so it has no indices until the caller passes it to Upload.
    auto mesh = std::make_unique<GpuMesh>(Create({}, true));
    return *_dynamic.emplace(std::string(name), std::move(mesh)).first->second;
}

bool GpuResources::LoadPicture(std::string_view name, ImageRgba& out, std::string& error) {
    // Procedural names win over files of the same name.
    if (ProceduralTextures::Has(name)) {
        out = ProceduralTextures::Make(name);
        return true;
    }
    std::filesystem::path path = Content::Root() / std::string(name);
    // "ui/button" becomes "ui/button.png", but "icon.v2" already counts as having an extension and
    // is left alone.
    if (!path.has_extension()) path += ".png";
    return LoadImageFile(path.string(), out, error);
}

const GpuTexture& GpuResources::Texture(std::string_view name) {
    if (auto it = _textures.find(name); it != _textures.end()) return it->second;
    ImageRgba img;
    std::string error;
    if (!LoadPicture(name, img, error)) {
        Log::Warning("Texture \"" + std::string(name) + "\" is drawn white: " + error);
        img = ProceduralTextures::Make("White");
    }
    // Pictures are stored top row first; GL's texture rows start at the bottom (v = 0).
    const std::size_t row = static_cast<std::size_t>(img.width) * 4;
    // Swaps rows from the outside in: with height 5, rows 0 and 4 then 1 and 3 trade places and
    // row 2 stays.
    for (int y = 0; y < img.height / 2; ++y)
        std::swap_ranges(img.At(0, y), img.At(0, y) + row, img.At(0, img.height - 1 - y));
    GpuTexture t;
    t.width = img.width;
    t.height = img.height;
    glGenTextures(1, &t.id);
    // Binds on the active unit and leaves the texture bound there, so a caller that tracks
    // bindings must select the unit first.
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 img.pixels.data());
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return _textures.emplace(std::string(name), t).first->second;
}

}  // namespace Engine

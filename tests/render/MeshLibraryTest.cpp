// The built-in meshes: each has the size its name promises and faces outwards, since culling
// would otherwise eat the faces the camera should see.
#include <gtest/gtest.h>

#include "engine/render/MeshLibrary.h"
#include "engine/render/ProceduralTextures.h"

namespace {

// Six times the enclosed volume, by the divergence theorem; positive when faces point out.
double SignedVolume(const Engine::MeshData& m) {
    double v = 0;
    // Three indices make one triangle; the bound t + 2 keeps an incomplete last group from being
    // read.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        // Taken as doubles, so that rounding doesn't build up over many small triangles.
        glm::dvec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                   c = m.vertices[m.indices[t + 2]].position;
        // Each term is six times the signed volume of the tetrahedron between the triangle and the
        // origin. The parts outside a closed shape cancel out, and reversing the winding flips the
        // sign.
        v += glm::dot(a, glm::cross(b, c));
    }
    return v / 6.0;
}

// One number checks both size and facing: a box turned inside out would give -1 instead of 1 and
// fail.
TEST(MeshLibraryTest, ClosedShapesFaceOutwardsAndHaveTheirVolume) {
    const double pi = 3.14159265;
    struct Case {
        const char* mesh;
        double volume;
        double tolerance;
    };
    // The volumes follow from shapes that fit a unit box. A sphere of radius 0.5 has pi / 6, a
    // cylinder of height 1 has pi / 4, and a cone a third of that. The capsule is a cylinder of
    // radius 0.25 and height 0.5 plus two half spheres, about 0.164. The torus has ring radius 0.4
    // and tube radius 0.1, about 0.079. Curved shapes get a wider tolerance because flat facets
    // only approximate them.
    const Case cases[] = {
        {"Box", 1.0, 1e-6},
        {"RoundedBox", 0.95, 0.03},  // the faceted rounding loses a little
        {"Sphere", pi / 6, 0.02},
        {"Hemisphere", pi / 12, 0.01},
        {"Cylinder", pi / 4, 0.02},
        {"Cone", pi / 12, 0.01},
        {"Capsule", pi * 0.0625 * 0.5 + 4.0 / 3.0 * pi * 0.015625, 0.01},
        {"Prism", 0.5, 1e-6},
        {"Torus", 2 * pi * pi * 0.4 * 0.01, 0.005},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mesh);
        const Engine::MeshData* m = Engine::MeshLibrary::Find(c.mesh);
        ASSERT_NE(m, nullptr);
        EXPECT_NEAR(SignedVolume(*m), c.volume, c.tolerance);
    }
}

TEST(MeshLibraryTest, EveryMeshHasUnitNormalsAndSaneBounds) {
    for (std::string_view name : Engine::MeshLibrary::Names()) {
        SCOPED_TRACE(std::string(name));
        const Engine::MeshData* m = Engine::MeshLibrary::Find(name);
        ASSERT_NE(m, nullptr);
        ASSERT_GT(m->TriangleCount(), 0u);
        for (const auto& v : m->vertices) ASSERT_NEAR(glm::length(v.normal), 1.0f, 1e-3f);
        // An index at or past the vertex count would read outside the vertex array.
        for (std::uint32_t i : m->indices) ASSERT_LT(i, m->vertices.size());
        glm::vec3 size = m->BoundsMax() - m->BoundsMin();
        EXPECT_LE(glm::max(size.x, glm::max(size.y, size.z)), 2.0f)
            << "unit-sized, shaped by the node's scale";
    }
    const Engine::MeshData* blade = Engine::MeshLibrary::Find("GrassBlade");
    // With the root at y = 0, scaling a blade makes it taller without moving its foot.
    EXPECT_NEAR(blade->BoundsMin().y, 0.0f, 1e-5f) << "blades stand on their root";
    EXPECT_NEAR(blade->BoundsMax().y, 1.0f, 1e-5f);
    // An unknown name is answered with null, so callers have to test the result before using it.
    EXPECT_EQ(Engine::MeshLibrary::Find("NoSuchMesh"), nullptr);
}

TEST(MeshLibraryTest, FlatShapesFaceTheCamera) {
    // Cameras look along +z, so a flat shape seen from the front has normals towards -z.
    for (const char* name : {"Quad", "Disc", "Ribbon", "Leaf", "Wing"}) {
        SCOPED_TRACE(name);
        const Engine::MeshData* m = Engine::MeshLibrary::Find(name);
        for (std::size_t t = 0; t + 2 < m->indices.size(); t += 3) {
            glm::vec3 a = m->vertices[m->indices[t]].position, b = m->vertices[m->indices[t + 1]].position,
                      c = m->vertices[m->indices[t + 2]].position;
            // The facing is taken from the winding, not from the stored normals, since the winding
            // is what culling goes by.
            glm::vec3 n = glm::cross(b - a, c - a);
            // A triangle squeezed to a line or point has a cross product near zero and no facing,
            // so it is passed over.
            if (glm::length(n) > 1e-6f) {
                ASSERT_LT(n.z, 0.0f);
            }
        }
    }
}

TEST(MeshLibraryTest, BuiltInTexturesExistByName) {
    for (const char* name : {"Glow", "SoftDot", "Fur", "Shadow", "Sparkle", "Puff", "Sheen", "White"}) {
        SCOPED_TRACE(name);
        Engine::ImageRgba img = Engine::ProceduralTextures::Make(name);
        ASSERT_FALSE(img.Empty());
        // Four bytes per pixel: red, green, blue and alpha.
        EXPECT_EQ(img.pixels.size(), static_cast<std::size_t>(img.width * img.height * 4));
    }
    Engine::ImageRgba glow = Engine::ProceduralTextures::Make("Glow");
    // Element 3 is the alpha, from 0 to 255.
    EXPECT_GT(glow.At(glow.width / 2, glow.height / 2)[3], 240) << "bright in the middle";
    EXPECT_EQ(glow.At(0, 0)[3], 0) << "gone at the corners";
    // An unknown name gives an empty image, where the mesh library gives null.
    EXPECT_TRUE(Engine::ProceduralTextures::Make("Nothing").Empty());
}

}  // namespace

// GlProgram: compiles and links a vertex + fragment shader pair. Sources are written once in the
// common subset of GLSL 3.30 core and GLSL ES 3.00 and get the version line of the context they
// are built for, so the same text runs on desktop GL and on phones.
#pragma once

#include <string>

namespace Engine {

enum class ShaderDialect { Desktop330, Es300 };

// The source as compiled: version line (and default precisions for ES) followed by `body`.
std::string ShaderSource(const char* body, ShaderDialect dialect);

// Needs a current GL context. Returns 0 with the compiler's message in error on failure.
unsigned BuildGlProgram(const char* vertexBody, const char* fragmentBody, ShaderDialect dialect,
                        std::string& error);

// The dialect of the current context (ES when the context reports "OpenGL ES").
ShaderDialect CurrentShaderDialect();

}  // namespace Engine

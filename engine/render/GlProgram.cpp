/*
 * Compiles a vertex and a fragment shader, links them and returns the program's id, with 0 for
 * failure. BuildGlProgram passes both bodies through ShaderSource and Compile, and deletes what it
 * has made so far when a step fails. The caller therefore owns nothing but a finished program.
 */
#include "engine/render/GlProgram.h"

#include <epoxy/gl.h>

namespace Engine {
namespace {

unsigned Compile(GLenum type, const std::string& source, std::string& error) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    // A longer log is cut to 2047 characters and stays zero-terminated.
    char log[2048] = {};
    glGetShaderInfoLog(shader, sizeof log, nullptr, log);
    error = std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader failed: " + log;
    glDeleteShader(shader);
    return 0;
}

}  // namespace

std::string ShaderSource(const char* body, ShaderDialect dialect) {
    // GLSL wants the version line first, so a body must not bring its own. ES fragment shaders
    // have no default float precision, hence the precision lines.
    if (dialect == ShaderDialect::Es300)
        return std::string(
                   "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision mediump "
                   "sampler2D;\n") +
               body;
    return std::string("#version 330 core\n") + body;
}

ShaderDialect CurrentShaderDialect() {
    return epoxy_is_desktop_gl() ? ShaderDialect::Desktop330 : ShaderDialect::Es300;
}

unsigned BuildGlProgram(const char* vertexBody, const char* fragmentBody, ShaderDialect dialect,
                        std::string& error) {
    GLuint vs = Compile(GL_VERTEX_SHADER, ShaderSource(vertexBody, dialect), error);
    if (!vs) return 0;
    GLuint fs = Compile(GL_FRAGMENT_SHADER, ShaderSource(fragmentBody, dialect), error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    // GL keeps an attached shader until its program is deleted, so both can be released here
    // whether or not the link succeeded.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = std::string("shader link failed: ") + log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace Engine

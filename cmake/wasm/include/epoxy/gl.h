// The desktop GL 3.3 surface the renderer is written against, on WebGL 2 (GL ES 3.0): the few
// calls ES lacks are emulated here, so the renderer's source stays as it is.
#pragma once

#include <GLES3/gl3.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#ifndef GL_TEXTURE_SWIZZLE_RGBA
#define GL_TEXTURE_SWIZZLE_RGBA 0x8E46
#endif

namespace glshim {

// A CPU copy of each element buffer's indices, for draws with a base vertex.
inline std::unordered_map<GLuint, std::vector<uint32_t>>& IndexCopies() {
    static std::unordered_map<GLuint, std::vector<uint32_t>> copies;
    return copies;
}

inline void BufferData(GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
    if (target == GL_ELEMENT_ARRAY_BUFFER) {
        GLint bound = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
        std::vector<uint32_t>& copy = IndexCopies()[GLuint(bound)];
        copy.resize(size_t(size) / sizeof(uint32_t));
        if (data && size > 0) std::memcpy(copy.data(), data, copy.size() * sizeof(uint32_t));
    }
    glBufferData(target, size, data, usage);
}

inline void DeleteBuffers(GLsizei n, const GLuint* buffers) {
    for (GLsizei i = 0; i < n; ++i) IndexCopies().erase(buffers[i]);
    glDeleteBuffers(n, buffers);
}

// ES has no base vertex: the indices of the range are shifted in place from the CPU copy, which
// is what every later draw of the same range starts from again.
inline void DrawElementsBaseVertex(GLenum mode, GLsizei count, GLenum type, const void* offset, GLint base) {
    if (base != 0 && type == GL_UNSIGNED_INT) {
        GLint bound = 0;
        glGetIntegerv(GL_ELEMENT_ARRAY_BUFFER_BINDING, &bound);
        auto it = IndexCopies().find(GLuint(bound));
        const size_t first = size_t(reinterpret_cast<uintptr_t>(offset)) / sizeof(uint32_t);
        if (it != IndexCopies().end() && first + size_t(count) <= it->second.size()) {
            static std::vector<uint32_t> shifted;
            shifted.assign(it->second.begin() + std::ptrdiff_t(first),
                           it->second.begin() + std::ptrdiff_t(first + size_t(count)));
            for (uint32_t& index : shifted) index += uint32_t(base);
            glBufferSubData(GL_ELEMENT_ARRAY_BUFFER, GLintptr(first * sizeof(uint32_t)),
                            GLsizeiptr(shifted.size() * sizeof(uint32_t)), shifted.data());
        }
    }
    glDrawElements(mode, count, type, offset);
}

inline void DrawBuffer(GLenum buffer) {
    glDrawBuffers(1, &buffer);
}

// WebGL has no swizzle: single-channel images (glyph coverage) are widened to white with the
// channel as alpha, which is what the swizzle asked for.
inline void TexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei w, GLsizei h, GLint border,
                       GLenum format, GLenum type, const void* pixels) {
    if (internalFormat == GL_R8 && format == GL_RED && type == GL_UNSIGNED_BYTE) {
        std::vector<uint8_t> rgba(size_t(w) * size_t(h) * 4, 255);
        const auto* src = static_cast<const uint8_t*>(pixels);
        if (src)
            for (size_t i = 0; i < size_t(w) * size_t(h); ++i) rgba[i * 4 + 3] = src[i];
        glTexImage2D(target, level, GL_RGBA8, w, h, border, GL_RGBA, GL_UNSIGNED_BYTE,
                     src ? rgba.data() : nullptr);
        return;
    }
    glTexImage2D(target, level, internalFormat, w, h, border, format, type, pixels);
}

inline void TexParameteriv(GLenum target, GLenum name, const GLint* values) {
    if (name == GL_TEXTURE_SWIZZLE_RGBA) return;
    glTexParameteriv(target, name, values);
}

// GLSL 3.30 core to GLSL ES 3.00 with high precision throughout.
inline void ShaderSource(GLuint shader, GLsizei count, const GLchar* const* strings, const GLint* lengths) {
    std::string source;
    for (GLsizei i = 0; i < count; ++i)
        source += lengths && lengths[i] >= 0 ? std::string(strings[i], size_t(lengths[i]))
                                             : std::string(strings[i]);
    const std::string desktop = "#version 330 core";
    const size_t at = source.find(desktop);
    if (at != std::string::npos)
        source.replace(at, desktop.size(),
                       "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                       "precision highp sampler2D;\nprecision highp sampler2DShadow;");
    const GLchar* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
}

} // namespace glshim

#define glBufferData glshim::BufferData
#define glDeleteBuffers glshim::DeleteBuffers
#define glDrawElementsBaseVertex glshim::DrawElementsBaseVertex
#define glDrawBuffer glshim::DrawBuffer
#define glTexImage2D glshim::TexImage2D
#define glTexParameteriv glshim::TexParameteriv
#define glShaderSource glshim::ShaderSource

// WebGL 2 runs the renderer's programs once they are turned into GLSL ES (above).
inline int epoxy_gl_version() {
    return 33;
}

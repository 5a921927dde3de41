#pragma once
// Programs (GLSL ES 1.00) and the uniform values a node draws with.
//
// Every program uses the same vertex layout: attributes a_position (clip
// space, transformed on the CPU), a_texCoord and a_color (premultiplied);
// varyings v_fragmentColor and v_texCoord; the texture is the sampler
// uniform CC_Texture0. A fragment shader for the standard vertex shader reads
// those two varyings and the sampler. When the fragment source sets no
// default float precision, "precision mediump float;" is put in front.
// A fragment shader may also use `uniform vec4 CC_Time` (t/10, t, 2t, 4t,
// in seconds of the engine clock).
//
// A program is compiled in the GL context it is first used in. Created while
// a GL context is current, it is compiled at once and create answers null
// when it does not compile or link; created without one (render mode `none`)
// it keeps its sources and is compiled when a context first draws with it.
// A program that fails then draws with the default program instead.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>

#include "engine/base/Math.h"
#include "engine/base/Ref.h"

namespace engine {

class GLProgram : public Ref {
public:
    // Attribute locations, bound before linking.
    static constexpr int kPositionAttribute = 0;
    static constexpr int kColorAttribute = 1;
    static constexpr int kTexCoordAttribute = 2;

    static RefPtr<GLProgram> createWithSource(const std::string& vertexSource,
                                              const std::string& fragmentSource);
    // The standard vertex shader with this fragment shader.
    static RefPtr<GLProgram> createWithFragmentSource(const std::string& fragmentSource);
    // The standard vertex shader with the fragment shader in a file (an
    // absolute path or a name under the resource root). Null when the file
    // cannot be read.
    static RefPtr<GLProgram> createWithFragmentFile(const std::string& path);

    // The position-texture-colour program everything draws with by default.
    static GLProgram* defaultProgram();
    // Drops the shared default program and state (tests).
    static void destroyDefaults();

    static const std::string& standardVertexShader();
    static const std::string& standardFragmentShader();

    ~GLProgram() override;

    const std::string& vertexSource() const { return _vertexSource; }
    const std::string& fragmentSource() const { return _fragmentSource; }

    // Its shaders read CC_Time: what it draws changes with the clock alone.
    bool readsClock() const { return _readsClock; }

    // GL side, used by the renderer: makes the program current in the current
    // context, compiling it first when needed. False when it cannot.
    bool use();
    // Compiles and links the program in the calling thread's current
    // context when it is not yet, without making it current: a display
    // opening on a thread of its own does this for the default program
    // before the context is handed over. False when it cannot. Any thread
    // with a context current, while no other thread uses this program.
    bool prepare() { return compile(); }
    // The location of a uniform in the current context's program (-1: none).
    int uniformLocation(const std::string& name);
    // The last compile or link error ("" when none).
    const std::string& lastError() const { return _error; }

private:
    GLProgram() = default;
    bool compile();
    void releaseGL();

    std::string _vertexSource, _fragmentSource;
    std::string _error;
    unsigned _program = 0;
    uint64_t _glContext = 0;
    bool _failed = false;  // in _glContext
    bool _readsClock = false;
    std::unordered_map<std::string, int> _uniforms;
};

// A program with its uniform values: what a node draws with. Nodes that share
// one state object batch together.
class GLProgramState : public Ref {
public:
    static RefPtr<GLProgramState> create(GLProgram* program);
    // The state of the default program, shared by every node that has none.
    static GLProgramState* getDefault();

    GLProgram* getGLProgram() const { return _program.get(); }

    void setUniformFloat(const std::string& name, float v);
    void setUniformVec2(const std::string& name, Vec2 v);
    void setUniformVec4(const std::string& name, float x, float y, float z, float w);
    void setUniformColor(const std::string& name, Color4F c) { setUniformVec4(name, c.r, c.g, c.b, c.a); }
    void setUniformInt(const std::string& name, int v);
    size_t uniformCount() const { return _values.size(); }
    // Changes with every uniform value set, and no two states share one.
    uint64_t revision() const { return _revision; }

    // GL side: uses the program (falling back to the default one when it
    // failed) and sets the sampler, CC_Time and the stored uniforms.
    // Answers the program in use, or null.
    GLProgram* apply();

private:
    GLProgramState() = default;
    struct UniformValue {
        int kind = 0;  // 1 float, 2 vec2, 4 vec4, 5 int
        float f[4] = {0, 0, 0, 0};
        int i = 0;
    };
    RefPtr<GLProgram> _program;
    std::map<std::string, UniformValue> _values;
    uint64_t _revision = 0;
    void changed();
};

}  // namespace engine

/*
 * Turns shader sources into linked GL programs and feeds them their uniform values before drawing.
 * A program keeps its sources for life, while its GL name, uniform locations and failure mark hold
 * for one context and are dropped when another is current. Drawing goes through the state's
 * apply(), which calls use(), which compiles on demand; only then are uniform locations looked up
 * and values sent. When that fails, the shared default program takes over.
 */
#include "engine/render/GLProgram.h"

#include <GLES2/gl2.h>

#include <atomic>

#include "engine/base/Clock.h"
#include "engine/base/Log.h"
#include "engine/render/internal/GLContext.h"
#include "engine/storage/FileUtils.h"

namespace engine {

namespace {

const std::string kVertexShader = R"(attribute vec4 a_position;
attribute vec2 a_texCoord;
attribute vec4 a_color;
#ifdef GL_ES
varying lowp vec4 v_fragmentColor;
varying mediump vec2 v_texCoord;
#else
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
#endif
void main() {
    gl_Position = a_position;
    v_fragmentColor = a_color;
    v_texCoord = a_texCoord;
}
)";

const std::string kFragmentShader = R"(#ifdef GL_ES
precision mediump float;
varying lowp vec4 v_fragmentColor;
#else
varying vec4 v_fragmentColor;
#endif
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;
void main() {
    gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
}
)";

// A fragment shader needs a default float precision in GLSL ES; sources
// written for the desktop often leave it out. Inserted after a #version line.
std::string withPrecision(const std::string& src) {
    if (src.find("precision ") != std::string::npos) return src;
    const std::string line = "precision mediump float;\n";
    size_t start = src.find_first_not_of(" \t\r\n");
    if (start != std::string::npos && src.compare(start, 8, "#version") == 0) {
        size_t eol = src.find('\n', start);
        // A #version line that ends the source gets a newline first, or the precision statement
        // would become part of the directive.
        if (eol == std::string::npos) return src + "\n" + line;
        return src.substr(0, eol + 1) + line + src.substr(eol + 1);
    }
    return line + src;
}

// Answers the shader's name, which the caller must delete, or 0 with the reason in *error and
// nothing left to delete.
GLuint compileShader(GLenum type, const std::string& src, std::string* error) {
    GLuint s = glCreateShader(type);
    const char* text = src.c_str();
    glShaderSource(s, 1, &text, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &len);
        // The buffer has at least one byte even when the driver reports no log. Its c_str() is
        // appended below, so the text ends at the first NUL and the padding stays out of the
        // message.
        std::string logText(len > 0 ? len : 1, '\0');
        glGetShaderInfoLog(s, static_cast<GLsizei>(logText.size()), nullptr, logText.data());
        *error =
            std::string(type == GL_VERTEX_SHADER ? "vertex" : "fragment") + " shader: " + logText.c_str();
        glDeleteShader(s);
        return 0;
    }
    return s;
}

RefPtr<GLProgram> gDefaultProgram;
RefPtr<GLProgramState> gDefaultState;

}  // namespace

const std::string& GLProgram::standardVertexShader() { return kVertexShader; }
const std::string& GLProgram::standardFragmentShader() { return kFragmentShader; }

RefPtr<GLProgram> GLProgram::createWithSource(const std::string& vertexSource,
                                              const std::string& fragmentSource) {
    if (vertexSource.empty() || fragmentSource.empty()) {
        log::warn("render", "program: empty shader source");
        return nullptr;
    }
    RefPtr<GLProgram> p(new GLProgram());
    p->_vertexSource = vertexSource;
    p->_fragmentSource = withPrecision(fragmentSource);
    // Decided from the text, so the answer is there even for a program that has not been compiled
    // yet.
    p->_readsClock = p->_vertexSource.find("CC_Time") != std::string::npos ||
                     p->_fragmentSource.find("CC_Time") != std::string::npos;
    if (glcontext::current() != 0 && !p->compile()) {
        log::warn("render", "program: %s", p->_error.c_str());
        return nullptr;
    }
    return p;
}

RefPtr<GLProgram> GLProgram::createWithFragmentSource(const std::string& fragmentSource) {
    return createWithSource(kVertexShader, fragmentSource);
}

RefPtr<GLProgram> GLProgram::createWithFragmentFile(const std::string& path) {
    std::string src = FileUtils::getInstance()->getStringFromFile(path);
    if (src.empty()) {
        log::warn("render", "program: cannot read fragment shader %s", path.c_str());
        return nullptr;
    }
    return createWithFragmentSource(src);
}

// Nothing is compiled here, so the pointer comes back even when the program could not be built;
// use() or prepare() tells. The global keeps the reference, and callers get a plain pointer that
// may end with destroyDefaults().
GLProgram* GLProgram::defaultProgram() {
    if (!gDefaultProgram) {
        gDefaultProgram = new GLProgram();
        gDefaultProgram->_vertexSource = kVertexShader;
        gDefaultProgram->_fragmentSource = kFragmentShader;
    }
    return gDefaultProgram.get();
}

void GLProgram::destroyDefaults() {
    gDefaultState.reset();
    gDefaultProgram.reset();
}

GLProgram::~GLProgram() { releaseGL(); }

void GLProgram::releaseGL() {
    // A program name means something only in its own context. With another one current, the same
    // number could belong to an unrelated program, so the name is then just forgotten.
    if (_program && _glContext == glcontext::current()) glDeleteProgram(_program);
    _program = 0;
    _glContext = 0;
    _failed = false;
    _uniforms.clear();
}

// Cheap to call before every draw: a linked program answers true at once, and one that failed
// answers false without trying again. Both results count for one context only, so a new context
// gets a fresh attempt. Without a context it answers false and leaves the error text and failure
// mark as they were.
bool GLProgram::compile() {
    const uint64_t ctx = glcontext::current();
    if (ctx == 0) return false;
    if (_glContext != ctx) {
        _program = 0;  // belonged to a context that is gone
        _uniforms.clear();
        _failed = false;
        _glContext = ctx;
    }
    if (_program) return true;
    if (_failed) return false;
    _error.clear();
    GLuint vs = compileShader(GL_VERTEX_SHADER, _vertexSource, &_error);
    // The fragment shader is not tried after a vertex failure, so the error keeps the first
    // message.
    GLuint fs = vs ? compileShader(GL_FRAGMENT_SHADER, _fragmentSource, &_error) : 0;
    if (!vs || !fs) {
        if (vs) glDeleteShader(vs);
        _failed = true;
        return false;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    // Bindings take effect at the next link, so they must come before glLinkProgram.
    glBindAttribLocation(p, kPositionAttribute, "a_position");
    glBindAttribLocation(p, kColorAttribute, "a_color");
    glBindAttribLocation(p, kTexCoordAttribute, "a_texCoord");
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here; GL frees them together with the program,
    // on the failure path as well.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        GLint len = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &len);
        std::string logText(len > 0 ? len : 1, '\0');
        glGetProgramInfoLog(p, static_cast<GLsizei>(logText.size()), nullptr, logText.data());
        _error = std::string("link: ") + logText.c_str();
        glDeleteProgram(p);
        _failed = true;
        return false;
    }
    _program = p;
    return true;
}

bool GLProgram::use() {
    if (!compile()) return false;
    glUseProgram(_program);
    return true;
}

// Does not compile: before a successful use() or prepare() in this context the answer is -1, and
// that is not cached. A -1 from GL itself is cached, so a uniform the shader lacks costs one
// query.
int GLProgram::uniformLocation(const std::string& name) {
    if (!_program || _glContext != glcontext::current()) return -1;
    auto it = _uniforms.find(name);
    if (it != _uniforms.end()) return it->second;
    int loc = glGetUniformLocation(_program, name.c_str());
    _uniforms.emplace(name, loc);
    return loc;
}

// ---- state -------------------------------------------------------------------

RefPtr<GLProgramState> GLProgramState::create(GLProgram* program) {
    if (!program) {
        log::warn("render", "program state: no program");
        return nullptr;
    }
    RefPtr<GLProgramState> s(new GLProgramState());
    s->_program = program;
    // Gives a state without uniforms its own revision too, so 0 is never seen on a created state.
    s->changed();
    return s;
}

GLProgramState* GLProgramState::getDefault() {
    if (!gDefaultState) gDefaultState = create(GLProgram::defaultProgram());
    return gDefaultState.get();
}

// As in the other setters, the new value replaces whatever the name held, even of another kind,
// and the revision moves on even when the value is the same.
void GLProgramState::setUniformFloat(const std::string& name, float v) {
    UniformValue u;
    u.kind = 1;
    u.f[0] = v;
    _values[name] = u;
    changed();
}

void GLProgramState::setUniformVec2(const std::string& name, Vec2 v) {
    UniformValue u;
    u.kind = 2;
    u.f[0] = v.x;
    u.f[1] = v.y;
    _values[name] = u;
    changed();
}

void GLProgramState::setUniformVec4(const std::string& name, float x, float y, float z, float w) {
    UniformValue u;
    u.kind = 4;
    u.f[0] = x;
    u.f[1] = y;
    u.f[2] = z;
    u.f[3] = w;
    _values[name] = u;
    changed();
}

void GLProgramState::setUniformInt(const std::string& name, int v) {
    UniformValue u;
    u.kind = 5;
    u.i = v;
    _values[name] = u;
    changed();
}

void GLProgramState::changed() {
    // One counter serves all states: if creating two gives them 1 and 2, a set on the first makes
    // it 3, never 2.
    static std::atomic<uint64_t> next{0};
    _revision = ++next;
}

GLProgram* GLProgramState::apply() {
    GLProgram* p = _program.get();
    if (!p->use()) {
        if (!p->lastError().empty()) {
            // Say it once per context, then keep drawing with the default program.
            static const GLProgram* reported = nullptr;
            if (reported != p) {
                reported = p;
                log::warn("render", "program failed, drawing with the default one: %s",
                          p->lastError().c_str());
            }
        }
        // The stored uniforms are not sent on this path, as they were meant for the other program.
        p = GLProgram::defaultProgram();
        if (!p->use()) return nullptr;
        int tex = p->uniformLocation("CC_Texture0");
        if (tex >= 0) glUniform1i(tex, 0);
        return p;
    }
    int tex = p->uniformLocation("CC_Texture0");
    if (tex >= 0) glUniform1i(tex, 0);
    int time = p->uniformLocation("CC_Time");
    if (time >= 0) {
        // At 20 seconds the shader gets (2, 20, 40, 80).
        float t = static_cast<float>(Clock::instance().elapsed());
        glUniform4f(time, t / 10.0f, t, t * 2.0f, t * 4.0f);
    }
    // Values live in the GL program, which several states may share, so each apply sends its whole
    // set again. Coming last, a stored value named CC_Time or CC_Texture0 overrides the one sent
    // above. Names the shader does not use are skipped.
    for (const auto& [name, u] : _values) {
        int loc = p->uniformLocation(name);
        if (loc < 0) continue;
        switch (u.kind) {
            case 1:
                glUniform1f(loc, u.f[0]);
                break;
            case 2:
                glUniform2f(loc, u.f[0], u.f[1]);
                break;
            case 4:
                glUniform4f(loc, u.f[0], u.f[1], u.f[2], u.f[3]);
                break;
            case 5:
                glUniform1i(loc, u.i);
                break;
            default:
                break;
        }
    }
    return p;
}

}  // namespace engine

// The floor under the offscreen start-up: a bare program that opens an EGL
// display the way the engine's offscreen mode does (Mesa's surfaceless
// platform when there is one), makes an OpenGL ES 2 context current on a
// pbuffer of the menu's size, clears it once and reads it back. Nothing of
// the engine or the game is linked in, so its whole-process time is what
// any offscreen program pays for the driver before drawing anything;
// scripts/bench-game times it beside the game's own start-up. With
// TRIHOP_MARK_FIRST_FRAME set, it prints "first-frame-ns: N" on standard
// error once the read-back is done (N: CLOCK_REALTIME in nanoseconds), so
// that its time without its exit can be told from the whole process's.
//
// With --draw, the frame is also drawn the way the menu's is, minus all the
// game's own work: one program compiled, a screen-sized opaque picture drawn
// with blending off and a smaller one blended over it, both uploaded from
// pixels made in memory (no file read, no decoding). What that adds to the
// bare floor is the driver's own price of a first real frame (compiling
// and generating the draws' code, uploads, rasterising, and the longer exit
// that follows), which no program drawing pictures avoids.
#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kWidth = 750, kHeight = 1334;

bool hasClientExtension(const char* name) {
    const char* all = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!all) return false;
    const size_t n = std::strlen(name);
    for (const char* p = std::strstr(all, name); p; p = std::strstr(p + n, name))
        if ((p == all || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0')) return true;
    return false;
}

void markFirstFrame() {
    if (!std::getenv("TRIHOP_MARK_FIRST_FRAME")) return;
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    std::fprintf(stderr, "first-frame-ns: %lld\n",
                 static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec);
}

int fail(const char* what) {
    std::fprintf(stderr, "egl-floor: %s\n", what);
    return 1;
}

GLuint compile(GLenum type, const char* source) {
    GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    return ok ? shader : 0;
}

GLuint textureOf(int w, int h, unsigned char alpha) {
    std::vector<unsigned char> pixels(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = static_cast<unsigned char>(i / 4 % 199);  // under the blue
        pixels[i + 1] = static_cast<unsigned char>(i / 1024 % 253);
        pixels[i + 2] = 200;
        pixels[i + 3] = alpha;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return texture;
}

// A picture drawn into the rectangle (x0, y0)-(x1, y1) in clip space.
void drawPicture(GLuint texture, float x0, float y0, float x1, float y1) {
    const GLfloat quad[] = {x0, y0, 0, 1, x1, y0, 1, 1, x0, y1, 0, 0, x1, y1, 1, 0};
    glBindTexture(GL_TEXTURE_2D, texture);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 4 * sizeof(GLfloat), quad + 2);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
}

bool drawMenuLikeFrame() {
    GLuint vs = compile(GL_VERTEX_SHADER,
                        "attribute vec4 a_position;\nattribute vec2 a_texCoord;\nvarying vec2 v_texCoord;\n"
                        "void main() { gl_Position = a_position; v_texCoord = a_texCoord; }\n");
    GLuint fs = compile(GL_FRAGMENT_SHADER,
                        "precision mediump float;\nvarying vec2 v_texCoord;\nuniform sampler2D u_texture;\n"
                        "uniform vec4 u_color;\n"
                        "void main() { gl_FragColor = texture2D(u_texture, v_texCoord) * u_color; }\n");
    if (!vs || !fs) return false;
    GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glBindAttribLocation(program, 0, "a_position");
    glBindAttribLocation(program, 1, "a_texCoord");
    glLinkProgram(program);
    GLint linked = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (!linked) return false;
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_texture"), 0);
    glUniform4f(glGetUniformLocation(program, "u_color"), 1, 1, 1, 1);
    glEnableVertexAttribArray(0);
    glEnableVertexAttribArray(1);
    // The menu's background (800x1334, opaque) and its logo (720x300, blended).
    const GLuint background = textureOf(800, 1334, 255);
    const GLuint logo = textureOf(720, 300, 160);
    glDisable(GL_BLEND);
    drawPicture(background, -1, -1, 1, 1);
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    drawPicture(logo, -0.9f, 0.3f, 0.9f, 0.75f);
    return glGetError() == GL_NO_ERROR;
}

}  // namespace

int main(int argc, char** argv) {
    const bool draw = argc > 1 && std::strcmp(argv[1], "--draw") == 0;
    EGLDisplay dpy = EGL_NO_DISPLAY;
    if (hasClientExtension("EGL_MESA_platform_surfaceless")) {
        auto getPlatformDisplay =
            reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
        if (getPlatformDisplay)
            dpy = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    }
    if (dpy == EGL_NO_DISPLAY) dpy = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (dpy == EGL_NO_DISPLAY || !eglInitialize(dpy, nullptr, nullptr)) return fail("no EGL display");
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail("EGL cannot bind OpenGL ES");
    const EGLint attribs[] = {EGL_SURFACE_TYPE,
                              EGL_PBUFFER_BIT,
                              EGL_RENDERABLE_TYPE,
                              EGL_OPENGL_ES2_BIT,
                              EGL_RED_SIZE,
                              8,
                              EGL_GREEN_SIZE,
                              8,
                              EGL_BLUE_SIZE,
                              8,
                              EGL_ALPHA_SIZE,
                              8,
                              EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    if (!eglChooseConfig(dpy, attribs, &config, 1, &n) || n == 0) return fail("no pbuffer config");
    const EGLint ctxAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext ctx = eglCreateContext(dpy, config, EGL_NO_CONTEXT, ctxAttribs);
    if (ctx == EGL_NO_CONTEXT) return fail("cannot create an OpenGL ES 2 context");
    const EGLint pb[] = {EGL_WIDTH, kWidth, EGL_HEIGHT, kHeight, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(dpy, config, pb);
    if (surface == EGL_NO_SURFACE || !eglMakeCurrent(dpy, surface, surface, ctx))
        return fail("cannot make the pbuffer current");

    glViewport(0, 0, kWidth, kHeight);
    glClearColor(0.2f, 0.4f, 0.8f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    if (draw && !drawMenuLikeFrame()) return fail("cannot draw the pictures");
    std::vector<unsigned char> pixels(static_cast<size_t>(kWidth) * kHeight * 4);
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // The clear's blue over its red, or the pictures' (blue at 200).
    const bool ok = glGetError() == GL_NO_ERROR && pixels[2] > pixels[0];
    markFirstFrame();

    eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    eglDestroySurface(dpy, surface);
    eglDestroyContext(dpy, ctx);
    eglTerminate(dpy);
    return ok ? 0 : fail("the read-back is not the clear colour");
}

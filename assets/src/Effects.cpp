// The fragment shaders of the panel kit: grey for locked characters, and
// the plain look back. Both run with the engine's standard
// position-texture-colour vertex shader.
#include "assets/src/Output.h"

namespace assetgen {
namespace {

constexpr const char* kGrayScale = R"(#ifdef GL_ES
precision mediump float;
#endif

// Shows the picture in grey: its luminance, tinted by the node's colour.
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;

void main()
{
    vec4 texel = texture2D(CC_Texture0, v_texCoord);
    float grey = dot(texel.rgb, vec3(0.299, 0.587, 0.114));
    gl_FragColor = v_fragmentColor * vec4(grey, grey, grey, texel.a);
}
)";

constexpr const char* kReset = R"(#ifdef GL_ES
precision mediump float;
#endif

// Shows the picture as it is, tinted by the node's colour.
varying vec4 v_fragmentColor;
varying vec2 v_texCoord;
uniform sampler2D CC_Texture0;

void main()
{
    gl_FragColor = v_fragmentColor * texture2D(CC_Texture0, v_texCoord);
}
)";

}  // namespace

void addEffectJobs(Jobs& jobs) {
    jobs.push_back({"shaders", [](Output& out) {
                        out.writeText("Images/Shaders/ccShader_GrayScale.fsh", kGrayScale);
                        out.writeText("Images/Shaders/ccShader_resetShader.fsh", kReset);
                    }});
}

}  // namespace assetgen

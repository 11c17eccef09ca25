#version 430 core
// One operation of the image graph over the target's pixels, reading its
// inputs (already rendered over the same region) texel for texel.
#include "common/blend.glsl"

uniform sampler2D inputA;
uniform sampler2D inputB;
uniform sampler2D inputC;
uniform sampler3D cube;        // 33 × 33 × 33 straight colours
uniform sampler2D curves;      // 256 × 1: red, green, blue outputs of each 8-bit level
uniform int op;
uniform int mode;              // blend mode
uniform int hasC;              // inputC is given (else transparent)
uniform float amount;          // opacity
uniform vec4 constantColour;   // premultiplied
uniform vec4 cropRect;         // output x0, y0, x1, y1
uniform vec2 roiOrigin;
uniform float cubeSize;
out vec4 colour;

const int opCopy = 0, opBlend = 1, opMaskedByRed = 2, opMaskedByAlpha = 3, opOpacity = 4, opOpaque = 5,
          opRedToGray = 6, opCube = 7, opCurves = 8, opConstant = 9, opCrop = 10, opAlphaOne = 11;

vec3 straight(vec4 c) { return c.a > 0.0 ? clamp(c.rgb / c.a, 0.0, 1.0) : vec3(0.0); }

void main()
{
    ivec2 t = ivec2(gl_FragCoord.xy);
    if (op == opConstant) {
        colour = constantColour;
        return;
    }
    vec4 a = texelFetch(inputA, t, 0);
    switch (op) {
    case opCopy: colour = a; break;
    case opBlend: colour = lvBlend(mode, a, texelFetch(inputB, t, 0)); break;
    case opMaskedByRed: {
        float m = clamp(texelFetch(inputB, t, 0).r, 0.0, 1.0);
        // A scale folded in: the mask's level and the scale's as one 8-bit
        // factor, as the processor combines a clip's coverage with its alpha.
        if (amount < 1.0) m = floor(floor(m * 255.0 + 0.5) * floor(amount * 255.0 + 0.5) / 255.0 + 0.5) / 255.0;
        vec4 back = hasC != 0 ? texelFetch(inputC, t, 0) : vec4(0.0);
        colour = a * m + back * (1.0 - m);
        break;
    }
    case opMaskedByAlpha: {
        float m = clamp(texelFetch(inputB, t, 0).a, 0.0, 1.0);
        vec4 back = hasC != 0 ? texelFetch(inputC, t, 0) : vec4(0.0);
        colour = a * m + back * (1.0 - m);
        break;
    }
    case opOpacity: colour = a * clamp(amount, 0.0, 1.0); break;
    case opOpaque: colour = vec4(straight(a), 1.0); break;
    case opAlphaOne: colour = vec4(a.rgb, 1.0); break;
    case opRedToGray: colour = vec4(a.rrr, a.a); break;
    case opCube: {
        vec3 c = straight(a);
        vec3 at = (c * (cubeSize - 1.0) + 0.5) / cubeSize;
        colour = vec4(texture(cube, at).rgb * a.a, a.a);
        break;
    }
    case opCurves: {
        // The processor looks up whole 8-bit levels of the straight colour.
        ivec3 i = ivec3(round(straight(a) * 255.0));
        vec3 c = vec3(texelFetch(curves, ivec2(i.r, 0), 0).r, texelFetch(curves, ivec2(i.g, 0), 0).g,
                      texelFetch(curves, ivec2(i.b, 0), 0).b);
        colour = vec4(clamp(c, 0.0, 1.0) * a.a, a.a);
        break;
    }
    case opCrop: {
        // The share of the pixel inside the rectangle, as the processor's
        // 8-bit coverage of a filled rectangle, scales it: a pixel centre
        // test instead kept a half-covered pixel along one side of the
        // document and dropped it along the other.
        vec2 p = floor(gl_FragCoord.xy) + roiOrigin;
        vec2 lo = max(p, cropRect.xy), hi = min(p + 1.0, cropRect.zw);
        vec2 span = max(hi - lo, vec2(0.0));
        float cover = round(255.0 * clamp(span.x * span.y, 0.0, 1.0));
        colour = cover >= 255.0 ? a : round(a * 255.0 * cover / 255.0) / 255.0;
        break;
    }
    default: colour = a;
    }
}

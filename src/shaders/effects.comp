// Layer effects on the graphics processor: one program per pass, chosen by
// the EFFECTS_PASS define that the host prepends. Coverage buffers hold one
// float per pixel (0 … 1); pixel buffers hold one premultiplied RGBA8 word
// per pixel (red in the lowest byte). Rows run from the top, index y × width + x.
layout(local_size_x = 16, local_size_y = 16) in;

layout(std430, binding = 0) buffer B0 { uint pixels[]; };   // words or floats, by pass
layout(std430, binding = 1) buffer B1 { float c1[]; };
layout(std430, binding = 2) buffer B2 { float c2[]; };
layout(std430, binding = 3) buffer B3 { uint resultPixels[]; };
layout(std430, binding = 4) buffer B4 { float innerCov[]; };
layout(std430, binding = 5) buffer B5 { float shapeCov[]; };
layout(std430, binding = 6) buffer B6 { float glowCov[]; };
layout(std430, binding = 7) buffer B7 { float innerGlowCov[]; };

uniform uvec2 frameSize;  // width, height
uniform uint reach;       // spread window reach
uniform uint smallest;    // 1: minimum (inside stroke), 0: maximum
uniform vec2 move;        // shift: dx, dy
uniform float sigma;      // blur
uniform uint radius;      // blur half-width
uniform vec4 strokeColor, shadowColor, overlayColor, innerColor, glowColor, innerGlowColor;
uniform uvec4 flags;      // stroke drawn, stroke inside, drop shadow drawn, inner shadow drawn
uniform uvec4 more;       // colour overlay drawn, outer glow drawn, inner glow drawn, 0

float source(uint i) { return uintBitsToFloat(pixels[i]); }

void main()
{
    uvec2 g = gl_GlobalInvocationID.xy;
    if (g.x >= frameSize.x || g.y >= frameSize.y) return;
    uint w = frameSize.x, h = frameSize.y;
    uint i = g.y * w + g.x;
#if EFFECTS_PASS == 0 // alpha: pixels -> coverage
    c1[i] = float(pixels[i] >> 24) / 255.0;
#elif EFFECTS_PASS == 1 || EFFECTS_PASS == 2 // spread rows / columns: source (binding 0, floats) -> c1
    float v = smallest == 1u ? 1.0 : 0.0;
    int at = EFFECTS_PASS == 1 ? int(g.x) : int(g.y);
    int n = EFFECTS_PASS == 1 ? int(w) : int(h);
    for (int k = at - int(reach); k <= at + int(reach); ++k) {
        float s = 0.0;
        if (k >= 0 && k < n) s = EFFECTS_PASS == 1 ? source(g.y * w + uint(k)) : source(uint(k) * w + g.x);
        v = smallest == 1u ? min(v, s) : max(v, s);
    }
    c1[i] = v;
#elif EFFECTS_PASS == 3 // ring: shape (0), moved (1) -> c2
    float shape = source(i), moved = c1[i];
    c2[i] = clamp(smallest == 1u ? shape - moved : moved - shape, 0.0, 1.0);
#elif EFFECTS_PASS == 4 // shift: source (0) -> c1, bilinear
    float sx = float(g.x) - move.x, sy = float(g.y) - move.y;
    float v = 0.0;
    if (sx >= 0.0 && sx <= float(w - 1u) && sy >= 0.0 && sy <= float(h - 1u)) {
        uint x0 = uint(floor(sx)), y0 = uint(floor(sy));
        uint x1 = min(x0 + 1u, w - 1u), y1 = min(y0 + 1u, h - 1u);
        float fx = sx - float(x0), fy = sy - float(y0);
        float top = mix(source(y0 * w + x0), source(y0 * w + x1), fx);
        float bottom = mix(source(y1 * w + x0), source(y1 * w + x1), fx);
        v = mix(top, bottom, fy);
    }
    c1[i] = v;
#elif EFFECTS_PASS == 5 || EFFECTS_PASS == 6 // blur rows / columns: source (0) -> c1
    float sum = 0.0, weights = 0.0;
    int at = EFFECTS_PASS == 5 ? int(g.x) : int(g.y);
    int last = EFFECTS_PASS == 5 ? int(w) - 1 : int(h) - 1;
    for (int k = -int(radius); k <= int(radius); ++k) {
        float wk = exp(-float(k * k) / (2.0 * sigma * sigma));
        uint p = uint(clamp(at + k, 0, last));
        sum += wk * (EFFECTS_PASS == 5 ? source(g.y * w + p) : source(p * w + g.x));
        weights += wk;
    }
    c1[i] = sum / weights;
#elif EFFECTS_PASS == 7 // inside: shape (0), moved (1) -> c2
    c2[i] = clamp(source(i) * (1.0 - c1[i]), 0.0, 1.0);
#elif EFFECTS_PASS == 8 // compose
    vec3 C = vec3(0.0);
    float A = 0.0;
    float shape = shapeCov[i];
    if (flags.z == 1u) {
        float cov = clamp(c2[i] * shadowColor.a, 0.0, 1.0);
        C = shadowColor.rgb * cov;
        A = cov;
    }
#define PAINT(colour, coverage) { float cv = (coverage); C = colour.rgb * cv + C * (1.0 - cv); A = cv + A * (1.0 - cv); }
    if (more.y == 1u) PAINT(glowColor, clamp(glowCov[i] * (1.0 - shape) * glowColor.a, 0.0, 1.0));
    float strokeCov = flags.x == 1u ? clamp(c1[i] * strokeColor.a, 0.0, 1.0) : 0.0;
    if (flags.x == 1u && flags.y == 0u) PAINT(strokeColor, strokeCov);
    uint word = pixels[i];
    vec4 p = vec4(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u), float(word >> 24)) / 255.0;
    C = p.rgb + C * (1.0 - p.a);
    A = p.a + A * (1.0 - p.a);
    if (more.x == 1u) PAINT(overlayColor, clamp(shape * overlayColor.a, 0.0, 1.0));
    if (more.z == 1u) PAINT(innerGlowColor, clamp(innerGlowCov[i] * innerGlowColor.a, 0.0, 1.0));
    if (flags.w == 1u) PAINT(innerColor, clamp(innerCov[i] * innerColor.a, 0.0, 1.0));
    if (flags.x == 1u && flags.y == 1u) PAINT(strokeColor, strokeCov);
    uvec4 b = uvec4(clamp(vec4(C, A), 0.0, 1.0) * 255.0 + 0.5);
    resultPixels[i] = b.r | (b.g << 8) | (b.b << 16) | (b.a << 24);
#endif
}

#version 430 core
// The raster under a gradient being dragged: the stroke's first content with
// the gradient laid over every pixel whose centre lies on the paintable
// canvas, in the processor's 8-bit steps (each channel rounded from
// value x 255 x a + old x (1 - a)). Linear along start to end or radial about
// start; the end stops extend beyond the two points. A selection weighs `a`
// by its coverage at the pixel centre, sampled bilinearly with nothing
// outside it and rounded to 8 bits, as the stroke samples it.
layout(binding = 0) uniform sampler2D base;
layout(binding = 1) uniform sampler2D stops;    // straight colours, stop i at texel (i, 0)
layout(binding = 2) uniform sampler2D coverage; // the selection's, gray in red
uniform mat3 pixelToDocument;
uniform vec4 canvas; // minX, minY, maxX, maxY in document pixels
uniform vec2 start;
uniform vec2 end;
uniform int radial;
uniform int stopCount;
uniform int selection;        // 0 none, 1 weighed by the coverage, 2 nothing passes
uniform vec2 selectionOrigin; // document position of the coverage's corner
uniform float opacity;
out vec4 colour;

float coverageTap(ivec2 at, ivec2 size)
{
    if (at.x < 0 || at.y < 0 || at.x >= size.x || at.y >= size.y) return 0.0;
    return texelFetch(coverage, at, 0).r * 255.0;
}

// 0 ... 255, whole levels.
float selectionWeight(vec2 p)
{
    if (selection == 0) return 255.0;
    if (selection == 2) return 0.0;
    ivec2 size = textureSize(coverage, 0);
    vec2 f = p - selectionOrigin - 0.5;
    if (!(f.x > -1.0 && f.y > -1.0 && f.x < float(size.x) && f.y < float(size.y))) return 0.0;
    vec2 i = floor(f);
    vec2 w = f - i;
    ivec2 at = ivec2(i);
    float top = coverageTap(at, size) * (1.0 - w.x) + coverageTap(at + ivec2(1, 0), size) * w.x;
    float bottom = coverageTap(at + ivec2(0, 1), size) * (1.0 - w.x) + coverageTap(at + ivec2(1, 1), size) * w.x;
    return clamp(floor(top * (1.0 - w.y) + bottom * w.y + 0.5), 0.0, 255.0);
}

void main()
{
    vec4 d = texelFetch(base, ivec2(gl_FragCoord.xy), 0);
    vec2 p = (pixelToDocument * vec3(gl_FragCoord.xy, 1.0)).xy;
    if (stopCount < 1 || p.x < canvas.x || p.y < canvas.y || p.x >= canvas.z || p.y >= canvas.w) {
        colour = d;
        return;
    }
    float weight = selectionWeight(p);
    if (weight == 0.0) {
        colour = d;
        return;
    }
    vec2 delta = end - start;
    float length2 = dot(delta, delta);
    float u = 1.0;
    if (length2 > 0.0) u = radial == 1 ? distance(p, start) / sqrt(length2) : dot(p - start, delta) / length2;
    vec4 c = texelFetch(stops, ivec2(0, 0), 0);
    if (stopCount > 1) {
        float position = clamp(u, 0.0, 1.0) * float(stopCount - 1);
        int i = min(int(position), stopCount - 2);
        float f = position - float(i);
        vec4 a = texelFetch(stops, ivec2(i, 0), 0), b = texelFetch(stops, ivec2(i + 1, 0), 0);
        c = a + (b - a) * f;
    }
    float a = clamp(c.a, 0.0, 1.0) * opacity * weight / 255.0;
    vec4 value = vec4(clamp(c.rgb, vec3(0.0), vec3(1.0)), 1.0);
    colour = clamp(floor(value * 255.0 * a + d * 255.0 * (1.0 - a) + 0.5), 0.0, 255.0) / 255.0;
}

#version 430 core
// The raster under a gradient being dragged: the stroke's first content with
// the gradient laid over every pixel whose centre lies on the paintable
// canvas, in the processor's 8-bit steps (each channel rounded from
// value x 255 x a + old x (1 - a)). Linear along start to end or radial about
// start; the end stops extend beyond the two points.
layout(binding = 0) uniform sampler2D base;
uniform mat3 pixelToDocument;
uniform vec4 canvas; // minX, minY, maxX, maxY in document pixels
uniform vec2 start;
uniform vec2 end;
uniform int radial;
uniform int stopCount; // 0 ... 8
uniform vec4 stops[8]; // straight colours
uniform float opacity;
out vec4 colour;

void main()
{
    vec4 d = texelFetch(base, ivec2(gl_FragCoord.xy), 0);
    vec2 p = (pixelToDocument * vec3(gl_FragCoord.xy, 1.0)).xy;
    if (stopCount < 1 || p.x < canvas.x || p.y < canvas.y || p.x >= canvas.z || p.y >= canvas.w) {
        colour = d;
        return;
    }
    vec2 delta = end - start;
    float length2 = dot(delta, delta);
    float u = 1.0;
    if (length2 > 0.0) u = radial == 1 ? distance(p, start) / sqrt(length2) : dot(p - start, delta) / length2;
    vec4 c = stops[0];
    if (stopCount > 1) {
        float position = clamp(u, 0.0, 1.0) * float(stopCount - 1);
        int i = min(int(position), stopCount - 2);
        float f = position - float(i);
        c = stops[i] + (stops[i + 1] - stops[i]) * f;
    }
    float a = clamp(c.a, 0.0, 1.0) * opacity;
    vec4 value = vec4(clamp(c.rgb, vec3(0.0), vec3(1.0)), 1.0);
    colour = clamp(floor(value * 255.0 * a + d * 255.0 * (1.0 - a) + 0.5), 0.0, 255.0) / 255.0;
}

#version 430 core
// The first pass of the high-quality filter over a placement that keeps the
// axes: for each level column `firstColumn + x` and each target row, the
// Lanczos taps down that column (edge pixels repeated), weighed from the
// rows' table (image/lanczos_weights.frag), as image/place.frag sums a
// column before it sums across.
layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler2D weights; // the target rows' taps
uniform vec2 levelSize;
uniform vec2 texelOrigin;
uniform int firstColumn;
out vec4 colour;

ivec2 clampedTexel(ivec2 t) { return clamp(t, ivec2(0), ivec2(levelSize) - 1) + ivec2(texelOrigin); }

void main()
{
    int row = int(gl_FragCoord.y);
    vec4 head = texelFetch(weights, ivec2(0, row), 0);
    int lo = int(head.r), taps = int(head.g);
    int k = firstColumn + int(gl_FragCoord.x);
    vec4 column = vec4(0.0);
    for (int g = 0; 4 * g < taps; ++g) {
        vec4 w = texelFetch(weights, ivec2(g + 1, row), 0);
        for (int i = 0; i < 4 && 4 * g + i < taps; ++i)
            column += w[i] * texelFetch(source, clampedTexel(ivec2(k, lo + 4 * g + i)), 0);
    }
    colour = column;
}

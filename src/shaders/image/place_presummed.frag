#version 430 core
// image/place.frag's high-quality placement of a raster that keeps the axes,
// its Lanczos columns summed beforehand (image/columns.frag) and its taps
// weighed once per target column (image/lanczos_weights.frag): the same
// position, box coverage, opacity and sums in the same order. Kept apart
// from place.frag, whose other samplings and turned outlines a software
// renderer runs for every pixel whether they are taken or not.
uniform vec2 boxSize;       // raster pixels W, H
uniform vec2 levelSize;     // the level's (or its window's) size in pixels
uniform vec2 edgeScale;     // output pixels per raster pixel across the x and y edges
uniform int antialiased;
uniform int grayMask;
uniform float opacity;
// A gray mask over the target (its red channel) whose level joins the box's
// coverage in one 8-bit step before the opacity, as the processor meets a
// clip's coverage with a drawing's own edge.
uniform int hasCutMask;
layout(binding = 4) uniform sampler2D cutMask;
uniform int firstColumn;    // the level column at texel 0 of `columns`
layout(binding = 1) uniform sampler2D columns;  // level column k of target row y at (k - firstColumn, y)
// Row x of a table: first tap, taps, raster position, inside the box; then the weights by fours.
layout(binding = 2) uniform sampler2D weightsX; // the target columns'
layout(binding = 3) uniform sampler2D weightsY; // the target rows'
out vec4 colour;

void main()
{
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 head = texelFetch(weightsX, ivec2(0, at.x), 0);
    vec4 headY = texelFetch(weightsY, ivec2(0, at.y), 0);
    // The raster position as place.frag takes it (in double precision, a
    // centre on a raster pixel's edge counted as on the edge), made once
    // per target column and row.
    vec2 q = vec2(head.b, headY.b);
    float level;
    if (antialiased != 0) {
        vec2 lo = q * edgeScale;
        vec2 hi = (boxSize - q) * edgeScale;
        vec2 c = clamp(0.5 + min(lo, hi), 0.0, 1.0);
        level = round(c.x * c.y * 255.0);
    } else {
        level = head.a * headY.a * 255.0;
    }
    if (hasCutMask != 0)
        level = floor(level * round(clamp(texelFetch(cutMask, ivec2(gl_FragCoord.xy), 0).r, 0.0, 1.0) * 255.0) / 255.0 + 0.5);
    if (opacity < 1.0) level = floor(level * floor(max(opacity, 0.0) * 255.0 + 0.5) / 255.0 + 0.5);
    float coverage = level / 255.0;
    if (coverage <= 0.0) {
        colour = vec4(0.0);
        return;
    }
    int lo = int(head.r), taps = int(head.g);
    vec4 sum = vec4(0.0);
    for (int g = 0; 4 * g < taps; ++g) {
        vec4 w = texelFetch(weightsX, ivec2(g + 1, at.x), 0);
        for (int i = 0; i < 4 && 4 * g + i < taps; ++i) {
            int k = clamp(lo + 4 * g + i, 0, int(levelSize.x) - 1) - firstColumn;
            sum += w[i] * texelFetch(columns, ivec2(k, at.y), 0);
        }
    }
    float a = round(clamp(sum.a, 0.0, 1.0) * 255.0);
    vec4 texel = vec4(clamp(round(sum.rgb * 255.0), vec3(0.0), vec3(a)), a) / 255.0;
    if (grayMask != 0) texel = vec4(texel.rrr, 1.0);
    colour = texel * coverage;
}

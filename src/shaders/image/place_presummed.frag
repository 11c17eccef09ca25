#version 430 core
// image/place.frag's high-quality placement of a raster that keeps the axes,
// its Lanczos columns summed beforehand (image/columns.frag) and its taps
// weighed once per target column (image/lanczos_weights.frag): the same
// position, box coverage, opacity and sums in the same order. Kept apart
// from place.frag, whose other samplings and turned outlines a software
// renderer runs for every pixel whether they are taken or not.
uniform vec3 rowXHigh, rowXLow, rowYHigh, rowYLow;
uniform vec2 boxSize;       // raster pixels W, H
uniform vec2 levelSize;     // the level's (or its window's) size in pixels
uniform vec2 edgeScale;     // output pixels per raster pixel across the x and y edges
uniform int antialiased;
uniform int grayMask;
uniform float opacity;
uniform int firstColumn;    // the level column at texel 0 of `columns`
layout(binding = 1) uniform sampler2D columns;  // level column k of target row y at (k - firstColumn, y)
layout(binding = 2) uniform sampler2D weightsX; // row x: first tap and count, then the weights by fours
out vec4 colour;

// As place.frag: a centre on a raster pixel's edge counts as on the edge.
dvec2 rasterPosition()
{
    dvec3 p = dvec3(dvec2(gl_FragCoord.xy), 1.0lf);
    dvec3 rx = dvec3(rowXHigh) + dvec3(rowXLow), ry = dvec3(rowYHigh) + dvec3(rowYLow);
    dvec2 q = dvec2(dot(rx, p), dot(ry, p));
    dvec2 whole = roundEven(q);
    dvec2 near = abs(q - whole);
    dvec2 tolerance = 1e-9lf * max(dvec2(1.0lf), abs(q));
    return mix(q, whole, lessThanEqual(near, tolerance));
}

void main()
{
    dvec2 exact = rasterPosition();
    vec2 q = vec2(exact);
    float level;
    if (antialiased != 0) {
        vec2 lo = q * edgeScale;
        vec2 hi = (boxSize - q) * edgeScale;
        vec2 c = clamp(0.5 + min(lo, hi), 0.0, 1.0);
        level = round(c.x * c.y * 255.0);
    } else {
        level = all(greaterThanEqual(exact, dvec2(0.0lf))) && all(lessThan(exact, dvec2(boxSize))) ? 255.0 : 0.0;
    }
    if (opacity < 1.0) level = floor(level * floor(max(opacity, 0.0) * 255.0 + 0.5) / 255.0 + 0.5);
    float coverage = level / 255.0;
    if (coverage <= 0.0) {
        colour = vec4(0.0);
        return;
    }
    ivec2 at = ivec2(gl_FragCoord.xy);
    vec4 head = texelFetch(weightsX, ivec2(0, at.x), 0);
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

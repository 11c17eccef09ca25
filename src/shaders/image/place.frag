#version 430 core
// A raster (or one of its reduced levels) placed into the output by an
// affine map: every output pixel centre is taken back into raster pixels,
// sampled nearest or bilinear, and cut to the raster's box — sharply, or
// with the box's edges antialiased by their distance to the pixel centre.
uniform sampler2D source;
uniform mat3 outputToRaster;   // output pixels (roi origin added) to raster pixels
uniform vec2 roiOrigin;        // output position of the target's pixel (0, 0)
uniform vec2 boxSize;          // raster pixels W, H
uniform float levelDivisor;    // 2^level: raster pixels per level pixel
uniform vec2 levelSize;        // the level texture's size in pixels
uniform vec2 edgeScale;        // output pixels per raster pixel across the x and y edges
uniform int linearSampling;    // 0 nearest, 1 bilinear
uniform int antialiased;
uniform int grayMask;          // one gray channel shown as opaque gray
out vec4 colour;

void main()
{
    vec2 p = gl_FragCoord.xy + roiOrigin;
    vec2 q = (outputToRaster * vec3(p, 1.0)).xy;
    float coverage;
    if (antialiased != 0) {
        vec2 lo = q * edgeScale;
        vec2 hi = (boxSize - q) * edgeScale;
        vec2 c = clamp(0.5 + min(lo, hi), 0.0, 1.0);
        coverage = c.x * c.y;
    } else {
        coverage = all(greaterThanEqual(q, vec2(0.0))) && all(lessThan(q, boxSize)) ? 1.0 : 0.0;
    }
    if (coverage <= 0.0) {
        colour = vec4(0.0);
        return;
    }
    vec2 u = q / levelDivisor;
    vec4 texel;
    if (linearSampling != 0) {
        texel = texture(source, u / levelSize);
    } else {
        ivec2 t = clamp(ivec2(floor(u)), ivec2(0), ivec2(levelSize) - 1);
        texel = texelFetch(source, t, 0);
    }
    if (grayMask != 0) texel = vec4(texel.rrr, 1.0);
    colour = texel * coverage;
}

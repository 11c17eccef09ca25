#version 430 core
// A raster (or one of its reduced levels) placed into the output by an
// affine map: every output pixel centre is taken back into raster pixels,
// sampled nearest or bilinear, and cut to the raster's box — sharply, or
// antialiased: by the distance of the pixel centre to the box's sides when
// they lie on the output's axes, by the area of the pixel inside a turned box.
uniform sampler2D source;
// Target pixels (gl_FragCoord) to raster pixels, each coefficient a double
// split into a float and the float of its remainder: rows (a, c, tx) and
// (b, d, ty), the region's origin folded into tx, ty.
uniform vec3 rowXHigh, rowXLow, rowYHigh, rowYLow;
uniform vec2 boxSize;          // raster pixels W, H
uniform float levelDivisor;    // 2^level: raster pixels per level pixel
uniform vec2 levelSize;        // the level texture's size in pixels (or its window's)
uniform vec2 texelOrigin;      // the window's first texel (0, 0: the whole texture)
uniform vec2 edgeScale;        // output pixels per raster pixel across the x and y edges
uniform int linearSampling;    // 0 nearest, 1 bilinear, 2 Lanczos (3 lobes), 3 Catmull-Rom
uniform int antialiased;
uniform int turned;            // the box's sides lie across the output's axes
// A sharp box's edges in target pixels (left, top, right, bottom), each a
// double split as the rows are: the box holds the pixels whose centre lies
// within [left, right) × [top, bottom), decided as the processor decides them.
uniform int sharpEdgesGiven;
uniform vec4 sharpEdgesHigh, sharpEdgesLow;
uniform int grayMask;          // one gray channel shown as opaque gray
uniform float opacity;         // 1, or an opacity the coverage takes in
// A gray mask over the target (its red channel) whose level joins the box's
// coverage in one 8-bit step before the opacity, as the processor meets a
// clip's coverage with a drawing's own edge.
uniform int hasCutMask;
layout(binding = 4) uniform sampler2D cutMask;
uniform vec2 lanczosReach;     // Lanczos taps widened by this (texture pixels per output pixel, at least 1)
out vec4 colour;

const float lobes = 3.0;
const float pi = 3.14159265358979;

float lanczos(float x)
{
    x = abs(x);
    if (x < 1e-6) return 1.0;
    if (x >= lobes) return 0.0;
    float px = pi * x;
    return lobes * sin(px) * sin(px / lobes) / (px * px);
}

vec4 catmullRomWeights(float t)
{
    float t2 = t * t, t3 = t2 * t;
    return 0.5 * vec4(-t3 + 2.0 * t2 - t, 3.0 * t3 - 5.0 * t2 + 2.0, -3.0 * t3 + 4.0 * t2 + t, t3 - t2);
}

ivec2 clampedTexel(ivec2 t) { return clamp(t, ivec2(0), ivec2(levelSize) - 1) + ivec2(texelOrigin); }

// The processor's high-quality enlargement: Lanczos taps on each axis of an
// unrotated raster (normalised, edge pixels repeated), Catmull-Rom on a
// rotated one; the sum limited as the processor stores it.
vec4 highQuality(vec2 u, bool lanczosTaps)
{
    vec4 sum = vec4(0.0);
    if (lanczosTaps) {
        vec2 reach = lanczosReach;
        ivec2 lo = ivec2(ceil(u - 0.5 - lobes * reach));
        ivec2 hi = ivec2(floor(u - 0.5 + lobes * reach));
        float wxTotal = 0.0, wyTotal = 0.0;
        for (int j = lo.x; j <= hi.x; ++j) wxTotal += lanczos((float(j) + 0.5 - u.x) / reach.x);
        for (int j = lo.y; j <= hi.y; ++j) wyTotal += lanczos((float(j) + 0.5 - u.y) / reach.y);
        // Each axis's weights normalised first, the columns summed down
        // and then across, in the processor's order.
        for (int k = lo.x; k <= hi.x; ++k) {
            vec4 column = vec4(0.0);
            for (int r = lo.y; r <= hi.y; ++r)
                column += (lanczos((float(r) + 0.5 - u.y) / reach.y) / wyTotal) *
                          texelFetch(source, clampedTexel(ivec2(k, r)), 0);
            sum += (lanczos((float(k) + 0.5 - u.x) / reach.x) / wxTotal) * column;
        }
    } else {
        vec2 v = u - 0.5;
        vec2 f = floor(v);
        vec4 wx = catmullRomWeights(v.x - f.x), wy = catmullRomWeights(v.y - f.y);
        ivec2 base = ivec2(f) - 1;
        for (int r = 0; r < 4; ++r) {
            vec4 line = vec4(0.0);
            for (int k = 0; k < 4; ++k) line += wx[k] * texelFetch(source, clampedTexel(base + ivec2(k, r)), 0);
            sum += wy[r] * line;
        }
    }
    // Stored in whole levels before the edge's coverage is applied, as the
    // processor's sampler stores its sums.
    float a = round(clamp(sum.a, 0.0, 1.0) * 255.0);
    return vec4(clamp(round(sum.rgb * 255.0), vec3(0.0), vec3(a)), a) / 255.0;
}

// The processor's bilinear: weights in 256ths, edge pixels repeated, each
// channel rounded to a byte (the hardware's own filter weighs differently,
// up to 3 levels apart on sharp detail).
vec4 bilinear(vec2 u)
{
    vec2 v = u - 0.5;
    vec2 f = floor(v);
    vec2 w = floor((v - f) * 256.0 + 0.5);
    ivec2 t = ivec2(f);
    vec4 top = texelFetch(source, clampedTexel(t), 0) * (256.0 - w.x) +
               texelFetch(source, clampedTexel(t + ivec2(1, 0)), 0) * w.x;
    vec4 bottom = texelFetch(source, clampedTexel(t + ivec2(0, 1)), 0) * (256.0 - w.x) +
                  texelFetch(source, clampedTexel(t + ivec2(1, 1)), 0) * w.x;
    return floor((top * (256.0 - w.y) + bottom * w.y) * (255.0 / 65536.0) + 0.5) / 255.0;
}

// The raster position of this pixel's centre, in double precision: a
// centre that falls on a raster pixel's edge (every other pixel at 1.5×)
// counts as lying on the edge, as the processor's sampler counts it, so
// both pick the same pixel there and cut the box's sharp edge alike.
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

// The share of this pixel's square inside a turned box, by area, as the
// processor measures a turned outline's coverage (the distance of the pixel
// centre to each side, exact for a box on the axes, parts from it by tens of
// levels along a turned side). The square taken into raster pixels is a
// parallelogram about the centre, cut by the box's four sides and measured,
// in coordinates about the centre so that floats suffice.
float turnedBoxCoverage(dvec2 exact)
{
    // Half a target pixel along x and along y, in raster pixels.
    vec2 ex = 0.5 * vec2(rowXHigh.x + rowXLow.x, rowYHigh.x + rowYLow.x);
    vec2 ey = 0.5 * vec2(rowXHigh.y + rowXLow.y, rowYHigh.y + rowYLow.y);
    vec2 lo = vec2(-exact), hi = vec2(dvec2(boxSize) - exact);
    vec2 reach = abs(ex) + abs(ey);
    if (all(greaterThanEqual(-lo, reach)) && all(greaterThanEqual(hi, reach))) return 1.0;
    if (any(lessThanEqual(hi, -reach)) || any(greaterThanEqual(lo, reach))) return 0.0;
    vec2 poly[8];
    poly[0] = -ex - ey;
    poly[1] = ex - ey;
    poly[2] = ex + ey;
    poly[3] = ey - ex;
    int n = 4;
    // Sides x >= lo.x, y >= lo.y, x <= hi.x, y <= hi.y in turn.
    for (int side = 0; side < 4; ++side) {
        int axis = side & 1;
        float bound = side < 2 ? lo[axis] : hi[axis];
        float inward = side < 2 ? 1.0 : -1.0;
        vec2 kept[8];
        int m = 0;
        for (int i = 0; i < n; ++i) {
            vec2 a = poly[i], b = poly[(i + 1) % n];
            float da = (a[axis] - bound) * inward, db = (b[axis] - bound) * inward;
            if (da >= 0.0) kept[m++] = a;
            if ((da >= 0.0) != (db >= 0.0) && m < 8) kept[m++] = mix(a, b, da / (da - db));
        }
        n = m;
        if (n < 3) return 0.0;
        for (int i = 0; i < n; ++i) poly[i] = kept[i];
    }
    float twiceArea = 0.0;
    for (int i = 0; i < n; ++i) {
        vec2 a = poly[i], b = poly[(i + 1) % n];
        twiceArea += a.x * b.y - a.y * b.x;
    }
    float square = 4.0 * abs(ex.x * ey.y - ex.y * ey.x);
    return square > 0.0 ? clamp(0.5 * abs(twiceArea) / square, 0.0, 1.0) : 0.0;
}

void main()
{
    // Nearest picks and sharp edges are decided in double precision (a
    // float is a few thousandths of a pixel off at a few thousand pixels).
    dvec2 exact = rasterPosition();
    vec2 q = vec2(exact);
    float level; // the coverage in 8-bit steps, as the processor's coverage mask holds it
    if (antialiased != 0 && turned != 0) {
        level = round(turnedBoxCoverage(exact) * 255.0);
    } else if (antialiased != 0) {
        vec2 lo = q * edgeScale;
        vec2 hi = (boxSize - q) * edgeScale;
        vec2 c = clamp(0.5 + min(lo, hi), 0.0, 1.0);
        level = round(c.x * c.y * 255.0);
    } else if (sharpEdgesGiven != 0) {
        dvec4 e = dvec4(sharpEdgesHigh) + dvec4(sharpEdgesLow);
        dvec2 centre = dvec2(gl_FragCoord.xy);
        level = all(greaterThanEqual(centre, e.xy)) && all(lessThan(centre, e.zw)) ? 255.0 : 0.0;
    } else {
        level = all(greaterThanEqual(exact, dvec2(0.0lf))) && all(lessThan(exact, dvec2(boxSize))) ? 255.0 : 0.0;
    }
    // The opacity folded in: coverage and opacity as one 8-bit factor, as
    // the processor scales a drawing by its coverage and alpha at once.
    if (hasCutMask != 0)
        level = floor(level * round(clamp(texelFetch(cutMask, ivec2(gl_FragCoord.xy), 0).r, 0.0, 1.0) * 255.0) / 255.0 + 0.5);
    if (opacity < 1.0) level = floor(level * floor(max(opacity, 0.0) * 255.0 + 0.5) / 255.0 + 0.5);
    float coverage = level / 255.0;
    if (coverage <= 0.0) {
        colour = vec4(0.0);
        return;
    }
    vec2 u = q / levelDivisor;
    vec4 texel;
    if (linearSampling >= 2) {
        texel = highQuality(u, linearSampling == 2);
    } else if (linearSampling != 0) {
        texel = bilinear(u);
    } else {
        texel = texelFetch(source, clampedTexel(ivec2(floor(exact / double(levelDivisor)))), 0);
    }
    if (grayMask != 0) texel = vec4(texel.rrr, 1.0);
    colour = texel * coverage;
}

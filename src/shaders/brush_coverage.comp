// A stroke's coverage integrated continuously along its path, one thread per
// four pixels of a row of one tile. Settled paint (per pixel: the optical
// density of soft tips, the coverage of hard tips) accumulates in `settled`
// over the stroke's runs and stays on the device; `shown` receives the 8-bit
// coverage of settled paint with the tail over it, four pixels to a word
// (rows of ceil(width / 4) words), so the tail is never accumulated and only
// these bytes go back to the processor.
layout(local_size_x = 16, local_size_y = 16) in;

layout(std430, binding = 0) buffer Settled { float settled[]; };
layout(std430, binding = 1) writeonly buffer Shown { uint shown[]; };
layout(std430, binding = 3) readonly buffer Segments { vec4 segments[]; };

uniform vec4 mapping;   // a, b, c, d of the raster-to-document mapping
uniform vec4 geometry;  // document place of the tile's corner; radius; hardness
uniform vec4 canvas;    // document size; antialias width (one raster pixel); deposition spacing
uniform uvec4 counts;   // tile size; settled segments; all segments (settled first)

float segmentDistanceSquared(vec2 p, vec4 s)
{
    vec2 v = s.zw - s.xy;
    float t = clamp(dot(p - s.xy, v) / max(dot(v, v), 1e-12), 0.0, 1.0);
    vec2 d = p - (s.xy + t * v);
    return dot(d, d);
}

float brushCoverage(float squared)
{
    float distance = sqrt(squared);
    float r = geometry.z, hardness = geometry.w;
    if (hardness >= 1.0) return clamp((r - distance) / canvas.z + 0.5, 0.0, 1.0);
    float t = clamp((distance / r - hardness) / (1.0 - hardness), 0.0, 1.0);
    const float floorValue = exp(-2.5);
    return max(0.0, (exp(-2.5 * t * t) - floorValue) / (1.0 - floorValue));
}

float tipDensity(float squared) { return -log(max(1.0 - brushCoverage(squared), 0.001)); }

float segmentDensity(vec2 p, vec4 s)
{
    vec2 v = s.zw - s.xy;
    float L = length(v);
    vec2 q = p - s.xy;
    if (L < 1e-6) return tipDensity(dot(q, q));
    vec2 direction = v / L;
    float projection = dot(q, direction);
    vec2 across = q - projection * direction;
    float perpendicular2 = dot(across, across);
    float r = geometry.z;
    if (perpendicular2 >= r * r) return 0.0;
    float reach = sqrt(r * r - perpendicular2);
    float lo = max(0.0, projection - reach), hi = min(L, projection + reach);
    if (hi <= lo) return 0.0;
    float midpoint = (lo + hi) * 0.5, half_ = (hi - lo) * 0.5;
    const float nodes[4] = float[4](0.1834346425, 0.5255324099, 0.7966664774, 0.9602898565);
    const float weights[4] = float[4](0.3626837834, 0.3137066459, 0.2223810345, 0.1012285363);
    float sum = 0.0;
    for (int k = 0; k < 4; ++k) {
        float a = midpoint - half_ * nodes[k] - projection;
        float b = midpoint + half_ * nodes[k] - projection;
        sum += weights[k] * (tipDensity(perpendicular2 + a * a) + tipDensity(perpendicular2 + b * b));
    }
    return sum * half_ / canvas.w;
}

uint roundedByte(float v) { return uint(clamp(floor(v * 255.0 + 0.5), 0.0, 255.0)); }

uint shownByte(uvec2 pixel)
{
    uint index = pixel.y * counts.x + pixel.x;
    vec2 p = geometry.xy + (float(pixel.x) + 0.5) * mapping.xy + (float(pixel.y) + 0.5) * mapping.zw;
    if (p.x < 0.0 || p.y < 0.0 || p.x >= canvas.x || p.y >= canvas.y) return 0u;
    if (geometry.w >= 1.0) {
        float near = 3.4e38, tailNear = 3.4e38;
        for (uint k = 0u; k < counts.z; ++k) near = min(near, segmentDistanceSquared(p, segments[k]));
        for (uint k = counts.z; k < counts.w; ++k) tailNear = min(tailNear, segmentDistanceSquared(p, segments[k]));
        float value = settled[index];
        if (counts.z > 0u) value = max(value, brushCoverage(near));
        settled[index] = value;
        float tail = counts.w > counts.z ? brushCoverage(tailNear) : 0.0;
        return roundedByte(max(value, tail));
    }
    float value = settled[index];
    for (uint k = 0u; k < counts.z; ++k) value += segmentDensity(p, segments[k]);
    float tail = 0.0;
    for (uint k = counts.z; k < counts.w; ++k) tail += segmentDensity(p, segments[k]);
    settled[index] = min(value, 20.0);
    return roundedByte(1.0 - exp(-min(value + tail, 20.0)));
}

void main()
{
    uvec2 g = gl_GlobalInvocationID.xy;
    uint words = (counts.x + 3u) / 4u;
    if (g.x >= words || g.y >= counts.y) return;
    uint word = 0u;
    for (uint k = 0u; k < 4u; ++k) {
        uint x = g.x * 4u + k;
        if (x < counts.x) word |= shownByte(uvec2(x, g.y)) << (8u * k);
    }
    shown[g.y * words + g.x] = word;
}

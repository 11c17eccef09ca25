// Smudge and liquify steps on a graphics-processor working copy of a layer
// (premultiplied RGBA8). WARP_KERNEL (prepended by the host) picks one:
// 0 pick up, 1 smudge, 2 copy RGBA8, 3 copy RGBA32F, 4 clear RGBA32F, 5 push.
// Every kernel runs over a square grid; threads outside its work return.
layout(local_size_x = 16, local_size_y = 16) in;

uniform ivec2 center;       // brush centre, whole pixels
uniform int radius;         // r: the grid of a dab is (2r + 1)²
uniform ivec2 size;         // the working copy
uniform ivec2 origin;       // top-left pixel of the area a copy or push works in
uniform ivec2 area;         // its width and height
uniform float weightRadius; // the profile reaches 0 at this distance
uniform float hardness;     // 0 … 0.98
uniform float keep;         // smudge strength
uniform vec2 move;          // liquify displacement of this step (strength × travel)

float weight(float u)
{
    if (u >= 1.0) return 0.0;
    if (u <= hardness) return 1.0;
    float t = (1.0 - u) / (1.0 - hardness);
    return t * t * (3.0 - 2.0 * t);
}

float weightAt(ivec2 offset) { return weight(sqrt(float(offset.x * offset.x + offset.y * offset.y)) / weightRadius); }

// Halves away from zero for values ≥ 0, clamped to a byte, as the processor rounds.
vec4 roundedBytes(vec4 v)
{
    vec4 t = floor(v);
    return clamp(t + vec4(greaterThanEqual(v - t, vec4(0.5))), 0.0, 255.0);
}

#if WARP_KERNEL == 0
layout(rgba8, binding = 0) readonly uniform image2D canvasImage;
layout(rgba32f, binding = 1) writeonly uniform image2D carried;
#elif WARP_KERNEL == 1
layout(rgba8, binding = 0) uniform image2D canvasImage;
layout(rgba32f, binding = 1) uniform image2D carried;
#elif WARP_KERNEL == 2
layout(rgba8, binding = 0) readonly uniform image2D fromImage;
layout(rgba8, binding = 1) writeonly uniform image2D toImage;
#elif WARP_KERNEL == 3
layout(rgba32f, binding = 0) readonly uniform image2D fromImage;
layout(rgba32f, binding = 1) writeonly uniform image2D toImage;
#elif WARP_KERNEL == 4
layout(rgba32f, binding = 0) writeonly uniform image2D toImage;
#elif WARP_KERNEL == 5
layout(rgba32f, binding = 0) writeonly uniform image2D offsets;
layout(rgba32f, binding = 1) readonly uniform image2D before;
layout(rgba8, binding = 2) readonly uniform image2D original;
layout(rgba8, binding = 3) writeonly uniform image2D canvasImage;
#endif

vec4 bytesAt(ivec2 p)
{
#if WARP_KERNEL == 0 || WARP_KERNEL == 1
    return floor(imageLoad(canvasImage, p) * 255.0 + 0.5);
#elif WARP_KERNEL == 5
    return floor(imageLoad(original, p) * 255.0 + 0.5);
#else
    return vec4(0.0);
#endif
}

void main()
{
    ivec2 gid = ivec2(gl_GlobalInvocationID.xy);
#if WARP_KERNEL == 0
    int side = 2 * radius + 1;
    if (gid.x >= side || gid.y >= side) return;
    ivec2 p = center + gid - ivec2(radius);
    bool inside = all(greaterThanEqual(p, ivec2(0))) && all(lessThan(p, size));
    imageStore(carried, gid, inside ? bytesAt(p) : vec4(0.0));
#elif WARP_KERNEL == 1
    int side = 2 * radius + 1;
    if (gid.x >= side || gid.y >= side) return;
    ivec2 offset = gid - ivec2(radius);
    ivec2 p = center + offset;
    if (any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, size))) return;
    float w = weightAt(offset);
    if (!(w > 0.0)) return;
    vec4 under = bytesAt(p);
    vec4 held = imageLoad(carried, gid);
    float k = w * keep;
    vec4 painted = under + (held - under) * k;
    imageStore(canvasImage, p, roundedBytes(painted) / 255.0);
    imageStore(carried, gid, painted);
#elif WARP_KERNEL == 2 || WARP_KERNEL == 3
    if (gid.x >= area.x || gid.y >= area.y) return;
    imageStore(toImage, gid, imageLoad(fromImage, origin + gid));
#elif WARP_KERNEL == 4
    if (gid.x >= area.x || gid.y >= area.y) return;
    imageStore(toImage, gid, vec4(0.0));
#elif WARP_KERNEL == 5
    int side = 2 * radius + 1;
    if (gid.x >= side || gid.y >= side) return;
    ivec2 offset = gid - ivec2(radius);
    ivec2 p = center + offset;
    if (any(lessThan(p, origin)) || any(greaterThanEqual(p, origin + area))) return;
    float w = weightAt(offset);
    if (!(w > 0.0)) return;
    float sx = min(float(area.x - 1), max(0.0, float(p.x - origin.x) - move.x * w));
    float sy = min(float(area.y - 1), max(0.0, float(p.y - origin.y) - move.y * w));
    int ix = min(area.x - 2, int(sx)), iy = min(area.y - 2, int(sy));
    if (ix < 0 || iy < 0) return; // an area one pixel wide or high, as on the processor
    float fx = sx - float(ix), fy = sy - float(iy);
    vec2 b00 = imageLoad(before, ivec2(ix, iy)).xy, b10 = imageLoad(before, ivec2(ix + 1, iy)).xy;
    vec2 b01 = imageLoad(before, ivec2(ix, iy + 1)).xy, b11 = imageLoad(before, ivec2(ix + 1, iy + 1)).xy;
    vec2 topOffset = b00 * (1.0 - fx) + b10 * fx, bottomOffset = b01 * (1.0 - fx) + b11 * fx;
    vec2 moved = topOffset * (1.0 - fy) + bottomOffset * fy - move * w;
    imageStore(offsets, p, vec4(moved, 0.0, 0.0));
    vec2 source = clamp(vec2(p) + moved, vec2(0.0), vec2(size - ivec2(1)));
    ivec2 i = max(min(ivec2(source), size - ivec2(2)), ivec2(0));
    vec2 f = source - vec2(i);
    ivec2 i1 = min(i + ivec2(1), size - ivec2(1));
    vec4 c00 = bytesAt(i), c10 = bytesAt(ivec2(i1.x, i.y)), c01 = bytesAt(ivec2(i.x, i1.y)), c11 = bytesAt(i1);
    vec4 top = c00 * (1.0 - f.x) + c10 * f.x, bottom = c01 * (1.0 - f.x) + c11 * f.x;
    imageStore(canvasImage, p, roundedBytes(top * (1.0 - f.y) + bottom * f.y) / 255.0);
#endif
}

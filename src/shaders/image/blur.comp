// The blur adjustments on premultiplied RGBA8 pixels, summed as the
// processor's kernels sum them (kernels/blur): the Gaussian along the rows
// into floats, then down the columns rounded to a level; the motion blur's
// taps along its line in one pass, rounded. Beyond the source's extent
// everything is transparent (zero). BLUR_PASS (prepended by the host) picks
// the pass: 0 Gaussian rows, 1 Gaussian columns, 2 motion.
layout(local_size_x = 16, local_size_y = 16) in;

uniform sampler2D source;  // pass 0, 2: the input's RGBA8 levels; pass 1: the rows' sums
uniform sampler2D weights; // passes 0, 1: R32F w[0] … w[reach]; pass 2: RGBA32F taps (dx, dy, w, 0)
uniform int reach;         // passes 0, 1: the kernel's reach; pass 2: the number of tap pairs
uniform float centreWeight; // pass 2
uniform ivec2 offset;      // the source texel of output texel (0, 0)
uniform ivec2 size;        // the output's size

#if BLUR_PASS == 0
layout(rgba32f, binding = 0) writeonly uniform image2D result;
#else
layout(rgba8, binding = 0) writeonly uniform image2D result;
#endif

vec4 levels(ivec2 p)
{
    if (any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, textureSize(source, 0)))) return vec4(0.0);
#if BLUR_PASS == 1
    return texelFetch(source, p, 0);
#else
    return round(texelFetch(source, p, 0) * 255.0);
#endif
}

// The processor's rounding: the sum plus a half, cut to 0 … 255, truncated.
vec4 rounded(vec4 sum) { return floor(clamp(sum + 0.5, 0.0, 255.0)); }

void main()
{
    const ivec2 g = ivec2(gl_GlobalInvocationID.xy);
    if (g.x >= size.x || g.y >= size.y) return;
    const ivec2 p = g + offset;
#if BLUR_PASS == 2
    vec4 acc = centreWeight * levels(p);
    for (int i = 0; i < reach; ++i) {
        const vec4 tap = texelFetch(weights, ivec2(i, 0), 0);
        const ivec2 d = ivec2(tap.xy);
        acc += tap.z * (levels(p + d) + levels(p - d));
    }
    imageStore(result, g, rounded(acc) / 255.0);
#else
#if BLUR_PASS == 0
    const ivec2 step = ivec2(1, 0);
#else
    const ivec2 step = ivec2(0, 1);
#endif
    vec4 acc = levels(p) * texelFetch(weights, ivec2(0, 0), 0).r;
    for (int k = 1; k <= reach; ++k)
        acc += (levels(p + k * step) + levels(p - k * step)) * texelFetch(weights, ivec2(k, 0), 0).r;
#if BLUR_PASS == 0
    imageStore(result, g, acc);
#else
    imageStore(result, g, rounded(acc) / 255.0);
#endif
#endif
}

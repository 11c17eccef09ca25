// Add Noise and film grain on the graphics processor, in place on rows of
// premultiplied RGBA8 words (red in the lowest byte). The hash, the constants
// and the amplitude laws are the processor kernels' own, so the same seed and
// position give the same pattern. NOISE_KERNEL (prepended by the host) picks
// the kernel: 0 noise, 1 grain.
layout(local_size_x = 16, local_size_y = 16) in;

#ifdef NOISE_ON_IMAGE
// A composed region's RGBA8 texture, its bytes read as one word a pixel.
layout(r32ui, binding = 0) uniform uimage2D pixels;
#else
layout(std430, binding = 0) buffer Pixels { uint words[]; };
#endif

uniform uvec2 size;        // width, height of the buffer
// Noise
uniform float spread;      // amount / 100 × 127.5
uniform uint gaussian;
uniform uint monochromatic;
uniform uint seed;
uniform uvec2 corner;      // noise-field place of the first pixel, wrapped to 32 bits
// Grain (positions in double precision, as on the processor)
uniform float strength;    // amount × 0.35 × 255
uniform float roughness;   // 0 … 1: coarse octave alone … fine octave alone
uniform dvec2 cells;       // fine, coarse cell sizes
uniform uvec2 mixing;      // fine, coarse seeds of the lattice
uniform dvec2 origin;      // grain position of the buffer's top-left corner
uniform double scale;      // grain units per pixel

uint loadWord(uvec2 g)
{
#ifdef NOISE_ON_IMAGE
    return imageLoad(pixels, ivec2(g)).r;
#else
    return words[g.y * size.x + g.x];
#endif
}

void storeWord(uvec2 g, uint word)
{
#ifdef NOISE_ON_IMAGE
    imageStore(pixels, ivec2(g), uvec4(word, 0u, 0u, 0u));
#else
    words[g.y * size.x + g.x] = word;
#endif
}

uint mix32(uint x)
{
    x ^= x >> 16; x *= 0x7feb352du; x ^= x >> 15; x *= 0x846ca68bu; x ^= x >> 16;
    return x;
}

float unit(uint k) { return float(mix32(k) >> 8) * (1.0 / 16777216.0); }

// Low 32 bits of an integral double of any size (cells far beyond the 32-bit
// range keep hashing as on the processor).
uint low32(double c)
{
    double wrapped = c - 4294967296.0LF * floor(c / 4294967296.0LF);
    return uint(wrapped);
}

float lattice(uint i, uint row)
{
    uint h = mix32((i * 0x9e3779b1u) ^ row);
    return (float(h >> 16) / 65535.0 + float(h & 0xFFFFu) / 65535.0) - 1.0;
}

float smoothed(float f) { return (f * f) * (3.0 - 2.0 * f); }

float octave(double u, double v, double cell, uint mixed)
{
    double gx = u / cell, gy = v / cell;
    double i = floor(gx), j = floor(gy);
    uint il = low32(i), jl = low32(j);
    float sx = smoothed(float(gx - i)), sy = smoothed(float(gy - j));
    uint r0 = mix32((jl * 0x85ebca77u) ^ mixed), r1 = mix32(((jl + 1u) * 0x85ebca77u) ^ mixed);
    float n00 = lattice(il, r0), n10 = lattice(il + 1u, r0), n01 = lattice(il, r1), n11 = lattice(il + 1u, r1);
    float top = n00 + (n10 - n00) * sx;
    float bottom = n01 + (n11 - n01) * sx;
    return (top + (bottom - top) * sy) * 1.6;
}

void main()
{
    uvec2 g = gl_GlobalInvocationID.xy;
    if (g.x >= size.x || g.y >= size.y) return;
    uint word = loadWord(g);
    uint ai = word >> 24;
    if (ai == 0u) return; // transparent pixels keep their bytes
    float a = float(ai);
    vec3 c = vec3(float(word & 255u), float((word >> 8) & 255u), float((word >> 16) & 255u));
    uvec3 outBytes;
#if NOISE_KERNEL == 0
    uint rowHash = mix32((corner.y + g.y) * 0x85ebca6bu);
    uint colHash = (corner.x + g.x) * 0x9e3779b9u;
    uint base = mix32(mix32(rowHash ^ colHash) ^ seed);
    uint offsets[3] = uint[3](0u, 0x9e3779b9u, 0x3c6ef372u);
    for (int k = 0; k < 3; ++k) {
        uint key = monochromatic == 1u ? base : base + offsets[k];
        float n;
        if (gaussian == 1u) {
            float u1 = unit(key), u2 = unit(key ^ 0x68e31da4u);
            n = cos(6.2831855 * u2) * sqrt(-2.0 * log(1.0 - u1)) * spread * 0.6666667;
        } else {
            n = (2.0 * unit(key) - 1.0) * spread;
        }
        float v = c[k] * 255.0 / a + n;
        v = v > 0.0 ? min(v, 255.0) : 0.0;
        // halves away from zero of a non-negative value, as the processor rounds
        float x = v * a / 255.0;
        float t = floor(x);
        outBytes[k] = uint(min(t + (x - t >= 0.5 ? 1.0 : 0.0), 255.0));
    }
#else
    double v = (double(g.y) + 0.5LF) * scale + origin.y;
    double u = (double(g.x) + 0.5LF) * scale + origin.x;
    float fine = octave(u, v, cells.x, mixing.x);
    float coarse = octave(u, v, cells.y, mixing.y);
    float grain = coarse + (fine - coarse) * roughness;
    vec3 straight = c * (255.0 / a);
    float Y = (0.2126 * straight.r + 0.7152 * straight.g + 0.0722 * straight.b) / 255.0;
    float l = min(1.0, Y);
    float weight = (2.4 * l) * (1.0 - l) + 0.4;
    float delta = weight * (grain * strength);
    float back = a / 255.0;
    for (int k = 0; k < 3; ++k) {
        float clamped = min(max(0.0, straight[k] + delta), 255.0);
        outBytes[k] = uint(clamped * back + 0.5);
    }
#endif
    storeWord(g, outBytes.r | (outBytes.g << 8) | (outBytes.b << 16) | (word & 0xFF000000u));
}

#version 430 core
// One axis of a raster's reduction by `factor` (a power of two), the
// processor's reduction filter: Lanczos-3 widened by the factor, so every
// source pixel contributes, on premultiplied values. Output pixel o is
// centred on the source point (o + 0.5) x factor. Colour sees transparent
// pixels beyond the edges, so edges fade as on the processor's canvas; a mask
// repeats its edge pixels, so white stays white there. The reduced grid may
// start `shift` pixels before the source (transparent there), so that its
// pixels lie on another grid than the source's corner. A mask given a gray
// `beyond` is read as a piece of a painted mask is: cut to a window of the
// reduced grid's full size whose edge pixels repeat past it, and that gray
// past the source's edges inside it. The first pass (rows)
// writes floats; the second (columns) clamps the overshoot (alpha to 0...1,
// colour to its alpha) into the 8-bit level.
// A part of a level may be made alone: the source is then a window of the
// raster starting at raster pixel `sourceOrigin` along this pass's axis (the
// raster being `extent` pixels long there, so its edges stay where they are),
// and fragment 0 is level pixel `outOrigin`. The taps and their order are
// those of the whole reduction, so the part is the same bytes.
layout(binding = 0) uniform sampler2D source;
uniform int factor;
uniform int vertical; // 0: along rows, 1: along columns
uniform int isMask;
uniform int last;     // the second pass: clamp
uniform int shift;    // along this pass's axis, source pixel 0 lies at this pixel of the reduced grid's full size
uniform int hasBeyond; // a mask's gray past its edges within the window
uniform float beyond;
uniform int windowStart; // along this pass's axis: first and end pixel of the reduced grid's full size
uniform int windowEnd;
uniform int sourceOrigin; // along this pass's axis: the raster pixel at texel 0 of `source`
uniform int extent;       // along this pass's axis: the raster's length
uniform int outOrigin;    // along this pass's axis: the level pixel at fragment 0
out vec4 colour;

float lanczos3(float x)
{
    x = abs(x);
    if (x < 1e-6) return 1.0;
    if (x >= 3.0) return 0.0;
    float px = 3.14159265358979 * x;
    return 3.0 * sin(px) * sin(px / 3.0) / (px * px);
}

void main()
{
    ivec2 o = ivec2(gl_FragCoord.xy);
    int along = (vertical == 1 ? o.y : o.x) + outOrigin;
    float f = float(factor);
    float centre = (float(along) + 0.5) * f;
    int first = int(floor(centre - 3.0 * f));
    int end = int(ceil(centre + 3.0 * f));
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int j = first; j <= end; ++j) {
        float w = lanczos3((float(j) + 0.5 - centre) / f);
        if (w == 0.0) continue;
        total += w;
        if (hasBeyond == 1) {
            int s = clamp(j, windowStart, windowEnd - 1) - shift;
            if (s < 0 || s >= extent) {
                sum += w * vec4(beyond, 0.0, 0.0, 1.0);
                continue;
            }
            s -= sourceOrigin;
            ivec2 at = vertical == 1 ? ivec2(o.x, s) : ivec2(s, o.y);
            sum += w * texelFetch(source, at, 0);
            continue;
        }
        int s = j - shift;
        if (s < 0 || s >= extent) {
            if (isMask == 0) continue;
            s = clamp(s, 0, extent - 1);
        }
        s -= sourceOrigin;
        ivec2 at = vertical == 1 ? ivec2(o.x, s) : ivec2(s, o.y);
        sum += w * texelFetch(source, at, 0);
    }
    sum /= total;
    if (last == 0) {
        colour = sum;
    } else if (isMask == 1) {
        colour = vec4(clamp(sum.r, 0.0, 1.0), 0.0, 0.0, 1.0);
    } else {
        float a = clamp(sum.a, 0.0, 1.0);
        colour = vec4(clamp(sum.rgb, vec3(0.0), vec3(a)), a);
    }
}

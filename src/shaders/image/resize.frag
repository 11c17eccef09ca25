#version 430 core
// One axis of the processor's high-quality resize of a part of a raster to
// any size: output pixel o is centred on the source point origin + (o + 0.5)
// x step, `step` source pixels per output pixel; Lanczos-3 widened by the
// step where it reduces, so every source pixel contributes, its weights
// normalised over the taps, edge pixels repeated. The first pass (rows)
// writes floats; the second (columns) rounds the limited sum into whole
// levels, as the processor stores it. The source is the texture's part at
// (windowX, windowY) of windowWidth × windowHeight pixels, as a texture of
// that part alone.
layout(binding = 0) uniform sampler2D source;
uniform float origin;
uniform float step;
uniform int windowX, windowY, windowWidth, windowHeight;
uniform int firstRow; // the part's row of output row 0 along rows
uniform int vertical; // 0: along rows, 1: along columns
uniform int last;     // the second pass: round into levels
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
    int along = vertical == 1 ? o.y : o.x;
    int extent = vertical == 1 ? windowHeight : windowWidth;
    float widen = max(1.0, step);
    float centre = origin + (float(along) + 0.5) * step;
    int first = int(ceil(centre - 0.5 - 3.0 * widen));
    int end = int(floor(centre - 0.5 + 3.0 * widen));
    vec4 sum = vec4(0.0);
    float total = 0.0;
    for (int j = first; j <= end; ++j) {
        float w = lanczos3((float(j) + 0.5 - centre) / widen);
        total += w;
        int s = clamp(j, 0, extent - 1);
        ivec2 at = vertical == 1 ? ivec2(o.x, s) : ivec2(s, o.y + firstRow);
        sum += w * texelFetch(source, ivec2(windowX, windowY) + at, 0);
    }
    sum /= total;
    if (last == 0) {
        colour = sum;
    } else {
        float a = round(clamp(sum.a, 0.0, 1.0) * 255.0);
        colour = vec4(clamp(round(sum.rgb * 255.0), vec3(0.0), vec3(a)), a) / 255.0;
    }
}

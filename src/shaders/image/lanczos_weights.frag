#version 430 core
// The Lanczos taps of each target row (or column) of a placement that keeps
// the axes, for image/columns.frag and image/place.frag to read instead of
// weighing every tap of every pixel: row i of the table is target pixel i
// along the axis; texel 0 holds its first tap, the number of taps, its raster
// position (as a float) and whether that lies inside the box, texel
// g + 1 the weights of taps 4g ... 4g + 3 (one fetch for four), normalised
// over the taps as place.frag normalises them. The position is taken as
// place.frag takes it.
uniform vec3 rowHigh, rowLow; // target pixel along the axis to raster pixels (x term only)
uniform float levelDivisor;
uniform float reach;
uniform float boxExtent; // the box's side along the axis, raster pixels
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

void main()
{
    dvec3 p = dvec3(double(gl_FragCoord.y), 0.0lf, 1.0lf);
    double q = dot(dvec3(rowHigh) + dvec3(rowLow), p);
    double whole = roundEven(q);
    if (abs(q - whole) <= 1e-9lf * max(1.0lf, abs(q))) q = whole;
    float u = float(q) / levelDivisor;
    int lo = int(ceil(u - 0.5 - lobes * reach));
    int hi = int(floor(u - 0.5 + lobes * reach));
    int t = int(gl_FragCoord.x);
    if (t == 0) {
        colour = vec4(float(lo), float(hi - lo + 1), float(q), q >= 0.0lf && q < double(boxExtent) ? 1.0 : 0.0);
        return;
    }
    float total = 0.0;
    for (int j = lo; j <= hi; ++j) total += lanczos((float(j) + 0.5 - u) / reach);
    vec4 w = vec4(0.0);
    for (int i = 0; i < 4; ++i) {
        int j = lo + 4 * (t - 1) + i;
        if (j <= hi) w[i] = lanczos((float(j) + 0.5 - u) / reach) / total;
    }
    colour = w;
}

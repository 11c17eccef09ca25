#version 430 core
// One frame of the canvas in surface pixels (row 0 at the top): the dark
// ground, the soft shadow under the document, the checkerboard, the composed
// layer stack and the faint outline. Every shape covers a pixel by the area
// it shares with it, as the processor's rasteriser does, and each layer of
// paint is rounded to 8 bits as the processor's bitmap rounds it, so both
// paths agree on fractional edges and on the shadow's steps.
layout(binding = 0) uniform sampler2D stack;
// Per document pixel: the stack pixel each surface column / row shows (one
// row each, worked out as the processor picks it).
layout(binding = 1) uniform sampler2D nearestColumns;
layout(binding = 2) uniform sampler2D nearestRows;
uniform vec4 canvasRect;   // the document rectangle, surface pixels
uniform float pointScale;  // surface pixels per view point
uniform int hasCanvas;
uniform vec4 stackRect;    // where the stack texture lies: surface pixels, or document pixels when perPixel
uniform int perPixel;      // 1: the stack holds document pixels, enlarged without smoothing
uniform vec2 documentOrigin; // surface position of document pixel (0, 0)
uniform float zoom;        // surface pixels per document pixel
uniform vec4 visibleRect;  // where the stack is shown (clipped to), surface pixels
out vec4 colour;

const float ground = 0.105;
const float canvasGround = 0.3;
const float checker = 0.35;

float overlap(vec4 pixel, vec4 r)
{
    vec2 lo = max(pixel.xy, r.xy);
    vec2 hi = min(pixel.xy + pixel.zw, r.xy + r.zw);
    vec2 d = max(hi - lo, vec2(0.0));
    return d.x * d.y;
}

// Coverage of the checker cells (i + j even) of side `side` from the
// document's corner: the cells that reach into the document, whole — the
// last column and row run past its far edges, as the processor fills them
// uncut and clips them to the document (which `inside` does here), so a
// partly covered last pixel is not cut twice.
float checkerCoverage(vec4 pixel, vec4 document, float side)
{
    vec2 origin = document.xy;
    vec2 cells = ceil(document.zw / side);
    float sum = 0.0;
    vec2 first = floor((pixel.xy - origin) / side);
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
            vec2 cell = first + vec2(dx, dy);
            if (any(lessThan(cell, vec2(0.0))) || any(greaterThanEqual(cell, cells)) ||
                mod(cell.x + cell.y, 2.0) != 0.0)
                continue;
            sum += overlap(pixel, vec4(origin + cell * side, side, side));
        }
    return sum;
}

// A colour value in whole levels as the processor stores it: halves up
// (GLSL leaves the direction of round() at a half to the implementation;
// 0.3 is 76.5 levels).
float level(float v) { return floor(v * 255.0 + 0.5); }

// Coverage (0...1) as the processor's 8-bit coverage mask holds it.
float coverageLevel(float v) { return round(255.0 * clamp(v, 0.0, 1.0)); }
// Two 8-bit factors (0...255) multiplied into one, rounded.
float times(float a, float b) { return round(a * b / 255.0); }

// `top` (premultiplied, 0...255 levels) over `under`, rounded to whole levels.
vec3 over(vec3 top, float topAlpha, vec3 under) { return round(top + under * (255.0 - topAlpha) / 255.0); }

void main()
{
    vec2 p = floor(gl_FragCoord.xy);
    vec4 pixel = vec4(p, 1.0, 1.0);
    vec3 c = vec3(level(ground));
    if (hasCanvas == 1) {
        // Seven rectangles growing outwards, each adding a little darkness.
        for (int i = 7; i >= 1; --i) {
            float grow = 2.0 * float(i) * pointScale;
            vec4 r = vec4(canvasRect.xy + vec2(-grow, 3.0 * pointScale - grow), canvasRect.zw + 2.0 * grow);
            float a = times(level(0.35 / 7.0), coverageLevel(overlap(pixel, r)));
            c = over(vec3(0.0), a, c);
        }
        // Inside the document's rectangle, each piece is laid down through
        // the rectangle's coverage, as the processor clips to it; the gray
        // under the checkerboard is the rectangle itself, so its edge
        // pixels are covered twice over (clip and shape).
        // Every fill is counted in the processor's 8-bit steps: the colour's
        // premultiplied levels, the shape's and the clip's coverage each
        // rounded, multiplied into one coverage, the colour scaled by it into
        // whole levels before it is laid down. Left in parts, a corner pixel
        // of the document on parts of a pixel came out up to 3 levels lighter.
        float inside = overlap(pixel, canvasRect);
        if (inside > 0.0) {
            float clip = coverageLevel(inside);
            float cover = times(clip, clip);
            c = over(vec3(times(level(canvasGround), cover)), cover, c);
            float cells = times(coverageLevel(checkerCoverage(pixel, canvasRect, 10.0 * pointScale)), clip);
            c = over(vec3(times(level(checker), cells)), cells, c);
            vec4 s = vec4(0.0);
            float shown = overlap(pixel, visibleRect);
            if (shown > 0.0) {
                ivec2 t;
                if (perPixel == 1)
                    t = ivec2(texelFetch(nearestColumns, ivec2(int(p.x), 0), 0).r,
                              texelFetch(nearestRows, ivec2(int(p.y), 0), 0).r);
                else
                    t = ivec2(p - stackRect.xy);
                // Enlarged per document pixel, the stack's own edges may fall
                // inside a surface pixel: they cover it only in part, as the
                // processor's drawing of the enlarged picture does, besides
                // the document rectangle's coverage.
                float drawn = 1.0;
                if (perPixel == 1)
                    drawn = overlap(pixel, vec4(documentOrigin + stackRect.xy * zoom, stackRect.zw * zoom));
                // A pixel centre on the stack's far edge reads its last pixel.
                if (perPixel == 1 && drawn > 0.0) t = clamp(t, ivec2(0), ivec2(stackRect.zw) - 1);
                if (all(greaterThanEqual(t, ivec2(0))) && all(lessThan(t, ivec2(stackRect.zw))))
                    // The document's clip is an 8-bit mask on the processor.
                    s = round(texelFetch(stack, t, 0) * 255.0 * (clip / 255.0) * shown * drawn);
            }
            c = over(s.rgb, s.a, c);
        }
        // The outline: one surface pixel centred on the document's edge. The
        // processor strokes it as one path whose sides overlap at the
        // corners; its fill counts the overlap once, as these four pieces do.
        vec4 d = canvasRect;
        float band = overlap(pixel, vec4(d.x - 0.5, d.y - 0.5, d.z + 1.0, 1.0)) +
                     overlap(pixel, vec4(d.x - 0.5, d.y + d.w - 0.5, d.z + 1.0, 1.0)) +
                     overlap(pixel, vec4(d.x - 0.5, d.y + 0.5, 1.0, d.w - 1.0)) +
                     overlap(pixel, vec4(d.x + d.z - 0.5, d.y + 0.5, 1.0, d.w - 1.0));
        float a = times(level(0.13), coverageLevel(band));
        c = over(vec3(a), a, c);
    }
    colour = vec4(c / 255.0, 1.0);
}

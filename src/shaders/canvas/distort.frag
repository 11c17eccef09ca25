#version 430 core
// A raster warped onto a four-corner quad, drawn into the quad's bounding box
// (output pixels). Each pixel centre goes through the projective map back to
// the raster and is sampled bilinearly from its four neighbours, zero outside
// the raster, with the fractions taken in 256ths: the processor's warp, so the
// quad's edges fade over the same half pixel.
layout(binding = 0) uniform sampler2D source;
uniform mat3 boxToSource; // box pixels (centres at .5) to raster pixels (centres at .5)
out vec4 colour;

vec4 at(ivec2 p, ivec2 size)
{
    if (p.x < 0 || p.y < 0 || p.x >= size.x || p.y >= size.y) return vec4(0.0);
    return texelFetch(source, p, 0);
}

void main()
{
    ivec2 size = textureSize(source, 0);
    vec3 h = boxToSource * vec3(gl_FragCoord.xy, 1.0);
    if (h.z <= 0.0) {
        colour = vec4(0.0);
        return;
    }
    vec2 u = clamp(h.xy / h.z - 0.5, vec2(-4.0), vec2(1e9));
    vec2 f = floor(u);
    vec2 t = floor((u - f) * 256.0 + 0.5) / 256.0;
    ivec2 p = ivec2(f);
    vec4 top = mix(at(p, size), at(p + ivec2(1, 0), size), t.x);
    vec4 bottom = mix(at(p + ivec2(0, 1), size), at(p + ivec2(1, 1), size), t.x);
    colour = mix(top, bottom, t.y);
}

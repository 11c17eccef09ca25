#version 430 core
// The first content of a stroke's texture: a uniform background (a mask's
// gray, or transparent), with the pixels the stroke starts from stretched
// over the source rectangle.
layout(binding = 0) uniform sampler2D source;
uniform int hasSource;
uniform vec4 background;
uniform vec4 sourceRect; // x, y, width, height in stroke pixels
out vec4 colour;

void main()
{
    vec2 p = gl_FragCoord.xy;
    colour = background;
    if (hasSource == 1 && p.x >= sourceRect.x && p.y >= sourceRect.y && p.x < sourceRect.x + sourceRect.z &&
        p.y < sourceRect.y + sourceRect.w) {
        vec2 uv = (p - sourceRect.xy) / sourceRect.zw;
        vec4 s = texture(source, uv);
        colour = s + colour * (1.0 - s.a);
    }
}

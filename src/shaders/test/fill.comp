#version 430 core
// Writes each pixel's coordinates and a constant, so a test can see that a
// compute program ran over exactly the texture it was given.
layout(local_size_x = 8, local_size_y = 8) in;
layout(rgba32f, binding = 0) uniform writeonly image2D target;
uniform float level;

void main()
{
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(target)))) return;
    imageStore(target, p, vec4(float(p.x), float(p.y), level, 1.0));
}

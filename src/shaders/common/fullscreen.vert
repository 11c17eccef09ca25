#version 430 core
// One triangle that covers the whole target; fragment programs work from
// gl_FragCoord (pixel centres at .5, row 0 at the top of our textures).
void main()
{
    vec2 p = vec2(gl_VertexID & 1, gl_VertexID >> 1) * 4.0 - 1.0;
    gl_Position = vec4(p, 0.0, 1.0);
}

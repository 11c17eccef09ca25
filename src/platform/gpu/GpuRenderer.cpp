#include "platform/gpu/GpuRenderer.h"

#include "platform/gpu/GpuContext.h"
#include "platform/gpu/ShaderSources.h"

#include <QOpenGLFunctions_4_3_Core>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

namespace lv::gpu {

namespace {

constexpr const char* fullscreenVertex = "common/fullscreen.vert";
constexpr const char* placeFragment = "image/place.frag";
constexpr const char* nodeFragment = "image/node.frag";
constexpr const char* columnsFragment = "image/columns.frag";
constexpr const char* weightsFragment = "image/lanczos_weights.frag";
constexpr const char* presummedFragment = "image/place_presummed.frag";

// The node shader's operations (image/node.frag).
enum NodeOp : int {
    opCopy = 0, opBlend = 1, opMaskedByRed = 2, opMaskedByAlpha = 3, opOpacity = 4, opOpaque = 5,
    opRedToGray = 6, opCube = 7, opCurves = 8, opConstant = 9, opCrop = 10, opAlphaOne = 11,
};

// Units the node shader samples from.
enum Unit : int { unitA = 0, unitB = 1, unitC = 2, unitCube = 3, unitCurves = 4 };

// A double as a float and the float of what it leaves (about 48 bits).
std::array<float, 2> splitDouble(double v)
{
    const float high = float(v);
    return {high, float(v - double(high))};
}

// A row (x, y, z) of doubles as the two float uniforms `<name>High` and `<name>Low`.
void setSplitRow(const GpuProgram& prog, const std::string& name, double x, double y, double z)
{
    const auto sx = splitDouble(x), sy = splitDouble(y), sz = splitDouble(z);
    prog.setVec3((name + "High").c_str(), sx[0], sy[0], sz[0]);
    prog.setVec3((name + "Low").c_str(), sx[1], sy[1], sz[1]);
}

// The part of a placed raster's texture that stands for it: x, y, width, height.
std::array<int64_t, 4> levelWindow(const GpuPlacedRaster& p)
{
    if (p.windowWidth > 0 && p.windowHeight > 0) return {p.windowX, p.windowY, p.windowWidth, p.windowHeight};
    return {0, 0, p.texture->width(), p.texture->height()};
}

// The level columns (first, count) whose Lanczos taps the target pixels of
// `region` reach across, for a placement that keeps the axes (`inverse`:
// output to raster pixels), cut to the level's columns (a tap beyond them
// repeats the edge column). A column to spare on each side: the shader
// takes the position in floats.
std::pair<int64_t, int64_t> lanczosColumns(const GpuPlacedRaster& p, const gfx::AffineTransform& inverse,
                                           const gfx::IntRect& region)
{
    const double divisor = std::ldexp(1.0, p.level);
    const double reach = 3 * std::max(1.0, p.lanczosReachX);
    const double a = (inverse.a * (double(region.x) + 0.5) + inverse.tx) / divisor;
    const double b = (inverse.a * (double(region.maxX()) - 0.5) + inverse.tx) / divisor;
    const int64_t last = levelWindow(p)[2] - 1;
    const auto cut = [&](double v) { return std::clamp<int64_t>(int64_t(std::clamp(v, -1e15, 1e15)), 0, last); };
    const int64_t first = cut(std::floor(std::min(a, b) - 0.5 - reach) - 2);
    const int64_t end = cut(std::ceil(std::max(a, b) - 0.5 + reach) + 2);
    return {first, end - first + 1};
}

} // namespace

struct GpuRenderer::Slot {
    int uses = 0;
    std::shared_ptr<GpuFramebuffer> drawn;
};

GpuRenderer::GpuRenderer(std::shared_ptr<GpuContext> context, TextureFormat intermediate)
    : context_(std::move(context)), intermediate_(intermediate)
{
}

GpuRenderer::~GpuRenderer()
{
    if (!context_ || !context_->makeCurrent()) return;
    auto& gl = context_->gl();
    for (auto& [key, lookup] : lookups_)
        if (lookup.cube) gl.glDeleteTextures(1, &lookup.cube);
    if (emptyTexture_) gl.glDeleteTextures(1, &emptyTexture_);
}

void GpuRenderer::replaceShaderSource(const std::string& name, std::string source)
{
    replaced_[name] = std::move(source);
    programs_.clear();
}

Expected<const GpuProgram*, GpuError> GpuRenderer::program(const std::string& vertex, const std::string& fragment)
{
    const std::string key = vertex + "|" + fragment;
    if (const auto hit = programs_.find(key); hit != programs_.end()) return &hit->second;
    const auto text = [&](const std::string& name) -> std::string {
        if (const auto r = replaced_.find(name); r != replaced_.end()) return r->second;
        return std::string(embeddedShader(name));
    };
    GpuProgram built = LV_TRY(GpuProgram::graphicsFromSource(context_, text(vertex), text(fragment), fragment));
    return &programs_.emplace(key, std::move(built)).first->second;
}

Expected<const GpuProgram*, GpuError> GpuRenderer::computeProgram(const std::string& name, const std::string& defines)
{
    const std::string key = "compute|" + name + "|" + defines;
    if (const auto hit = programs_.find(key); hit != programs_.end()) return &hit->second;
    std::string body;
    if (const auto replaced = replaced_.find(name); replaced != replaced_.end()) {
        body = replaced->second;
    } else {
        auto resolved = shaderSource(name);
        if (!resolved) return unexpected(gpuError(GpuError::Kind::compileFailed, resolved.error()));
        body = std::move(*resolved);
    }
    // Compute sources carry no version line: it and the defines go first.
    const std::string text = "#version 430 core\n" + defines + "#line 1\n" + body;
    GpuProgram built = LV_TRY(GpuProgram::computeFromSource(context_, text, name));
    return &programs_.emplace(key, std::move(built)).first->second;
}

Expected<std::shared_ptr<GpuFramebuffer>, GpuError> GpuRenderer::acquire(int64_t width, int64_t height)
{
    for (size_t i = 0; i < pool_.size(); ++i)
        if (pool_[i]->width() == width && pool_[i]->height() == height) {
            auto found = std::move(pool_[i]);
            pool_.erase(pool_.begin() + std::ptrdiff_t(i));
            return found;
        }
    GpuFramebuffer made = LV_TRY(GpuFramebuffer::create(context_, width, height, intermediate_));
    return std::make_shared<GpuFramebuffer>(std::move(made));
}

void GpuRenderer::giveBack(std::shared_ptr<GpuFramebuffer> framebuffer)
{
    // A handful is enough for the depth of a frame's graph; the rest go.
    // A framebuffer a shared node still holds for its other readers stays out.
    constexpr size_t kept = 12;
    if (framebuffer && framebuffer.use_count() == 1 && pool_.size() < kept) pool_.push_back(std::move(framebuffer));
}

void GpuRenderer::dropStaleLookups()
{
    auto& gl = context_->gl();
    for (auto it = lookups_.begin(); it != lookups_.end();) {
        if (it->second.data.expired()) {
            if (it->second.cube) gl.glDeleteTextures(1, &it->second.cube);
            it = lookups_.erase(it);
        } else {
            ++it;
        }
    }
}

Expected<unsigned, GpuError> GpuRenderer::cubeTexture(const std::shared_ptr<const GpuColorCube>& cube)
{
    if (const auto hit = lookups_.find(cube.get()); hit != lookups_.end() && !hit->second.data.expired())
        return hit->second.cube;
    const int n = cube->size;
    if (n < 2 || n > 64 || cube->rgb.size() != size_t(n) * n * n * 3)
        return unexpected(gpuError(GpuError::Kind::badArgument, "colour cube of a wrong size"));
    auto& gl = context_->gl();
    GLuint id = 0;
    gl.glGenTextures(1, &id);
    gl.glBindTexture(GL_TEXTURE_3D, id);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl.glTexParameteri(GL_TEXTURE_3D, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl.glTexImage3D(GL_TEXTURE_3D, 0, GL_RGB32F, n, n, n, 0, GL_RGB, GL_FLOAT, cube->rgb.data());
    gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    gl.glBindTexture(GL_TEXTURE_3D, 0);
    dropStaleLookups();
    lookups_[cube.get()] = LookupTexture{cube, nullptr, id};
    if (auto checked = context_->checkErrors("colour cube upload"); !checked) return unexpected(checked.error());
    return id;
}

Expected<unsigned, GpuError> GpuRenderer::curveTexture(const std::shared_ptr<const GpuCurveTables>& tables)
{
    if (const auto hit = lookups_.find(tables.get()); hit != lookups_.end() && !hit->second.data.expired())
        return hit->second.table->id();
    std::vector<float> rgba(256 * 4, 1.f);
    for (int i = 0; i < 256; ++i)
        for (int c = 0; c < 3; ++c) rgba[size_t(i) * 4 + c] = (*tables)[size_t(c) * 256 + i];
    GpuTexture texture = LV_TRY(GpuTexture::create(context_, 256, 1, TextureFormat::rgba32F));
    LV_TRY(texture.upload(rgba.data(), 256 * 16));
    dropStaleLookups();
    auto shared = std::make_shared<GpuTexture>(std::move(texture));
    const unsigned id = shared->id();
    lookups_[tables.get()] = LookupTexture{tables, std::move(shared), 0};
    return id;
}

Expected<void, GpuError> GpuRenderer::render(const GpuImage& image, const gfx::IntRect& region, GpuFramebuffer& target)
{
    if (region.isEmpty() || target.width() != region.width || target.height() != region.height)
        return unexpected(gpuError(GpuError::Kind::badArgument, "render target does not match the region"));
    LV_TRY(context_->makeCurrent());
    // How often each node is read, so that a shared node is drawn once and
    // its framebuffer goes back to the pool after its last reader.
    std::unordered_map<const GpuImage::Node*, Slot> slots;
    std::vector<const GpuImage::Node*> stack;
    if (image.node()) stack.push_back(image.node());
    while (!stack.empty()) {
        const GpuImage::Node* node = stack.back();
        stack.pop_back();
        if (slots[node].uses++ > 0) continue;
        // A neighbourhood pass draws its input over a region of its own.
        if (node->op == GpuImage::Op::neighbourhood) continue;
        for (int i = 0; i < node->inputCount; ++i)
            if (node->inputs[size_t(i)].node()) stack.push_back(node->inputs[size_t(i)].node());
    }
    if (!image.node() || image.isEmpty()) return target.clear();
    if (image.op() == GpuImage::Op::neighbourhood) return drawNeighbourhood(image.node(), region, target);
    // The root is drawn straight into the target.
    std::vector<std::shared_ptr<GpuFramebuffer>> inputs;
    const GpuImage::Node* root = image.node();
    for (int i = 0; i < root->inputCount; ++i) {
        const GpuImage::Node* in = root->inputs[size_t(i)].node();
        if (!in) {
            inputs.push_back(nullptr);
            continue;
        }
        inputs.push_back(LV_TRY(draw(in, region, slots)));
    }
    auto drawn = drawNode(root, region, inputs, target);
    for (auto& in : inputs) giveBack(std::move(in));
    return drawn;
}

Expected<GpuFramebuffer, GpuError> GpuRenderer::render(const GpuImage& image, const gfx::IntRect& region,
                                                       TextureFormat format)
{
    GpuFramebuffer target = LV_TRY(GpuFramebuffer::create(context_, region.width, region.height, format));
    LV_TRY(render(image, region, target));
    return target;
}

Expected<std::shared_ptr<GpuFramebuffer>, GpuError>
GpuRenderer::draw(const GpuImage::Node* node, const gfx::IntRect& region,
                  std::unordered_map<const GpuImage::Node*, Slot>& slots)
{
    Slot& slot = slots[node];
    if (!slot.drawn && node->op == GpuImage::Op::neighbourhood) {
        auto target = LV_TRY(acquire(region.width, region.height));
        LV_TRY(drawNeighbourhood(node, region, *target));
        slots[node].drawn = std::move(target);
    } else if (!slot.drawn) {
        std::vector<std::shared_ptr<GpuFramebuffer>> inputs;
        for (int i = 0; i < node->inputCount; ++i) {
            const GpuImage::Node* in = node->inputs[size_t(i)].node();
            if (!in) {
                inputs.push_back(nullptr);
                continue;
            }
            inputs.push_back(LV_TRY(draw(in, region, slots)));
        }
        auto target = LV_TRY(acquire(region.width, region.height));
        LV_TRY(drawNode(node, region, inputs, *target));
        for (auto& in : inputs) giveBack(std::move(in));
        slots[node].drawn = std::move(target);
    }
    Slot& now = slots[node];
    // The last reader takes the framebuffer (and gives it back to the pool).
    if (--now.uses <= 0) return std::move(now.drawn);
    return now.drawn;
}

Expected<void, GpuError> GpuRenderer::drawNeighbourhood(const GpuImage::Node* node, const gfx::IntRect& region,
                                                        GpuFramebuffer& target)
{
    // A guard: the passes bind their images as rgba8 and round as the
    // processor's 8-bit stack does. Every caller renders 8-bit (the default
    // intermediate and target); a renderer asked for another format refuses
    // these nodes rather than misread the bytes.
    if (intermediate_ != TextureFormat::rgba8Premultiplied || target.texture().format() != TextureFormat::rgba8Premultiplied)
        return unexpected(gpuError(GpuError::Kind::disabled, "neighbourhood passes run on 8-bit pixels"));
    const gfx::IntRect around = node->neighbourhood->inputRegion(region);
    if (around.intersection(region) != region)
        return unexpected(gpuError(GpuError::Kind::badArgument, "a pass's input region must hold its output region"));
    // The input over the larger region, drawn by a render of its own (a node
    // it shares with the rest of the graph is drawn again, over that region).
    auto input = LV_TRY(acquire(around.width, around.height));
    auto drawn = render(node->inputs[0], around, *input);
    if (drawn) drawn = node->neighbourhood->run(*this, input->texture(), around, target.texture(), region);
    giveBack(std::move(input));
    LV_TRY(drawn);
    context_->gl().glMemoryBarrier(GL_ALL_BARRIER_BITS);
    return context_->checkErrors("neighbourhood pass");
}

Expected<void, GpuError> GpuRenderer::drawNode(const GpuImage::Node* node, const gfx::IntRect& region,
                                               const std::vector<std::shared_ptr<GpuFramebuffer>>& inputs,
                                               GpuFramebuffer& target)
{
    auto& gl = context_->gl();
    switch (node->op) {
    case GpuImage::Op::empty: return target.clear();
    case GpuImage::Op::raster: {
        const GpuPlacedRaster& p = node->placed;
        const auto inverse = p.rasterToOutput.inverted();
        if (!inverse) return target.clear(); // a degenerate placement shows nothing
        // Target pixel (x, y) is output pixel (region.x + x, region.y + y).
        const gfx::AffineTransform& m = *inverse;
        const double ox = double(region.x), oy = double(region.y);
        const bool keepsAxes = std::fabs(p.rasterToOutput.b) < 1e-9 && std::fabs(p.rasterToOutput.c) < 1e-9;
        const double reachX = std::max(1.0, p.lanczosReachX), reachY = std::max(1.0, p.lanczosReachY);
        const auto [levelX, levelY, levelW, levelH] = levelWindow(p);
        // The table's head and the taps on an axis (at most 6 × reach + 1), four to a texel.
        const auto tableWidth = [](double reach) { return 1 + (int64_t(std::floor(6 * reach)) + 2 + 3) / 4; };
        // Lanczos taps on both axes: each tap's weight made once per target
        // row and column, each level column summed down once per target row,
        // then across per pixel: the same sums in the same order as the taps
        // of both axes per pixel.
        const bool presummed = p.highQuality && keepsAxes && m.b == 0 && m.c == 0 && tableWidth(reachX) <= 16 &&
                               tableWidth(reachY) <= 16;
        std::optional<GpuFramebuffer> columns, weightsX, weightsY;
        int64_t firstColumn = 0;
        if (presummed) {
            const float divisor = float(std::ldexp(1.0, p.level));
            const auto table = [&](double reach, double scale, double offset, int64_t count,
                                   double extent) -> Expected<GpuFramebuffer, GpuError> {
                auto made = LV_TRY(GpuFramebuffer::create(context_, tableWidth(reach), count, TextureFormat::rgba32F));
                const GpuProgram* weigh = LV_TRY(program(fullscreenVertex, weightsFragment));
                LV_TRY(weigh->use());
                setSplitRow(*weigh, "row", scale, 0, offset);
                weigh->setFloat("levelDivisor", divisor);
                weigh->setFloat("reach", float(reach));
                weigh->setFloat("boxExtent", float(extent));
                LV_TRY(weigh->drawFullscreen(made));
                return made;
            };
            weightsX = LV_TRY(table(reachX, m.a, m.a * ox + m.c * oy + m.tx, region.width, p.rasterWidth));
            weightsY = LV_TRY(table(reachY, m.d, m.b * ox + m.d * oy + m.ty, region.height, p.rasterHeight));
            const auto [first, count] = lanczosColumns(p, *inverse, region);
            firstColumn = first;
            columns = LV_TRY(GpuFramebuffer::create(context_, count, region.height, TextureFormat::rgba32F));
            const GpuProgram* sum = LV_TRY(program(fullscreenVertex, columnsFragment));
            LV_TRY(sum->use());
            sum->setVec2("levelSize", float(levelW), float(levelH));
            sum->setVec2("texelOrigin", float(levelX), float(levelY));
            sum->setInt("firstColumn", int(first));
            p.texture->bindForSampling(0);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            weightsY->texture().bindForSampling(1);
            LV_TRY(sum->drawFullscreen(*columns));
        }
        const GpuProgram* prog = LV_TRY(program(fullscreenVertex, presummed ? presummedFragment : placeFragment));
        LV_TRY(prog->use());
        setSplitRow(*prog, "rowX", m.a, m.c, m.a * ox + m.c * oy + m.tx);
        setSplitRow(*prog, "rowY", m.b, m.d, m.b * ox + m.d * oy + m.ty);
        prog->setVec2("boxSize", float(p.rasterWidth), float(p.rasterHeight));
        prog->setVec2("levelSize", float(levelW), float(levelH));
        // Output pixels per raster pixel across the edges x = const and y = const.
        const double gx = std::hypot(inverse->a, inverse->c), gy = std::hypot(inverse->b, inverse->d);
        prog->setVec2("edgeScale", float(gx > 0 ? 1 / gx : 0), float(gy > 0 ? 1 / gy : 0));
        prog->setInt("antialiased", p.antialiased ? 1 : 0);
        // The sharp box's edges worked out forward, as the processor's drawing
        // does over the same region; each split as the rows are so that an
        // edge a hair past a pixel centre stays past it.
        const bool edgesGiven = p.sharpBox && !p.antialiased && keepsAxes && !presummed;
        prog->setInt("sharpEdgesGiven", edgesGiven ? 1 : 0);
        if (edgesGiven) {
            const GpuPlacedRaster::SharpBox& box = *p.sharpBox;
            const gfx::AffineTransform ctm = box.placement.concatenating(
                box.mapping.concatenating(gfx::AffineTransform::translation(-ox, -oy)));
            const double w = box.width, h = box.height;
            const gfx::Point a = ctm.apply(gfx::Point{-w / 2, -h / 2}), b = ctm.apply(gfx::Point{-w / 2 + w, -h / 2 + h});
            const auto lo = splitDouble(std::min(a.x, b.x)), top = splitDouble(std::min(a.y, b.y));
            const auto hi = splitDouble(std::max(a.x, b.x)), bottom = splitDouble(std::max(a.y, b.y));
            prog->setVec4("sharpEdgesHigh", lo[0], top[0], hi[0], bottom[0]);
            prog->setVec4("sharpEdgesLow", lo[1], top[1], hi[1], bottom[1]);
        }
        prog->setInt("grayMask", p.grayMask ? 1 : 0);
        prog->setFloat("opacity", float(std::clamp(p.opacity, 0.0, 1.0)));
        // A cut mask (the node's one input) meets the box's coverage.
        const bool cut = !inputs.empty() && inputs[0];
        prog->setInt("hasCutMask", cut ? 1 : 0);
        gl.glActiveTexture(GL_TEXTURE0 + 4);
        gl.glBindTexture(GL_TEXTURE_2D, cut ? inputs[0]->texture().id() : 0);
        gl.glActiveTexture(GL_TEXTURE0);
        if (presummed) {
            prog->setInt("firstColumn", int(firstColumn));
            columns->texture().bindForSampling(1);
            weightsX->texture().bindForSampling(2);
            weightsY->texture().bindForSampling(3);
            return prog->drawFullscreen(target);
        }
        prog->setFloat("levelDivisor", float(std::ldexp(1.0, p.level)));
        prog->setVec2("texelOrigin", float(levelX), float(levelY));
        prog->setInt("linearSampling", p.highQuality ? (keepsAxes ? 2 : 3) : p.linear ? 1 : 0);
        prog->setInt("turned", keepsAxes ? 0 : 1);
        prog->setVec2("lanczosReach", float(reachX), float(reachY));
        prog->setInt("source", 0);
        p.texture->bindForSampling(0);
        const GLint filter = p.linear && !p.highQuality ? GL_LINEAR : GL_NEAREST;
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        return prog->drawFullscreen(target);
    }
    default: break;
    }
    const GpuProgram* prog = LV_TRY(program(fullscreenVertex, nodeFragment));
    LV_TRY(prog->use());
    int op = opCopy;
    switch (node->op) {
    case GpuImage::Op::constant: op = opConstant; break;
    case GpuImage::Op::blend: op = opBlend; break;
    case GpuImage::Op::maskedByRed: op = opMaskedByRed; break;
    case GpuImage::Op::maskedByAlpha: op = opMaskedByAlpha; break;
    case GpuImage::Op::opacity: op = opOpacity; break;
    case GpuImage::Op::opaque: op = opOpaque; break;
    case GpuImage::Op::alphaOne: op = opAlphaOne; break;
    case GpuImage::Op::redToGray: op = opRedToGray; break;
    case GpuImage::Op::cube: op = opCube; break;
    case GpuImage::Op::curves: op = opCurves; break;
    case GpuImage::Op::crop: op = opCrop; break;
    default: break;
    }
    prog->setInt("op", op);
    prog->setInt("mode", int(node->mode));
    prog->setFloat("amount", float(node->amount));
    prog->setVec4("constantColour", node->colour[0], node->colour[1], node->colour[2], node->colour[3]);
    prog->setVec4("cropRect", float(node->rect.minX()), float(node->rect.minY()), float(node->rect.maxX()),
                  float(node->rect.maxY()));
    prog->setVec2("roiOrigin", float(region.x), float(region.y));
    prog->setInt("hasC", inputs.size() > 2 && inputs[2] ? 1 : 0);
    prog->setInt("inputA", unitA);
    prog->setInt("inputB", unitB);
    prog->setInt("inputC", unitC);
    prog->setInt("cube", unitCube);
    prog->setInt("curves", unitCurves);
    if (!emptyTexture_) {
        gl.glGenTextures(1, &emptyTexture_);
        gl.glBindTexture(GL_TEXTURE_2D, emptyTexture_);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        const float clear[4] = {0, 0, 0, 0};
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_FLOAT, clear);
    }
    for (int unit = unitA; unit <= unitC; ++unit) {
        const size_t i = size_t(unit - unitA);
        gl.glActiveTexture(GL_TEXTURE0 + GLenum(unit));
        gl.glBindTexture(GL_TEXTURE_2D, i < inputs.size() && inputs[i] ? inputs[i]->texture().id() : emptyTexture_);
    }
    gl.glActiveTexture(GL_TEXTURE0 + unitCube);
    gl.glBindTexture(GL_TEXTURE_3D, 0);
    if (node->op == GpuImage::Op::cube) {
        const unsigned cube = LV_TRY(cubeTexture(node->cube));
        LV_TRY(prog->use());
        gl.glActiveTexture(GL_TEXTURE0 + unitCube);
        gl.glBindTexture(GL_TEXTURE_3D, cube);
        prog->setFloat("cubeSize", float(node->cube->size));
    }
    if (node->op == GpuImage::Op::curves) {
        const unsigned table = LV_TRY(curveTexture(node->curves));
        LV_TRY(prog->use());
        gl.glActiveTexture(GL_TEXTURE0 + unitCurves);
        gl.glBindTexture(GL_TEXTURE_2D, table);
    }
    gl.glActiveTexture(GL_TEXTURE0);
    if (node->op != GpuImage::Op::kernel) return prog->drawFullscreen(target);
    // A kernel node: its input copied, then the pass over those bytes.
    // A guard, as for the neighbourhood passes: the kernels read and write
    // rgba8 images, and no caller renders them in another format.
    if (intermediate_ != TextureFormat::rgba8Premultiplied || target.texture().format() != TextureFormat::rgba8Premultiplied)
        return unexpected(gpuError(GpuError::Kind::disabled, "compute passes run on 8-bit pixels"));
    LV_TRY(prog->drawFullscreen(target));
    LV_TRY(node->kernel->run(*this, target.texture(), region));
    gl.glMemoryBarrier(GL_ALL_BARRIER_BITS);
    return context_->checkErrors("compute pass");
}

} // namespace lv::gpu

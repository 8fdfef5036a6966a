#include "Scene3DMergedParts.h"
#include "Scene3DMeshes.h"

#include <RivoraRendering/Scene3DNode.h>
#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DScene.h>

#include <QElapsedTimer>
#include <QHash>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLExtraFunctions>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLVersionFunctionsFactory>
#include <QSet>
#include <QThread>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <mutex>
#include <unordered_map>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace rivora {

namespace {

constexpr int maximumLights = 4;
// Per instance: the model matrix (16 floats) and the normal matrix (9 floats).
constexpr int instanceFloats = 25;

// The merged-parts program takes the material from each vertex instead of
// from uniforms (VERTEX_MATERIAL defined); everything else is shared.
const char* vertexShader = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUV;
layout(location = 3) in mat4 aModel;
layout(location = 7) in vec3 aNormal0;
layout(location = 8) in vec3 aNormal1;
layout(location = 9) in vec3 aNormal2;
uniform mat4 uViewProjection;
out vec3 vWorld;
out vec3 vNormal;
out vec2 vUV;
flat out float vMirrored; // 1 when the node's transform mirrors it (negative scale)
#ifdef VERTEX_MATERIAL
layout(location = 10) in float aMaterial;
flat out int vMaterial;
#endif
void main() {
#ifdef VERTEX_MATERIAL
    vMaterial = int(aMaterial + 0.5);
#endif
    vec4 world = aModel * vec4(aPosition, 1.0);
    vMirrored = determinant(mat3(aModel)) < 0.0 ? 1.0 : 0.0;
    vWorld = world.xyz;
    vNormal = mat3(aNormal0, aNormal1, aNormal2) * aNormal;
    vUV = aUV;
    gl_Position = uViewProjection * world;
}
)";

const char* fragmentShader = R"(
in vec3 vWorld;
in vec3 vNormal;
in vec2 vUV;
flat in float vMirrored;
uniform sampler2D uTexture; // premultiplied
#ifdef VERTEX_MATERIAL
flat in int vMaterial;
uniform vec4 uMaterialDiffuse[48];  // alpha: flags
uniform vec4 uMaterialSpecular[48]; // alpha: exponent
#define uDiffuse vec4(uMaterialDiffuse[vMaterial].rgb, 1.0)
#define uUseTexture false
#define uConstant ((int(uMaterialDiffuse[vMaterial].a) & 1) != 0)
#define uDoubleSided ((int(uMaterialDiffuse[vMaterial].a) & 2) != 0)
#define uSpecular uMaterialSpecular[vMaterial].rgb
#define uExponent uMaterialSpecular[vMaterial].a
#else
uniform vec4 uDiffuse;      // premultiplied
uniform bool uUseTexture;
uniform bool uConstant;
uniform bool uDoubleSided;
uniform vec3 uSpecular;
uniform float uExponent;
#endif
uniform vec3 uAmbient;
uniform int uLightCount;
uniform vec3 uLightDirection[4];
uniform vec3 uLightColor[4];
uniform vec3 uEye;
uniform bool uOrthographic;
uniform vec3 uViewDirection;
out vec4 fragColor;
void main() {
    vec4 base = uUseTexture ? texture(uTexture, vUV) : uDiffuse;
    if (uConstant) { fragColor = base; return; }
    vec3 n = normalize(vNormal);
    // A mirrored transform turns the winding of its triangles round, so its
    // front faces reach the rasteriser as back faces.
    bool front = vMirrored > 0.5 ? !gl_FrontFacing : gl_FrontFacing;
    if (!front && uDoubleSided) n = -n;
    vec3 toEye = uOrthographic ? -uViewDirection : normalize(uEye - vWorld);
    // Light adds up in linear space; a gamma of 2 keeps that cheap for
    // software renderers.
    vec3 albedo = base.rgb * base.rgb;
    vec3 specular = uSpecular * uSpecular;
    vec3 color = albedo * uAmbient;
    for (int i = 0; i < uLightCount; ++i) {
        vec3 toLight = -uLightDirection[i];
        float diffuse = max(dot(n, toLight), 0.0);
        color += albedo * uLightColor[i] * diffuse;
        if (diffuse > 0.0) {
            vec3 halfway = normalize(toLight + toEye);
            color += specular * uLightColor[i] * pow(max(dot(n, halfway), 0.0), uExponent);
        }
    }
    fragColor = vec4(sqrt(min(color, vec3(1.0))), base.a);
}
)";

// A frame drawn in pieces is split by its cost to a software renderer, in
// triangles: each draw's triangles plus the pixels its bounds cover on
// screen (a near model takes far longer to fill than its triangles say).
constexpr float pixelCost = 0.1f;
// A sprite quad: two triangles, with the pixels of its label.
constexpr qint64 spriteQuadCost = 4;

// Textured, unlit planes (marker labels and other captions) are drawn from
// texture arrays, one array per image size, with their corners placed on the
// CPU: a run of them in drawing order becomes one call.
constexpr int spriteUnits = 8;

// A frame drawn in pieces from a root of more children than this is made
// ready in steps of this many children, and of this many sprites: each a
// few tens of milliseconds on a software renderer.
constexpr size_t preparedChildrenPerStep = 2000;
constexpr size_t preparedSpritesPerStep = 4000;
constexpr qint64 preparedStepMilliseconds = 40; // a step ends sooner once it took this long
// The sprites of a step are placed this many at a time, the clock read
// between: a new page of large pictures alone takes milliseconds.
constexpr size_t spritesBetweenClockReads = 16;

// A page's storage, every layer of it, is made at once, and a software
// renderer clears it as it does: 100-200 ms for the 50 MB of 35 pictures of
// 512 x 512. A page holds at most this much of its largest level, a few
// milliseconds' worth.
constexpr qint64 mostPageBytes = 2 << 20;

const char* spriteVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aTexel; // u, v, layer
layout(location = 2) in float aUnit;
uniform mat4 uViewProjection;
out vec3 vTexel;
flat out int vUnit;
void main() {
    vTexel = aTexel;
    vUnit = int(aUnit);
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
}
)";

// The unit is flat and a fragment quad never spans two triangles, so each
// branch runs for whole quads and the mip level is found as for one texture.
const char* spriteFragmentShader = R"(#version 330 core
in vec3 vTexel;
flat in int vUnit;
uniform sampler2DArray uPages[8]; // premultiplied
out vec4 fragColor;
void main() {
    if (vUnit == 0) fragColor = texture(uPages[0], vTexel);
    else if (vUnit == 1) fragColor = texture(uPages[1], vTexel);
    else if (vUnit == 2) fragColor = texture(uPages[2], vTexel);
    else if (vUnit == 3) fragColor = texture(uPages[3], vTexel);
    else if (vUnit == 4) fragColor = texture(uPages[4], vTexel);
    else if (vUnit == 5) fragColor = texture(uPages[5], vTexel);
    else if (vUnit == 6) fragColor = texture(uPages[6], vTexel);
    else fragColor = texture(uPages[7], vTexel);
}
)";

struct SpriteVertex {
    float position[3];
    float texel[3];
    float unit;
};

// Images of one size in the layers of one texture array.
struct SpritePage {
    GLuint id = 0;
    QSize size;
    GLsizei capacity = 0;
    std::vector<QImage> images;  // by layer; null where the layer is free
    std::vector<int> free;       // null layers below images.size()
    bool dirty = false;          // mipmaps to be made again on the card
    bool levelsOnTheCpu = false; // the storage has every level, filled from the CPU
};

// A picture of up to this many pixels (other than a label's, which lies in
// a page) gets its smaller levels from the CPU.
constexpr qint64 smallPicturePixels = 512 * 512;

// The number of levels of a page, down to one pixel.
int spriteLevels(QSize size)
{
    int levels = 1;
    for (int side = std::max(size.width(), size.height()); side > 1; side /= 2)
        ++levels;
    return levels;
}

QSize levelSize(QSize size, int level)
{
    return {std::max(1, size.width() >> level), std::max(1, size.height() >> level)};
}

// The next level of a premultiplied picture: each pixel the mean of the two
// by two it covers (the last row or column stands in for a missing one).
QImage halved(const QImage& picture, QSize size)
{
    QImage half(size, picture.format());
    const int lastX = picture.width() - 1, lastY = picture.height() - 1;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* upper = picture.constScanLine(std::min(2 * y, lastY));
        const uchar* lower = picture.constScanLine(std::min(2 * y + 1, lastY));
        uchar* out = half.scanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const int left = 4 * std::min(2 * x, lastX), right = 4 * std::min(2 * x + 1, lastX);
            for (int c = 0; c < 4; ++c)
                out[4 * x + c] =
                    uchar((upper[left + c] + upper[right + c] + lower[left + c] + lower[right + c] + 2) / 4);
        }
    }
    return half;
}

struct SpriteSlot {
    int page = 0;
    int layer = 0;
};

struct GpuMesh {
    GLuint vao = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    GLsizei indexCount = 0;
};

// The levels of one merged object on the card.
struct GpuMerged {
    std::shared_ptr<const Scene3DMergedParts> parts;
    std::vector<GpuMesh> levels;
};

struct MergedDraw {
    const GpuMesh* mesh = nullptr;
    const Scene3DMergedParts* parts = nullptr;
    std::vector<QMatrix4x4> matrices;
    qsizetype firstInstance = 0;
    std::vector<float> pixels; // by instance, when the frame is drawn in pieces
};

float largestScale(const QMatrix4x4& m)
{
    return std::max({m.column(0).toVector3D().length(), m.column(1).toVector3D().length(),
                     m.column(2).toVector3D().length()});
}

struct GpuTexture {
    GLuint id = 0;
    QImage image; // keeps the cache key from being reused
};

struct Draw {
    const Scene3DGeometry* geometry = nullptr;
    std::vector<QMatrix4x4> matrices;
    int order = 0;
    float distance = 0;
    qsizetype firstInstance = 0;
    bool sprite = false;
    std::vector<float> pixels; // by instance, when the frame is drawn in pieces
};

// Consecutive sprites drawn with one call.
struct SpriteRun {
    size_t begin = 0, end = 0; // into the layered draws
    GLint firstVertex = 0;
    GLsizei vertexCount = 0;
    std::vector<GLsizei> firstQuads;      // of each draw, from the run's first (a caption may take several)
    std::vector<float> pixels;            // of each draw, when the frame is drawn in pieces
    std::array<int, spriteUnits> pages{}; // page on each unit
    int units = 0;
    bool readsDepth = true, writesDepth = true;
};

// One draw call of a frame in drawing order: an index into the merged, plain
// or layered draws, or into the sprite runs.
struct FrameStep {
    enum class Kind : std::uint8_t { merged, opaque, layered, sprites } kind;
    size_t index = 0;
};

// Empties a frame's buffer once the card has its copy. A small one keeps its
// room for the next frame; a large frame's (tens of megabytes for thousands
// of labels) is given back rather than held until the next frame.
template <typename T> void releaseSent(std::vector<T>& sent)
{
    if (sent.capacity() * sizeof(T) > 4 * 1024 * 1024)
        std::vector<T>().swap(sent);
    else
        sent.clear();
}

bool isSprite(const Scene3DGeometry& geometry)
{
    const Scene3DMaterial& m = *geometry.materials.first();
    return geometry.shape == Scene3DShape::plane && !m.diffuseImage.isNull() &&
           m.lighting == Scene3DLighting::constant;
}

} // namespace

struct Scene3DRenderer::Impl {
    QOpenGLFunctions_3_3_Core* gl = nullptr;
    QOpenGLShaderProgram program;
    QOpenGLShaderProgram mergedProgram;
    int materialDiffuseLocation = -1;
    int materialSpecularLocation = -1;
    bool valid = false;
    bool fullDetail = false;
    bool multisampling = true;
    float detailThreshold = Scene3DRenderer::defaultDetailThreshold;
    QHash<const Scene3DMergedParts*, GpuMerged> merged;
    GLuint instanceBuffer = 0;
    std::unordered_map<Scene3DMeshKey, std::unique_ptr<GpuMesh>, Scene3DMeshKeyHash> meshes;
    QHash<const Scene3DGeometry*, std::pair<std::shared_ptr<Scene3DGeometry>, GpuMesh*>> byGeometry;
    QHash<qint64, GpuTexture> textures;
    FrameStatistics statistics; // of the last finished frame
    FrameStatistics drawing;    // of the frame being drawn

    QOpenGLShaderProgram spriteProgram;
    GLuint spriteVao = 0;
    GLuint spriteBuffer = 0;
    GLint maximumLayers = 256;
    std::vector<SpritePage> pages;
    QHash<qint64, SpriteSlot> sprites; // by image cache key
    // Of the frame being begun, by picture size: new pictures not yet placed,
    // and whether the smaller levels of that size are made on the CPU.
    QHash<std::pair<int, int>, int> spritesToCome;
    QSet<std::pair<int, int>> levelsOnTheCpu;
    int manyNewPictures = Scene3DRenderer::defaultManyNewPictures;

    // Frame state.
    QVector3D ambient;
    std::vector<QVector3D> lightDirections;
    std::vector<QVector3D> lightColors;
    QHash<const Scene3DGeometry*, size_t> opaqueIndex;
    QHash<const GpuMesh*, size_t> mergedIndex;
    std::vector<MergedDraw> mergedDraws;
    std::array<QVector4D, 6> frustum; // planes: inside where dot(plane, (p, 1)) >= 0
    bool orthographic = false;
    float pixelsPerUnitAtOne = 1; // pixels per metre at distance one (perspective) or anywhere
    std::vector<Draw> opaque;
    std::vector<Draw> layered;
    QMatrix4x4 cameraRotation;
    QVector3D eye;
    std::vector<float> instances;
    std::vector<SpriteVertex> spriteVertices;
    std::vector<SpriteRun> runs;
    QMatrix4x4 viewProjection;
    QSize framePixels;
    bool frameMultisampling = true;
    bool inPieces = false; // the draws' costs are needed
    // How far the frame begun last is made ready.
    struct Preparation {
        bool active = false;
        bool largeTree = false; // made ready in steps when drawn in pieces
        bool inSteps = false;   // a step for each call, else all at once
        const Scene3DNode* root = nullptr;
        Scene3DLens lens;
        QMatrix4x4 cameraWorld;
        size_t nextChild = 0;   // of the root, the next to collect
        bool sorted = false;    // the draws sorted, their instances sent
        size_t nextLayered = 0; // the next layered draw to take into sprite runs
        bool spritesSent = false;
        size_t nextPage = 0; // the next page whose levels may be due
    } preparing;
    // Returns whether steps are left.
    bool prepareStep();
    // The draws of the frame begun last, and how far they are drawn.
    std::vector<FrameStep> steps;
    size_t nextStep = 0;
    qsizetype nextInstance = 0; // of the next step

    GpuMesh* mesh(const std::shared_ptr<Scene3DGeometry>& geometry);
    GLuint texture(const QImage& image);
    void deleteMerged(GpuMerged& gpu)
    {
        for (GpuMesh& mesh : gpu.levels) {
            gl->glDeleteVertexArrays(1, &mesh.vao);
            gl->glDeleteBuffers(1, &mesh.vertexBuffer);
            gl->glDeleteBuffers(1, &mesh.indexBuffer);
        }
        gpu.levels.clear();
    }
    void collect(const Scene3DNode& node, const QMatrix4x4& parent, bool insideMerged);
    const GpuMerged& gpuMerged(const std::shared_ptr<const Scene3DMergedParts>& parts);
    void addMerged(const GpuMerged& gpu, const QMatrix4x4& world);
    void drawMerged(const MergedDraw& draw, qsizetype first, qsizetype count);
    void setFrameUniforms(QOpenGLShaderProgram& target, const QMatrix4x4& viewProjection,
                          const Scene3DLens& lens, const QMatrix4x4& cameraWorld);
    void draw(const Draw& draw, qsizetype first, qsizetype count);
    void beginFrame(const Scene3DNode& root, const Scene3DNode& pointOfView, QSize pixelSize,
                    const QColor& background, bool pieces);
    // The screen pixels a sphere covers, at most the frame's.
    float coveredPixels(const QVector3D& center, float radius) const;
    void addCost(std::vector<float>& pixels, const Scene3DGeometry& geometry, const QMatrix4x4& world) const;
    qint64 drawSteps(qint64 triangleBudget);
    bool frameUnfinished() const { return preparing.active || nextStep < steps.size(); }
    void abandonFrame()
    {
        preparing.active = false;
        steps.clear();
        nextStep = 0;
        nextInstance = 0;
    }

    SpriteSlot sprite(const QImage& image);
    // How many pictures of `size` one page holds.
    GLsizei layersPerPage(QSize size) const
    {
        const qint64 layerBytes = std::max<qint64>(1, qint64(size.width()) * size.height() * 4);
        return GLsizei(std::clamp<qint64>(mostPageBytes / layerBytes, 1, std::max(maximumLayers, 1)));
    }
    void upload(SpritePage& page, int layer);
    void resize(SpritePage& page, GLsizei capacity);
    // The frame's new pictures by size, before any is placed.
    void countNewSprites();
    // The sprite runs and corners of the layered draws from `begin` to `end`,
    // after those of the draws before.
    void addSpriteRuns(size_t begin, size_t end);
    void drawSprites(const SpriteRun& run, qsizetype firstDraw, qsizetype draws);
};

void Scene3DRenderer::Impl::upload(SpritePage& page, int layer)
{
    QImage level = page.images[size_t(layer)].convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    // Many new pictures of one size bring their own smaller levels, made
    // here: a software renderer makes a page's levels on the card one layer
    // and level at a time, minutes for thousands of layers. For a few it is
    // quicker there, and leaves the frames after it lighter.
    const bool onTheCpu = page.levelsOnTheCpu;
    const int levels = onTheCpu ? spriteLevels(page.size) : 1;
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    for (int l = 0; l < levels; ++l) {
        if (l > 0) level = halved(level, levelSize(page.size, l));
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(level.bytesPerLine() / 4));
        gl->glTexSubImage3D(GL_TEXTURE_2D_ARRAY, l, 0, 0, layer, level.width(), level.height(), 1, GL_RGBA,
                            GL_UNSIGNED_BYTE, level.constBits());
    }
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (!onTheCpu) page.dirty = true;
}

void Scene3DRenderer::Impl::resize(SpritePage& page, GLsizei capacity)
{
    // New storage loses the layers: they are sent again from the images.
    page.capacity = capacity;
    gl->glBindTexture(GL_TEXTURE_2D_ARRAY, page.id);
    // With levels made on the CPU every level is there before it is filled;
    // the card makes them itself otherwise.
    const bool onTheCpu = levelsOnTheCpu.contains({page.size.width(), page.size.height()});
    page.levelsOnTheCpu = onTheCpu;
    page.dirty = false;
    for (int l = 0; l < (onTheCpu ? spriteLevels(page.size) : 1); ++l) {
        const QSize size = levelSize(page.size, l);
        gl->glTexImage3D(GL_TEXTURE_2D_ARRAY, l, GL_RGBA8, size.width(), size.height(), capacity, 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, nullptr);
    }
    for (size_t layer = 0; layer < page.images.size(); ++layer)
        if (!page.images[layer].isNull()) upload(page, int(layer));
}

SpriteSlot Scene3DRenderer::Impl::sprite(const QImage& image)
{
    if (const auto it = sprites.constFind(image.cacheKey()); it != sprites.constEnd()) return *it;
    const QSize size = image.size();
    int& toCome = spritesToCome[{size.width(), size.height()}];
    toCome = std::max(0, toCome - 1);
    SpriteSlot slot{-1, -1};
    for (size_t p = 0; p < pages.size() && slot.page < 0; ++p) {
        SpritePage& page = pages[p];
        if (page.size != size) continue;
        if (!page.free.empty()) {
            slot = {int(p), page.free.back()};
            page.free.pop_back();
        } else if (GLsizei(page.images.size()) < layersPerPage(size)) {
            slot = {int(p), int(page.images.size())};
            page.images.emplace_back();
        }
    }
    if (slot.page < 0) {
        SpritePage page;
        page.size = size;
        gl->glGenTextures(1, &page.id);
        gl->glBindTexture(GL_TEXTURE_2D_ARRAY, page.id);
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        gl->glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        page.images.emplace_back();
        pages.push_back(std::move(page));
        slot = {int(pages.size() - 1), 0};
    }
    SpritePage& page = pages[size_t(slot.page)];
    page.images[size_t(slot.layer)] = image;
    if (GLsizei(page.images.size()) > page.capacity) {
        // Room at once for the frame's other new pictures of this size, so
        // that the layers already there are not sent again at every doubling.
        // A new page holds just those: a software renderer makes the smaller
        // levels of every layer, used or not, one at a time.
        const GLsizei wanted = std::max({page.capacity == 0 ? GLsizei(1) : GLsizei(16), page.capacity * 2,
                                         GLsizei(page.images.size()) + GLsizei(toCome)});
        resize(page, std::min(wanted, layersPerPage(size)));
    } else {
        gl->glBindTexture(GL_TEXTURE_2D_ARRAY, page.id);
        upload(page, slot.layer);
    }
    sprites.insert(image.cacheKey(), slot);
    return slot;
}

void Scene3DRenderer::Impl::countNewSprites()
{
    spritesToCome.clear();
    levelsOnTheCpu.clear();
    QSet<qint64> counted;
    const auto count = [&](const QImage& image) {
        if (sprites.contains(image.cacheKey()) || counted.contains(image.cacheKey())) return;
        counted.insert(image.cacheKey());
        const std::pair<int, int> size{image.width(), image.height()};
        // The card makes all of a page's levels in one call, which a frame
        // made ready in steps cannot split: a software renderer takes 50-150 ms
        // over it for a page of a few small pictures. A large tree's frame
        // makes the levels of its new pages here, drawn whole or in pieces
        // alike, so that both give the same pixels.
        if (++spritesToCome[size] >= manyNewPictures || preparing.largeTree) levelsOnTheCpu.insert(size);
    };
    for (const Draw& item : layered) {
        if (!item.sprite) continue;
        const Scene3DMaterial& m = *item.geometry->materials.first();
        count(m.diffuseImage);
        for (const Scene3DImagePiece& piece : m.overlays)
            count(piece.image);
    }
}

void Scene3DRenderer::Impl::addSpriteRuns(size_t begin, size_t end)
{
    std::vector<SpriteVertex>& vertices = spriteVertices;
    auto sameDepth = [](const Draw& a, const Draw& b) {
        const Scene3DMaterial& x = *a.geometry->materials.first();
        const Scene3DMaterial& y = *b.geometry->materials.first();
        return x.readsFromDepthBuffer == y.readsFromDepthBuffer &&
               x.writesToDepthBuffer == y.writesToDepthBuffer;
    };
    // The unit a run binds a page to, or -1.
    const auto unitOf = [](const SpriteRun& run, int page) {
        const auto end = run.pages.begin() + run.units;
        const auto found = std::find(run.pages.begin(), end, page);
        return found != end ? int(found - run.pages.begin()) : -1;
    };
    QVarLengthArray<SpriteSlot, 8> slots;
    for (size_t i = begin; i < end; ++i) {
        const Draw& item = layered[i];
        if (!item.sprite) continue;
        const Scene3DMaterial& m = *item.geometry->materials.first();
        slots.clear();
        slots.append(sprite(m.diffuseImage));
        for (const Scene3DImagePiece& piece : m.overlays)
            slots.append(sprite(piece.image));
        SpriteRun* run = runs.empty() ? nullptr : &runs.back();
        if (run && (run->end != i || !sameDepth(layered[run->begin], item))) run = nullptr;
        if (run) {
            // The whole caption goes in one run: its pages must fit beside
            // those the run binds already.
            QVarLengthArray<int, 8> added;
            for (const SpriteSlot& slot : slots)
                if (unitOf(*run, slot.page) < 0 && !added.contains(slot.page)) added.append(slot.page);
            if (run->units + added.size() > spriteUnits) run = nullptr;
        }
        if (!run) {
            runs.push_back({i, i, GLint(vertices.size()), 0, {}, {}, 0});
            run = &runs.back();
        }
        run->firstQuads.push_back(GLsizei(run->vertexCount / 6));
        if (!item.pixels.empty()) {
            // The pictures laid over the plate add their share of its pixels.
            const double plate = std::max(1.0, double(m.diffuseImage.width()) * m.diffuseImage.height());
            double share = 1;
            for (const Scene3DImagePiece& piece : m.overlays)
                share += double(piece.image.width()) * piece.image.height() / plate;
            run->pixels.push_back(float(item.pixels.front() * share));
        }
        // The plane's corners and triangles as its mesh has them; a piece
        // covers its part of the plane as it covers its part of the picture.
        const float w = item.geometry->width, h = item.geometry->height;
        const QSizeF picture = m.diffuseImage.size();
        const QMatrix4x4& world = item.matrices.front();
        for (qsizetype p = 0; p < slots.size(); ++p) {
            int unit = unitOf(*run, slots[p].page);
            if (unit < 0) {
                if (run->units == spriteUnits) continue; // more pages than a call binds: not drawn
                unit = run->units++;
                run->pages[size_t(unit)] = slots[p].page;
            }
            QRectF area(QPointF(0, 0), picture);
            if (p > 0) area = QRectF(m.overlays[p - 1].at, m.overlays[p - 1].image.size());
            const float left = w * float(area.left() / picture.width() - 0.5);
            const float right = w * float(area.right() / picture.width() - 0.5);
            const float top = h * float(0.5 - area.top() / picture.height());
            const float bottom = h * float(0.5 - area.bottom() / picture.height());
            const QVector3D corners[4] = {
                world.map(QVector3D(left, top, 0)), world.map(QVector3D(right, top, 0)),
                world.map(QVector3D(left, bottom, 0)), world.map(QVector3D(right, bottom, 0))};
            constexpr float u[4] = {0, 1, 0, 1};
            constexpr float v[4] = {0, 0, 1, 1};
            for (const int corner : {0, 2, 3, 0, 3, 1}) {
                const QVector3D& c = corners[corner];
                vertices.push_back(
                    {{c.x(), c.y(), c.z()}, {u[corner], v[corner], float(slots[p].layer)}, float(unit)});
            }
            run->vertexCount += 6;
        }
        run->end = i + 1;
        run->readsDepth = layered[run->begin].geometry->materials.first()->readsFromDepthBuffer;
        run->writesDepth = layered[run->begin].geometry->materials.first()->writesToDepthBuffer;
    }
}

void Scene3DRenderer::Impl::drawSprites(const SpriteRun& run, qsizetype firstDraw, qsizetype draws)
{
    const GLsizei firstQuad = run.firstQuads[size_t(firstDraw)];
    const GLsizei quads =
        (size_t(firstDraw + draws) < run.firstQuads.size() ? run.firstQuads[size_t(firstDraw + draws)]
                                                           : run.vertexCount / 6) -
        firstQuad;
    spriteProgram.bind();
    spriteProgram.setUniformValue("uViewProjection", viewProjection);
    for (int unit = 0; unit < run.units; ++unit) {
        gl->glActiveTexture(GLenum(GL_TEXTURE0 + unit));
        gl->glBindTexture(GL_TEXTURE_2D_ARRAY, pages[size_t(run.pages[size_t(unit)])].id);
    }
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glDepthFunc(run.readsDepth ? GL_LEQUAL : GL_ALWAYS);
    gl->glDepthMask(run.writesDepth ? GL_TRUE : GL_FALSE);
    gl->glBindVertexArray(spriteVao);
    gl->glDrawArrays(GL_TRIANGLES, run.firstVertex + GLint(firstQuad * 6), GLsizei(quads * 6));
    ++drawing.drawCalls;
    drawing.triangles += quads * 2;
    drawing.drawnNodes += int(draws);
    program.bind();
}

GpuMesh* Scene3DRenderer::Impl::mesh(const std::shared_ptr<Scene3DGeometry>& geometry)
{
    if (const auto it = byGeometry.constFind(geometry.get()); it != byGeometry.constEnd()) return it->second;
    auto& slot = meshes[geometry->key()];
    if (!slot) {
        const scene3d::Mesh cpu = scene3d::buildMesh(*geometry);
        slot = std::make_unique<GpuMesh>();
        gl->glGenVertexArrays(1, &slot->vao);
        gl->glBindVertexArray(slot->vao);
        gl->glGenBuffers(1, &slot->vertexBuffer);
        gl->glBindBuffer(GL_ARRAY_BUFFER, slot->vertexBuffer);
        gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(cpu.vertices.size() * sizeof(scene3d::MeshVertex)),
                         cpu.vertices.data(), GL_STATIC_DRAW);
        gl->glGenBuffers(1, &slot->indexBuffer);
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, slot->indexBuffer);
        gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(cpu.indices.size() * sizeof(std::uint32_t)),
                         cpu.indices.data(), GL_STATIC_DRAW);
        constexpr auto stride = GLsizei(sizeof(scene3d::MeshVertex));
        gl->glEnableVertexAttribArray(0);
        gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl->glEnableVertexAttribArray(1);
        gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(scene3d::MeshVertex, normal)));
        gl->glEnableVertexAttribArray(2);
        gl->glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(scene3d::MeshVertex, uv)));
        for (GLuint a = 3; a < 10; ++a) {
            gl->glEnableVertexAttribArray(a);
            gl->glVertexAttribDivisor(a, 1);
        }
        gl->glBindVertexArray(0);
        slot->indexCount = GLsizei(cpu.indices.size());
    }
    byGeometry.insert(geometry.get(), {geometry, slot.get()});
    return slot.get();
}

GLuint Scene3DRenderer::Impl::texture(const QImage& image)
{
    if (const auto it = textures.constFind(image.cacheKey()); it != textures.constEnd()) return it->id;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    GpuTexture t;
    t.image = image;
    gl->glGenTextures(1, &t.id);
    gl->glBindTexture(GL_TEXTURE_2D, t.id);
    gl->glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // A small picture's smaller levels are made here: a software renderer
    // makes them with a copy program of its own that it builds the first
    // time: 55 ms in the first frame with a picture.
    const bool onTheCpu = qint64(rgba.width()) * rgba.height() <= smallPicturePixels;
    const int levels = onTheCpu ? spriteLevels(rgba.size()) : 1;
    QImage level = rgba;
    for (int l = 0; l < levels; ++l) {
        if (l > 0) level = halved(level, levelSize(rgba.size(), l));
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, GLint(level.bytesPerLine() / 4));
        gl->glTexImage2D(GL_TEXTURE_2D, l, GL_RGBA8, level.width(), level.height(), 0, GL_RGBA,
                         GL_UNSIGNED_BYTE, level.constBits());
    }
    gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (!onTheCpu) gl->glGenerateMipmap(GL_TEXTURE_2D);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    textures.insert(image.cacheKey(), t);
    return t.id;
}

const GpuMerged& Scene3DRenderer::Impl::gpuMerged(const std::shared_ptr<const Scene3DMergedParts>& parts)
{
    if (const auto it = merged.constFind(parts.get()); it != merged.constEnd()) return *it;
    GpuMerged gpu{parts, {}};
    for (const Scene3DMergedParts::Level& level : parts->levels) {
        GpuMesh mesh;
        gl->glGenVertexArrays(1, &mesh.vao);
        gl->glBindVertexArray(mesh.vao);
        gl->glGenBuffers(1, &mesh.vertexBuffer);
        gl->glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
        gl->glBufferData(GL_ARRAY_BUFFER,
                         GLsizeiptr(level.vertices.size() * sizeof(Scene3DMergedParts::Vertex)),
                         level.vertices.data(), GL_STATIC_DRAW);
        gl->glGenBuffers(1, &mesh.indexBuffer);
        gl->glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
        gl->glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(level.indices.size() * sizeof(std::uint32_t)),
                         level.indices.data(), GL_STATIC_DRAW);
        using Vertex = Scene3DMergedParts::Vertex;
        constexpr auto stride = GLsizei(sizeof(Vertex));
        gl->glEnableVertexAttribArray(0);
        gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        gl->glEnableVertexAttribArray(1);
        gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(Vertex, normal)));
        gl->glEnableVertexAttribArray(10);
        gl->glVertexAttribPointer(10, 1, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(offsetof(Vertex, material)));
        for (GLuint a = 3; a < 10; ++a) {
            gl->glEnableVertexAttribArray(a);
            gl->glVertexAttribDivisor(a, 1);
        }
        gl->glBindVertexArray(0);
        mesh.indexCount = GLsizei(level.indices.size());
        gpu.levels.push_back(mesh);
    }
    return *merged.insert(parts.get(), std::move(gpu));
}

void Scene3DRenderer::Impl::addMerged(const GpuMerged& gpu, const QMatrix4x4& world)
{
    const Scene3DMergedParts& parts = *gpu.parts;
    const float scale = largestScale(world);
    const QVector3D center = world.map(parts.center);
    const float radius = parts.radius * scale;
    for (const QVector4D& plane : frustum)
        if (QVector4D::dotProduct(plane, QVector4D(center, 1)) < -radius) return; // out of sight
    // Pixels one unit of the model's space covers at its nearest point.
    float pixelsPerUnit = pixelsPerUnitAtOne * scale;
    if (!orthographic) pixelsPerUnit /= std::max((center - eye).length() - radius, 0.01f);
    const int level = parts.level(pixelsPerUnit, detailThreshold);
    // The levels' storage stays put when the table grows.
    const GpuMesh* mesh = &gpu.levels[size_t(level)];
    if (mesh->indexCount == 0) return;
    const auto it = mergedIndex.constFind(mesh);
    MergedDraw* item = nullptr;
    if (it == mergedIndex.constEnd()) {
        mergedIndex.insert(mesh, mergedDraws.size());
        item = &mergedDraws.emplace_back(MergedDraw{mesh, &parts, {}, 0, {}});
    } else {
        item = &mergedDraws[*it];
    }
    item->matrices.push_back(world);
    if (inPieces) item->pixels.push_back(coveredPixels(center, radius));
}

float Scene3DRenderer::Impl::coveredPixels(const QVector3D& center, float radius) const
{
    float pixelsPerUnit = pixelsPerUnitAtOne;
    if (!orthographic) pixelsPerUnit /= std::max((center - eye).length() - radius, 0.01f);
    const float r = radius * pixelsPerUnit;
    return std::min(float(M_PI) * r * r, float(framePixels.width()) * float(framePixels.height()));
}

void Scene3DRenderer::Impl::addCost(std::vector<float>& pixels, const Scene3DGeometry& geometry,
                                    const QMatrix4x4& world) const
{
    if (!inPieces) return;
    const auto [low, high] = geometry.bounds();
    pixels.push_back(
        coveredPixels(world.map((low + high) / 2), (high - low).length() / 2 * largestScale(world)));
}

void Scene3DRenderer::Impl::drawMerged(const MergedDraw& item, qsizetype first, qsizetype count)
{
    const auto instances = GLsizei(count);
    const std::vector<Scene3DMergedParts::Material>& materials = item.parts->materials;
    static_assert(sizeof(Scene3DMergedParts::Material) == 8 * sizeof(float));
    std::array<QVector4D, Scene3DMergedParts::maximumMaterials> diffuse, specular;
    for (size_t i = 0; i < materials.size(); ++i) {
        const Scene3DMergedParts::Material& m = materials[i];
        diffuse[i] = QVector4D(m.diffuse[0], m.diffuse[1], m.diffuse[2], m.diffuse[3]);
        specular[i] = QVector4D(m.specular[0], m.specular[1], m.specular[2], m.specular[3]);
    }
    mergedProgram.setUniformValueArray(materialDiffuseLocation, diffuse.data(), int(materials.size()));
    mergedProgram.setUniformValueArray(materialSpecularLocation, specular.data(), int(materials.size()));
    gl->glBindVertexArray(item.mesh->vao);
    gl->glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    constexpr GLsizei stride = instanceFloats * sizeof(float);
    const auto base = uintptr_t(item.firstInstance + first) * stride;
    for (GLuint column = 0; column < 4; ++column)
        gl->glVertexAttribPointer(3 + column, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(base + column * 4 * sizeof(float)));
    for (GLuint column = 0; column < 3; ++column)
        gl->glVertexAttribPointer(7 + column, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(base + (16 + column * 3) * sizeof(float)));
    gl->glDrawElementsInstanced(GL_TRIANGLES, item.mesh->indexCount, GL_UNSIGNED_INT, nullptr, instances);
    ++drawing.drawCalls;
    drawing.drawnNodes += instances;
    drawing.triangles += qint64(item.mesh->indexCount / 3) * instances;
}

void Scene3DRenderer::Impl::collect(const Scene3DNode& node, const QMatrix4x4& parent, bool insideMerged)
{
    if (node.hidden) return;
    QMatrix4x4 world = parent * node.localTransform();
    if (node.billboard) world = scene3d::facingCamera(world, cameraRotation);
    if (node.light) {
        const Scene3DLight& light = *node.light;
        const QVector3D color =
            QVector3D(float(light.color.redF()), float(light.color.greenF()), float(light.color.blueF())) *
            float(light.intensity / 1000);
        if (light.type == Scene3DLightType::ambient)
            ambient += color;
        else if (lightDirections.size() < maximumLights) {
            lightDirections.push_back(world.mapVector(QVector3D(0, 0, -1)).normalized());
            lightColors.push_back(color);
        }
    }
    bool mergedHoldAll = false;
    if (!insideMerged && node.mergedParts && (!fullDetail || node.descendantsMerged())) {
        addMerged(gpuMerged(node.mergedParts), world);
        insideMerged = true; // the node's own geometry is not among its merged parts
        mergedHoldAll = node.mergedPartsHoldAll;
    } else if (insideMerged && scene3d::isMergeable(node)) {
        for (const auto& child : node.children())
            collect(*child, world, true);
        return;
    }
    if (node.geometry && !node.geometry->materials.isEmpty()) {
        const Scene3DMaterial& m = *node.geometry->materials.first();
        const bool plain = m.diffuseImage.isNull() && m.diffuse.alphaF() >= 1 && m.readsFromDepthBuffer &&
                           m.writesToDepthBuffer && node.renderingOrder == 0;
        if (plain) {
            const auto it = opaqueIndex.constFind(node.geometry.get());
            Draw* item = nullptr;
            if (it == opaqueIndex.constEnd()) {
                opaqueIndex.insert(node.geometry.get(), opaque.size());
                item = &opaque.emplace_back(Draw{node.geometry.get(), {}, 0, 0, 0, false, {}});
                mesh(node.geometry);
            } else {
                item = &opaque[*it];
            }
            item->matrices.push_back(world);
            addCost(item->pixels, *node.geometry, world);
        } else {
            const bool sprite = isSprite(*node.geometry);
            if (!sprite) mesh(node.geometry);
            Draw& item = layered.emplace_back(Draw{node.geometry.get(),
                                                   {world},
                                                   node.renderingOrder,
                                                   (world.column(3).toVector3D() - eye).length(),
                                                   0,
                                                   sprite,
                                                   {}});
            addCost(item.pixels, *node.geometry, world);
        }
    }
    if (mergedHoldAll) return;
    for (const auto& child : node.children())
        collect(*child, world, insideMerged);
}

void Scene3DRenderer::Impl::draw(const Draw& item, qsizetype first, qsizetype count)
{
    const auto instances = GLsizei(count);
    const Scene3DMaterial& m = *item.geometry->materials.first();
    GpuMesh* gpu = byGeometry.value(item.geometry).second;
    if (!gpu || gpu->indexCount == 0) return;
    const bool textured = !m.diffuseImage.isNull();
    program.setUniformValue("uUseTexture", textured);
    if (textured) {
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, texture(m.diffuseImage));
    }
    const float a = float(m.diffuse.alphaF());
    program.setUniformValue("uDiffuse", QVector4D(float(m.diffuse.redF()) * a, float(m.diffuse.greenF()) * a,
                                                  float(m.diffuse.blueF()) * a, a));
    program.setUniformValue("uConstant", m.lighting == Scene3DLighting::constant);
    program.setUniformValue("uDoubleSided", m.doubleSided);
    program.setUniformValue("uSpecular", QVector3D(float(m.specular.redF()), float(m.specular.greenF()),
                                                   float(m.specular.blueF())));
    program.setUniformValue("uExponent", float(std::max(1.0, m.shininess * 128)));
    if (m.readsFromDepthBuffer)
        gl->glDepthFunc(GL_LEQUAL);
    else
        gl->glDepthFunc(GL_ALWAYS);
    gl->glDepthMask(m.writesToDepthBuffer ? GL_TRUE : GL_FALSE);

    gl->glBindVertexArray(gpu->vao);
    gl->glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    constexpr GLsizei stride = instanceFloats * sizeof(float);
    const auto base = uintptr_t(item.firstInstance + first) * stride;
    for (GLuint column = 0; column < 4; ++column)
        gl->glVertexAttribPointer(3 + column, 4, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(base + column * 4 * sizeof(float)));
    for (GLuint column = 0; column < 3; ++column)
        gl->glVertexAttribPointer(7 + column, 3, GL_FLOAT, GL_FALSE, stride,
                                  reinterpret_cast<void*>(base + (16 + column * 3) * sizeof(float)));
    gl->glDrawElementsInstanced(GL_TRIANGLES, gpu->indexCount, GL_UNSIGNED_INT, nullptr, instances);
    ++drawing.drawCalls;
    drawing.triangles += qint64(gpu->indexCount / 3) * instances;
    drawing.drawnNodes += instances;
}

Scene3DRenderer::Scene3DRenderer() : d(std::make_unique<Impl>())
{
#if defined(__GLIBC__)
    // Software OpenGL allocates and frees megabytes per draw call. With the
    // C library's default, freed memory at the top of the heap goes back to
    // the system almost every call and is faulted in again on the next, which
    // can make a frame take several times as long. Keeping up to 64 MB of
    // freed heap avoids that.
    static std::once_flag tuned;
    std::call_once(tuned, [] { mallopt(M_TRIM_THRESHOLD, 64 * 1024 * 1024); });
#endif
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || context->format().version() < qMakePair(3, 3)) return;
    d->gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
    if (!d->gl || !d->gl->initializeOpenGLFunctions()) return;
    const QByteArray plain = "#version 330 core\n";
    const QByteArray perVertex = plain + "#define VERTEX_MATERIAL 1\n";
    if (!d->program.addShaderFromSourceCode(QOpenGLShader::Vertex, plain + vertexShader) ||
        !d->program.addShaderFromSourceCode(QOpenGLShader::Fragment, plain + fragmentShader) ||
        !d->program.link())
        return;
    if (!d->mergedProgram.addShaderFromSourceCode(QOpenGLShader::Vertex, perVertex + vertexShader) ||
        !d->mergedProgram.addShaderFromSourceCode(QOpenGLShader::Fragment, perVertex + fragmentShader) ||
        !d->mergedProgram.link())
        return;
    d->materialDiffuseLocation = d->mergedProgram.uniformLocation("uMaterialDiffuse");
    d->materialSpecularLocation = d->mergedProgram.uniformLocation("uMaterialSpecular");
    d->gl->glGenBuffers(1, &d->instanceBuffer);
    if (!d->spriteProgram.addShaderFromSourceCode(QOpenGLShader::Vertex, spriteVertexShader) ||
        !d->spriteProgram.addShaderFromSourceCode(QOpenGLShader::Fragment, spriteFragmentShader) ||
        !d->spriteProgram.link())
        return;
    d->spriteProgram.bind();
    for (int unit = 0; unit < spriteUnits; ++unit)
        d->spriteProgram.setUniformValue(QByteArray("uPages[" + QByteArray::number(unit) + "]").constData(),
                                         unit);
    d->spriteProgram.release();
    GLint units = 0;
    d->gl->glGetIntegerv(GL_MAX_TEXTURE_IMAGE_UNITS, &units);
    d->gl->glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &d->maximumLayers);
    if (units < spriteUnits || d->maximumLayers < 1) return;
    d->gl->glGenVertexArrays(1, &d->spriteVao);
    d->gl->glBindVertexArray(d->spriteVao);
    d->gl->glGenBuffers(1, &d->spriteBuffer);
    d->gl->glBindBuffer(GL_ARRAY_BUFFER, d->spriteBuffer);
    constexpr auto stride = GLsizei(sizeof(SpriteVertex));
    d->gl->glEnableVertexAttribArray(0);
    d->gl->glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    d->gl->glEnableVertexAttribArray(1);
    d->gl->glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, stride,
                                 reinterpret_cast<void*>(offsetof(SpriteVertex, texel)));
    d->gl->glEnableVertexAttribArray(2);
    d->gl->glVertexAttribPointer(2, 1, GL_FLOAT, GL_FALSE, stride,
                                 reinterpret_cast<void*>(offsetof(SpriteVertex, unit)));
    d->gl->glBindVertexArray(0);
    d->valid = true;
}

Scene3DRenderer::~Scene3DRenderer()
{
    if (!d->valid) return;
    for (auto& [key, mesh] : d->meshes) {
        d->gl->glDeleteVertexArrays(1, &mesh->vao);
        d->gl->glDeleteBuffers(1, &mesh->vertexBuffer);
        d->gl->glDeleteBuffers(1, &mesh->indexBuffer);
    }
    for (GpuMerged& gpu : d->merged)
        d->deleteMerged(gpu);
    for (const GpuTexture& t : std::as_const(d->textures))
        d->gl->glDeleteTextures(1, &t.id);
    for (const SpritePage& page : d->pages)
        d->gl->glDeleteTextures(1, &page.id);
    d->gl->glDeleteVertexArrays(1, &d->spriteVao);
    d->gl->glDeleteBuffers(1, &d->spriteBuffer);
    d->gl->glDeleteBuffers(1, &d->instanceBuffer);
}

bool Scene3DRenderer::isValid() const
{
    return d->valid;
}

Scene3DRenderer::FrameStatistics Scene3DRenderer::lastFrame() const
{
    return d->statistics;
}

void Scene3DRenderer::setFullDetail(bool fullDetail)
{
    d->fullDetail = fullDetail;
}

void Scene3DRenderer::setDetailThreshold(float pixels)
{
    d->detailThreshold = std::max(0.0f, pixels);
}

void Scene3DRenderer::setMultisampling(bool multisampling)
{
    d->multisampling = multisampling;
}

void Scene3DRenderer::setManyNewPictures(int count)
{
    d->manyNewPictures = std::max(1, count);
}

void Scene3DRenderer::releaseUnused()
{
    if (!d->valid) return;
    d->abandonFrame(); // its draws may point at what goes now
    for (auto it = d->byGeometry.begin(); it != d->byGeometry.end();)
        it = it->first.use_count() == 1 ? d->byGeometry.erase(it) : std::next(it);
    for (auto it = d->merged.begin(); it != d->merged.end();) {
        if (it->parts.use_count() == 1) {
            d->deleteMerged(*it);
            it = d->merged.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = d->textures.begin(); it != d->textures.end();) {
        if (it->image.isDetached()) {
            d->gl->glDeleteTextures(1, &it->id);
            it = d->textures.erase(it);
        } else {
            ++it;
        }
    }
    // Layers of images no scene holds are free for others; empty pages go.
    for (auto it = d->sprites.begin(); it != d->sprites.end();) {
        SpritePage& page = d->pages[size_t(it->page)];
        QImage& held = page.images[size_t(it->layer)];
        if (held.isDetached()) {
            held = QImage();
            page.free.push_back(it->layer);
            it = d->sprites.erase(it);
        } else {
            ++it;
        }
    }
    std::vector<int> renumbered(d->pages.size(), -1);
    std::vector<SpritePage> kept;
    for (size_t p = 0; p < d->pages.size(); ++p) {
        SpritePage& page = d->pages[p];
        if (std::all_of(page.images.begin(), page.images.end(), [](const QImage& i) { return i.isNull(); })) {
            d->gl->glDeleteTextures(1, &page.id);
        } else {
            renumbered[p] = int(kept.size());
            kept.push_back(std::move(page));
        }
    }
    d->pages = std::move(kept);
    for (SpriteSlot& slot : d->sprites)
        slot.page = renumbered[size_t(slot.page)];
}

void Scene3DRenderer::render(const Stage3DScene& scene, QSize pixelSize)
{
    render(scene.root(), *scene.camera(), pixelSize, scene.background());
}

void Scene3DRenderer::render(const Scene3DNode& root, const Scene3DNode& pointOfView, QSize pixelSize,
                             const QColor& background)
{
    if (!d->valid || pixelSize.isEmpty()) return;
    d->beginFrame(root, pointOfView, pixelSize, background, false);
    d->drawSteps(std::numeric_limits<qint64>::max());
}

void Scene3DRenderer::beginFrame(const Stage3DScene& scene, QSize pixelSize)
{
    beginFrame(scene.root(), *scene.camera(), pixelSize, scene.background());
}

void Scene3DRenderer::beginFrame(const Scene3DNode& root, const Scene3DNode& pointOfView, QSize pixelSize,
                                 const QColor& background)
{
    if (!d->valid || pixelSize.isEmpty()) return;
    d->beginFrame(root, pointOfView, pixelSize, background, true);
}

qint64 Scene3DRenderer::drawPiece(qint64 triangles)
{
    if (!d->valid || !d->frameUnfinished()) return 0;
    const qint64 drawn = d->drawSteps(std::max<qint64>(triangles, 1));
    d->gl->glFlush(); // the card starts on the piece now, not with the next one
    return drawn;
}

bool Scene3DRenderer::hasUnfinishedFrame() const
{
    return d->frameUnfinished();
}

double Scene3DRenderer::frameProgress() const
{
    if (!d->frameUnfinished()) return 1;
    constexpr double readyShare = 0.25;
    if (d->preparing.active) {
        const size_t children = d->preparing.root ? d->preparing.root->children().size() : 0;
        return children == 0 ? 0 : readyShare * double(d->preparing.nextChild) / double(children);
    }
    return readyShare + (1 - readyShare) * double(d->nextStep) / double(std::max<size_t>(d->steps.size(), 1));
}

void Scene3DRenderer::abandonFrame()
{
    d->abandonFrame();
}

void Scene3DRenderer::Impl::beginFrame(const Scene3DNode& root, const Scene3DNode& pointOfView,
                                       QSize pixelSize, const QColor& background, bool pieces)
{
    drawing = {};
    abandonFrame();
    inPieces = pieces;
    framePixels = pixelSize;
    Preparation& p = preparing;
    p = {};
    p.root = &root;
    p.lens = pointOfView.lens.value_or(Scene3DLens{});
    p.cameraWorld = pointOfView.worldTransform();
    const QMatrix4x4 view = p.cameraWorld.inverted();
    const float aspect = float(pixelSize.width()) / float(pixelSize.height());
    QMatrix4x4 projection;
    if (p.lens.usesOrthographicProjection) {
        const float half = float(p.lens.orthographicScale);
        projection.ortho(-half * aspect, half * aspect, -half, half, float(p.lens.zNear), float(p.lens.zFar));
    } else {
        projection.perspective(float(p.lens.fieldOfView), aspect, float(p.lens.zNear), float(p.lens.zFar));
    }
    viewProjection = projection * view;
    eye = p.cameraWorld.column(3).toVector3D();
    cameraRotation.setToIdentity();
    cameraRotation.rotate(QQuaternion::fromRotationMatrix(p.cameraWorld.normalMatrix()));

    ambient = {};
    lightDirections.clear();
    lightColors.clear();
    opaqueIndex.clear();
    opaque.clear();
    layered.clear();
    mergedIndex.clear();
    mergedDraws.clear();
    instances.clear();
    spriteVertices.clear();
    runs.clear();
    {
        // The six planes of the view volume, from the rows of the matrix.
        const QVector4D r0 = viewProjection.row(0), r1 = viewProjection.row(1), r2 = viewProjection.row(2),
                        r3 = viewProjection.row(3);
        frustum = {r3 + r0, r3 - r0, r3 + r1, r3 - r1, r3 + r2, r3 - r2};
        for (QVector4D& plane : frustum)
            plane /= std::max(plane.toVector3D().length(), 1e-12f);
    }
    orthographic = p.lens.usesOrthographicProjection;
    pixelsPerUnitAtOne =
        p.lens.usesOrthographicProjection
            ? float(pixelSize.height() / (2 * std::max(p.lens.orthographicScale, 1e-9)))
            : float(pixelSize.height() / (2 * std::tan(qDegreesToRadians(p.lens.fieldOfView) / 2)));

    frameMultisampling = multisampling;
    gl->glViewport(0, 0, pixelSize.width(), pixelSize.height());
    gl->glClearColor(float(background.redF()), float(background.greenF()), float(background.blueF()), 1);
    gl->glClearDepth(1);
    gl->glDepthMask(GL_TRUE);
    gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    GLint samples = 0;
    gl->glGetIntegerv(GL_SAMPLES, &samples);
    drawing.multisampled = multisampling && samples > 1;
    drawing.detailThreshold = fullDetail ? 0 : detailThreshold;

    // A large tree drawn in pieces is also made ready in steps, a part of its
    // items at a time; a plain root's children are taken one by one then.
    const bool plainRoot =
        !root.hidden && !root.geometry && !root.mergedParts && !root.light && !root.billboard;
    p.largeTree = plainRoot && root.children().size() > preparedChildrenPerStep;
    p.inSteps = pieces && p.largeTree;
    p.active = true;
    if (!p.inSteps) {
        collect(root, QMatrix4x4(), false);
        p.nextChild = root.children().size();
        while (prepareStep()) {
        }
    }
}

bool Scene3DRenderer::Impl::prepareStep()
{
    Preparation& p = preparing;
    const Scene3DNode& root = *p.root;
    // A step also ends once it took its time: the first children bring most
    // of the new meshes to send.
    QElapsedTimer clock;
    clock.start();
    const auto stepTaken = [&] { return clock.hasExpired(preparedStepMilliseconds); };
    if (p.nextChild < root.children().size()) {
        const QMatrix4x4 world = root.localTransform();
        const size_t end = std::min(root.children().size(), p.nextChild + preparedChildrenPerStep);
        do
            collect(*root.children()[p.nextChild++], world, false);
        while (p.nextChild < end && !stepTaken());
        return true;
    }
    if (!p.sorted) {
        std::stable_sort(layered.begin(), layered.end(), [](const Draw& a, const Draw& b) {
            return a.order != b.order ? a.order < b.order : a.distance > b.distance;
        });
        // Every instance of the frame in one buffer.
        auto append = [&](auto& item) {
            item.firstInstance = qsizetype(instances.size() / instanceFloats);
            for (const QMatrix4x4& m : item.matrices) {
                instances.insert(instances.end(), m.constData(), m.constData() + 16);
                const QMatrix3x3 n = m.normalMatrix();
                instances.insert(instances.end(), n.constData(), n.constData() + 9);
            }
        };
        for (MergedDraw& item : mergedDraws)
            append(item);
        for (Draw& item : opaque)
            append(item);
        for (Draw& item : layered)
            if (!item.sprite) append(item);
        gl->glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(instances.size() * sizeof(float)), instances.data(),
                         GL_STREAM_DRAW);
        releaseSent(instances);
        countNewSprites();
        p.sorted = true;
        return true;
    }
    if (p.nextLayered < layered.size()) {
        const size_t end =
            p.inSteps ? std::min(layered.size(), p.nextLayered + preparedSpritesPerStep) : layered.size();
        do {
            const size_t part = p.inSteps ? std::min(end, p.nextLayered + spritesBetweenClockReads) : end;
            addSpriteRuns(p.nextLayered, part);
            p.nextLayered = part;
        } while (p.nextLayered < end && !stepTaken());
        if (p.nextLayered < layered.size() || p.inSteps) return true;
    }
    if (!p.spritesSent) {
        if (!spriteVertices.empty()) {
            gl->glBindBuffer(GL_ARRAY_BUFFER, spriteBuffer);
            gl->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(spriteVertices.size() * sizeof(SpriteVertex)),
                             spriteVertices.data(), GL_STREAM_DRAW);
        }
        releaseSent(spriteVertices);
        p.spritesSent = true;
    }
    // The smaller levels of each page changed, a page per step.
    for (; p.nextPage < pages.size(); ++p.nextPage) {
        SpritePage& page = pages[p.nextPage];
        if (!page.dirty) continue;
        gl->glBindTexture(GL_TEXTURE_2D_ARRAY, page.id);
        gl->glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
        page.dirty = false;
        if (p.inSteps) {
            ++p.nextPage;
            return true;
        }
    }

    // The draws in the order they are made.
    for (size_t i = 0; i < mergedDraws.size(); ++i)
        steps.push_back({FrameStep::Kind::merged, i});
    for (size_t i = 0; i < opaque.size(); ++i)
        steps.push_back({FrameStep::Kind::opaque, i});
    auto run = runs.begin();
    for (size_t i = 0; i < layered.size(); ++i) {
        if (!layered[i].sprite) {
            steps.push_back({FrameStep::Kind::layered, i});
        } else if (run != runs.end() && run->begin == i) {
            steps.push_back({FrameStep::Kind::sprites, size_t(run - runs.begin())});
            i = run->end - 1;
            ++run;
        }
    }
    setFrameUniforms(mergedProgram, viewProjection, p.lens, p.cameraWorld);
    setFrameUniforms(program, viewProjection, p.lens, p.cameraWorld);
    p.active = false;
    return false;
}

qint64 Scene3DRenderer::Impl::drawSteps(qint64 triangleBudget)
{
    if (!frameUnfinished()) return 0;
    // A frame made ready in steps takes a call for each; the draws follow.
    if (preparing.active) {
        prepareStep();
        return 0;
    }
    gl->glViewport(0, 0, framePixels.width(), framePixels.height());
    gl->glEnable(GL_DEPTH_TEST);
    gl->glDisable(GL_CULL_FACE);
    if (frameMultisampling)
        gl->glEnable(GL_MULTISAMPLE);
    else
        gl->glDisable(GL_MULTISAMPLE);
    gl->glEnable(GL_BLEND);
    gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl->glDepthFunc(GL_LEQUAL);
    gl->glDepthMask(GL_TRUE);

    qint64 spent = 0;
    const QOpenGLShaderProgram* bound = nullptr;
    const auto use = [&](QOpenGLShaderProgram& target) {
        if (bound != &target) target.bind();
        bound = &target;
    };
    // Instanced draws and sprite runs are split into runs of whole
    // instances; any other draw is made whole. A piece makes at least one
    // draw. Without costs (a whole frame) everything fits.
    const auto cost = [&](const std::vector<float>& pixels, qsizetype instance, qint64 triangles) {
        return triangles + (pixels.empty() ? 0 : qint64(pixels[size_t(instance)] * pixelCost));
    };
    const auto instancesToDraw = [&](qsizetype instances, const std::vector<float>& pixels,
                                     qint64 triangles) -> std::pair<qsizetype, qint64> {
        qsizetype count = 0;
        qint64 total = 0;
        for (qsizetype i = nextInstance; i < instances; ++i) {
            const qint64 next = cost(pixels, i, triangles);
            if ((spent > 0 || count > 0) && next > triangleBudget - spent - total) break;
            total += next;
            ++count;
        }
        return {count, total};
    };
    while (frameUnfinished()) {
        const FrameStep& step = steps[nextStep];
        qsizetype count = 0, instances = 1;
        qint64 triangles = 0;
        switch (step.kind) {
        case FrameStep::Kind::merged: {
            const MergedDraw& item = mergedDraws[step.index];
            instances = qsizetype(item.matrices.size());
            std::tie(count, triangles) = instancesToDraw(instances, item.pixels, item.mesh->indexCount / 3);
            if (count == 0) break;
            use(mergedProgram);
            drawMerged(item, nextInstance, count);
            break;
        }
        case FrameStep::Kind::opaque:
        case FrameStep::Kind::layered: {
            const Draw& item =
                step.kind == FrameStep::Kind::opaque ? opaque[step.index] : layered[step.index];
            const GpuMesh* gpu = byGeometry.value(item.geometry).second;
            instances = step.kind == FrameStep::Kind::opaque ? qsizetype(item.matrices.size()) : 1;
            std::tie(count, triangles) =
                instancesToDraw(instances, item.pixels, gpu ? gpu->indexCount / 3 : 0);
            if (count == 0) break;
            use(program);
            draw(item, nextInstance, count);
            break;
        }
        case FrameStep::Kind::sprites: {
            const SpriteRun& run = runs[step.index];
            instances = qsizetype(run.end - run.begin);
            std::tie(count, triangles) =
                instancesToDraw(instances, run.pixels, inPieces ? spriteQuadCost : 0);
            if (count == 0) break;
            drawSprites(run, nextInstance, count);
            bound = &program; // drawing sprites binds it again
            break;
        }
        }
        if (count == 0) break; // the piece is full
        spent += triangles;
        nextInstance += count;
        if (nextInstance >= instances) {
            ++nextStep;
            nextInstance = 0;
        }
    }

    gl->glBindVertexArray(0);
    gl->glDepthMask(GL_TRUE);
    gl->glDepthFunc(GL_LESS);
    gl->glEnable(GL_MULTISAMPLE);
    program.release();
    ++drawing.pieces;
    if (!frameUnfinished()) {
        drawing.meshes = int(meshes.size());
        drawing.images = int(textures.size() + sprites.size());
        statistics = drawing;
        abandonFrame();
    }
    return spent;
}

void Scene3DRenderer::Impl::setFrameUniforms(QOpenGLShaderProgram& target, const QMatrix4x4& viewProjection,
                                             const Scene3DLens& lens, const QMatrix4x4& cameraWorld)
{
    target.bind();
    target.setUniformValue("uViewProjection", viewProjection);
    target.setUniformValue("uTexture", 0);
    target.setUniformValue("uAmbient", ambient);
    target.setUniformValue("uLightCount", int(lightDirections.size()));
    for (size_t i = 0; i < lightDirections.size(); ++i) {
        const QByteArray index = QByteArray::number(qulonglong(i));
        target.setUniformValue(QByteArray("uLightDirection[" + index + "]").constData(), lightDirections[i]);
        target.setUniformValue(QByteArray("uLightColor[" + index + "]").constData(), lightColors[i]);
    }
    target.setUniformValue("uEye", eye);
    target.setUniformValue("uOrthographic", lens.usesOrthographicProjection);
    target.setUniformValue("uViewDirection", cameraWorld.mapVector(QVector3D(0, 0, -1)).normalized());
}

// --- Off-screen ---

struct Scene3DOffscreenRenderer::Impl {
    QOffscreenSurface surface;
    QOpenGLContext context;
    std::unique_ptr<Scene3DRenderer> renderer;
    std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
    int framebufferSamples = -1;
    // One call draws at a time, on whichever thread made it.
    std::mutex lock;
    // The settings given for images, which frames drawn in pieces leave as
    // they were.
    bool fullDetail = false;
    float detailThreshold = Scene3DRenderer::defaultDetailThreshold;
    bool multisampling = true;
    // Every drawing takes the next number. The frame in pieces under way, 0
    // once another drawing came: its pieces go on while it is theirs.
    quint64 drawings = 0;
    quint64 pieceFrame = 0;
    Scene3DOffscreenRenderer::FrameQuality frameQuality;
    std::unique_ptr<QOpenGLFramebufferObject> frameBuffer;
    int frameBufferSamples = -1;
    // Of the last pieces drawn, which may still be on the card.
    std::deque<GLsync> pieceFences;
    std::function<void()> drawObserver;
    static constexpr GLuint64 pieceFenceTimeoutNanoseconds = 2'000'000'000;
    // Set once by end(); read between pieces, without the lock.
    std::atomic<bool> ended{false};

    // Takes the context to the calling thread and makes it current there.
    // Between calls it belongs to no thread, so that any thread may take it.
    bool claim()
    {
        if (context.thread() != QThread::currentThread()) context.moveToThread(QThread::currentThread());
        return context.thread() == QThread::currentThread() && context.makeCurrent(&surface);
    }

    void letGo()
    {
        context.doneCurrent();
        context.moveToThread(nullptr);
    }

    // Claims the context and binds `buffer`, made anew for another size or
    // sample count.
    bool prepare(std::unique_ptr<QOpenGLFramebufferObject>& buffer, int& bufferSamples, QSize size,
                 int samples)
    {
        if (!renderer || size.isEmpty() || !claim()) return false;
        if (!buffer || buffer->size() != size || bufferSamples != samples) {
            buffer.reset();
            QOpenGLFramebufferObjectFormat format;
            format.setAttachment(QOpenGLFramebufferObject::Depth);
            format.setSamples(samples);
            format.setInternalTextureFormat(GL_RGBA8);
            buffer = std::make_unique<QOpenGLFramebufferObject>(size, format);
            bufferSamples = samples;
            if (!buffer->isValid()) {
                buffer.reset();
                letGo();
                return false;
            }
        }
        if (buffer->bind()) return true;
        letGo();
        return false;
    }

    bool prepare(QSize size, int samples) { return prepare(framebuffer, framebufferSamples, size, samples); }

    // The frames' buffer, beside the images'.
    bool prepareFrame(QSize size, int samples)
    {
        return prepare(frameBuffer, frameBufferSamples, size, samples);
    }

    // Draws the next piece of the frame under way. A software renderer draws
    // behind the calls that ask for it: with at most two pieces on the card
    // (`onTheCard`) it has the next while this thread makes the one after,
    // and a frame dropped or a large one leaves little queued.
    qint64 drawPiece(std::deque<GLsync>& onTheCard, qint64 cost)
    {
        QOpenGLExtraFunctions* gl = context.extraFunctions();
        if (onTheCard.size() >= 2) {
            gl->glClientWaitSync(onTheCard.front(), GL_SYNC_FLUSH_COMMANDS_BIT, pieceFenceTimeoutNanoseconds);
            gl->glDeleteSync(onTheCard.front());
            onTheCard.pop_front();
        }
        const qint64 drawn = renderer->drawPiece(cost);
        if (drawn > 0) onTheCard.push_back(gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
        return drawn;
    }

    bool isStopped(const std::atomic<bool>* stopped) const
    {
        return ended.load(std::memory_order_relaxed) || (stopped && stopped->load(std::memory_order_relaxed));
    }

    // A whole frame in pieces; false when `stopped` (or the program's end)
    // left it unfinished.
    bool drawInPieces(const Stage3DScene& scene, QSize size, const std::atomic<bool>* stopped = nullptr)
    {
        std::deque<GLsync> onTheCard;
        renderer->beginFrame(scene, size);
        while (renderer->hasUnfinishedFrame() && !isStopped(stopped))
            drawPiece(onTheCard, Scene3DOffscreenRenderer::imagePieceTriangles);
        for (GLsync fence : onTheCard)
            context.extraFunctions()->glDeleteSync(fence);
        if (!renderer->hasUnfinishedFrame()) return true;
        renderer->abandonFrame();
        return false;
    }

    // A new drawing begins: a frame in pieces is over.
    quint64 nextDrawing()
    {
        observe();
        dropPieceFrame();
        return ++drawings;
    }

    void dropPieceFrame()
    {
        for (GLsync fence : pieceFences)
            context.extraFunctions()->glDeleteSync(fence);
        pieceFences.clear();
        pieceFrame = 0;
    }

    void observe() const
    {
        if (drawObserver) drawObserver();
    }

    void useFrameQuality()
    {
        renderer->setFullDetail(false);
        renderer->setDetailThreshold(frameQuality.detailThreshold);
        renderer->setMultisampling(frameQuality.multisampling);
    }

    void useImageSettings()
    {
        renderer->setFullDetail(fullDetail);
        renderer->setDetailThreshold(detailThreshold);
        renderer->setMultisampling(multisampling);
    }

    // Ends a call that drew into the frames' buffer.
    Scene3DOffscreenRenderer::Piece finishPiece(Scene3DOffscreenRenderer::Piece piece, bool image)
    {
        piece.finished = !renderer->hasUnfinishedFrame();
        piece.progress = piece.finished ? 1 : renderer->frameProgress();
        if (piece.finished) {
            piece.statistics = renderer->lastFrame();
            dropPieceFrame();
        }
        useImageSettings();
        frameBuffer->release();
        if (image || piece.finished)
            piece.image = frameBuffer->toImage(true).convertToFormat(QImage::Format_RGB32);
        letGo();
        return piece;
    }
};

QSurfaceFormat Scene3DRenderer::contextFormat()
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    return format;
}

Scene3DOffscreenRenderer::Scene3DOffscreenRenderer() : d(std::make_unique<Impl>())
{
    const QSurfaceFormat format = Scene3DRenderer::contextFormat();
    d->surface.setFormat(format);
    d->surface.create();
    d->context.setFormat(format);
    if (d->surface.isValid() && d->context.create() && d->context.makeCurrent(&d->surface)) {
        auto renderer = std::make_unique<Scene3DRenderer>();
        if (renderer->isValid()) d->renderer = std::move(renderer);
    }
    d->letGo();
}

Scene3DOffscreenRenderer::~Scene3DOffscreenRenderer()
{
    const std::lock_guard guard(d->lock);
    if (d->context.isValid() && d->claim()) {
        d->dropPieceFrame();
        d->frameBuffer.reset();
        d->framebuffer.reset();
        d->renderer.reset();
        d->context.doneCurrent();
    }
    // Destroyed on the thread it belongs to.
    if (d->context.thread() != QThread::currentThread()) d->context.moveToThread(QThread::currentThread());
}

bool Scene3DOffscreenRenderer::isValid() const
{
    return d->renderer != nullptr;
}

void Scene3DOffscreenRenderer::setFullDetail(bool fullDetail)
{
    const std::lock_guard guard(d->lock);
    d->fullDetail = fullDetail;
    if (d->renderer) d->renderer->setFullDetail(fullDetail);
}

void Scene3DOffscreenRenderer::setDetailThreshold(float pixels)
{
    const std::lock_guard guard(d->lock);
    d->detailThreshold = pixels;
    if (d->renderer) d->renderer->setDetailThreshold(pixels);
}

void Scene3DOffscreenRenderer::setMultisampling(bool multisampling)
{
    const std::lock_guard guard(d->lock);
    d->multisampling = multisampling;
    if (d->renderer) d->renderer->setMultisampling(multisampling);
}

Scene3DRenderer::FrameStatistics Scene3DOffscreenRenderer::lastFrame() const
{
    const std::lock_guard guard(d->lock);
    return d->renderer ? d->renderer->lastFrame() : Scene3DRenderer::FrameStatistics{};
}

bool Scene3DOffscreenRenderer::drawFrame(const Stage3DScene& scene, QSize pixelSize, int samples)
{
    const std::lock_guard guard(d->lock);
    if (pixelSize.isEmpty() || !d->prepare(pixelSize, samples)) return false;
    d->nextDrawing();
    const bool drawn = d->drawInPieces(scene, pixelSize);
    d->context.functions()->glFinish(); // wait for the frame
    d->framebuffer->release();
    d->letGo();
    return drawn;
}

QImage Scene3DOffscreenRenderer::image(const Stage3DScene& scene, QSize pixelSize, int samples,
                                       const std::atomic<bool>* stopped)
{
    const std::lock_guard guard(d->lock);
    if (pixelSize.isEmpty() || d->isStopped(stopped) || !d->prepare(pixelSize, samples)) return {};
    d->nextDrawing();
    const bool drawn = d->drawInPieces(scene, pixelSize, stopped);
    d->framebuffer->release();
    if (!drawn) {
        d->letGo();
        return {};
    }
    QImage result = d->framebuffer->toImage(true);
    // Buffers of very large images are not kept (a 4096-point square with
    // four samples takes half a gigabyte); common export sizes are reused.
    if (qint64(pixelSize.width()) * pixelSize.height() > 4'200'000) d->framebuffer.reset();
    d->renderer->releaseUnused();
    d->letGo();
    return result.convertToFormat(QImage::Format_RGB32);
}

quint64 Scene3DOffscreenRenderer::beginFrame(const Stage3DScene& scene, QSize pixelSize, int samples,
                                             FrameQuality quality)
{
    const std::lock_guard guard(d->lock);
    if (d->isStopped(nullptr) || !d->prepareFrame(pixelSize, samples)) return 0;
    const quint64 frame = d->nextDrawing();
    d->frameQuality = quality;
    d->useFrameQuality();
    d->renderer->beginFrame(scene, pixelSize);
    d->useImageSettings();
    d->frameBuffer->release();
    d->letGo();
    d->pieceFrame = frame;
    return frame;
}

Scene3DOffscreenRenderer::Piece Scene3DOffscreenRenderer::drawPiece(quint64 frame, qint64 cost, bool image)
{
    const std::lock_guard guard(d->lock);
    Piece piece;
    if (frame == 0 || frame != d->pieceFrame || !d->frameBuffer || d->isStopped(nullptr) ||
        !d->prepareFrame(d->frameBuffer->size(), d->frameBufferSamples)) {
        piece.lost = true;
        return piece;
    }
    d->observe();
    d->useFrameQuality();
    piece.cost = d->drawPiece(d->pieceFences, cost);
    return d->finishPiece(piece, image);
}

Scene3DOffscreenRenderer::Piece Scene3DOffscreenRenderer::drawWholeFrame(const Stage3DScene& scene,
                                                                         QSize pixelSize, int samples,
                                                                         FrameQuality quality)
{
    const std::lock_guard guard(d->lock);
    Piece piece;
    if (d->isStopped(nullptr) || !d->prepareFrame(pixelSize, samples)) {
        piece.lost = true;
        return piece;
    }
    d->nextDrawing();
    d->frameQuality = quality;
    d->useFrameQuality();
    if (!d->drawInPieces(scene, pixelSize)) {
        d->useImageSettings();
        d->frameBuffer->release();
        d->letGo();
        piece.lost = true;
        return piece;
    }
    return d->finishPiece(piece, true);
}

void Scene3DOffscreenRenderer::setDrawObserver(std::function<void()> observer)
{
    const std::lock_guard guard(d->lock);
    d->drawObserver = std::move(observer);
}

void Scene3DOffscreenRenderer::end()
{
    d->ended.store(true);
}

void Scene3DOffscreenRenderer::releaseUnused()
{
    const std::lock_guard guard(d->lock);
    if (!d->renderer || !d->claim()) return;
    d->dropPieceFrame();
    d->renderer->releaseUnused();
    d->letGo();
}

} // namespace rivora

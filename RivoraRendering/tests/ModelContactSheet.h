#pragma once

// A contact sheet of procedural models for people to look at: one row per
// builder, its variants side by side, each drawn off screen with OpenGL
// under a node scaled like the scene's item footprint, over a grey plate of
// that footprint, seen from the front right and above (+z is the front).
// Used by the GL tests of the model builders.

#include "Scene3DFixtures.h"

#include <RivoraRendering/Scene3DRenderer.h>
#include <RivoraRendering/Stage3DModels.h>
#include <RivoraRendering/Stage3DSnapshot.h>

#include <QFile>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>

#include <cmath>
#include <functional>

namespace rivora::fixtures {

struct ContactSheetCell {
    QString caption;
    // Builds the model below `modelNode` (already scaled by the footprint)
    // and returns its height, or nothing when no model was made.
    std::function<std::optional<double>(Stage3DModels& kit, Scene3DNode* modelNode)> build;
    QSizeF footprint{1000, 1000}; // millimetres: width (x) and depth (z)
    // Direction from the model to the camera: the audience's side (+z),
    // right and above unless a cell asks for another, e.g. the player's
    // side (-z) of a keyboard.
    QVector3D viewFrom{0.55f, 0.5f, 1};
};

struct ContactSheetRow {
    QString title;
    QList<ContactSheetCell> cells;
};

// A cell drawing the instrument model of a profile (its footprint is the
// profile's width and depth).
inline ContactSheetCell instrumentCell(const QString& caption, const StageSymbolProfile& profile,
                                       QVector3D viewFrom = {0.55f, 0.5f, 1})
{
    return {
        caption,
        [profile](Stage3DModels& kit, Scene3DNode* node) { return kit.addInstrumentModel(node, profile); },
        QSizeF(profile.width, profile.depth), viewFrom};
}

// A cell drawing the equipment model of a profile.
inline ContactSheetCell equipmentCell(const QString& caption, const StageSymbolProfile& profile,
                                      QVector3D viewFrom = {0.55f, 0.5f, 1})
{
    return {caption,
            [profile](Stage3DModels& kit, Scene3DNode* node) { return kit.addEquipmentModel(node, profile); },
            QSizeF(profile.width, profile.depth), viewFrom};
}

namespace contactsheet {

inline void addLights(Scene3DNode& root)
{
    root.addChild()->light = Scene3DLight{Scene3DLightType::ambient, Qt::white, 450};
    Scene3DNode* key = root.addChild();
    key->light = Scene3DLight{Scene3DLightType::directional, Qt::white, 850};
    key->setEulerAngles(-0.8f, -0.5f, 0);
    Scene3DNode* fill = root.addChild();
    fill->light = Scene3DLight{Scene3DLightType::directional, Qt::white, 300};
    fill->setEulerAngles(-0.6f, 2.2f, 0);
}

// The model of one cell in a tree of its own with lights, plate and camera;
// returns the camera and the height the builder answered.
inline std::pair<Scene3DNode*, std::optional<double>> stageCell(Stage3DModels& kit, Scene3DNode& root,
                                                                const ContactSheetCell& cell)
{
    addLights(root);
    const float w = float(cell.footprint.width() / 1000);
    const float d = float(cell.footprint.height() / 1000);
    Scene3DNode* item = root.addChild(QStringLiteral("item"));
    item->scale = QVector3D(w, 1, d);
    Scene3DNode* modelNode = item->addChild(QStringLiteral("model"));
    const std::optional<double> height = cell.build(kit, modelNode);
    kit.addBox(&root, QColor::fromRgbF(0.78f, 0.8f, 0.83f, 1), w, 0.004, d, 0, -0.003, 0, 0.001);

    auto bounds = Stage3DModels::instrumentModelBounds(root);
    QVector3D lo = bounds ? bounds->first : QVector3D(-0.5f, 0, -0.5f);
    QVector3D hi = bounds ? bounds->second : QVector3D(0.5f, 1, 0.5f);
    const QVector3D centre = (lo + hi) / 2;
    const float radius = std::max((hi - lo).length() / 2, 0.05f);
    Scene3DNode* camera = root.addChild(QStringLiteral("camera"));
    Scene3DLens lens;
    lens.fieldOfView = 30;
    lens.zNear = 0.01;
    lens.zFar = 100;
    camera->lens = lens;
    const QVector3D direction = cell.viewFrom.normalized();
    const float distance = radius / std::sin(float(M_PI) / 12) * 1.05f;
    camera->position = centre + direction * distance;
    camera->look(centre);
    return {camera, height};
}

} // namespace contactsheet

// Draws the rows into one image; null when no OpenGL 3.3 context can be
// made here.
inline QImage drawModelContactSheet(const QString& title, const QList<ContactSheetRow>& rows,
                                    QSize cell = QSize(280, 280))
{
    QSurfaceFormat format;
    format.setRenderableType(QSurfaceFormat::OpenGL);
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    QOffscreenSurface surface;
    surface.setFormat(format);
    surface.create();
    QOpenGLContext context;
    context.setFormat(format);
    if (!surface.isValid() || !context.create() || !context.makeCurrent(&surface)) return {};

    const int titleWidth = 200;
    const int captionHeight = 34;
    const int header = 44;
    qsizetype columns = 1;
    for (const ContactSheetRow& row : rows)
        columns = std::max(columns, row.cells.size());
    QImage sheet(titleWidth + int(columns) * cell.width(),
                 header + int(rows.size()) * (cell.height() + captionHeight), QImage::Format_RGB32);
    sheet.fill(QColor(246, 247, 249));
    {
        QOpenGLFramebufferObjectFormat fboFormat;
        fboFormat.setAttachment(QOpenGLFramebufferObject::Depth);
        fboFormat.setSamples(4);
        QOpenGLFramebufferObject fbo(cell, fboFormat);
        Scene3DRenderer renderer;
        if (!fbo.isValid() || !renderer.isValid()) return {};

        QPainter painter(&sheet);
        QFont font = painter.font();
        font.setPixelSize(20);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(QColor(30, 36, 44));
        painter.drawText(QRect(12, 0, sheet.width() - 24, header), Qt::AlignVCenter | Qt::AlignLeft, title);
        for (qsizetype r = 0; r < rows.size(); ++r) {
            const int top = header + int(r) * (cell.height() + captionHeight);
            font.setPixelSize(15);
            font.setBold(true);
            painter.setFont(font);
            painter.setPen(QColor(30, 36, 44));
            painter.drawText(QRect(10, top, titleWidth - 20, cell.height()),
                             Qt::AlignVCenter | Qt::TextWordWrap, rows[r].title);
            for (qsizetype c = 0; c < rows[r].cells.size(); ++c) {
                const ContactSheetCell& entry = rows[r].cells[c];
                Stage3DModels kit;
                Scene3DNode root;
                const auto [camera, height] = contactsheet::stageCell(kit, root, entry);
                fbo.bind();
                renderer.render(root, *camera, cell, QColor(232, 236, 240));
                fbo.release();
                const QPoint at(titleWidth + int(c) * cell.width(), top);
                painter.drawImage(at, fbo.toImage(true).convertToFormat(QImage::Format_RGB32));
                painter.setPen(QColor(200, 204, 210));
                painter.drawRect(QRect(at, cell).adjusted(0, 0, -1, -1));
                font.setPixelSize(12);
                font.setBold(false);
                painter.setFont(font);
                painter.setPen(height ? QColor(30, 36, 44) : QColor(190, 30, 30));
                const QString text = entry.caption + QStringLiteral("\n") +
                                     (height ? QStringLiteral("height %1 m").arg(*height, 0, 'f', 2)
                                             : QStringLiteral("no model"));
                painter.drawText(QRect(at.x() + 4, top + cell.height(), cell.width() - 8, captionHeight),
                                 Qt::AlignHCenter | Qt::AlignTop, text);
            }
        }
        renderer.releaseUnused();
    }
    context.doneCurrent();
    return sheet;
}

// Writes the sheet as PNG into the test output folder; false when it could
// not be written.
inline bool writeContactSheet(const QImage& sheet, const QString& fileName)
{
    QFile file(testOutputPath(fileName));
    if (sheet.isNull() || !file.open(QIODevice::WriteOnly)) return false;
    return file.write(Stage3DSnapshot::pngData(sheet)) > 0;
}

} // namespace rivora::fixtures

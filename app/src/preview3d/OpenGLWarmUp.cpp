#include "preview3d/OpenGLWarmUp.h"

#include <RivoraRendering/Scene3DRenderer.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QOpenGLContext>
#include <QThreadPool>
#include <QTimer>

namespace tarvelo {

namespace {

Q_LOGGING_CATEGORY(warmUpLog, "tarvelo.preview3d", QtWarningMsg)

// After the first window's own start-up, which loads plugins of its own.
constexpr int warmUpDelayMilliseconds = 1500;

} // namespace

void warmUpOpenGLSoon()
{
    static bool started = false;
    if (started || !QGuiApplication::instance()) return;
    started = true;
    QTimer::singleShot(warmUpDelayMilliseconds, QGuiApplication::instance(), [] {
        QThreadPool::globalInstance()->start([] {
            // A context of the kind the 3D view asks for: making it loads
            // and starts the driver. It is not kept.
            QOpenGLContext context;
            context.setFormat(rivora::Scene3DRenderer::contextFormat());
            if (context.create())
                qCInfo(warmUpLog, "The OpenGL driver is loaded for the 3D view");
            else
                qCInfo(warmUpLog, "No OpenGL context for the 3D view could be made");
        });
    });
}

} // namespace tarvelo

#include "preview3d/OpenGLWarmUp.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>
#include <QThreadPool>
#include <QTimer>

namespace tarvelo {

namespace {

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
            QSurfaceFormat format;
            format.setRenderableType(QSurfaceFormat::OpenGL);
            format.setVersion(3, 3);
            format.setProfile(QSurfaceFormat::CoreProfile);
            format.setDepthBufferSize(24);
            QOpenGLContext context;
            context.setFormat(format);
            context.create();
        });
    });
}

} // namespace tarvelo

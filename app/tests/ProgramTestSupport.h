#pragma once

#include "shell/Preferences.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tarvelo::testing {

// Writes what the widget shows to the test output folder as `name`.png.
inline void saveScreenshot(QWidget& widget, const QString& name)
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR)));
    const QString path = QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/") + name + QStringLiteral(".png");
    EXPECT_TRUE(widget.grab().save(path)) << path.toStdString();
}

// Settings kept in a file of their own, never the user's.
struct TemporarySettings {
    QTemporaryDir directory;

    std::unique_ptr<Preferences> make() const
    {
        return std::make_unique<Preferences>(directory.filePath(QStringLiteral("settings.ini")));
    }
};

// Runs `act` on the next modal window that appears, also while a dialog's
// own event loop is running.
inline void onNextModal(std::function<void(QWidget*)> act)
{
    QPointer<QWidget> before = QApplication::activeModalWidget();
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, before, act] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == before || !modal->isVisible()) return;
        timer->stop();
        timer->deleteLater();
        act(modal);
    });
    timer->start();
}

inline QAbstractButton* buttonWithText(QWidget* parent, const QString& text)
{
    for (QAbstractButton* button : parent->findChildren<QAbstractButton*>())
        if (button->text().remove(QLatin1Char('&')) == text) return button;
    return nullptr;
}

} // namespace tarvelo::testing

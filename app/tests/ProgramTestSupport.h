#pragma once

#include "editing/Preferences.h"

#include <RivoraCore/DocumentCommand.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

// Readable QString values in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace programtest {

// A fixed identifier made from a small number, easy to read in failures.
inline QUuid uuid(int n)
{
    return QUuid(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 10, QLatin1Char('0')));
}

inline rivora::PlotLayer layer(int n, QString name, qint64 zIndex, bool visible = true, bool locked = false)
{
    return rivora::PlotLayer{uuid(n), std::move(name), visible, locked, zIndex};
}

inline rivora::PlotItem item(int n, const QUuid& layerID, double x, double y, double width = 500,
                             double height = 500)
{
    rivora::PlotItem item;
    item.id = uuid(n);
    item.kind = rivora::PlotItemKind::instrument;
    item.assetID = QStringLiteral("tvl.instrument.drums.v1");
    item.position = {x, y};
    item.size = {width, height};
    item.layerID = layerID;
    item.label = QStringLiteral("Item %1").arg(n);
    return item;
}

// A project without layers, symbols or rows on a 12 × 8 m stage.
inline rivora::RivoraProject emptyProject()
{
    rivora::RivoraProject project = rivora::RivoraProject::newDocument();
    project.layers.clear();
    return project;
}

// Where screenshots of the tests go.
inline QString outputPath(const QString& fileName)
{
    QDir().mkpath(QStringLiteral(TARVELO_TEST_OUTPUT_DIR));
    return QStringLiteral(TARVELO_TEST_OUTPUT_DIR "/") + fileName;
}

} // namespace programtest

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

    // The settings of an installation whose user already answered the
    // analytics question ("Not Now"): no consent sheet covers its windows.
    std::unique_ptr<Preferences> makeAnswered() const
    {
        std::unique_ptr<Preferences> preferences = make();
        preferences->setValue(QStringLiteral("activation.analyticsChoice.v1"), true);
        preferences->setValue(QStringLiteral("activation.analyticsEnabled.v1"), false);
        return preferences;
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

// A drum kit labelled "Drums" on the project's first layer.
inline rivora::PlotItem drumsOn(const rivora::RivoraProject& project, rivora::StageSize size = {1200, 1200})
{
    rivora::PlotItem item;
    item.id = QUuid::createUuid();
    item.kind = rivora::PlotItemKind::custom;
    item.assetID = QStringLiteral("tvl.instrument.drums.v1");
    item.size = size;
    item.layerID = project.layers.constFirst().id;
    item.label = QStringLiteral("Drums");
    return item;
}

// Notes the name of every question or alert that comes up while it exists,
// and closes it.
class QuestionWatch {
public:
    QuestionWatch()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible()) return;
            asked.append(modal->objectName());
            modal->close();
        });
        m_timer.start();
    }

    QStringList asked;

private:
    QTimer m_timer;
};

inline QAbstractButton* buttonWithText(QWidget* parent, const QString& text)
{
    for (QAbstractButton* button : parent->findChildren<QAbstractButton*>())
        if (button->text().remove(QLatin1Char('&')) == text) return button;
    return nullptr;
}

} // namespace tarvelo::testing

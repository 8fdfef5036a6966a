#pragma once

#include <QFileDialog>

#include <optional>

namespace tarvelo {

// A file dialog that treats a project package (a directory whose name ends
// in ".tarvelo") as one document: choosing or double-clicking a package picks
// it instead of opening the folder, and in the save mode naming an existing
// package asks whether to replace it.
class PackageFileDialog final : public QFileDialog {
    Q_OBJECT

public:
    enum class Mode { open, save };

    PackageFileDialog(Mode mode, QWidget* parent, const QString& directory = {},
                      const QString& suggestedName = {});

    // The chosen package path after the dialog was accepted.
    std::optional<QString> chosenPath() const;

    static bool isPackagePath(const QString& path);
    // The path with ".tarvelo" appended unless it already ends so.
    static QString withPackageExtension(const QString& path);

    // Asks for a package to open; none when cancelled.
    static std::optional<QString> getOpenPath(QWidget* parent, const QString& directory = {});
    // Asks where to save a package; none when cancelled.
    static std::optional<QString> getSavePath(QWidget* parent, const QString& suggestedName,
                                              const QString& directory = {});

public Q_SLOTS:
    void accept() override;

private:
    void packageEntered(const QString& path);
    bool confirmReplace(const QString& path);

    Mode m_mode;
    std::optional<QString> m_chosen;
};

} // namespace tarvelo

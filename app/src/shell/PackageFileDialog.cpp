/*
 * Adapts Qt's file dialog so that directories with the package extension are picked like files. A
 * choice arrives in one of two ways: through accept, or through directoryEntered when navigation
 * leads into a package. Both store the path in m_chosen before closing with QDialog::accept, and
 * when saving both ask before an existing package is replaced. The static functions run the dialog
 * and return that path, or nothing when it was cancelled.
 */
#include "shell/PackageFileDialog.h"

#include "editing/StartFolder.h"

#include <RivoraDocument/DocumentPackage.h>

#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace tarvelo {

PackageFileDialog::PackageFileDialog(Mode mode, QWidget* parent, const QString& directory,
                                     const QString& suggestedName)
    : QFileDialog(parent), m_mode(mode)
{
    setObjectName(mode == Mode::open ? QStringLiteral("openProjectDialog")
                                     : QStringLiteral("saveProjectDialog"));
    // Qt's own dialog: the desktop's dialogs cannot treat a folder as a file.
    setOption(QFileDialog::DontUseNativeDialog);
    // An empty path, a missing folder or a plain file falls back to the start folder.
    setDirectory(directory.isEmpty() || !QFileInfo(directory).isDir()
                     ? startFolder(QStandardPaths::DocumentsLocation)
                     : directory);
    setWindowModality(Qt::WindowModal);
    if (mode == Mode::open) {
        setWindowTitle(tr("Open Project"));
        setAcceptMode(QFileDialog::AcceptOpen);
        // Packages are directories; only they can be chosen, and the panel
        // lists folders and packages, no plain files.
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly);
        setNameFilter(tr("Tarvelo Projects (*.tarvelo)"));
        setLabelText(QFileDialog::Accept, tr("Open"));
    } else {
        setWindowTitle(tr("Save Project"));
        setAcceptMode(QFileDialog::AcceptSave);
        // Lets the user type the name of a package that does not exist yet.
        setFileMode(QFileDialog::AnyFile);
        setDefaultSuffix(rivora::DocumentPackage::fileExtension);
        setNameFilter(tr("Tarvelo Projects (*.tarvelo)"));
        // The replace question is asked here, for packages.
        setOption(QFileDialog::DontConfirmOverwrite);
        if (!suggestedName.isEmpty()) selectFile(suggestedName);
    }
    // Navigating into a package, as a double-click does, is turned into choosing it.
    connect(this, &QFileDialog::directoryEntered, this, [this](const QString& path) {
        if (isPackagePath(path)) packageEntered(path);
    });
}

std::optional<QString> PackageFileDialog::chosenPath() const
{
    return m_chosen;
}

bool PackageFileDialog::isPackagePath(const QString& path)
{
    // Only the name counts, not whether it exists. The suffix is what follows the last dot, so
    // "Plan.v2.tarvelo" matches and "Plan.tarvelo.bak" does not.
    return QFileInfo(path).suffix().compare(rivora::DocumentPackage::fileExtension, Qt::CaseInsensitive) == 0;
}

QString PackageFileDialog::withPackageExtension(const QString& path)
{
    if (isPackagePath(path)) return path;
    return path + QLatin1Char('.') + rivora::DocumentPackage::fileExtension;
}

void PackageFileDialog::packageEntered(const QString& path)
{
    const QString package = QDir::cleanPath(path);
    // Back out of the package so that it is never shown as a folder.
    setDirectory(QFileInfo(package).absolutePath());
    // Declining leaves the dialog open, now showing the folder that holds the package.
    if (m_mode == Mode::save && !confirmReplace(package)) return;
    // The base class's accept is used below because this class's own would read the selection
    // again and, when saving, could ask a second time.
    m_chosen = package;
    // After the dialog has finished reacting to the navigation.
    QTimer::singleShot(0, this, [this] { QDialog::accept(); });
}

bool PackageFileDialog::confirmReplace(const QString& path)
{
    QMessageBox question(
        QMessageBox::Warning, windowTitle(),
        tr("“%1” already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()),
        QMessageBox::Cancel, this);
    question.setObjectName(QStringLiteral("replaceQuestion"));
    question.setInformativeText(tr("A project with the same name already exists in this folder. Replacing "
                                   "it will overwrite its current contents."));
    QPushButton* replace = question.addButton(tr("Replace"), QMessageBox::AcceptRole);
    question.setDefaultButton(QMessageBox::Cancel);
    question.exec();
    // Anything but a click on Replace, such as Escape, counts as a no.
    return question.clickedButton() == replace;
}

void PackageFileDialog::accept()
{
    const QStringList files = selectedFiles();
    if (files.size() != 1) return;
    // Drops a trailing slash, with which QFileInfo would see an empty name and suffix.
    const QString path = QDir::cleanPath(files.constFirst());
    const QFileInfo info(path);
    if (m_mode == Mode::open) {
        // A package closes the dialog, a plain folder is entered, and anything else leaves the
        // dialog as it is.
        if (isPackagePath(path) && info.isDir()) {
            m_chosen = path;
            QDialog::accept();
        } else if (info.isDir()) {
            setDirectory(path);
        }
        return;
    }
    const QString target = withPackageExtension(path);
    const QFileInfo targetInfo(target);
    // Tested with the extension added: "Plan.v2" is looked up as "Plan.v2.tarvelo", the name that
    // is returned.
    if (targetInfo.exists() && !confirmReplace(target)) return;
    m_chosen = target;
    QDialog::accept();
}

std::optional<QString> PackageFileDialog::getOpenPath(QWidget* parent, const QString& directory)
{
    PackageFileDialog dialog(Mode::open, parent, directory);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.chosenPath();
}

std::optional<QString> PackageFileDialog::getSavePath(QWidget* parent, const QString& suggestedName,
                                                      const QString& directory)
{
    PackageFileDialog dialog(Mode::save, parent, directory, suggestedName);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    // Nothing is written here; the path carries the package extension, and any replace question
    // has been answered.
    return dialog.chosenPath();
}

} // namespace tarvelo

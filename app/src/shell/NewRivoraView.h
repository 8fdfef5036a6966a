#pragma once

#include <RivoraCore/RivoraProject.h>

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvelo {

// What the new-project sheet asks for.
struct NewProjectSettings {
    QString projectTitle = QStringLiteral("Untitled Stage Plot");
    QString artist;
    QString stageName = QStringLiteral("Main Stage");
    double widthMeters = 12;
    double depthMeters = 8;
    rivora::AudienceEdge audienceEdge = rivora::AudienceEdge::top;

    // Both dimensions are finite numbers from 1 to 100 m, bounds included.
    bool hasValidDimensions() const;
    // A blank project with these settings: trimmed texts (empty title and
    // stage name fall back to their defaults), the stage in millimetres, a
    // 500 mm grid, dimensions shown, and the given grid flag and paper size.
    rivora::RivoraProject makeProject(bool showGrid, rivora::PaperSize paperSize) const;
};

// The sheet in which a new stage plot is set up before its window opens.
// It builds the project and hands it on through `created`; it opens nothing.
class NewRivoraView final : public QDialog {
    Q_OBJECT

public:
    NewRivoraView(bool showGridByDefault, rivora::PaperSize defaultPaperSize, QWidget* parent = nullptr);

    // The settings as the fields show them; a dimension that is not a number
    // reads as not-a-number.
    NewProjectSettings settings() const;
    bool hasValidDimensions() const { return settings().hasValidDimensions(); }

    // A number as the dimension fields read it, in the user's locale, rounded
    // to one decimal; not-a-number when the text is not a number.
    static double parseMeters(const QString& text, const QLocale& locale);

public Q_SLOTS:
    // Builds the project and emits `created` when the dimensions are valid.
    void create();
    void reject() override;

Q_SIGNALS:
    void created(const rivora::RivoraProject& project);
    void cancelled();

private:
    void updateCreateButton();
    QLineEdit* makeDimensionField(const QString& objectName, double meters);

    bool m_showGridByDefault;
    rivora::PaperSize m_defaultPaperSize;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_artist = nullptr;
    QLineEdit* m_stageName = nullptr;
    QLineEdit* m_width = nullptr;
    QLineEdit* m_depth = nullptr;
    QComboBox* m_audience = nullptr;
    QPushButton* m_create = nullptr;
};

} // namespace tarvelo

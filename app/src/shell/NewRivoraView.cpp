/*
 * Asks for the title, artist and stage of a new project and hands the finished project on through
 * a signal. The fields are read into a NewProjectSettings, which checks the dimensions and builds
 * the project. Dimension text that can't be read becomes NaN, which fails that check, so one test
 * covers both unreadable and out-of-range input. Each edit of a dimension updates the create
 * button, and create() checks once more before it emits the project and closes the dialog.
 */
#include "shell/NewRivoraView.h"

#include "theme/ShellStyle.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace tarvelo {

namespace {

// Used by makeProject when the text is empty or only spaces.
const QString defaultTitle = QStringLiteral("Untitled Stage Plot");
const QString defaultStageName = QStringLiteral("Main Stage");

// Takes the palette's placeholder colour for the text, so the dimmer look comes from the current
// theme and not from a fixed colour.
QLabel* secondaryLabel(const QString& text)
{
    auto* label = new QLabel(text);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    return label;
}

} // namespace

bool NewProjectSettings::hasValidDimensions() const
{
    // Both ends count as valid: 1 and 100 pass, 0.9 and 100.1 do not. NaN, which parseMeters gives
    // for unreadable text, fails.
    return std::isfinite(widthMeters) && std::isfinite(depthMeters) && widthMeters >= 1 &&
           widthMeters <= 100 && depthMeters >= 1 && depthMeters <= 100;
}

// Does not check the dimensions itself; create() calls it only after hasValidDimensions has
// passed. Whatever is not set here keeps the value newDocument() gave it.
rivora::RivoraProject NewProjectSettings::makeProject(bool showGrid, rivora::PaperSize paperSize) const
{
    rivora::RivoraProject project = rivora::RivoraProject::newDocument();
    const QString title = projectTitle.trimmed();
    project.metadata.title = title.isEmpty() ? defaultTitle : title;
    // Unlike the title and stage name, a blank artist has no fallback and stays empty.
    project.metadata.artist = artist.trimmed();
    const QString name = stageName.trimmed();
    // The values are matched by position, so their order must follow the fields of
    // StageDefinition. Metres are multiplied by 1000: a width of 12.5 is stored as 12500.
    project.stage = rivora::StageDefinition{
        name.isEmpty() ? defaultStageName : name,
        rivora::StageSize{widthMeters * 1000, depthMeters * 1000},
        audienceEdge,
        500,
        showGrid,
        true,
    };
    project.exportSettings.paperSize = paperSize;
    return project;
}

// The grid setting and paper size have no field in the dialog; they are kept until create() passes
// them to makeProject.
NewRivoraView::NewRivoraView(bool showGridByDefault, rivora::PaperSize defaultPaperSize, QWidget* parent)
    : QDialog(parent), m_showGridByDefault(showGridByDefault), m_defaultPaperSize(defaultPaperSize)
{
    setObjectName(QStringLiteral("newProjectSheet"));
    setWindowTitle(tr("New Stage Plot"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(510);

    // The text and dimension fields start from a default-constructed NewProjectSettings, so those
    // starting values are defined in one place.
    const NewProjectSettings initial;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);

    auto* header = new QVBoxLayout;
    header->setSpacing(5);
    header->addWidget(ShellStyle::makeSectionLabel(tr("New Stage Plot")));
    auto* heading = new QLabel(tr("Set up the working stage"));
    QFont headingFont = heading->font();
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.6);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    header->addWidget(heading);
    header->addWidget(secondaryLabel(tr("You can change all of these details later in the inspector.")));
    layout->addLayout(header);

    const auto textField = [](const QString& objectName, const QString& placeholder, const QString& text) {
        auto* field = new QLineEdit(text);
        field->setObjectName(objectName);
        field->setPlaceholderText(placeholder);
        field->setMinimumWidth(260);
        field->setCursorPosition(0); // a long text shows its start
        return field;
    };

    auto* projectBox = new QGroupBox(tr("Project"));
    auto* projectForm = new QFormLayout(projectBox);
    projectForm->setVerticalSpacing(10);
    projectForm->setContentsMargins(12, 4 + 8, 12, 10);
    m_title = textField(QStringLiteral("projectTitleField"), tr("Project title"), initial.projectTitle);
    m_artist = textField(QStringLiteral("artistField"), tr("Artist / act"), initial.artist);
    projectForm->addRow(tr("Project title"), m_title);
    projectForm->addRow(tr("Artist / act"), m_artist);

    auto* stageBox = new QGroupBox(tr("Stage"));
    auto* stageForm = new QFormLayout(stageBox);
    stageForm->setVerticalSpacing(10);
    stageForm->setContentsMargins(12, 4 + 8, 12, 10);
    m_stageName = textField(QStringLiteral("stageNameField"), tr("Stage name"), initial.stageName);
    stageForm->addRow(tr("Stage name"), m_stageName);
    const auto dimensionRow = [this](QLineEdit* field) {
        auto* row = new QHBoxLayout;
        row->setSpacing(6);
        row->addWidget(field);
        row->addWidget(secondaryLabel(tr("m")));
        row->addStretch(1);
        return row;
    };
    m_width = makeDimensionField(QStringLiteral("widthField"), initial.widthMeters);
    m_depth = makeDimensionField(QStringLiteral("depthField"), initial.depthMeters);
    m_width->setPlaceholderText(tr("Width"));
    m_depth->setPlaceholderText(tr("Depth"));
    stageForm->addRow(tr("Width"), dimensionRow(m_width));
    stageForm->addRow(tr("Depth"), dimensionRow(m_depth));
    m_audience = new QComboBox;
    m_audience->setObjectName(QStringLiteral("audienceSidePicker"));
    m_audience->setFixedWidth(170);
    // Each item carries its edge as data, and settings() reads that data, so the order and the
    // translated labels can change without affecting the result.
    m_audience->addItem(tr("Top of plot"), int(rivora::AudienceEdge::top));
    m_audience->addItem(tr("Bottom of plot"), int(rivora::AudienceEdge::bottom));
    m_audience->addItem(tr("Left of plot"), int(rivora::AudienceEdge::left));
    m_audience->addItem(tr("Right of plot"), int(rivora::AudienceEdge::right));
    stageForm->addRow(tr("Audience side"), m_audience);

    auto* form = new QVBoxLayout;
    form->setSpacing(14);
    form->addWidget(projectBox);
    form->addWidget(stageBox);
    layout->addLayout(form);

    auto* buttons = new QHBoxLayout;
    auto* hint = ShellStyle::makeCaption(tr("Stage dimensions must be between 1 m and 100 m."));
    hint->setObjectName(QStringLiteral("dimensionHint"));
    buttons->addWidget(hint, 1);
    auto* cancel = new QPushButton(tr("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    cancel->setToolTip(tr("Close without creating a stage plot"));
    // Push buttons in a dialog are auto-default, so Enter would press Cancel while it has the
    // focus. With this off, Enter goes to the create button.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &NewRivoraView::reject);
    m_create = new QPushButton(tr("Create Stage Plot"));
    m_create->setObjectName(QStringLiteral("createButton"));
    m_create->setToolTip(tr("Create a stage plot with these project and stage settings"));
    m_create->setDefault(true);
    // Tinted while it can create; faded, with dimmed text, while the
    // dimensions keep it disabled.
    QPalette accent = m_create->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        accent.setColor(group, QPalette::Button, ShellStyle::accent());
        accent.setColor(group, QPalette::ButtonText, ShellStyle::ink());
    }
    const QColor window = accent.color(QPalette::Active, QPalette::Window);
    const QColor tint = ShellStyle::accent();
    // Blends each channel from the window colour (share 0) to the accent (share 1). With a window
    // channel of 1.0, an accent channel of 0.2 and a share of 0.25, the result is 1.0 - 0.8 * 0.25
    // = 0.8.
    const auto mix = [&](double share) {
        return QColor::fromRgbF(float(window.redF() + (tint.redF() - window.redF()) * share),
                                float(window.greenF() + (tint.greenF() - window.greenF()) * share),
                                float(window.blueF() + (tint.blueF() - window.blueF()) * share));
    };
    accent.setColor(QPalette::Disabled, QPalette::Button, mix(0.25));
    QColor dimmed = ShellStyle::ink();
    dimmed.setAlphaF(0.4f);
    accent.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
    m_create->setPalette(accent);
    connect(m_create, &QPushButton::clicked, this, &NewRivoraView::create);
    buttons->addWidget(cancel);
    buttons->addWidget(m_create);
    layout->addLayout(buttons);

    // textChanged also fires for setText, so the button is checked again when a field tidies its
    // own number.
    connect(m_width, &QLineEdit::textChanged, this, &NewRivoraView::updateCreateButton);
    connect(m_depth, &QLineEdit::textChanged, this, &NewRivoraView::updateCreateButton);
    // The fields got their first text before these connections existed, so the button's first
    // state has to be set by hand.
    updateCreateButton();
    m_title->setFocus();
    m_title->selectAll();
}

QLineEdit* NewRivoraView::makeDimensionField(const QString& objectName, double meters)
{
    // Written in the dialog's locale, the same one parseMeters reads with: 12.5 appears as "12,5"
    // where the comma is the decimal sign. The 'f' format avoids exponents, and the shortest
    // precision adds no trailing zeros.
    auto* field = new QLineEdit(locale().toString(meters, 'f', QLocale::FloatingPointShortest));
    field->setObjectName(objectName);
    field->setFixedWidth(82);
    field->setAlignment(Qt::AlignRight);
    // Tidies the number to the format it is read in once editing ends.
    connect(field, &QLineEdit::editingFinished, this, [this, field] {
        // "12.46" becomes 12.5. Unreadable text is left as typed so that it can be corrected, and
        // an out-of-range number such as 150 is kept, not clamped.
        const double value = parseMeters(field->text(), locale());
        if (std::isfinite(value))
            field->setText(locale().toString(value, 'f', QLocale::FloatingPointShortest));
    });
    return field;
}

// Returns metres rounded to one decimal, or NaN when the text is not a finite number in this
// locale. For 12.34, times 10 is 123.4, which rounds to 123 and gives 12.3. Rounding comes before
// the range check, so 100.04 is read as 100 and accepted.
double NewRivoraView::parseMeters(const QString& text, const QLocale& locale)
{
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value)) return std::nan("");
    return std::round(value * 10) / 10;
}

// Names are passed on as typed, since makeProject trims them. Dimensions go through parseMeters
// here as well, so the result is rounded even if the field has not yet tidied its text.
NewProjectSettings NewRivoraView::settings() const
{
    NewProjectSettings settings;
    settings.projectTitle = m_title->text();
    settings.artist = m_artist->text();
    settings.stageName = m_stageName->text();
    settings.widthMeters = parseMeters(m_width->text(), locale());
    settings.depthMeters = parseMeters(m_depth->text(), locale());
    settings.audienceEdge = rivora::AudienceEdge(m_audience->currentData().toInt());
    return settings;
}

void NewRivoraView::updateCreateButton()
{
    m_create->setEnabled(hasValidDimensions());
}

void NewRivoraView::create()
{
    // The fields are read once, so the values that are checked are the ones the project is built
    // from.
    const NewProjectSettings current = settings();
    if (!current.hasValidDimensions()) return;
    // Emitted before accept(), so directly connected receivers get the project while the dialog is
    // still open.
    Q_EMIT created(current.makeProject(m_showGridByDefault, m_defaultPaperSize));
    accept();
}

// The Cancel button, Escape and closing the dialog's window all come through here, so each of them
// reports cancelled. create() ends with accept() and does not pass this way.
void NewRivoraView::reject()
{
    Q_EMIT cancelled();
    QDialog::reject();
}

} // namespace tarvelo

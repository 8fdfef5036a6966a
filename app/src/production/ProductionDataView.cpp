/*
 * Shows the production side of a project as a row of tabs, with a records grid, a notes list or a
 * list of preflight issues below. Only the selected tab has a content widget; choosing another
 * deletes it and builds the next from the project, issues and navigation that the view holds.
 * Edits don't change that held state: they leave through hooks, which makeProductionDataView()
 * turns into session commands. The session's projectChanged signal then brings the new project
 * back through setProject(), which updates the tab titles, the status and the open content.
 * Navigation requests take the same way in, choosing a tab first and then a row.
 */
#include "production/ProductionDataView.h"

#include "editing/EditorLayout.h"
#include "production/ProductionStyle.h"
#include "session/EditorNavigation.h"
#include "session/EditorSession.h"
#include "theme/AppTheme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace tarvelo {

using namespace rivora;
using ProductionStyle::plainLabel;

namespace {

// The fixed texts of one tab. They come from info(), so that the tab button, its tooltip and the
// counted title draw on the same place.
struct SectionInfo {
    QString title;
    QString symbol;
    // Follows "Show " in the tab's tooltip, as in "Show the input list", and so starts in lower
    // case.
    QString help;
};

SectionInfo info(ProductionSection section)
{
    switch (section) {
    case ProductionSection::inputs:
        return {QStringLiteral("Input List"), QStringLiteral("list.number"),
                QStringLiteral("the input list")};
    case ProductionSection::monitorMixes:
        return {QStringLiteral("Monitor Mixes"), QStringLiteral("speaker.wave.2"),
                QStringLiteral("monitor mixes")};
    case ProductionSection::equipment:
        return {QStringLiteral("Equipment"), QStringLiteral("shippingbox"),
                QStringLiteral("equipment requirements")};
    case ProductionSection::notes:
        return {QStringLiteral("Notes"), QStringLiteral("note.text"), QStringLiteral("production notes")};
    case ProductionSection::preflight:
        return {QStringLiteral("Preflight"), QStringLiteral("checklist"), QStringLiteral("preflight checks")};
    }
    // Reached only by a value outside the listed sections. The switch has no default label, so
    // compilers can warn when a new section is not handled.
    return {};
}

// Tells the sections edited in a records grid from the others. Notes and preflight give nullopt,
// and showContent() then picks their own widgets.
std::optional<ProductionListKind> listKind(ProductionSection section)
{
    switch (section) {
    case ProductionSection::inputs:
        return ProductionListKind::inputs;
    case ProductionSection::monitorMixes:
        return ProductionListKind::monitorMixes;
    case ProductionSection::equipment:
        return ProductionListKind::equipment;
    default:
        return std::nullopt;
    }
}

QString rawValueOfSection(ProductionSection section)
{
    // Indexed by the section's integer value, so the names have to stand in the order of the
    // enumerators, and a new section needs an entry here. The names end up in the object names of
    // the tab buttons, such as "productionTab_notes".
    static const char* const names[] = {"inputs", "monitorMixes", "equipment", "notes", "preflight"};
    return QString::fromLatin1(names[int(section)]);
}

// The reverse of listKind(): it finds the tab that holds the list a navigation request points
// into.
ProductionSection sectionOf(ProductionListKind kind)
{
    switch (kind) {
    case ProductionListKind::inputs:
        return ProductionSection::inputs;
    case ProductionListKind::monitorMixes:
        return ProductionSection::monitorMixes;
    case ProductionListKind::equipment:
        return ProductionSection::equipment;
    }
    return ProductionSection::inputs;
}

void styleSecondaryCaption(QLabel* label)
{
    ProductionStyle::makeCaption(label);
    ProductionStyle::makeSecondary(label);
}

// The header band of a tab: secondary background with a separator line.
void paintHeaderBand(QWidget* widget)
{
    QPainter painter(widget);
    // A factor of 104 divides the colour's brightness by 1.04, so the band stays just
    // distinguishable from the window in whatever palette is set.
    painter.fillRect(widget->rect(), widget->palette().color(QPalette::Window).darker(104));
    painter.fillRect(QRect(0, widget->height() - 1, widget->width(), 1), AppTheme::separator());
}

class HeaderBand final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override { paintHeaderBand(this); }
};

// The round status light of the tab bar.
class StatusDot final : public QWidget {
public:
    // The size is fixed, so the bar's layout can't stretch the circle into an ellipse.
    explicit StatusDot(QWidget* parent) : QWidget(parent) { setFixedSize(7, 7); }
    void setColor(const QColor& color)
    {
        m_color = color;
        update();
    }
    const QColor& color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The default pen would draw an outline around the fill, which shows clearly on a circle
        // only 7 pixels wide.
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// An issue row that can be clicked.
class IssueRow final : public QWidget {
public:
    IssueRow(std::function<void()> action, QWidget* parent) : QWidget(parent), m_action(std::move(action))
    {
        // An empty action makes a plain row: no hand cursor, no tooltip, and clicks do nothing.
        if (m_action) {
            setCursor(Qt::PointingHandCursor);
            setToolTip(QStringLiteral("Go to the field or symbol that needs attention"));
        }
    }
    bool isClickable() const { return bool(m_action); }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Qt sends the release to the widget that got the press even when the pointer has left it.
        // The check against rect() lets the user call off a click by dragging away before letting
        // go.
        if (m_action && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_action();
    }

private:
    std::function<void()> m_action;
};

QColor severityColor(PreflightSeverity severity)
{
    switch (severity) {
    case PreflightSeverity::error:
        return QColor(255, 59, 48);
    case PreflightSeverity::warning:
        return AppTheme::amber();
    case PreflightSeverity::information:
        return AppTheme::blue();
    }
    return AppTheme::blue();
}

// The body of a tab that lists rows: the empty state on page 0 and, on page 1,
// a scrolling column whose widget and layout the caller fills in.
QStackedWidget* emptyOrListPages(QWidget* parent, QWidget* emptyState, int rowSpacing, QWidget*& list,
                                 QVBoxLayout*& listLayout)
{
    auto* pages = new QStackedWidget(parent);
    // The order of the two addWidget() calls fixes the page numbers: callers pass 0 to
    // setCurrentIndex() for the empty state and 1 for the list. The stack also becomes the owner
    // of both pages.
    pages->addWidget(emptyState);
    auto* scroller = new QScrollArea;
    // Lets the column follow the width of the viewport, so that fields stretch and long texts wrap
    // instead of running out of sight.
    scroller->setWidgetResizable(true);
    scroller->setFrameShape(QFrame::NoFrame);
    list = new QWidget;
    // The column gets its layout before it goes into the scroll area, as QScrollArea expects of a
    // widget handed to setWidget(). Both pointers go back to the caller, which adds and removes
    // rows through them.
    listLayout = new QVBoxLayout(list);
    listLayout->setContentsMargins(12, 8, 12, 8);
    listLayout->setSpacing(rowSpacing);
    scroller->setWidget(list);
    pages->addWidget(scroller);
    return pages;
}

// Deletes every row of a list before it is built again.
void clearRows(QVBoxLayout* layout)
{
    // takeAt() returns null once the layout is empty, which ends the loop. Deleting a layout item
    // does not delete its widget, so both are deleted; for the stretch at the end widget() is
    // null, and deleting null does nothing. The widgets go at once rather than by deleteLater(),
    // so a search for children right afterwards finds only new rows.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

QString severitySymbol(PreflightSeverity severity)
{
    switch (severity) {
    case PreflightSeverity::error:
        return QStringLiteral("xmark.octagon.fill");
    case PreflightSeverity::warning:
        return QStringLiteral("exclamationmark.triangle.fill");
    case PreflightSeverity::information:
        return QStringLiteral("info.circle.fill");
    }
    return {};
}

} // namespace

// Builds the whole title with its count, such as "Notes (3)". The list tabs count the project's
// rows and don't look at `issues`; the preflight tab counts only the issues.
QString productionTabTitle(ProductionSection section, const RivoraProject& project,
                           const QList<PreflightIssue>& issues)
{
    qsizetype count = 0;
    switch (section) {
    case ProductionSection::inputs:
        count = project.inputs.size();
        break;
    case ProductionSection::monitorMixes:
        count = project.monitorMixes.size();
        break;
    case ProductionSection::equipment:
        count = project.equipmentRequirements.size();
        break;
    case ProductionSection::notes:
        count = project.notes.size();
        break;
    case ProductionSection::preflight:
        // Informational issues are left out: one error, two warnings and four informational issues
        // give "Preflight (3)". The condition is the one in needsReview(), so a count of 0 goes
        // together with the passed status.
        count = std::count_if(issues.begin(), issues.end(), [](const PreflightIssue& issue) {
            return issue.severity != PreflightSeverity::information;
        });
        break;
    }
    // fitTitle() finds the count again by looking for " (", so a change to this format has to be
    // made there as well.
    return info(section).title + QStringLiteral(" (") + QString::number(count) + u')';
}

// True as soon as one issue is an error or a warning. An empty list and one with only
// informational issues both count as passed.
bool needsReview(const QList<PreflightIssue>& issues)
{
    return std::any_of(issues.begin(), issues.end(), [](const PreflightIssue& issue) {
        return issue.severity != PreflightSeverity::information;
    });
}

// Turns an issue into a jump to a table cell: the record's id picks the list, and the rule that
// was broken picks the column. Gives nullopt when the issue names no record or its id is in none
// of the three lists, for example because the row was deleted in the meantime; callers then have
// to find another target.
std::optional<ProductionNavigation> navigationForIssue(const RivoraProject& project,
                                                       const PreflightIssue& issue)
{
    if (!issue.recordID) return std::nullopt;
    const QUuid id = *issue.recordID;
    const auto has = [&id](const auto& list) {
        return std::any_of(list.begin(), list.end(), [&id](const auto& row) { return row.id == id; });
    };
    const auto make = [&id](ProductionListKind kind, int column) {
        // Each result gets a new id of its own, so two clicks on the same issue give two requests
        // with different ids although the row and column agree.
        return ProductionNavigation{QUuid::createUuid(), kind, id, column};
    };
    const PreflightRule rule = issue.rule;
    if (has(project.inputs)) {
        // Column numbers count from 0 and have to match the column order of the input grid. An
        // incomplete input leads to column 1, an unplaced one or one with an invalid plot
        // reference to column 6, and any other rule to the first column.
        const int column =
            rule == PreflightRule::incompleteInput                                                ? 1
            : rule == PreflightRule::unplacedInput || rule == PreflightRule::invalidPlotReference ? 6
                                                                                                  : 0;
        return make(ProductionListKind::inputs, column);
    }
    if (has(project.monitorMixes)) {
        // The same scheme with the columns of the monitor grid: 3 for a missing output, 5 for a
        // missing or invalid place on the plot, otherwise 0.
        const int column =
            rule == PreflightRule::monitorWithoutOutput                                             ? 3
            : rule == PreflightRule::unplacedMonitor || rule == PreflightRule::invalidPlotReference ? 5
                                                                                                    : 0;
        return make(ProductionListKind::monitorMixes, column);
    }
    if (has(project.equipmentRequirements))
        return make(ProductionListKind::equipment, rule == PreflightRule::invalidEquipmentQuantity ? 0 : 5);
    return std::nullopt;
}

ProductionTabButton::ProductionTabButton(ProductionSection section, QWidget* parent)
    : QToolButton(parent), m_section(section)
{
    const SectionInfo about = info(section);
    setObjectName(QStringLiteral("productionTab_") + rawValueOfSection(section));
    setIcon(productionSymbol(about.symbol));
    setIconSize({14, 14});
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    // A checkable button flips its own state on each click, so the checked state needs setting
    // again after a click; select() does so through setSelected().
    setCheckable(true);
    setToolTip(QStringLiteral("Show ") + about.help);
    // Comes last, as it writes the first style sheet and font weight through applyStyle(). Until
    // then the button has the platform's own look.
    setSelected(false);
}

// Sets everything that marks the chosen tab: the checked state, the weight and the colours. The
// heavier font changes the size hint, so whoever calls this in the bar has to run fitBar()
// afterwards.
void ProductionTabButton::setSelected(bool selected)
{
    m_selected = selected;
    setChecked(selected);
    QFont font = this->font();
    font.setWeight(selected ? QFont::DemiBold : QFont::Normal);
    setFont(font);
    applyStyle();
}

void ProductionTabButton::setTitle(const QString& title)
{
    // The full title is kept apart from the button's text, because fitTitle() may shorten the text
    // and needs the whole title to start from next time.
    m_title = title;
    setText(title);
}

// The compact form drops the symbol and takes 4 pixels of padding off each side.
void ProductionTabButton::setCompact(bool compact)
{
    // fitBar() calls this for each tab on each resize; the early return saves setting the style
    // sheet again when nothing changes.
    if (compact == m_compact) return;
    m_compact = compact;
    setToolButtonStyle(compact ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    applyStyle();
}

// Shortens the title until the button is about `width` wide. With a size hint of 130 and a width
// of 100 the excess is 30; a name 80 pixels wide is then elided to 50 and the count is put back
// after it. The count itself is not cut, so a very small width can still give a wider button.
void ProductionTabButton::fitTitle(int width)
{
    // The whole title goes in first because the size hint is measured from the current text.
    // Measuring a title that is already elided would give too small an excess.
    setText(m_title);
    const int excess = sizeHint().width() - width;
    if (excess <= 0) return;
    // The count stays whole: it is what tells the tabs apart at a glance.
    const qsizetype countStart = m_title.lastIndexOf(QStringLiteral(" ("));
    // The last " (" is the one that starts the count, so a name with a parenthesis of its own
    // would stay in one piece. Without a count the whole title is treated as the name.
    const QString name = countStart < 0 ? m_title : m_title.left(countStart);
    const QString count = countStart < 0 ? QString() : m_title.mid(countStart);
    // Stops at 0 when the excess is larger than the name, so elidedText() isn't given a negative
    // width.
    const int nameWidth = std::max(0, fontMetrics().horizontalAdvance(name) - excess);
    setText(fontMetrics().elidedText(name, Qt::ElideRight, nameWidth) + count);
}

void ProductionTabButton::applyStyle()
{
    const QColor tint = AppTheme::blueTint();
    const QString box = m_compact ? QStringLiteral("padding: 6px 6px; border: none; border-radius: 6px;")
                                  : QStringLiteral("padding: 6px 10px; border: none; border-radius: 6px;");
    // Each arg() fills the lowest marker still open, so the calls have to stand in the order of %1
    // to %5. The box text goes in first and contains no marker of its own.
    setStyleSheet(m_selected ? QStringLiteral("QToolButton { %1 background: rgba(%2, %3, %4, %5); }")
                                   .arg(box)
                                   .arg(tint.red())
                                   .arg(tint.green())
                                   .arg(tint.blue())
                                   .arg(tint.alphaF())
                             : QStringLiteral("QToolButton { %1 background: transparent; color: rgba(%2, %3, "
                                              "%4, 0.6); }")
                                   .arg(box)
                                   .arg(palette().color(QPalette::WindowText).red())
                                   .arg(palette().color(QPalette::WindowText).green())
                                   .arg(palette().color(QPalette::WindowText).blue()));
}

DataHeader::DataHeader(const QString& title, const QString& subtitle, const QString& addLabel,
                       bool showsAddButton, std::function<void()> onAdd, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dataHeader"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TarveloSectionLabel(title, this));
    m_subtitle = plainLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("dataHeaderSubtitle"));
    styleSecondaryCaption(m_subtitle);
    texts->addWidget(m_subtitle);
    row->addLayout(texts);
    row->addStretch(1);
    row->addSpacing(12);
    // Without the button m_add stays null, which resizeEvent() checks before it uses it.
    if (showsAddButton) {
        m_add = new QToolButton(this);
        m_add->setObjectName(QStringLiteral("dataHeaderAddButton"));
        m_add->setText(addLabel);
        m_add->setIcon(productionSymbol(QStringLiteral("plus")));
        m_add->setIconSize({14, 14});
        m_add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_add->setToolTip(addLabel);
        connect(m_add, &QToolButton::clicked, this, [onAdd] {
            if (onAdd) onAdd();
        });
        row->addWidget(m_add);
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// Switches between the wide form and a narrow one without subtitle and button text. The width
// needed is 24 for the margins, the subtitle, 12 for the gap and a fixed 120 for the button: a
// subtitle of 260 needs 416, so at 415 the header is narrow.
void DataHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The wide layout when the subtitle and the labelled button fit.
    const int needed = 24 + m_subtitle->sizeHint().width() + 12 + (m_add ? 120 : 0);
    // The measure doesn't depend on the current form: a hidden label keeps its size hint, and the
    // button counts with a constant instead of its own hint, which shrinks with the text. The
    // header therefore finds its way back to the wide form and doesn't flip between the two at one
    // width.
    const bool narrow = width() < needed;
    // Acts only when the form changes, so dragging the window's edge doesn't set the layout going
    // again at each step.
    if (narrow == m_narrow) return;
    m_narrow = narrow;
    m_subtitle->setVisible(!narrow);
    if (m_add) m_add->setToolButtonStyle(narrow ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextBesideIcon);
}

void DataHeader::paintEvent(QPaintEvent*)
{
    paintHeaderBand(this);
}

DeleteRowButton::DeleteRowButton(std::function<void()> action, QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("deleteRowButton"));
    setIcon(productionSymbol(QStringLiteral("trash")));
    setAutoRaise(true);
    setFixedSize(24, 28);
    // The button shows only a symbol, so screen readers need the name given here.
    setAccessibleName(QStringLiteral("Delete row"));
    setToolTip(QStringLiteral("Delete this row"));
    connect(this, &QToolButton::clicked, this, [action] {
        if (action) action();
    });
}

// Keeps the notes as last handed in and shows a title and a body field for each. An edit makes a
// changed copy of the list and passes it to `onChange`; m_rows itself changes only when setRows()
// brings a new list. rebuild() comes last because it fills the list and pages made just before it.
NotesEditor::NotesEditor(QList<ProjectNote> rows, std::function<void(const QList<ProjectNote>&)> onChange,
                         QWidget* parent)
    : QWidget(parent), m_rows(std::move(rows)), m_onChange(std::move(onChange))
{
    setObjectName(QStringLiteral("notesEditor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_header = new DataHeader(
        QStringLiteral("Production notes"), QStringLiteral("Information that should travel with the plot"),
        QStringLiteral("Add"), true, [this] { addNote(); }, this);
    layout->addWidget(m_header);
    m_content = emptyOrListPages(
        this,
        new TarveloEmptyState(
            QStringLiteral("No production notes"),
            QStringLiteral("Add changeover, safety or venue notes that should travel with the plot."),
            QStringLiteral("note.text")),
        12, m_list, m_listLayout);
    layout->addWidget(m_content, 1);
    rebuild();
}

// The new note goes only into the copy that is passed on. It appears on screen when the list comes
// back through setRows(), where its new id leads to a rebuild.
void NotesEditor::addNote()
{
    QList<ProjectNote> rows = m_rows;
    rows.append(ProjectNote{QUuid::createUuid(), QStringLiteral("New Note"), QString()});
    if (m_onChange) m_onChange(rows);
}

// Takes one changed field into a copy of the notes and passes the copy on. The note is found by
// id, not by row, and an id that is no longer in the list changes nothing.
void NotesEditor::changeField(const QUuid& id, bool title, const QString& text)
{
    // Setting a field's text from code also emits textChanged. Without this guard, showing a
    // stored text would be sent back as an edit by the user.
    if (m_updating) return;
    QList<ProjectNote> rows = m_rows;
    for (ProjectNote& note : rows) {
        if (note.id != id) continue;
        (title ? note.title : note.body) = text;
        if (m_onChange) m_onChange(rows);
        return;
    }
}

// Updates the fields in place when the list has the same ids in the same order, and rebuilds it
// otherwise. Notes A and B with a new body for B keep their fields; A alone, or B before A, makes
// new ones. While the user types, the stored text that comes back equals the field's text, so the
// field isn't touched.
void NotesEditor::setRows(const QList<ProjectNote>& rows)
{
    const bool sameNotes =
        rows.size() == m_rows.size() &&
        std::equal(rows.begin(), rows.end(), m_rows.begin(),
                   [](const ProjectNote& a, const ProjectNote& b) { return a.id == b.id; });
    m_rows = rows;
    if (!sameNotes) {
        rebuild();
        return;
    }
    // The same notes: the fields take the stored texts without losing their cursor.
    m_updating = true;
    for (int row = 0; row < rows.size(); ++row) {
        if (QLineEdit* title = titleField(row); title && title->text() != rows[row].title) {
            title->setText(rows[row].title);
            // setText() puts the cursor at the end, which would scroll a long title to its tail. A
            // field that has the focus is left alone, as the user is working in it.
            if (!title->hasFocus()) title->setCursorPosition(0);
        }
        if (QPlainTextEdit* body = bodyField(row); body && body->toPlainText() != rows[row].body)
            body->setPlainText(rows[row].body);
    }
    m_updating = false;
}

// Makes the rows anew from m_rows, so focus, cursor and undo history of the old fields are lost;
// setRows() calls it only when the notes themselves differ. m_updating stays set throughout, so
// nothing that happens on the way counts as an edit.
void NotesEditor::rebuild()
{
    m_updating = true;
    clearRows(m_listLayout);
    for (const ProjectNote& note : m_rows) {
        auto* entry = new QWidget(m_list);
        entry->setObjectName(QStringLiteral("noteRow"));
        auto* column = new QVBoxLayout(entry);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(5);
        auto* top = new QHBoxLayout;
        auto* title = new QLineEdit(note.title, entry);
        title->setObjectName(QStringLiteral("noteTitleField"));
        title->setCursorPosition(0); // a long title shows its start
        title->setPlaceholderText(QStringLiteral("Title"));
        QFont headline = title->font();
        headline.setWeight(QFont::DemiBold);
        title->setFont(headline);
        top->addWidget(title, 1);
        // The handlers below outlive this loop, so they keep a copy of the id rather than a
        // reference to the note.
        const QUuid id = note.id;
        top->addWidget(new DeleteRowButton(
            [this, id] {
                // Reads m_rows at the moment of the click, so texts edited since the row was made
                // are kept in the list that is passed on.
                QList<ProjectNote> rest = m_rows;
                rest.removeIf([&id](const ProjectNote& n) { return n.id == id; });
                if (m_onChange) m_onChange(rest);
            },
            entry));
        column->addLayout(top);
        auto* body = new QPlainTextEdit(entry);
        body->setObjectName(QStringLiteral("noteBodyField"));
        body->setPlainText(note.body);
        body->setMinimumHeight(55);
        body->setFixedHeight(70);
        column->addWidget(body);
        connect(title, &QLineEdit::textChanged, this,
                [this, id](const QString& text) { changeField(id, true, text); });
        connect(body, &QPlainTextEdit::textChanged, this,
                [this, id, body] { changeField(id, false, body->toPlainText()); });
        m_listLayout->addWidget(entry);
    }
    m_listLayout->addStretch(1);
    // Runs for an empty list too, where the loop adds no rows and page 0 shows the hint to add a
    // note.
    m_content->setCurrentIndex(m_rows.isEmpty() ? 0 : 1);
    m_updating = false;
}

// Finds a field by its place among the children, which are in the order rebuild() created them, so
// the number matches the index in m_rows. A number out of range gives null, which setRows()
// checks.
QLineEdit* NotesEditor::titleField(int row) const
{
    const QList<QLineEdit*> fields = m_list->findChildren<QLineEdit*>(QStringLiteral("noteTitleField"));
    return row >= 0 && row < fields.size() ? fields[row] : nullptr;
}

QPlainTextEdit* NotesEditor::bodyField(int row) const
{
    const QList<QPlainTextEdit*> fields =
        m_list->findChildren<QPlainTextEdit*>(QStringLiteral("noteBodyField"));
    return row >= 0 && row < fields.size() ? fields[row] : nullptr;
}

DeleteRowButton* NotesEditor::deleteButton(int row) const
{
    const QList<DeleteRowButton*> buttons = m_list->findChildren<DeleteRowButton*>();
    return row >= 0 && row < buttons.size() ? buttons[row] : nullptr;
}

// Builds the header and the pages once; what depends on the issues, from the subtitle to the rows,
// is filled in by rebuild(). The same function serves each later change, so the first and later
// displays follow the same rules.
PreflightView::PreflightView(QList<PreflightIssue> issues,
                             std::function<void(const PreflightIssue&)> onNavigate, QWidget* parent)
    : QWidget(parent), m_issues(std::move(issues)), m_onNavigate(std::move(onNavigate))
{
    setObjectName(QStringLiteral("preflightView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new HeaderBand(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 8, 12, 8);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new TarveloSectionLabel(QStringLiteral("Preflight"), header));
    m_subtitle = plainLabel(QString(), header);
    m_subtitle->setObjectName(QStringLiteral("preflightSubtitle"));
    styleSecondaryCaption(m_subtitle);
    texts->addWidget(m_subtitle);
    row->addLayout(texts);
    row->addStretch(1);
    m_passed = new QWidget(header);
    m_passed->setObjectName(QStringLiteral("preflightPassed"));
    auto* passed = new QHBoxLayout(m_passed);
    passed->setContentsMargins(0, 0, 0, 0);
    passed->setSpacing(4);
    auto* check = new QLabel(m_passed);
    check->setPixmap(productionSymbol(QStringLiteral("checkmark.circle.fill")).pixmap(14, 14));
    passed->addWidget(check);
    QLabel* passedText = plainLabel(QStringLiteral("Passed"), m_passed);
    QPalette accent = passedText->palette();
    accent.setColor(QPalette::WindowText, AppTheme::accent());
    passedText->setPalette(accent);
    passed->addWidget(passedText);
    row->addWidget(m_passed);
    header->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(header);
    m_content = emptyOrListPages(
        this,
        new TarveloEmptyState(
            QStringLiteral("Ready to send"),
            QStringLiteral("No missing channels, duplicate assignments or unresolved production details."),
            QStringLiteral("checkmark.circle")),
        10, m_list, m_listLayout);
    layout->addWidget(m_content, 1);
    rebuild();
}

void PreflightView::setIssues(const QList<PreflightIssue>& issues)
{
    // The same issues leave the rows in place and so keep the scroll position. This matters
    // because setProject() calls in here after each project change, whether or not it touched the
    // issues.
    if (issues == m_issues) return;
    m_issues = issues;
    rebuild();
}

// Brings the subtitle, the passed mark and the rows in line with m_issues. There are three cases:
// no issues; only informational ones, which still count as passed; and at least one error or
// warning, which hides the passed mark.
void PreflightView::rebuild()
{
    const bool review = needsReview(m_issues);
    m_subtitle->setText(m_issues.isEmpty() ? QStringLiteral("Ready to send")
                        : review           ? QStringLiteral("Resolve errors and warnings before export")
                                 : QStringLiteral("No errors or warnings; informational checks remain"));
    m_passed->setVisible(!review);
    clearRows(m_listLayout);
    // clearRows() has just deleted these widgets, so the pointers to them have to go as well
    // before new ones are added.
    m_rows.clear();
    for (const PreflightIssue& issue : m_issues) {
        std::function<void()> action;
        // An issue that names neither a symbol nor a record leads nowhere. Its action stays empty,
        // and IssueRow then shows it as a row that can't be clicked.
        if (issue.relatedID || issue.recordID)
            action = [this, issue] {
                if (m_onNavigate) m_onNavigate(issue);
            };
        auto* entry = new IssueRow(action, m_list);
        entry->setObjectName(QStringLiteral("preflightIssueRow"));
        entry->setProperty("clickable", entry->isClickable());
        auto* row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* icon = new QLabel(entry);
        icon->setFixedWidth(18);
        icon->setPixmap(productionSymbol(severitySymbol(issue.severity)).pixmap(16, 16));
        icon->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
        QPalette tint = icon->palette();
        tint.setColor(QPalette::WindowText, severityColor(issue.severity));
        icon->setPalette(tint);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        QLabel* title = plainLabel(issue.title, entry);
        QFont bold = title->font();
        bold.setWeight(QFont::DemiBold);
        title->setFont(bold);
        texts->addWidget(title);
        QLabel* detail = plainLabel(issue.detail, entry);
        detail->setWordWrap(true);
        styleSecondaryCaption(detail);
        texts->addWidget(detail);
        row->addLayout(texts, 1);
        // Puts title and detail into one name, so that a screen reader speaks the row as a whole.
        entry->setAccessibleName(issue.title + QStringLiteral(". ") + issue.detail);
        m_listLayout->addWidget(entry);
        m_rows.append(entry);
    }
    m_listLayout->addStretch(1);
    m_content->setCurrentIndex(m_issues.isEmpty() ? 0 : 1);
}

// Starts with an empty project and the first content built from it; setProject() supplies the real
// data. The tabs, the dot and the status text have to exist before updateBar() runs, since it and
// fitBar() use them all.
ProductionDataView::ProductionDataView(ProductionDataHooks hooks, QWidget* parent)
    : QWidget(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("productionDataView"));
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    m_bar = new HeaderBand(this);
    m_bar->setObjectName(QStringLiteral("productionTabBar"));
    auto* bar = new QHBoxLayout(m_bar);
    bar->setContentsMargins(12, 8, 12, 8);
    bar->setSpacing(8);
    auto* strip = new QScrollArea(m_bar);
    strip->setObjectName(QStringLiteral("productionTabStrip"));
    strip->setFrameShape(QFrame::NoFrame);
    // Both scroll bars are off because fitBar() shortens the tabs to the room there is. The scroll
    // area is still useful: unlike a plain row of buttons, it doesn't force the width of its
    // content on the window as a minimum.
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setFixedHeight(30);
    strip->setWidgetResizable(true);
    m_tabStrip = new QWidget;
    m_tabStrip->setAutoFillBackground(false);
    auto* tabs = new QHBoxLayout(m_tabStrip);
    tabs->setContentsMargins(2, 0, 2, 0);
    tabs->setSpacing(4);
    // tabButton() uses the section's integer value as an index into m_tabs, so this list has to be
    // in the order of the enumerators.
    for (ProductionSection section : allProductionSections) {
        auto* tab = new ProductionTabButton(section, m_tabStrip);
        connect(tab, &QToolButton::clicked, this, [this, section] { select(section); });
        tabs->addWidget(tab);
        m_tabs.append(tab);
    }
    tabs->addStretch(1);
    strip->setWidget(m_tabStrip);
    strip->viewport()->setAutoFillBackground(false);
    bar->addWidget(strip, 1);
    m_statusDot = new StatusDot(m_bar);
    m_statusDot->setObjectName(QStringLiteral("preflightStatusDot"));
    bar->addWidget(m_statusDot);
    // Takes 2 off the layout's spacing of 8, leaving the 6 that fitBar() counts after the dot. The
    // two numbers have to change together.
    bar->addSpacing(-2);
    m_statusText = plainLabel(QString(), m_bar);
    m_statusText->setObjectName(QStringLiteral("preflightStatusText"));
    styleSecondaryCaption(m_statusText);
    QFont medium = m_statusText->font();
    medium.setWeight(QFont::Medium);
    m_statusText->setFont(medium);
    bar->addWidget(m_statusText);
    m_bar->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_bar);
    m_contentLayout = new QVBoxLayout;
    m_contentLayout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_contentLayout, 1);
    updateBar();
    showContent();
}

ProductionTabButton* ProductionDataView::tabButton(ProductionSection section) const
{
    return m_tabs.value(int(section));
}

// Gives null when another kind of content is open or there is none. setProject() and
// setNavigation() use this to find out what they have to update.
ProductionRecordsEditor* ProductionDataView::recordsEditor() const
{
    return qobject_cast<ProductionRecordsEditor*>(m_content.data());
}

NotesEditor* ProductionDataView::notesEditor() const
{
    return qobject_cast<NotesEditor*>(m_content.data());
}

PreflightView* ProductionDataView::preflightView() const
{
    return qobject_cast<PreflightView*>(m_content.data());
}

// Takes in a new project and its issues, and passes on to the open content only what concerns it.
// The tab titles and the status are renewed each time, as they cover the sections that aren't open
// too.
void ProductionDataView::setProject(const RivoraProject& project, const QList<PreflightIssue>& issues,
                                    const ChangeSet& changes)
{
    // Keeps the old project for the comparisons below while the new one is already in place for
    // updateBar().
    const RivoraProject previous = std::exchange(m_project, project);
    m_issues = issues;
    updateBar();
    // An edit of symbols alone leaves every production list as it is.
    const bool listsMayDiffer = changes.affectsTechnicalData || changes.replacesProject;
    if (ProductionRecordsEditor* editor = recordsEditor()) {
        // The items are handed over even when no list differs, so the editor has the current
        // symbols although its grid isn't refreshed.
        editor->setItems(project.items);
        // Only a change of the editor's own list reaches its grid.
        bool changed = listsMayDiffer;
        // With the input list open, a change to the monitor mixes alone sets listsMayDiffer, but
        // the inputs compare equal, so `changed` becomes false and the grid isn't refreshed.
        if (listsMayDiffer) switch (editor->kind()) {
            case ProductionListKind::inputs:
                changed = previous.inputs != project.inputs;
                break;
            case ProductionListKind::monitorMixes:
                changed = previous.monitorMixes != project.monitorMixes;
                break;
            case ProductionListKind::equipment:
                changed = previous.equipmentRequirements != project.equipmentRequirements;
                break;
            }
        if (changed) editor->refresh();
    } else if (NotesEditor* notes = notesEditor()) {
        if (listsMayDiffer) notes->setRows(project.notes);
    } else if (PreflightView* preflight = preflightView()) {
        preflight->setIssues(issues);
    }
}

// Opens the tab of the request's list and gives the row to its editor. Null clears the request but
// leaves the tab as it is. An editor of another kind gets null, since a row id of one list means
// nothing in another.
void ProductionDataView::setNavigation(const std::optional<ProductionNavigation>& navigation)
{
    if (navigation == m_navigation) return;
    // Stored before select(), because showContent() reads it when it builds the new editor.
    m_navigation = navigation;
    if (navigation) select(sectionOf(navigation->kind));
    if (ProductionRecordsEditor* editor = recordsEditor())
        editor->setNavigation(m_navigation && m_navigation->kind == editor->kind() ? m_navigation
                                                                                   : std::nullopt);
}

// Choosing a tab by hand doesn't clear the stored request, so the same request given again is
// ignored and doesn't pull the user back. Null forgets it without changing the tab.
void ProductionDataView::setSectionRequest(const std::optional<ProductionSectionRequest>& request)
{
    if (request == m_sectionRequest) return;
    m_sectionRequest = request;
    if (request) select(request->section);
}

void ProductionDataView::select(ProductionSection section)
{
    // A click on the open tab must not rebuild it, which would lose its view state. The click has
    // unchecked the button, though, so setSelected() checks it again.
    if (section == m_selection && m_content) {
        tabButton(section)->setSelected(true);
        fitBar();
        return;
    }
    m_selection = section;
    showContent();
}

// Replaces the content widget with one for m_selection. The old one is deleted before the new one
// is made, and m_content goes to null with it, so two contents are not in the layout together.
void ProductionDataView::showContent()
{
    for (ProductionTabButton* tab : m_tabs)
        tab->setSelected(tab->section() == m_selection);
    // The selected tab's bolder title takes more room.
    fitBar();
    // Each tab starts its content afresh, with fresh view state.
    if (m_content) delete m_content.data();
    QWidget* content = nullptr;
    if (const std::optional<ProductionListKind> kind = listKind(m_selection)) {
        auto* editor = new ProductionRecordsEditor(*kind, m_hooks.lists, this);
        editor->setItems(m_project.items);
        // A request stays stored until it is replaced or cleared, so coming back to its tab gives
        // it to the new editor again.
        editor->setNavigation(m_navigation && m_navigation->kind == *kind ? m_navigation : std::nullopt);
        content = editor;
    } else if (m_selection == ProductionSection::notes) {
        content = new NotesEditor(m_project.notes, m_hooks.onReplaceNotes, this);
    } else {
        content = new PreflightView(m_issues, m_hooks.onNavigateIssue, this);
    }
    m_content = content;
    m_contentLayout->addWidget(content);
    // A child made after its parent is on screen stays hidden until it is shown.
    content->show();
}

// Renews what the bar says about the project and the issues. fitBar() comes last, as new counts
// and another status text change the widths it measures.
void ProductionDataView::updateBar()
{
    for (ProductionTabButton* tab : m_tabs)
        tab->setTitle(productionTabTitle(tab->section(), m_project, m_issues));
    const bool review = needsReview(m_issues);
    const QString status = review ? QStringLiteral("Needs review") : QStringLiteral("Preflight passed");
    m_statusText->setText(status);
    // m_statusDot is held as a plain QWidget, because StatusDot is known only in this source file.
    // The cast relies on the constructor having made it as a StatusDot.
    static_cast<StatusDot*>(m_statusDot)->setColor(review ? AppTheme::amber() : AppTheme::accent());
    // The dot tells its state by colour alone, so the status is given as text for screen readers.
    m_statusDot->setAccessibleName(status);
    fitBar();
}

// Fits the tabs into the bar in steps, each taken only if the one before is still too wide: full
// titles with symbols, full titles without them, then shortened names. The status text gets only
// what the tabs leave over. Called whenever a width can have changed: on a resize, a new title or
// another selected tab.
void ProductionDataView::fitBar()
{
    // The bar's margins, the spacing and the dot (which always shows) with
    // the space after it, and the strip's insets.
    constexpr int stripInsets = 2 + 2;
    constexpr int tabSpacing = 4;
    // The 24 is the bar's left and right margin of 12 each, and the 8 is its spacing before the
    // dot. These repeat the numbers set in the constructor and have to follow them.
    const int room = width() - 24 - 8 - m_statusDot->sizeHint().width() - 6 - stripInsets;
    const auto tabsWidth = [this] {
        int total = 0;
        for (ProductionTabButton* tab : m_tabs)
            total += tab->sizeHint().width() + tabSpacing;
        // The loop adds a gap after each tab, so the one after the last is taken off again.
        return total - tabSpacing;
    };
    // Whole with their symbols, else whole without them.
    for (ProductionTabButton* tab : m_tabs) {
        // Undoes what the last call did, since the size hints have to be those of the full form.
        // The largest int as width means no limit, so fitTitle() puts back the whole title.
        tab->setCompact(false);
        tab->fitTitle(std::numeric_limits<int>::max());
    }
    if (tabsWidth() > room)
        for (ProductionTabButton* tab : m_tabs)
            tab->setCompact(true);
    if (tabsWidth() > room) {
        // Else the narrow tabs whole and the others sharing what is left
        // alike, their names elided.
        QList<ProductionTabButton*> shared = m_tabs;
        // With room for 400 and tabs of 60, 70, 90, 100 and 120, the gaps leave 384 and the first
        // share is 76. The 60 fits and leaves 324 for four, a share of 81; the 70 fits and leaves
        // 254 for three, a share of 84. None of the rest fits that, so these three get 84 each.
        int left = room - tabSpacing * int(m_tabs.size() - 1);
        for (bool settled = false; !settled && !shared.isEmpty();) {
            settled = true;
            const int share = left / int(shared.size());
            for (qsizetype i = 0; i < shared.size(); ++i)
                if (shared[i]->sizeHint().width() <= share) {
                    left -= shared[i]->sizeHint().width();
                    shared.removeAt(i);
                    // Taking out a tab that needs no more than its share can't make the share of
                    // the others smaller, so a tab that was too wide before may fit now and the
                    // search starts again. Each round removes a tab or ends the loop.
                    settled = false;
                    break;
                }
        }
        for (ProductionTabButton* tab : shared)
            tab->fitTitle(left / int(shared.size()));
    }
    // The dot alone, with the status as its help tag, when the text does not fit.
    const bool fits = room - tabsWidth() - 8 >= m_statusText->sizeHint().width();
    // With room for 600 and tabs of 480, 112 are left after the gap of 8, so a status text up to
    // 112 wide is shown. Hiding the label doesn't change its size hint, so the text comes back
    // when the bar grows.
    m_statusText->setVisible(fits);
    m_statusDot->setToolTip(fits ? QString() : m_statusText->text());
}

void ProductionDataView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    fitBar();
}

// Connects a view to a session: the hooks carry edits and selections out, the signals bring
// changes in. The hooks hold references to `session` and `navigation`, so both have to live as
// long as the view can call them. The view is made without a parent here, so the caller has to
// take it over.
ProductionDataView* makeProductionDataView(EditorSession& session, EditorNavigation& navigation)
{
    ProductionDataHooks hooks;
    // The return type is written out because the lambda would otherwise return a copy of the whole
    // project instead of a reference.
    hooks.lists.currentProject = [&session]() -> const RivoraProject& { return session.project(); };
    hooks.lists.onCommand = [&session](const DocumentCommand& command, const QString& actionName) {
        return session.tryPerform(command, actionName);
    };
    hooks.lists.onSelectRelated = [&session](const std::optional<QUuid>& id) {
        // Without an id the selection stays as it is instead of being cleared.
        if (id) session.setSelection({*id});
    };
    hooks.onReplaceNotes = [&session](const QList<ProjectNote>& notes) {
        // An unchanged list makes no command, and so no "Edit Notes" action for an edit that
        // changed nothing.
        if (notes == session.project().notes) return;
        session.tryPerform(DocumentCommand::replaceNotes(notes), QStringLiteral("Edit Notes"));
    };
    hooks.onNavigateIssue = [&navigation, &session](const PreflightIssue& issue) {
        // The row in a production list comes first. Only if the issue has none does its symbol get
        // selected and the inspector shown; with neither, the click has no effect.
        if (const std::optional<ProductionNavigation> row = navigationForIssue(session.project(), issue)) {
            navigation.navigateToProduction(*row);
            return;
        }
        if (issue.relatedID) {
            session.setSelection({*issue.relatedID});
            navigation.showInspector();
        }
    };
    auto* view = new ProductionDataView(std::move(hooks));
    // The signal reports only later changes, so the current state is put in by hand once.
    view->setProject(session.project(), session.preflightIssues());
    // The view is the context object of this and the following connections, so Qt ends them when
    // the view is deleted and the lambdas don't run with a dead pointer.
    QObject::connect(&session, &EditorSession::projectChanged, view,
                     [view, &session](const ChangeSet& changes) {
                         view->setProject(session.project(), session.preflightIssues(), changes);
                     });
    // The window's requests (a production link in the inspector, the preflight
    // badge) show the tab and row they ask for.
    QObject::connect(&session, &EditorSession::productionNavigationRequested, view,
                     [view](const ProductionNavigation& navigation) {
                         // Clears the other kind of request, so that an equal section request
                         // later on counts as new and isn't ignored.
                         view->setSectionRequest(std::nullopt);
                         view->setNavigation(navigation);
                     });
    QObject::connect(
        &session, &EditorSession::preflightSectionRequested, view, [view](const QUuid& requestID) {
            // Forgets the last row asked for. Otherwise showContent() would give it to the next
            // editor of its kind, and opening that tab later would jump to an old target.
            view->setNavigation(std::nullopt);
            view->setSectionRequest(ProductionSectionRequest{requestID, ProductionSection::preflight});
        });
    return view;
}

} // namespace tarvelo

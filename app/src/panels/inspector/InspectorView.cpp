/*
 * Builds the property column for the current selection and keeps it in step with the session.
 * rebuild chooses one of three builders, for no, one or several selected items. The builder
 * creates the fields and leaves a function in m_updateInPlace; projectChanged offers it later
 * edits and builds the column anew when it is missing or answers false. In the symbol columns, the
 * field handlers and that function share a snapshot called `shown`: a handler edits a copy of it
 * and commits through the session, and the update refreshes it for the next edit.
 */
#include "panels/inspector/InspectorView.h"

#include "editing/LayerOrder.h"
#include "editing/inspector/InspectorRules.h"
#include "panels/AssetLibraryView.h"
#include "panels/SelectionActionsView.h"
#include "panels/SymbolLinksView.h"
#include "session/EditorSession.h"
#include "theme/AppTheme.h"

#include <RivoraCatalog/SymbolCatalog.h>
#include <RivoraCore/RivoraGeometry.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

using namespace rivora;

namespace tarvelo {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // QLabel guesses the format by default, so a symbol labelled "<b>Kick</b>" would be drawn as
    // bold text. Setting the format first shows the characters as typed.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    return label;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    QLabel* label = plainLabel(text, parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    // Captions wrap unless the caller turns it off again, as the unit labels and the catalogue
    // name do to stay on one line.
    label->setWordWrap(true);
    return label;
}

// The pointer leads into project.items, so it is good only while that list is unchanged. Null
// means that no item has the identifier.
const PlotItem* findItem(const RivoraProject& project, const QUuid& id)
{
    for (const PlotItem& item : project.items)
        if (item.id == id) return &item;
    return nullptr;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

// A row with its title on the leading side and the control on the trailing side.
QWidget* labelledRow(const QString& title, QWidget* control, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // A long title wraps rather than pushing the control out of a narrow column.
    QLabel* label = plainLabel(title, row);
    label->setWordWrap(true);
    layout->addWidget(label, 1);
    // The control may come with another parent; from here on the row owns it and deletes it.
    control->setParent(row);
    layout->addWidget(control);
    return row;
}

QVBoxLayout* column(QWidget* widget, int spacing)
{
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    // Keeps the children packed at the top when the widget is taller than they need.
    layout->setAlignment(Qt::AlignTop);
    return layout;
}

// Callers connect to clicked, which setChecked does not emit. An update in place can therefore set
// the box without writing back to the project.
QCheckBox* toggle(const QString& title, bool checked, QWidget* parent)
{
    auto* box = new QCheckBox(title, parent);
    box->setObjectName(title);
    box->setChecked(checked);
    return box;
}

} // namespace

InspectorView::InspectorView(EditorSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_locale(QLocale())
{
    setObjectName(QStringLiteral("Inspector"));
    setMinimumWidth(220);
    setMaximumWidth(320);
    auto* layout = column(this, 0);
    auto* icon = new QLabel(this);
    icon->setPixmap(QIcon::fromTheme(QStringLiteral("preferences-system")).pixmap(16, 16));
    icon->setForegroundRole(QPalette::PlaceholderText);
    m_header = new TarveloPaneHeader(tr("Inspector"), QString(), icon, this);
    layout->addWidget(m_header);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // A permanent scroll bar keeps the usable width the same whether or not the content overflows,
    // so rows do not wrap differently as the column grows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(m_scroll, 1);

    // An edit may be taken over by the existing fields, while a new selection needs another set of
    // fields and goes straight to rebuild.
    connect(&m_session, &EditorSession::projectChanged, this, &InspectorView::projectChanged);
    connect(&m_session, &EditorSession::selectionChanged, this, &InspectorView::rebuild);
    connect(&m_session, &EditorSession::inspectorFocusChanged, this, &InspectorView::applyFocusRequest);
    // The signals report later changes only, so the first content is built here.
    rebuild();
}

// Number fields are written and read with m_locale. Rebuilding at once keeps texts in the old
// notation from being parsed by the new rules, where a comma or a point can mean something else.
void InspectorView::setNumberLocale(const QLocale& locale)
{
    m_locale = locale;
    rebuild();
}

void InspectorView::rebuild()
{
    // Keep the keyboard in the field being typed in across the rebuild.
    QString focusedName;
    int cursor = -1;
    if (m_content) {
        // Focus counts only when it is on a line edit inside the old content. A focused field
        // elsewhere in the window is not touched by the rebuild and needs no restoring.
        if (auto* edit = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            edit && m_content->isAncestorOf(edit)) {
            focusedName = edit->objectName();
            cursor = edit->cursorPosition();
        }
        // The old fields must not commit again while they go away.
        for (QObject* child : m_content->findChildren<QObject*>())
            child->blockSignals(true);
    }

    const RivoraProject& project = m_session.project();
    const QList<PlotItem> selected = InspectorRules::selectedItems(project, m_session.selection());
    // The label is asked for with exactly one item, so first() is not reached on an empty list.
    m_header->subtitleLabel()->setFullText(InspectorRules::headerSubtitle(
        selected.size(), selected.size() == 1 ? selected.first().label : QString()));
    // The builder of the new content says how it follows later edits.
    m_updateInPlace = nullptr;
    // projectChanged compares the session's selection with this copy, and the update function for
    // several symbols looks its items up by it. It must describe the same selection as the content
    // built below.
    m_shownSelection = m_session.selection();

    // The builders fill m_updateInPlace themselves, so they have to run after it was cleared
    // above. Clearing it afterwards would turn every later edit into a full rebuild.
    QWidget* body = selected.isEmpty()     ? buildProjectAndStage()
                    : selected.size() == 1 ? buildSingle(selected.first())
                                           : buildMultiple(selected);
    auto* content = new QWidget;
    auto* layout = column(content, 20);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(body);
    layout->addStretch(1);

    // takeWidget gives ownership back to this function. The old content is deleted later and not
    // at once, because a rebuild can start from a signal of a widget inside it, and that widget
    // must survive until its handler has returned.
    if (QWidget* old = m_scroll->takeWidget()) {
        old->hide();
        old->deleteLater();
    }
    m_scroll->setWidget(content);
    m_content = content;
    // A filled field shows the start of its text, not the end.
    for (QLineEdit* edit : content->findChildren<QLineEdit*>())
        edit->setCursorPosition(0);

    // The field is found again by its object name, so focus can pass between columns: "Rotation"
    // exists for one symbol and for several, whereas "X" has no counterpart once several are
    // selected. A disabled field does not get the focus back.
    if (!focusedName.isEmpty())
        if (auto* edit = content->findChild<QLineEdit*>(focusedName); edit && edit->isEnabled()) {
            edit->setFocus();
            // The new text may be shorter than the old cursor position: a cursor at 5 ends up at 3
            // in "120".
            if (cursor >= 0) edit->setCursorPosition(std::min(cursor, int(edit->text().size())));
        }
}

void InspectorView::projectChanged(const ChangeSet& changes)
{
    // The same subject with other values: the fields take the new values and
    // keep their place, focus and cursor. Anything else builds the column anew.
    const bool sameSubject =
        m_content && m_updateInPlace && m_session.selection() == m_shownSelection && !changes.replacesProject;
    // The update function does its work and reports in one call; false means that it cannot follow
    // this change. The first test also guards the call, since an empty function makes sameSubject
    // false and the right side is then skipped.
    if (!sameSubject || !m_updateInPlace(m_session.project(), changes)) {
        rebuild();
        return;
    }
    // The header lies outside the rebuilt content and the update functions do not touch it, so its
    // subtitle is refreshed here. A symbol's new label would otherwise not reach it.
    const QList<PlotItem> selected = InspectorRules::selectedItems(m_session.project(), m_shownSelection);
    m_header->subtitleLabel()->setFullText(InspectorRules::headerSubtitle(
        selected.size(), selected.size() == 1 ? selected.first().label : QString()));
}

void InspectorView::applyFocusRequest()
{
    const std::optional<QString>& request = m_session.inspectorFocus();
    if (!m_content) return;
    // An empty request takes the keyboard away from the inspector, but only if the focused widget
    // is inside the content; focus elsewhere stays where it is.
    if (!request) {
        if (QWidget* focused = QApplication::focusWidget(); focused && m_content->isAncestorOf(focused))
            focused->clearFocus();
        return;
    }
    // Requests name a field by its object name, and only these two are honoured. A column without
    // such a field leaves the focus unchanged.
    if (*request != QLatin1String("Label") && *request != QLatin1String("X")) return;
    if (auto* edit = m_content->findChild<QLineEdit*>(*request)) {
        edit->setFocus(Qt::OtherFocusReason);
        // With the whole text selected, the first key typed replaces the old value.
        edit->selectAll();
    }
}

// An item equal to the stored one ends here, so entering the same value again does not become an
// edit. An item whose identifier is not found is still handed to replaceItems.
void InspectorView::commitItem(const PlotItem& item)
{
    for (const PlotItem& stored : m_session.project().items)
        if (stored.id == item.id) {
            if (stored == item) return;
            break;
        }
    m_session.replaceItems({item});
}

// Returns the line edit and passes the widget around it, with the unit, back through `row`:
// callers place the row in a layout but keep the edit for later updates. The placeholder also
// serves as the object name until the caller sets another.
QLineEdit* InspectorView::numberField(const QString& placeholder, const QString& unit, const QString& text,
                                      std::function<void(const QString&)> commit, QWidget*& row,
                                      QWidget* parent)
{
    row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* edit = new QLineEdit(row);
    edit->setObjectName(placeholder);
    edit->setPlaceholderText(placeholder);
    edit->setText(text);
    edit->setFixedWidth(78);
    edit->setAlignment(Qt::AlignRight);
    layout->addWidget(edit);
    QLabel* unitLabel = caption(unit, row);
    unitLabel->setWordWrap(false);
    unitLabel->setFixedWidth(22);
    layout->addWidget(unitLabel);
    // The signal can come on Return and again when the focus leaves. Typing raises the modified
    // flag and setText lowers it, so one entry is committed once, and values written by an update
    // are not committed at all.
    connect(edit, &QLineEdit::editingFinished, this, [edit, commit] {
        // Leaving an untouched field writes nothing.
        if (!edit->isModified()) return;
        // The flag must be down before the commit. showNumber spares a focused field that is still
        // marked as modified, so the typed text would otherwise stay in place of the formatted
        // result.
        edit->setModified(false);
        commit(edit->text());
    });
    return edit;
}

// `targets` is a function and not a set, so the items to move are determined when a layer is
// chosen. The picker may live through several edits in place by then.
QComboBox* InspectorView::layerPicker(const QList<PlotItem>& items, std::function<QSet<QUuid>()> targets,
                                      QWidget* parent)
{
    auto* picker = new QComboBox(parent);
    picker->setObjectName(QStringLiteral("Layer"));
    picker->setMaximumWidth(130);
    picker->setToolTip(tr("Move to another layer"));
    // The layer's identifier is stored as the entry's data. "Mixed" carries none, which is how the
    // handler below and showLayer tell it from a layer.
    for (const PlotLayer& layer : orderedLayers(m_session.project().layers))
        picker->addItem(layer.name, layer.id);
    showLayer(picker, items);
    // activated comes from a choice by the user and not from setCurrentIndex, so showLayer can
    // select an entry without moving anything.
    connect(picker, &QComboBox::activated, this, [this, picker, targets = std::move(targets)](int index) {
        const QVariant data = picker->itemData(index);
        if (!data.isValid()) return;
        if (const std::optional<DocumentCommand> command =
                moveSelectionToLayerCommand(targets(), data.toUuid(), m_session.project()))
            m_session.perform(*command, QStringLiteral("Move to Layer"));
    });
    return picker;
}

void InspectorView::showLayer(QComboBox* picker, const QList<PlotItem>& items)
{
    // "Mixed" leads the list only while the items sit on several layers.
    const std::optional<QUuid> common = InspectorRules::commonLayer(items);
    // "Mixed" is inserted at index 0 and has no data, so looking at the first entry is enough to
    // know whether it is present.
    const bool showsMixed = picker->count() > 0 && !picker->itemData(0).isValid();
    if (common) {
        // The entry goes before the search, because removing it shifts the index of every layer
        // down by one.
        if (showsMixed) picker->removeItem(0);
        if (const int index = picker->findData(*common); index >= 0) picker->setCurrentIndex(index);
    } else {
        if (!showsMixed) picker->insertItem(0, tr("Mixed"));
        picker->setCurrentIndex(0);
    }
}

// Expects an empty picker: the floor must be entry 0, and the unavailable support is selected by
// the fixed index 1. The floor carries no data, which the picker's handler reads as having no
// support.
void InspectorView::fillSupportPicker(QComboBox* support, const RivoraProject& project, const PlotItem& item)
{
    support->addItem(tr("Floor / riser"));
    const QList<PlotItem> candidates = InspectorRules::supportCandidates(project, item);
    // Standing on the floor counts as a known state. The flag stays false only when the item names
    // a support that is not among the candidates; that support then gets an entry of its own, so
    // the picker shows what is stored and does not appear to say floor.
    bool current = !item.supportItemID;
    for (const PlotItem& candidate : candidates)
        if (item.supportItemID && candidate.id == *item.supportItemID) current = true;
    if (!current) {
        support->addItem(tr("Unavailable support"), *item.supportItemID);
        support->setCurrentIndex(1);
    }
    for (const PlotItem& candidate : candidates) {
        support->addItem(InspectorRules::supportTitle(candidate), candidate.id);
        if (item.supportItemID && candidate.id == *item.supportItemID)
            support->setCurrentIndex(support->count() - 1);
    }
}

void InspectorView::showNumber(QLineEdit* edit, const QString& text)
{
    // A field the user is typing in keeps the typed text until it is committed.
    if (edit->hasFocus() && edit->isModified()) return;
    // setText moves the cursor to the end even when the text is the same, so an unchanged field is
    // left alone.
    if (edit->text() != text) edit->setText(text);
}

// Handlers in this column follow one pattern: copy `shown`, change one property, pass the copy to
// commitItem. The other properties go back as they were last shown, which is why the update
// function has to refresh `shown` after each edit.
QWidget* InspectorView::buildSingle(const PlotItem& item)
{
    const RivoraProject& project = m_session.project();
    const bool selectable = canSelectItem(project, item);
    // The symbol as the fields show it; updated in place with the fields.
    const auto shown = std::make_shared<PlotItem>(item);

    // `outer` holds the section and, below it, the lock box and the production links. Those two
    // stay outside because the section is disabled as a whole for a locked symbol.
    auto* outer = new QWidget;
    auto* outerLayout = column(outer, 12);
    auto* section = new QWidget(outer);
    section->setObjectName(QStringLiteral("SelectedSymbol"));
    auto* layout = column(section, 12);
    outerLayout->addWidget(section);

    layout->addWidget(new TarveloSectionLabel(tr("Selected symbol"), section));

    // Identity: icon tile, label and catalogue name.
    const std::optional<SymbolDescriptor> descriptor = SymbolCatalog::descriptor(item.assetID);
    auto* identity = new QWidget(section);
    auto* identityLayout = new QHBoxLayout(identity);
    identityLayout->setContentsMargins(0, 0, 0, 2);
    identityLayout->setSpacing(10);
    auto* tile = new QLabel(identity);
    tile->setObjectName(QStringLiteral("IdentityIcon"));
    tile->setFixedSize(identityIconSide, identityIconSide);
    tile->setAlignment(Qt::AlignCenter);
    if (descriptor) {
        // The same drawing as the symbol's row in the library.
        tile->setPixmap(SymbolLibraryIcon::pixmap(*descriptor, identityIconSide, devicePixelRatioF()));
    } else {
        // An asset without a catalogue entry gets a generic picture on a tile in the accent colour
        // at 12 percent opacity. HexArgb is needed in the style sheet because the default form of
        // the name drops the alpha part.
        QColor tint = AppTheme::accent();
        tint.setAlphaF(0.12f);
        tile->setStyleSheet(
            QStringLiteral("background: %1; border-radius: 6px;").arg(tint.name(QColor::HexArgb)));
        tile->setPixmap(
            QIcon::fromTheme(QStringLiteral("image-x-generic"), style()->standardIcon(QStyle::SP_FileIcon))
                .pixmap(18, 18));
        tile->setAccessibleName(tr("Imported symbol"));
    }
    identityLayout->addWidget(tile, 0, Qt::AlignTop);
    auto* names = new QWidget(identity);
    auto* namesLayout = column(names, 1);
    QLabel* title = plainLabel(item.label.isEmpty() ? tr("Unlabelled symbol") : item.shownLabel(), names);
    title->setObjectName(QStringLiteral("IdentityTitle"));
    title->setWordWrap(true);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    namesLayout->addWidget(title);
    QLabel* kindName = caption(descriptor ? descriptor->name : tr("Imported symbol"), names);
    kindName->setObjectName(QStringLiteral("IdentityName"));
    kindName->setWordWrap(false);
    namesLayout->addWidget(kindName);
    identityLayout->addWidget(names, 1);
    layout->addWidget(identity);

    // Label: written on every change.
    // A label too long to show is shown cut; the field's text as last set or
    // typed tells which characters of the label an edit left alone.
    auto* labelEdit = new QLineEdit(item.shownLabel(), section);
    labelEdit->setObjectName(QStringLiteral("Label"));
    labelEdit->setPlaceholderText(tr("Label"));
    // Holds the field's text before the current edit. The handler and the update function both
    // write it, so editedLabel can compare the old and the new text even when the field shows less
    // than the whole label.
    const auto labelField = std::make_shared<QString>(labelEdit->text());
    // textEdited reports typing and not setText, so the label written by an update in place does
    // not come back as an edit.
    connect(labelEdit, &QLineEdit::textEdited, this, [this, shown, labelField](const QString& text) {
        PlotItem edited = *shown;
        edited.label = InspectorRules::editedLabel(shown->label, *labelField, text);
        *labelField = text;
        // The commit comes last because it can lead back into the update function while this
        // handler is still running, and that function reads and writes labelField.
        commitItem(edited);
    });
    layout->addWidget(labelledRow(tr("Label"), labelEdit, section));

    // The inner row joins the field and its unit, and labelledRow puts the title in front.
    // References are captured because the helper runs only while this function does.
    const auto addNumber = [&](const QString& rowTitle, const QString& placeholder, const QString& unit,
                               const QString& text, std::function<void(const QString&)> commit) {
        QWidget* row = nullptr;
        QLineEdit* edit = numberField(placeholder, unit, text, std::move(commit), row, section);
        layout->addWidget(labelledRow(rowTitle, row, section));
        return edit;
    };
    // Makes a commit function from a rule and a setter. The text is parsed, the rule turns the
    // number into the value to store or refuses it, and the setter writes that value into a copy
    // of the symbol. For Width, "1200" is parsed to 1200, goes through sizeValue and ends in
    // size.width. Unreadable or refused input ends without a commit. `rule` and `apply` are copied
    // because the result outlives this call.
    const auto plain = [this, shown](std::optional<double> (*rule)(double), auto apply) {
        return [this, shown, rule, apply](const QString& text) {
            const std::optional<double> entered = InspectorRules::parseNumber(text, m_locale);
            if (!entered) return;
            const std::optional<double> value = rule(*entered);
            if (!value) return;
            PlotItem edited = *shown;
            apply(edited, *value);
            commitItem(edited);
        };
    };
    const auto show = [this](double value, int decimals = 0) {
        return InspectorRules::formatNumber(value, decimals, m_locale);
    };

    QLineEdit* xField =
        addNumber(tr("X"), tr("X"), tr("mm"), show(item.position.x),
                  plain(&InspectorRules::positionValue, [](PlotItem& i, double v) { i.position.x = v; }));
    QLineEdit* yField =
        addNumber(tr("Y"), tr("Y"), tr("mm"), show(item.position.y),
                  plain(&InspectorRules::positionValue, [](PlotItem& i, double v) { i.position.y = v; }));
    QLineEdit* widthField =
        addNumber(tr("Width"), tr("Width"), tr("mm"), show(item.size.width),
                  plain(&InspectorRules::sizeValue, [](PlotItem& i, double v) { i.size.width = v; }));
    // The same size.height is edited in both cases. A riser has a separate riser height below, so
    // its extent on the plot is titled Depth.
    const bool isRiser = item.kind == PlotItemKind::riser;
    const QString heightTitle = isRiser ? tr("Depth") : tr("Height");
    QLineEdit* heightField =
        addNumber(heightTitle, heightTitle, tr("mm"), show(item.size.height),
                  plain(&InspectorRules::sizeValue, [](PlotItem& i, double v) { i.size.height = v; }));

    QLineEdit* riser = nullptr;
    QComboBox* support = nullptr;
    QLineEdit* placement = nullptr;
    // Just one branch runs, and the pointers of the other stay null. The update function tests
    // them before it touches the fields.
    if (isRiser) {
        QWidget* row = nullptr;
        // The symbol stores millimetres and the field works in metres, so 400 mm is passed on as
        // 0.4 with two decimals. A riser without a height gives an empty field, not a zero.
        riser = numberField(
            tr("Riser height"), tr("m"),
            item.riserHeightMillimeters ? show(*item.riserHeightMillimeters / 1000, 2) : QString(),
            [this, shown](const QString& text) {
                std::optional<double> meters;
                if (!text.trimmed().isEmpty()) {
                    meters = InspectorRules::parseNumber(text, m_locale);
                    // A typo keeps the stored height; only an emptied field removes it.
                    if (!meters) return;
                }
                PlotItem edited = *shown;
                edited.riserHeightMillimeters = InspectorRules::riserHeightMillimeters(meters);
                commitItem(edited);
            },
            row, section);
        // Replaces the placeholder that numberField set; the object name stays "Riser height", so
        // rebuild can still return the focus to this field.
        riser->setPlaceholderText(tr("Not set"));
        layout->addWidget(labelledRow(tr("Riser height"), row, section));
        layout->addWidget(caption(tr("When set, the height is added to this riser's label."), section));
    } else {
        support = new QComboBox(section);
        support->setObjectName(QStringLiteral("3D support"));
        fillSupportPicker(support, project, item);
        connect(support, &QComboBox::activated, this, [this, support, shown](int index) {
            const QVariant data = support->itemData(index);
            PlotItem edited = *shown;
            edited.supportItemID = data.isValid() ? std::optional<QUuid>(data.toUuid()) : std::nullopt;
            // Choosing a support also moves the symbol to the support's position. The floor entry
            // has no data, so it clears the support and leaves the position as it is.
            if (edited.supportItemID)
                for (const PlotItem& other : m_session.project().items)
                    if (other.id == *edited.supportItemID) {
                        edited.position = other.position;
                        break;
                    }
            commitItem(edited);
        });
        layout->addWidget(labelledRow(tr("3D support"), support, section));

        QWidget* row = nullptr;
        // A symbol without a stored height shows 0. Unlike the riser height, an emptied field is
        // not a way to remove the value: text that cannot be parsed changes nothing.
        placement = numberField(
            tr("0"), tr("mm"), show(item.placementHeightMillimeters.value_or(0)),
            [this, shown](const QString& text) {
                const std::optional<double> entered = InspectorRules::parseNumber(text, m_locale);
                if (!entered) return;
                PlotItem edited = *shown;
                edited.placementHeightMillimeters = InspectorRules::placementHeightMillimeters(*entered);
                commitItem(edited);
            },
            row, section);
        // numberField named the field after its placeholder "0"; a proper name is needed to find
        // it again after a rebuild.
        placement->setObjectName(QStringLiteral("Height above support"));
        layout->addWidget(labelledRow(tr("Height above support"), row, section));
    }

    // These captions depend on the asset alone. The update function refuses a changed asset, so
    // they need no refreshing in place.
    for (const QString& text : InspectorRules::catalogueCaptions(item.assetID))
        layout->addWidget(caption(text, section));

    QLineEdit* rotation = nullptr;
    {
        QWidget* row = nullptr;
        rotation = numberField(
            tr("Degrees"), QStringLiteral("°"), show(item.rotationDegrees),
            plain(&InspectorRules::rotationValue, [](PlotItem& i, double v) { i.rotationDegrees = v; }), row,
            section);
        // The column for several symbols uses the same name, so the keyboard stays in the rotation
        // field when the selection grows from one symbol to two.
        rotation->setObjectName(QStringLiteral("Rotation"));
        layout->addWidget(labelledRow(tr("Rotation"), row, section));
    }
    QComboBox* layer = layerPicker(
        {item}, [id = item.id] { return QSet<QUuid>{id}; }, section);
    layout->addWidget(labelledRow(tr("Layer"), layer, section));

    QCheckBox* showLabel = toggle(tr("Show label"), item.style.labelVisible, section);
    connect(showLabel, &QCheckBox::clicked, this, [this, shown](bool on) {
        PlotItem edited = *shown;
        edited.style.labelVisible = on;
        commitItem(edited);
    });
    layout->addWidget(showLabel);

    auto* flips = new QWidget(section);
    auto* flipsLayout = new QHBoxLayout(flips);
    flipsLayout->setContentsMargins(0, 0, 0, 0);
    auto* flipH = new QPushButton(tr("Flip Horizontal"), flips);
    flipH->setToolTip(tr("Mirror the selected symbol horizontally"));
    auto* flipV = new QPushButton(tr("Flip Vertical"), flips);
    flipV->setToolTip(tr("Mirror the selected symbol vertically"));
    // The buttons hold no state. They reverse the flag found in `shown`, which is refreshed after
    // a commit, so a second click turns the symbol back.
    connect(flipH, &QPushButton::clicked, this, [this, shown] {
        PlotItem edited = *shown;
        edited.isFlippedHorizontally = !shown->isFlippedHorizontally;
        commitItem(edited);
    });
    connect(flipV, &QPushButton::clicked, this, [this, shown] {
        PlotItem edited = *shown;
        edited.isFlippedVertically = !shown->isFlippedVertically;
        commitItem(edited);
    });
    flipsLayout->addWidget(flipH);
    flipsLayout->addWidget(flipV);
    flipsLayout->addStretch(1);
    layout->addWidget(flips);

    // A locked symbol has its properties greyed out, but the lock box below depends on
    // `selectable` alone. Otherwise a locked symbol could not be unlocked from here.
    section->setEnabled(selectable && !item.isLocked);

    QCheckBox* lock = toggle(tr("Lock symbol"), item.isLocked, outer);
    lock->setEnabled(selectable);
    connect(lock, &QCheckBox::clicked, this, [this, shown](bool on) {
        PlotItem edited = *shown;
        edited.isLocked = on;
        commitItem(edited);
    });
    outerLayout->addWidget(lock);
    outerLayout->addWidget(divider(outer));
    // m_navigate is read when a link is clicked, not when the column is built. A handler set after
    // construction, as installInspector does, therefore works for content that already exists.
    outerLayout->addWidget(new SymbolLinksView(
        m_session, item.id,
        [this](const ProductionNavigation& navigation) {
            if (m_navigate) m_navigate(navigation);
        },
        outer));

    // A later edit of the same symbol's values reaches these fields in
    // place; a change of its kind, of the layers or of the production links
    // builds the column again.
    m_updateInPlace = [=, this](const RivoraProject& now, const ChangeSet& changes) {
        // The links view and the entries of the layer picker are filled once, at construction, so
        // changes to what they list cannot be taken over in place.
        if (changes.affectsTechnicalData || changes.affectsDocumentStructure) return false;
        // All refusals come before the first field is changed, so a false answer leaves the column
        // as it was for rebuild. A symbol that no longer exists is refused here too.
        const PlotItem* current = findItem(now, shown->id);
        if (!current || current->kind != shown->kind || current->assetID != shown->assetID) return false;
        // Which symbols may carry this one depends on where it and the others are.
        const bool othersChanged = std::any_of(changes.changedItemIDs.begin(), changes.changedItemIDs.end(),
                                               [&](const QUuid& id) { return id != current->id; });
        // These comparisons must be made before `shown` is overwritten below; afterwards both
        // sides would be equal and the support picker would keep outdated entries.
        const bool placeChanged = current->position != shown->position || current->size != shown->size ||
                                  current->supportItemID != shown->supportItemID ||
                                  current->layerID != shown->layerID;
        *shown = *current;
        title->setText(current->label.isEmpty() ? tr("Unlabelled symbol") : current->shownLabel());
        // While the user types, the field already shows the label that was just committed. Setting
        // it again would throw the cursor to the end after a key pressed in the middle of the
        // text.
        if (!InspectorRules::fieldShowsLabel(labelEdit->text(), current->label))
            labelEdit->setText(current->shownLabel());
        *labelField = labelEdit->text();
        showNumber(xField, show(current->position.x));
        showNumber(yField, show(current->position.y));
        showNumber(widthField, show(current->size.width));
        showNumber(heightField, show(current->size.height));
        if (riser)
            showNumber(riser, current->riserHeightMillimeters
                                  ? show(*current->riserHeightMillimeters / 1000, 2)
                                  : QString());
        // Refilling the list is limited to edits that can alter the candidates. A change of
        // rotation or label on this symbol alone leaves the picker untouched.
        if (support && (othersChanged || placeChanged)) {
            // Silences the index changes that clearing and refilling cause while the list is
            // incomplete.
            const QSignalBlocker quiet(support);
            support->clear();
            fillSupportPicker(support, now, *current);
        }
        if (placement) showNumber(placement, show(current->placementHeightMillimeters.value_or(0)));
        showNumber(rotation, show(current->rotationDegrees));
        showLayer(layer, {*current});
        showLabel->setChecked(current->style.labelVisible);
        section->setEnabled(canSelectItem(now, *current) && !current->isLocked);
        lock->setChecked(current->isLocked);
        return true;
    };
    return outer;
}

namespace {

// The selected symbols that show (and may be locked or unlocked) and those
// of them that may be changed.
struct MultipleSelection {
    QList<PlotItem> selectable;
    QList<PlotItem> editable;

    // Both lists keep the order of the selection, and `editable` is a part of `selectable`.
    MultipleSelection(const RivoraProject& project, const QList<PlotItem>& selected)
    {
        // Where every symbol qualifies, the lists share the selection's own.
        const auto editableItem = [&](const PlotItem& item) {
            return !item.isLocked && canSelectItem(project, item);
        };
        if (std::all_of(selected.cbegin(), selected.cend(), editableItem)) {
            selectable = selected;
            editable = selected;
            return;
        }
        selectable.reserve(selected.size());
        editable.reserve(selected.size());
        for (const PlotItem& item : selected) {
            // A symbol that cannot be selected lands in neither list, and a locked one in
            // `selectable` only. With one free, one locked and one unselectable symbol,
            // `selectable` has two entries and `editable` has one.
            if (!canSelectItem(project, item)) continue;
            selectable.append(item);
            if (!item.isLocked) editable.append(item);
        }
    }

    // Computed on demand, so the layer picker gets the symbols that are editable at the moment of
    // the choice.
    QSet<QUuid> editableIDs() const
    {
        QSet<QUuid> ids;
        for (const PlotItem& item : editable)
            ids.insert(item.id);
        return ids;
    }
};

} // namespace

QWidget* InspectorView::buildMultiple(const QList<PlotItem>& selected)
{
    // The symbols as the fields show them; updated in place with the fields.
    const auto shown = std::make_shared<MultipleSelection>(m_session.project(), selected);

    auto* section = new QWidget;
    auto* layout = column(section, 12);
    layout->addWidget(new TarveloSectionLabel(tr("Multiple selection"), section));
    // Counts the whole selection, including symbols that the settings below leave alone. The text
    // needs no update in place, because a different number of symbols leads to a rebuild.
    QLabel* count = plainLabel(QString::number(selected.size()) + tr(" symbols selected"), section);
    count->setObjectName(QStringLiteral("SelectionCount"));
    QFont font = count->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    count->setFont(font);
    QPalette palette = count->palette();
    palette.setColor(QPalette::WindowText, AppTheme::accent());
    count->setPalette(palette);
    layout->addWidget(count);

    // These actions work on the session's own selection and not on `shown`, so they need neither
    // the view nor its snapshot.
    EditorSession* session = &m_session;
    layout->addWidget(new SelectionActionsView(
        [session](ItemAlignment alignment) { session->alignSelection(alignment); },
        [session] { session->groupSelection(); }, [session] { session->ungroupSelection(); }, section));
    layout->addWidget(divider(section));
    layout->addWidget(new TarveloSectionLabel(tr("Shared settings"), section));

    auto* shared = new QWidget(section);
    shared->setObjectName(QStringLiteral("SharedSettings"));
    auto* sharedLayout = column(shared, 12);
    // Without a shared rotation the text is empty, which lets the placeholder "Mixed" show
    // through. The update function uses the same helper, so both moments agree on this.
    const auto sharedRotation = [this](const QList<PlotItem>& items) {
        const std::optional<double> rotation = InspectorRules::sharedRotation(items);
        return rotation ? InspectorRules::formatNumber(*rotation, 0, m_locale) : QString();
    };
    QWidget* rotationRow = nullptr;
    QLineEdit* rotation = numberField(
        tr("Mixed"), QStringLiteral("°"), sharedRotation(shown->editable),
        [this, shown](const QString& text) {
            const std::optional<double> value = InspectorRules::parseNumber(text, m_locale);
            if (!value) return;
            // All changed symbols go into one command and not one commit per symbol, so the whole
            // rotation is a single edit. When nothing changes, no command is performed.
            const QList<PlotItem> changed = InspectorRules::rotated(shown->editable, *value);
            if (!changed.isEmpty())
                m_session.perform(DocumentCommand::replaceItems(changed), QStringLiteral("Rotate Symbols"));
        },
        rotationRow, shared);
    rotation->setObjectName(QStringLiteral("Rotation"));
    sharedLayout->addWidget(labelledRow(tr("Rotation"), rotationRow, shared));
    // The picker shows the layer of the editable symbols and moves only those, so locked symbols
    // in the selection stay on their layer.
    QComboBox* layer = layerPicker(
        shown->editable, [shown] { return shown->editableIDs(); }, shared);
    sharedLayout->addWidget(labelledRow(tr("Layer"), layer, shared));
    QCheckBox* showLabels =
        toggle(tr("Show labels"), InspectorRules::sharedLabelVisible(shown->editable), shared);
    connect(showLabels, &QCheckBox::clicked, this, [this, shown](bool on) {
        const QList<PlotItem> changed = InspectorRules::withLabelVisible(shown->editable, on);
        if (!changed.isEmpty())
            m_session.perform(DocumentCommand::replaceItems(changed),
                              on ? QStringLiteral("Show Labels") : QStringLiteral("Hide Labels"));
    });
    sharedLayout->addWidget(showLabels);
    // The group is greyed out when no selected symbol may be changed, for example when all of them
    // are locked. The lock box lies outside it for that reason.
    shared->setEnabled(!shown->editable.isEmpty());
    layout->addWidget(shared);

    QCheckBox* lock = toggle(tr("Lock symbols"),
                             InspectorRules::sharedFlag(shown->selectable, &PlotItem::isLocked), section);
    lock->setEnabled(!shown->selectable.isEmpty());
    // Works on `selectable`, unlike the shared settings, which use `editable`. Locked symbols are
    // missing from `editable`, so unlocking through that list would find nothing to unlock.
    connect(lock, &QCheckBox::clicked, this, [this, shown](bool on) {
        const QList<PlotItem> changed = InspectorRules::withFlag(shown->selectable, &PlotItem::isLocked, on);
        if (!changed.isEmpty())
            m_session.perform(DocumentCommand::replaceItems(changed),
                              on ? QStringLiteral("Lock Symbols") : QStringLiteral("Unlock Symbols"));
    });
    layout->addWidget(lock);
    layout->addWidget(caption(tr("Drag the selection to move it. Drag a corner of its box to scale it, or "
                                 "the top handle to rotate it."),
                              section));

    // A later edit of the same symbols' values (moved, rotated, locked,
    // relabelled, on another layer) reaches these fields in place; symbols
    // added or removed, or a change of the layers, build the column again.
    m_updateInPlace = [=, this, shownCount = selected.size()](const RivoraProject& now,
                                                              const ChangeSet& changes) {
        if (changes.affectsDocumentStructure) return false;
        const QList<PlotItem> current = InspectorRules::selectedItems(now, m_shownSelection);
        // With three symbols shown and one of them deleted, two are found again and the column is
        // rebuilt. This keeps the count label above correct.
        if (current.size() != shownCount) return false;
        *shown = MultipleSelection(now, current);
        // `shown` has just been replaced, so the fields below and the handlers created earlier all
        // work with the same new lists.
        showNumber(rotation, sharedRotation(shown->editable));
        showLayer(layer, shown->editable);
        showLabels->setChecked(InspectorRules::sharedLabelVisible(shown->editable));
        shared->setEnabled(!shown->editable.isEmpty());
        lock->setChecked(InspectorRules::sharedFlag(shown->selectable, &PlotItem::isLocked));
        lock->setEnabled(!shown->selectable.isEmpty());
        return true;
    };
    return section;
}

QWidget* InspectorView::buildProjectAndStage()
{
    const RivoraProject& project = m_session.project();
    auto* body = new QWidget;
    auto* layout = column(body, 12);

    layout->addWidget(new TarveloSectionLabel(tr("Project"), body));
    // A pointer to member names the text each row edits, so one loop and one handler serve all the
    // rows. A width of 0 lets the field fill the column; any other value fixes it.
    struct MetadataRow {
        QString title;
        QString placeholder;
        QString ProjectMetadata::*field;
        int width;
    };
    const MetadataRow rows[] = {
        {tr("Title"), tr("Stage plot title"), &ProjectMetadata::title, 0},
        {tr("Artist"), tr("Artist"), &ProjectMetadata::artist, 0},
        {tr("Venue"), tr("Venue"), &ProjectMetadata::venue, 0},
        {tr("Prepared by"), tr("Name"), &ProjectMetadata::preparedBy, 0},
        {tr("Email"), tr("Email"), &ProjectMetadata::contactEmail, 0},
        {tr("Revision"), tr("Revision"), &ProjectMetadata::revision, 90},
    };
    // Keeps each field together with the member it shows, for the update function at the end.
    QList<std::pair<QLineEdit*, QString ProjectMetadata::*>> metadataFields;
    for (const MetadataRow& row : rows) {
        auto* edit = new QLineEdit(project.metadata.*row.field, body);
        metadataFields.append({edit, row.field});
        edit->setObjectName(row.title);
        edit->setPlaceholderText(row.placeholder);
        if (row.width > 0)
            edit->setFixedWidth(row.width);
        else
            edit->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const auto field = row.field;
        connect(edit, &QLineEdit::textEdited, this, [this, field](const QString& text) {
            // The metadata is read from the project at every keystroke, so changes made to the
            // other details since the column was built are not overwritten.
            ProjectMetadata metadata = m_session.project().metadata;
            if (metadata.*field == text) return;
            metadata.*field = text;
            m_session.replaceMetadata(metadata);
        });
        layout->addWidget(labelledRow(row.title, edit, body));
    }

    layout->addWidget(divider(body));
    layout->addWidget(new TarveloSectionLabel(tr("Stage"), body));
    auto* name = new QLineEdit(project.stage.name, body);
    name->setObjectName(QStringLiteral("Stage name"));
    name->setPlaceholderText(tr("Stage name"));
    // Follows the metadata fields: each keystroke starts from the current stage and replaces only
    // its name.
    connect(name, &QLineEdit::textEdited, this, [this](const QString& text) {
        StageDefinition stage = m_session.project().stage;
        if (stage.name == text) return;
        stage.name = text;
        m_session.replaceStage(stage);
    });
    layout->addWidget(labelledRow(tr("Name"), name, body));

    QList<std::pair<QLineEdit*, double StageSize::*>> sizeFields;
    // Lengths are stored in millimetres and shown in metres, so 12000 becomes 12 with one decimal.
    // stageLengthMillimeters turns the entry into the value to store or refuses it. The commit
    // waits until editing is finished, so typing "12" does not first make the stage one metre
    // wide.
    const auto meters = [&](const QString& title, double StageSize::*field) {
        QWidget* row = nullptr;
        QLineEdit* edit = numberField(
            title, tr("m"), InspectorRules::formatNumber(project.stage.size.*field / 1000, 1, m_locale),
            [this, field](const QString& text) {
                const std::optional<double> entered = InspectorRules::parseNumber(text, m_locale);
                if (!entered) return;
                const std::optional<double> value = InspectorRules::stageLengthMillimeters(*entered);
                if (!value) return;
                StageDefinition stage = m_session.project().stage;
                // An unchanged length ends here, so typing the same value again does not replace
                // the stage.
                if (stage.size.*field == *value) return;
                stage.size.*field = *value;
                m_session.replaceStage(stage);
            },
            row, body);
        sizeFields.append({edit, field});
        layout->addWidget(labelledRow(title, row, body));
    };
    meters(tr("Width"), &StageSize::width);
    // The stage is drawn from above, so the size's height is its depth.
    meters(tr("Depth"), &StageSize::height);

    auto* audience = new QComboBox(body);
    audience->setObjectName(QStringLiteral("Audience side"));
    audience->setToolTip(tr("Which side of the plot faces the audience"));
    const std::pair<QString, AudienceEdge> edges[] = {
        {tr("Top of plot"), AudienceEdge::top},
        {tr("Bottom of plot"), AudienceEdge::bottom},
        {tr("Left of plot"), AudienceEdge::left},
        {tr("Right of plot"), AudienceEdge::right},
    };
    for (const auto& [title, edge] : edges) {
        // The edge travels as a number in the entry's data and is cast back in the handler, so the
        // order of the entries may change without affecting what is stored.
        audience->addItem(title, int(edge));
        if (edge == project.stage.audienceEdge) audience->setCurrentIndex(audience->count() - 1);
    }
    connect(audience, &QComboBox::activated, this, [this, audience](int index) {
        StageDefinition stage = m_session.project().stage;
        const auto edge = AudienceEdge(audience->itemData(index).toInt());
        if (stage.audienceEdge == edge) return;
        stage.audienceEdge = edge;
        m_session.replaceStage(stage);
    });
    layout->addWidget(labelledRow(tr("Audience side"), audience, body));

    QList<std::pair<QCheckBox*, bool StageDefinition::*>> stageToggles;
    const auto stageToggle = [&](const QString& title, bool StageDefinition::*field) {
        // The box starts from the project's present value, and the handler reads the stage afresh,
        // so switching one flag keeps the other and the stage's size and name.
        QCheckBox* box = toggle(title, project.stage.*field, body);
        stageToggles.append({box, field});
        connect(box, &QCheckBox::clicked, this, [this, field](bool on) {
            StageDefinition stage = m_session.project().stage;
            if (stage.*field == on) return;
            stage.*field = on;
            m_session.replaceStage(stage);
        });
        layout->addWidget(box);
    };
    stageToggle(tr("Show grid"), &StageDefinition::showGrid);
    stageToggle(tr("Show dimensions"), &StageDefinition::showDimensions);

    // Later edits of the project's details and the stage reach these fields
    // in place; what the symbols and layers do does not matter here.
    m_updateInPlace = [=, this](const RivoraProject& now, const ChangeSet&) {
        // The comparison keeps the cursor in place: the field being typed in already has the text
        // that its own edit stored, and is skipped.
        for (const auto& [edit, field] : metadataFields)
            if (edit->text() != now.metadata.*field) edit->setText(now.metadata.*field);
        if (name->text() != now.stage.name) name->setText(now.stage.name);
        // Size fields go through showNumber, because a length may still be half typed and
        // uncommitted when another edit arrives.
        for (const auto& [edit, field] : sizeFields)
            showNumber(edit, InspectorRules::formatNumber(now.stage.size.*field / 1000, 1, m_locale));
        if (const int index = audience->findData(int(now.stage.audienceEdge)); index >= 0)
            audience->setCurrentIndex(index);
        for (const auto& [box, field] : stageToggles)
            box->setChecked(now.stage.*field);
        // There is nothing to refuse here, since the rows of this column are fixed. A new
        // selection or a replaced project goes to rebuild without asking this function.
        return true;
    };
    return body;
}

} // namespace tarvelo

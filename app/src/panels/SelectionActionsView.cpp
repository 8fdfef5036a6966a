/*
 * Builds a row of two drop-down buttons whose menu items call the functions handed to the
 * constructor. A choice in the first menu passes an ItemAlignment to one callback, and the second
 * menu calls the group or the ungroup callback. The view holds no selection and does not check
 * whether an action applies, so that decision rests with the owner of the callbacks.
 */
#include "panels/SelectionActionsView.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>

using rivora::ItemAlignment;

namespace tarvelo {

namespace {

// The menu is a child of its button, so both go away together. InstantPopup opens it on a plain
// click, since the button has no action of its own.
QToolButton* menuButton(const QString& title, const QString& iconName, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(title);
    button->setIcon(QIcon::fromTheme(iconName));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setPopupMode(QToolButton::InstantPopup);
    button->setAutoRaise(false);
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    button->setFont(font);
    button->setMenu(new QMenu(button));
    return button;
}

} // namespace

SelectionActionsView::SelectionActionsView(std::function<void(ItemAlignment)> onAlign,
                                           std::function<void()> onGroup, std::function<void()> onUngroup,
                                           QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    m_align = menuButton(tr("Align"), QStringLiteral("format-justify-left"), this);
    m_align->setObjectName(QStringLiteral("Align"));
    QMenu* align = m_align->menu();
    // The inner lambda keeps its own copies of the callback and the alignment, because the
    // constructor's parameters are gone by the time an item is chosen. An empty callback makes the
    // item do nothing.
    const auto addAlign = [&](const QString& title, ItemAlignment alignment) {
        align->addAction(title, this, [onAlign, alignment] {
            if (onAlign) onAlign(alignment);
        });
    };
    addAlign(tr("Left"), ItemAlignment::left);
    addAlign(tr("Horizontal Centers"), ItemAlignment::horizontalCenter);
    addAlign(tr("Right"), ItemAlignment::right);
    align->addSeparator();
    addAlign(tr("Top"), ItemAlignment::top);
    addAlign(tr("Vertical Centers"), ItemAlignment::verticalCenter);
    addAlign(tr("Bottom"), ItemAlignment::bottom);
    align->addSeparator();
    addAlign(tr("Distribute Horizontally"), ItemAlignment::distributeHorizontally);
    addAlign(tr("Distribute Vertically"), ItemAlignment::distributeVertically);

    m_group = menuButton(tr("Group"), QStringLiteral("object-group"), this);
    m_group->setObjectName(QStringLiteral("Group"));
    QMenu* group = m_group->menu();
    group->addAction(tr("Group"), this, [onGroup] {
        if (onGroup) onGroup();
    });
    group->addAction(tr("Ungroup"), this, [onUngroup] {
        if (onUngroup) onUngroup();
    });

    layout->addWidget(m_align, 0, Qt::AlignVCenter);
    layout->addWidget(m_group, 0, Qt::AlignVCenter);
}

} // namespace tarvelo

#pragma once

#include <RivoraCore/RivoraGeometry.h>

#include <QWidget>

#include <functional>

class QToolButton;

namespace tarvelo {

// The Align and Group menus for a selection of several symbols. The view
// performs nothing itself: every item calls the function it was given.
class SelectionActionsView final : public QWidget {
    Q_OBJECT

public:
    SelectionActionsView(std::function<void(rivora::ItemAlignment)> onAlign, std::function<void()> onGroup,
                         std::function<void()> onUngroup, QWidget* parent = nullptr);

    QToolButton* alignButton() const { return m_align; }
    QToolButton* groupButton() const { return m_group; }

private:
    QToolButton* m_align;
    QToolButton* m_group;
};

} // namespace tarvelo

#pragma once

#include <RivoraCore/PreflightEngine.h>

#include <QWidget>

namespace tarvelo {

// The icon of the toolbar's preflight button: a check mark in the accent
// colour while nothing needs attention, else a warning triangle and the
// number of issues that are not information only, in amber.
class PreflightToolbarBadge final : public QWidget {
    Q_OBJECT

public:
    explicit PreflightToolbarBadge(QWidget* parent = nullptr);

    void setIssues(const QList<rivora::PreflightIssue>& issues);
    const QList<rivora::PreflightIssue>& issues() const { return m_issues; }

    // Issues whose severity is not information.
    int actionableCount() const { return m_actionableCount; }
    // "exclamationmark.triangle.fill" or "checkmark.circle.fill".
    QString symbolName() const;
    // The number shown; empty when none is.
    QString countText() const;
    QColor color() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<rivora::PreflightIssue> m_issues;
    int m_actionableCount = 0;
};

} // namespace tarvelo

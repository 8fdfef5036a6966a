#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <optional>

class QVBoxLayout;

namespace tarvelo {

// The application's few fixed colours. The six base colours are sRGB and the
// same in light and dark appearance; they are made once and shared.
namespace AppTheme {

const QColor& accent();
const QColor& blue();
const QColor& ink();
const QColor& paper();
const QColor& workspace();
const QColor& amber();
// The system's separator colour at opacity 0.55: follows the palette, so it
// is looked up on every call.
QColor separator();
// `blue` at opacity 0.2.
const QColor& blueTint();

} // namespace AppTheme

// A small section title: upper case, 10 pt bold, tracked, in the accent colour.
class TarveloSectionLabel final : public QLabel {
    Q_OBJECT
public:
    explicit TarveloSectionLabel(const QString& title, QWidget* parent = nullptr);
};

// A label that shows one line and cuts a longer text with an ellipsis.
class TarveloElidedLabel final : public QLabel {
    Q_OBJECT
public:
    explicit TarveloElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_fullText; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateElision();
    QString m_fullText;
};

// The header row at the top of a side pane: a bold title, an optional
// one-line subtitle beneath it, and trailing content on the right, over a
// hairline rule.
class TarveloPaneHeader final : public QWidget {
    Q_OBJECT
public:
    // `trailing` (may be null) becomes a child of the header.
    TarveloPaneHeader(const QString& title, const std::optional<QString>& subtitle,
                      QWidget* trailing = nullptr, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    // Null when the header was made without a subtitle.
    TarveloElidedLabel* subtitleLabel() const { return m_subtitle; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    TarveloElidedLabel* m_subtitle = nullptr;
};

// The placeholder where a list or pane has nothing to show: an icon, a title
// and a detail text at most 280 points wide, centred in all the space given.
class TarveloEmptyState final : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumDetailWidth = 280;

    TarveloEmptyState(const QString& title, const QString& detail, const QString& systemImage,
                      QWidget* parent = nullptr);

    QLabel* imageLabel() const { return m_image; }
    QLabel* titleLabel() const { return m_title; }
    QLabel* detailLabel() const { return m_detail; }

private:
    QLabel* m_image = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_detail = nullptr;
};

// A framed group: the content padded 14 points inside a rounded rectangle
// with a hairline border.
class TarveloCard final : public QFrame {
    Q_OBJECT
public:
    static constexpr int padding = 14;
    static constexpr qreal cornerRadius = 7;

    // `content` (may be null) becomes a child of the card.
    explicit TarveloCard(QWidget* content, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* m_content = nullptr;
};

} // namespace tarvelo

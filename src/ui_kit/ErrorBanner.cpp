/*
 * Builds the error banner from a SymbolLabel and a wrapping plain-text QLabel in a horizontal
 * layout, paints its own tinted rounded background, and turns a left-button press and release
 * inside it into clicked(). setMessage is the one place the text changes, and it keeps the
 * accessible name in step with the label.
 */
#include "ui_kit/ErrorBanner.h"

#include "ui_kit/Palette.h"
#include "ui_kit/PlainText.h"
#include "ui_kit/SymbolLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace velbrook {

namespace {
// The same margin on all four sides, so the tint reaches 12 px past the symbol and the text.
constexpr int padding = 12;
constexpr qreal cornerRadius = 9;
} // namespace

ErrorBanner::ErrorBanner(const QString &message, QWidget *parent)
    : QWidget(parent),
      m_symbol(new SymbolLabel(QStringLiteral("exclamationmark.triangle.fill"), PaletteColor::danger,
                               Typography::pixelSize(TextStyle::callout) + 2)),
      m_text(PlainText::label(QString(), TextStyle::callout, PaletteColor::danger))
{
    setObjectName(QStringLiteral("errorBanner"));
    m_text->setObjectName(QStringLiteral("errorBannerText"));
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(6);
    // The symbol sits on the first line of the text, however many lines follow.
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    // Expanding across lets the banner fill the row, while the height follows the wrapped label.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    setMessage(message);
}

QString ErrorBanner::message() const
{
    return m_text->text();
}

void ErrorBanner::setMessage(const QString &message)
{
    m_text->setText(message);
    // Only the accessible name gets the prefix, so a screen reader announces it as an error while
    // the shown text stays as given.
    setAccessibleName(QStringLiteral("Error: ") + message);
}

void ErrorBanner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    // withOpacity multiplies the danger colour's alpha, so the opaque danger colour becomes alpha
    // 0.1 here; the child widgets paint over this fill.
    painter.fillPath(shape, Palette::withOpacity(Palette::color(PaletteColor::danger, palette()), 0.1));
}

void ErrorBanner::mousePressEvent(QMouseEvent *event)
{
    // Accepted, so the release comes here too.
    event->setAccepted(event->button() == Qt::LeftButton);
}

void ErrorBanner::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the banner and released outside its rect emits nothing, as with
    // an ordinary button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

} // namespace velbrook

#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

#include <optional>

class QPainter;

namespace velbrook {

// One of our own drawings, read from the small subset of SVG they are written in: the
// elements svg, g, path, circle, ellipse, rect, line, polyline and polygon; the
// attributes fill, stroke, stroke-width, stroke-linecap, stroke-linejoin, fill-rule and
// opacity; colours none, currentColor and #rgb/#rrggbb; arcs of circles. Anything else
// makes parse() fail instead of drawing something other than what the file says, and
// the program carries no SVG engine for files it did not draw itself.
class SymbolDrawing final {
public:
    static std::optional<SymbolDrawing> parse(const QByteArray &svg);

    QRectF viewBox() const { return m_viewBox; }

    // Draws into `target` (the view box scaled evenly and centred), with currentColor
    // taken as `color`.
    void paint(QPainter &painter, const QRectF &target, const QColor &color) const;

    struct Paint {
        enum class Kind { none, current, fixed };
        Kind kind = Kind::none;
        QColor color;
    };
    struct Shape {
        QPainterPath path;
        Paint fill;
        Paint stroke;
        qreal strokeWidth = 1;
        Qt::PenCapStyle cap = Qt::FlatCap;
        Qt::PenJoinStyle join = Qt::MiterJoin;
        qreal opacity = 1;
    };

private:
    SymbolDrawing() = default;

    QRectF m_viewBox;
    QList<Shape> m_shapes;
};

} // namespace velbrook

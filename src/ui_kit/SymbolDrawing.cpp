/*
 * Reads a drawing written in a narrow SVG dialect into a list of filled and stroked Qt paths, then
 * paints those paths scaled into any rectangle. parse walks the XML tokens once and keeps a stack
 * of inherited styles: it pushes on each start tag and pops on each end tag. Each shape element
 * becomes a path through geometryOf, which reads path data with NumberReader and arcTo. An unknown
 * element, attribute, value or malformed number fails the whole parse rather than dropping a part.
 * paint draws the stored shapes in document order, so later shapes cover earlier ones.
 */
#include "ui_kit/SymbolDrawing.h"

#include <QHash>
#include <QPainter>
#include <QSet>
#include <QXmlStreamReader>

#include <cmath>
#include <numbers>

namespace velbrook {

namespace {

using Shape = SymbolDrawing::Shape;
using Paint = SymbolDrawing::Paint;

// What an element inherits from its ancestors.
struct Style {
    // Black fill and no stroke (a default Paint's kind is none) are what the root element starts
    // from when it sets nothing.
    Paint fill{Paint::Kind::fixed, QColor(Qt::black)};
    Paint stroke;
    // Kept even while the stroke is none, so a descendant that only sets a stroke colour inherits
    // the width of its ancestors.
    qreal strokeWidth = 1;
    Qt::PenCapStyle cap = Qt::FlatCap;
    Qt::PenJoinStyle join = Qt::MiterJoin;
    Qt::FillRule fillRule = Qt::WindingFill;
    qreal opacity = 1;
};

// Numbers as SVG writes them: "1.5", "-.5", "2e-1", separated by spaces, commas or
// nothing at all where a sign or a second point starts the next one.
class NumberReader {
public:
    // Holds a view, not a copy, so the text must outlive the reader.
    explicit NumberReader(QStringView text) : m_text(text) {}

    // Any run of spaces and commas is skipped as one separator, so "1,,2" reads as two numbers.
    void skipSeparators()
    {
        while (m_at < m_text.size() && (m_text[m_at].isSpace() || m_text[m_at] == u',')) {
            ++m_at;
        }
    }
    // Trailing spaces or commas count as the end.
    bool atEnd()
    {
        skipSeparators();
        return m_at >= m_text.size();
    }
    // Tells only whether a number may start here; number() still decides whether one does.
    bool atNumber()
    {
        skipSeparators();
        if (m_at >= m_text.size()) {
            return false;
        }
        const QChar c = m_text[m_at];
        return c.isDigit() || c == u'-' || c == u'+' || c == u'.';
    }
    // Scans an optional sign, digits with at most one point and an optional exponent, then
    // converts just that slice. A second point ends the number, so "0.5.5" reads as 0.5 and then
    // .5. For "-.5" the sign, the point and the 5 are taken, giving -0.5.
    std::optional<qreal> number()
    {
        if (!atNumber()) {
            return std::nullopt;
        }
        const qsizetype start = m_at;
        if (m_text[m_at] == u'-' || m_text[m_at] == u'+') {
            ++m_at;
        }
        bool point = false;
        bool digits = false;
        while (m_at < m_text.size()) {
            const QChar c = m_text[m_at];
            if (c.isDigit()) {
                digits = true;
            } else if (c == u'.' && !point) {
                point = true;
            } else {
                break;
            }
            ++m_at;
        }
        if (m_at < m_text.size() && (m_text[m_at] == u'e' || m_text[m_at] == u'E')) {
            ++m_at;
            if (m_at < m_text.size() && (m_text[m_at] == u'-' || m_text[m_at] == u'+')) {
                ++m_at;
            }
            while (m_at < m_text.size() && m_text[m_at].isDigit()) {
                ++m_at;
            }
        }
        bool ok = false;
        const qreal value = m_text.sliced(start, m_at - start).toDouble(&ok);
        // A lone "-" or "." has no digits and yields no number, although the reader has already
        // moved past it.
        if (!digits || !ok) {
            return std::nullopt;
        }
        return value;
    }
    // Arc flags are one digit each and may be written without separators ("a1 1 0 011 1").
    std::optional<bool> flag()
    {
        skipSeparators();
        if (m_at < m_text.size() && (m_text[m_at] == u'0' || m_text[m_at] == u'1')) {
            return m_text[m_at++] == u'1';
        }
        return std::nullopt;
    }
    // Any letter is returned here; parsePathData rejects the letters it does not draw.
    std::optional<QChar> command()
    {
        skipSeparators();
        if (m_at < m_text.size() && m_text[m_at].isLetter()) {
            return m_text[m_at++];
        }
        return std::nullopt;
    }

private:
    QStringView m_text;
    // Index of the next unread character, never past the end of m_text.
    qsizetype m_at = 0;
};

// An arc of a circle or an unrotated ellipse, from SVG's end-point form to Qt's
// centre form (SVG 1.1, appendix F.6.5).
bool arcTo(QPainterPath &path, QPointF from, QPointF to, qreal rx, qreal ry, qreal rotation, bool largeArc,
           bool sweep)
{
    // Only the size of a radius matters, so a negative one counts as positive.
    rx = std::abs(rx);
    ry = std::abs(ry);
    // Equal end points draw nothing but are not an error.
    if (from == to) {
        return true;
    }
    // A zero radius turns the arc into a straight segment.
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return true;
    }
    // A rotated circle is the same circle, so rotation is ignored when the radii match. A rotated
    // ellipse returns false, which fails the whole path.
    if (rotation != 0 && rx != ry) {
        return false;
    }
    // Half the chord from the end point to the start. With no rotation, these are the end-point
    // form's primed coordinates.
    const qreal dx = (from.x() - to.x()) / 2;
    const qreal dy = (from.y() - to.y()) / 2;
    const qreal lambda = dx * dx / (rx * rx) + dy * dy / (ry * ry);
    // lambda above 1 means the radii cannot span the chord, and scaling both by its root makes the
    // chord exactly fit. For example, from (0,0) to (4,0) with radius 1: dx is -2, lambda is 4,
    // and the radius becomes 2.
    if (lambda > 1) {
        rx *= std::sqrt(lambda);
        ry *= std::sqrt(lambda);
    }
    const qreal numerator = rx * rx * ry * ry - rx * rx * dy * dy - ry * ry * dx * dx;
    const qreal denominator = rx * rx * dy * dy + ry * ry * dx * dx;
    // The max keeps a ratio that rounding pushed slightly below zero from producing NaN. The sign
    // picks which of the two possible centres is used.
    const qreal coefficient =
        std::sqrt(std::max<qreal>(0, numerator / denominator)) * (largeArc == sweep ? -1 : 1);
    const qreal cxPrime = coefficient * rx * dy / ry;
    const qreal cyPrime = -coefficient * ry * dx / rx;
    // From (0,0) to (2,0) with radius 1: dx=-1, dy=0, lambda=1, numerator 0, coefficient 0, so the
    // centre is (1,0).
    const QPointF centre(cxPrime + (from.x() + to.x()) / 2, cyPrime + (from.y() + to.y()) / 2);
    const auto degrees = [](qreal ux, qreal uy) {
        return std::atan2(uy, ux) * 180 / std::numbers::pi;
    };
    // In that example the start is atan2(0,-1)=180 degrees and the end is 0 degrees, so the raw
    // span is -180.
    const qreal start = degrees((dx - cxPrime) / rx, (dy - cyPrime) / ry);
    qreal span = degrees((-dx - cxPrime) / rx, (-dy - cyPrime) / ry) - start;
    // The span's sign is made to match the sweep direction; in the example, sweep 1 turns -180
    // into 180.
    if (sweep && span < 0) {
        span += 360;
    } else if (!sweep && span > 0) {
        span -= 360;
    }
    // SVG's angles turn clockwise on screen, Qt's counter-clockwise.
    path.arcTo(QRectF(centre.x() - rx, centre.y() - ry, 2 * rx, 2 * ry), -start, -span);
    return true;
}

// Turns path data into a QPainterPath while tracking the current point, the subpath start, the
// last cubic control point and the previous command letter. Any malformed or unsupported part
// returns nullopt, never a partial path.
std::optional<QPainterPath> parsePathData(QStringView data)
{
    QPainterPath path;
    NumberReader reader(data);
    QPointF current;
    QPointF subpathStart;
    QPointF lastControl;
    QChar previous;
    std::optional<QChar> command = reader.command();
    // The data must open with a move; empty data has no command and fails.
    if (!command || command->toUpper() != u'M') {
        return std::nullopt;
    }
    while (command) {
        const QChar upper = command->toUpper();
        const bool relative = command->isLower();
        bool first = true;
        // After a close, drawing goes on from the closed subpath's start.
        if (upper != u'M' && upper != u'Z' && previous == u'Z') {
            path.moveTo(current);
        }
        // A command letter may be followed by several sets of numbers: they repeat it
        // (after a move, as lines).
        do {
            // A relative point adds the current point as it stands when read; from (10,10), "l5
            // -2" reaches (15,8).
            const auto point = [&]() -> std::optional<QPointF> {
                const auto x = reader.number();
                const auto y = reader.number();
                if (!x || !y) {
                    return std::nullopt;
                }
                return QPointF(*x, *y) + (relative ? current : QPointF());
            };
            // A close takes no numbers and breaks out before previous is set; the assignment after
            // the loop records it. Numbers after it, as in "Z 1 2", are then neither a command nor
            // the end, and fail.
            if (upper == u'Z') {
                path.closeSubpath();
                current = subpathStart;
                break;
            }
            if (upper == u'M') {
                const auto to = point();
                if (!to) {
                    return std::nullopt;
                }
                // Only the first pair after a move starts a subpath; "M0 0 10 0 10 10" is one move
                // and two lines.
                if (first) {
                    path.moveTo(*to);
                    subpathStart = *to;
                } else {
                    path.lineTo(*to);
                }
                current = *to;
            } else if (upper == u'L') {
                const auto to = point();
                if (!to) {
                    return std::nullopt;
                }
                path.lineTo(*to);
                current = *to;
            } else if (upper == u'H' || upper == u'V') {
                // Only one coordinate changes; the other keeps the current point's value.
                const auto value = reader.number();
                if (!value) {
                    return std::nullopt;
                }
                if (upper == u'H') {
                    current.setX(*value + (relative ? current.x() : 0));
                } else {
                    current.setY(*value + (relative ? current.y() : 0));
                }
                path.lineTo(current);
            } else if (upper == u'C' || upper == u'S') {
                // After anything other than C or S, an S command's first control point is the
                // current point itself.
                QPointF control1 = current;
                if (upper == u'C') {
                    const auto c1 = point();
                    if (!c1) {
                        return std::nullopt;
                    }
                    control1 = *c1;
                } else if (previous == u'C' || previous == u'S') {
                    // This reflects the last second control point through the current point:
                    // current (10,10) and lastControl (8,6) give (12,14).
                    control1 = 2 * current - lastControl;
                }
                const auto control2 = point();
                // The end point is read only if the control point was, so a short set stops at its
                // first gap.
                const auto to = control2 ? point() : std::nullopt;
                if (!to) {
                    return std::nullopt;
                }
                path.cubicTo(control1, *control2, *to);
                lastControl = *control2;
                current = *to;
            } else if (upper == u'Q') {
                const auto control = point();
                const auto to = control ? point() : std::nullopt;
                if (!to) {
                    return std::nullopt;
                }
                // A Q command leaves lastControl as it was; an S that follows Q has previous equal
                // to Q and uses the current point instead.
                path.quadTo(*control, *to);
                current = *to;
            } else if (upper == u'A') {
                const auto rx = reader.number();
                const auto ry = reader.number();
                const auto rotation = reader.number();
                const auto largeArc = reader.flag();
                const auto sweep = reader.flag();
                // The end point is read only once both flags have been read.
                const auto to = sweep ? point() : std::nullopt;
                // Short-circuiting means arcTo runs only when every value is present. A false from
                // arcTo (a rotated ellipse) fails the whole path.
                if (!rx || !ry || !rotation || !largeArc || !to ||
                    !arcTo(path, current, *to, *rx, *ry, *rotation, *largeArc, *sweep)) {
                    return std::nullopt;
                }
                current = *to;
            } else {
                // Letters with no branch here, T among them, fail the path.
                return std::nullopt;
            }
            // Set for each set of numbers, so repeated sets after one S each reflect the control
            // point of the set before.
            previous = upper;
            first = false;
        } while (reader.atNumber());
        previous = upper;
        command = reader.command();
        // Text that is neither a letter, a number nor the end, such as "#", fails.
        if (!command && !reader.atEnd()) {
            return std::nullopt;
        }
    }
    return path;
}

// Reads every number in the text; blank text gives an empty list rather than failure, so callers
// check the count. "0 0 24 24" gives four values, and "0 0 x" fails.
std::optional<QList<qreal>> numbers(QStringView text)
{
    QList<qreal> values;
    NumberReader reader(text);
    while (!reader.atEnd()) {
        const auto value = reader.number();
        if (!value) {
            return std::nullopt;
        }
        values.append(*value);
    }
    return values;
}

// Accepts only none, currentColor and the two short hex forms; named colours such as "red" fail.
// The length test keeps out the longer hex forms that QColor would also take.
std::optional<Paint> parsePaint(QStringView text)
{
    if (text == u"none") {
        return Paint{Paint::Kind::none, {}};
    }
    if (text == u"currentColor") {
        return Paint{Paint::Kind::current, {}};
    }
    if (text.startsWith(u'#') && (text.size() == 4 || text.size() == 7)) {
        const QColor color = QColor::fromString(text);
        if (color.isValid()) {
            return Paint{Paint::Kind::fixed, color};
        }
    }
    return std::nullopt;
}

// Applies the presentation attributes of one element to the style it inherited; false
// for an attribute this reader does not know (it would otherwise be silently ignored).
bool applyAttributes(const QXmlStreamAttributes &attributes, Style &style, const QSet<QString> &geometry)
{
    // Accepted on any element and have no effect on the style.
    static const QSet<QString> ignored = {QStringLiteral("xmlns"),   QStringLiteral("id"),
                                          QStringLiteral("version"), QStringLiteral("width"),
                                          QStringLiteral("height"),  QStringLiteral("viewBox")};
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QString name = attribute.qualifiedName().toString();
        const QStringView value = attribute.value();
        bool ok = true;
        // Replaces the inherited paint for this element and its descendants.
        if (name == u"fill" || name == u"stroke") {
            const auto paint = parsePaint(value);
            ok = paint.has_value();
            if (ok) {
                (name == u"fill" ? style.fill : style.stroke) = *paint;
            }
        } else if (name == u"stroke-width" || name == u"opacity") {
            // A value with units, such as "2px", does not convert and fails, as does a negative
            // value.
            const qreal number = value.toDouble(&ok);
            ok = ok && number >= 0;
            if (ok) {
                (name == u"opacity" ? style.opacity : style.strokeWidth) = number;
            }
        } else if (name == u"stroke-linecap") {
            ok = value == u"butt" || value == u"round" || value == u"square";
            // The cap is set even for an unknown value, but that value then returns false, so the
            // style is never used.
            style.cap = value == u"round" ? Qt::RoundCap : value == u"square" ? Qt::SquareCap : Qt::FlatCap;
        } else if (name == u"stroke-linejoin") {
            ok = value == u"miter" || value == u"round" || value == u"bevel";
            style.join = value == u"round"   ? Qt::RoundJoin
                         : value == u"bevel" ? Qt::BevelJoin
                                             : Qt::MiterJoin;
        } else if (name == u"fill-rule") {
            ok = value == u"nonzero" || value == u"evenodd";
            style.fillRule = value == u"evenodd" ? Qt::OddEvenFill : Qt::WindingFill;
        } else {
            // Geometry names are checked against this element's own set, so "r" on a rect fails.
            ok = geometry.contains(name) || ignored.contains(name) ||
                 attribute.qualifiedName().startsWith(u"xmlns:");
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Builds the path from an element's geometry attributes. The number helper returns the fallback
// when an attribute is absent and nullopt when it is present but not a number.
std::optional<QPainterPath> geometryOf(QStringView element, const QXmlStreamAttributes &attributes)
{
    const auto number = [&attributes](const char *name, qreal fallback = 0) -> std::optional<qreal> {
        const QString key = QString::fromLatin1(name);
        if (!attributes.hasAttribute(key)) {
            return fallback;
        }
        bool ok = false;
        const qreal value = attributes.value(key).toDouble(&ok);
        return ok ? std::optional<qreal>(value) : std::nullopt;
    };
    QPainterPath path;
    if (element == u"path") {
        // A missing d reads as empty data, which parsePathData rejects.
        return parsePathData(attributes.value(QStringLiteral("d")));
    }
    if (element == u"circle" || element == u"ellipse") {
        const auto cx = number("cx");
        const auto cy = number("cy");
        // A fallback of -1 makes a missing radius fail the check below, while r="0" passes and
        // gives an empty ellipse.
        const auto rx = number(element == u"circle" ? "r" : "rx", -1);
        const auto ry = number(element == u"circle" ? "r" : "ry", -1);
        if (!cx || !cy || !rx || !ry || *rx < 0 || *ry < 0) {
            return std::nullopt;
        }
        path.addEllipse(QPointF(*cx, *cy), *rx, *ry);
        return path;
    }
    if (element == u"rect") {
        const auto x = number("x");
        const auto y = number("y");
        const auto width = number("width", -1);
        const auto height = number("height", -1);
        // Here -1 only means "not given"; the radii below decide what it becomes.
        const auto rx = number("rx", -1);
        const auto ry = number("ry", -1);
        if (!x || !y || !width || !height || !rx || !ry || *width < 0 || *height < 0) {
            return std::nullopt;
        }
        // One radius given stands for both, as in SVG.
        const qreal radiusX = *rx >= 0 ? *rx : std::max<qreal>(*ry, 0);
        // With rx="2" alone, both radii are 2; with neither given, both are 0 and the corners are
        // square.
        const qreal radiusY = *ry >= 0 ? *ry : radiusX;
        path.addRoundedRect(QRectF(*x, *y, *width, *height), radiusX, radiusY);
        return path;
    }
    if (element == u"line") {
        const auto x1 = number("x1");
        const auto y1 = number("y1");
        const auto x2 = number("x2");
        const auto y2 = number("y2");
        if (!x1 || !y1 || !x2 || !y2) {
            return std::nullopt;
        }
        path.moveTo(*x1, *y1);
        path.lineTo(*x2, *y2);
        return path;
    }
    if (element == u"polyline" || element == u"polygon") {
        const auto points = numbers(attributes.value(QStringLiteral("points")));
        // At least two points and an even count are required: "0 0 10 0 10 10" gives three points,
        // while "0 0 10" fails.
        if (!points || points->size() < 4 || points->size() % 2 != 0) {
            return std::nullopt;
        }
        path.moveTo(points->at(0), points->at(1));
        for (qsizetype i = 2; i < points->size(); i += 2) {
            path.lineTo(points->at(i), points->at(i + 1));
        }
        if (element == u"polygon") {
            path.closeSubpath();
        }
        return path;
    }
    return std::nullopt;
}

// The keys are the only elements parse accepts besides title and desc. Each value lists the
// geometry attributes allowed on that element, beyond the presentation and ignored ones.
const QHash<QString, QSet<QString>> &geometryAttributes()
{
    static const QHash<QString, QSet<QString>> table = {
        {QStringLiteral("svg"), {}},
        {QStringLiteral("g"), {}},
        {QStringLiteral("path"), {QStringLiteral("d")}},
        {QStringLiteral("circle"), {QStringLiteral("cx"), QStringLiteral("cy"), QStringLiteral("r")}},
        {QStringLiteral("ellipse"),
         {QStringLiteral("cx"), QStringLiteral("cy"), QStringLiteral("rx"), QStringLiteral("ry")}},
        {QStringLiteral("rect"),
         {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("width"), QStringLiteral("height"),
          QStringLiteral("rx"), QStringLiteral("ry")}},
        {QStringLiteral("line"),
         {QStringLiteral("x1"), QStringLiteral("y1"), QStringLiteral("x2"), QStringLiteral("y2")}},
        {QStringLiteral("polyline"), {QStringLiteral("points")}},
        {QStringLiteral("polygon"), {QStringLiteral("points")}},
    };
    return table;
}

} // namespace

// Shapes are appended in document order, each with its inherited style flattened into it.
std::optional<SymbolDrawing> SymbolDrawing::parse(const QByteArray &svg)
{
    QXmlStreamReader xml(svg);
    SymbolDrawing drawing;
    QList<Style> styles;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::EndElement) {
            // Each end tag pops the style its start tag pushed. A skipped title or desc consumes
            // its own end tag, so it neither pushes nor pops.
            styles.removeLast();
            continue;
        }
        if (token != QXmlStreamReader::StartElement) {
            continue;
        }
        const QString element = xml.name().toString();
        if (element == u"title" || element == u"desc") {
            xml.skipCurrentElement();
            continue;
        }
        const auto known = geometryAttributes().constFind(element);
        // The stack is empty exactly when the element is the root, so the root must be svg and svg
        // may not appear again inside it.
        if (known == geometryAttributes().cend() || (styles.isEmpty() != (element == u"svg"))) {
            return std::nullopt;
        }
        // The element starts from a copy of its parent's style and its own attributes apply on
        // top.
        Style style = styles.isEmpty() ? Style() : styles.last();
        if (!applyAttributes(xml.attributes(), style, *known)) {
            return std::nullopt;
        }
        // A style is pushed for shapes as well, so that their end tags have something to pop.
        styles.append(style);
        if (element == u"svg") {
            const auto box = numbers(xml.attributes().value(QStringLiteral("viewBox")));
            // The viewBox must hold four numbers with positive width and height.
            if (!box || box->size() != 4 || box->at(2) <= 0 || box->at(3) <= 0) {
                return std::nullopt;
            }
            drawing.m_viewBox = QRectF(box->at(0), box->at(1), box->at(2), box->at(3));
            continue;
        }
        if (element == u"g") {
            continue;
        }
        auto path = geometryOf(element, xml.attributes());
        if (!path) {
            return std::nullopt;
        }
        // The fill rule is kept in the path itself, not in Shape.
        path->setFillRule(style.fillRule);
        drawing.m_shapes.append(
            Shape{*path, style.fill, style.stroke, style.strokeWidth, style.cap, style.join, style.opacity});
    }
    // hasError catches malformed or truncated XML. An empty viewBox means no svg element was seen,
    // as with empty input.
    if (xml.hasError() || drawing.m_viewBox.isEmpty()) {
        return std::nullopt;
    }
    return drawing;
}

// Paints each shape with its fill first and its stroke on top, inside save and restore so the
// caller's painter is left as it was.
void SymbolDrawing::paint(QPainter &painter, const QRectF &target, const QColor &color) const
{
    // The smaller ratio keeps the whole view box visible: a 24 by 24 box in a 48 by 32 target
    // scales by 32/24, about 1.33.
    const qreal scale = std::min(target.width() / m_viewBox.width(), target.height() / m_viewBox.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // These three steps map the view box centre onto the target centre, with the uniform scale in
    // between.
    painter.translate(target.center());
    painter.scale(scale, scale);
    painter.translate(-m_viewBox.center());
    const auto colorOf = [&color](const Paint &paint, qreal opacity) {
        QColor result = paint.kind == Paint::Kind::current ? color : paint.color;
        // Opacity multiplies the colour's own alpha, including that of the currentColor passed in:
        // opacity 0.5 on an opaque colour gives alpha 0.5.
        result.setAlphaF(result.alphaF() * opacity);
        return result;
    };
    for (const Shape &shape : m_shapes) {
        if (shape.fill.kind != Paint::Kind::none) {
            painter.fillPath(shape.path, colorOf(shape.fill, shape.opacity));
        }
        // Width 0 is skipped, since a QPen of width 0 would draw a one-pixel cosmetic line.
        if (shape.stroke.kind != Paint::Kind::none && shape.strokeWidth > 0) {
            QPen pen(colorOf(shape.stroke, shape.opacity), shape.strokeWidth, Qt::SolidLine, shape.cap,
                     shape.join);
            // SVG's default miter limit is 4; QPen's own default is 2.
            pen.setMiterLimit(4);
            painter.strokePath(shape.path, pen);
        }
    }
    painter.restore();
}

} // namespace velbrook

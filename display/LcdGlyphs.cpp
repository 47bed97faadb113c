/*
 * Draws short byte strings as an LCD readout: digits, hex letters and "-" become slanted
 * seven-segment cells, and the bytes '#' and '?' become a degree ring followed by a segment "C" or
 * "F". GlyphTextSize and DrawGlyphText walk the text with the same per-byte advance, so a
 * rectangle sized by the first fits what the second paints. Whether a byte is a segment cell or a
 * font letter depends on whether the whole text is figure text, which each call decides once. Each
 * public call builds its own letter face, and GlyphTextToPlain spells the marks as degree signs
 * for ordinary text.
 */
#include "display/LcdGlyphs.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <optional>

namespace {

// Segment bits: a top, b upper right, c lower right, d bottom, e lower left, f upper left, g
// middle.
enum : unsigned { A = 1, B = 2, C = 4, D = 8, E = 16, F = 32, G = 64 };

// A zero mask means the byte has no segment form, and callers use that as the test for "not a
// figure"; the blank also maps to zero. 'B' and 'D' light as the lower-case shapes b and d.
unsigned SegmentsFor(char c) {
    switch (c) {
    case '0':
        return A | B | C | D | E | F;
    case '1':
        return B | C;
    case '2':
        return A | B | D | E | G;
    case '3':
        return A | B | C | D | G;
    case '4':
        return B | C | F | G;
    case '5':
        return A | C | D | F | G;
    case '6':
        return A | C | D | E | F | G;
    case '7':
        return A | B | C;
    case '8':
        return A | B | C | D | E | F | G;
    case '9':
        return A | B | C | D | F | G;
    case 'A':
        return A | B | C | E | F | G;
    case 'B':
        return C | D | E | F | G;
    case 'C':
        return A | D | E | F;
    case 'D':
        return B | C | D | E | G;
    case 'E':
        return A | D | E | F | G;
    case 'F':
        return A | E | F | G;
    case '-':
        return G;
    default:
        return 0;
    }
}

// A text made only of figures (hex digits, "-", blanks and the unit marks) is drawn wholly as
// seven-segment cells, as the logger shows its readings; in a word such as "DEW" or "Data" the
// letters stay letters and only digits, "-" and the marks take the LCD form.
bool IsFigureText(const QByteArray& text) {
    // An empty text counts as figure text. Any lower-case letter breaks it, since SegmentsFor
    // knows only upper-case hex.
    return std::all_of(text.begin(), text.end(), [](char c) {
        return SegmentsFor(c) != 0 || c == ' ' || c == '#' || c == '?';
    });
}

// In figure text a blank is an unlit cell, visible only through the ghost colour, and A to F are
// segment letters. Elsewhere both fall back to the font, so in a word only digits and "-" stay
// segments.
bool IsSegmentChar(char c, bool figures) {
    if (c == ' ')
        return figures;
    if (c >= 'A' && c <= 'F')
        return figures;
    return SegmentsFor(c) != 0;
}

// Geometry of one seven-segment cell, in units of the pixel size.
constexpr double kDigitHeight = 0.74;
constexpr double kDigitWidth = 0.40;
// A cell advances 0.10 pixel sizes more than the digit is wide, which leaves the gap between
// neighbouring digits.
constexpr double kCellAdvance = 0.50;
constexpr double kThickness = 0.085;
constexpr double kSlant = 0.07; // the slight forward lean of an LCD

QFont TextFont(const TGlyphStyle& style) {
    QFont font(QStringLiteral("DejaVu Sans"));
    // Letters are 0.62 of the pixel size: 40 px digits get 24 px text, from int(24.8). The max
    // keeps tiny sizes at 1 px.
    font.setPixelSize(std::max(1, int(style.pixelSize * 0.62)));
    font.setBold(true);
    return font;
}

// The face of the letters, made when a letter first needs it: a text of figures alone is measured
// and drawn without loading a font, which spares the readout's first paint that font's loading.
class TLetterFace {
public:
    explicit TLetterFace(const TGlyphStyle& style) : style_(style) {}
    const QFont& Font() {
        if (!font_)
            font_.emplace(TextFont(style_));
        return *font_;
    }
    const QFontMetricsF& Metrics() {
        if (!metrics_)
            metrics_.emplace(Font());
        return *metrics_;
    }

private:
    // Holds a reference, so a face must not outlive its style; both public entry points keep
    // theirs on the stack. Metrics() builds the font through Font() on its first call.
    const TGlyphStyle& style_;
    std::optional<QFont> font_;
    std::optional<QFontMetricsF> metrics_;
};

double Advance(char c, bool figures, const TGlyphStyle& style, TLetterFace& face) {
    const double p = style.pixelSize;
    // A mark is the ring plus a segment letter shifted 0.22 right, so it takes one cell plus that
    // offset, 0.72 of the pixel size.
    if (c == '#' || c == '?')
        return p * (kCellAdvance + 0.22);
    if (IsSegmentChar(c, figures))
        return p * kCellAdvance;
    // Other bytes are read as Latin-1 code points and measured with the bold text font, which is
    // loaded here when first needed.
    return face.Metrics().horizontalAdvance(QChar(char16_t(static_cast<unsigned char>(c))));
}

double GlyphTextWidth(const QByteArray& text, const TGlyphStyle& style, TLetterFace& face) {
    // The figure test runs once over the whole text, so each byte is judged in the same mode that
    // DrawGlyphText uses.
    const bool figures = IsFigureText(text);
    double width = 0;
    for (const char c : text)
        width += Advance(c, figures, style, face);
    return width;
}

// One bar with pointed ends from (x1,y1) to (x2,y2), horizontal or vertical.
QPainterPath Bar(QPointF from, QPointF to, double t) {
    QPainterPath path;
    const double h = t / 2;
    // Each end is pulled in by 12% of the thickness, so bars meeting at a corner leave a thin gap.
    // With t = 8.5 the points sit 1.02 inward and the bar reaches 4.25 to each side of its axis.
    const double gap = t * 0.12;
    // Equal y values give the horizontal hexagon. Any other pair is drawn vertically at the start
    // point's x.
    if (qFuzzyCompare(from.y(), to.y())) {
        const double x1 = from.x() + gap, x2 = to.x() - gap, y = from.y();
        path.moveTo(x1, y);
        path.lineTo(x1 + h, y - h);
        path.lineTo(x2 - h, y - h);
        path.lineTo(x2, y);
        path.lineTo(x2 - h, y + h);
        path.lineTo(x1 + h, y + h);
    } else {
        const double y1 = from.y() + gap, y2 = to.y() - gap, x = from.x();
        path.moveTo(x, y1);
        path.lineTo(x + h, y1 + h);
        path.lineTo(x + h, y2 - h);
        path.lineTo(x, y2);
        path.lineTo(x - h, y2 - h);
        path.lineTo(x - h, y1 + h);
    }
    path.closeSubpath();
    return path;
}

void DrawSegments(QPainter& painter, QPointF origin, unsigned lit, const TGlyphStyle& style) {
    const double p = style.pixelSize;
    const double w = p * kDigitWidth, hgt = p * kDigitHeight, t = p * kThickness;
    // Coordinates are stroke centres, half a thickness inside the cell. With p = 100 the cell is
    // 40 by 74, the left and right centres sit at 4.25 and 35.75, and top, mid and bottom sit
    // 4.25, 37 and 69.75 below the origin.
    const double left = origin.x() + t / 2, right = left + w - t;
    const double top = origin.y() + t / 2, mid = origin.y() + hgt / 2,
                 bottom = origin.y() + hgt - t / 2;
    const std::array<std::pair<unsigned, QPainterPath>, 7> segments = {{
        {A, Bar({left, top}, {right, top}, t)},
        {B, Bar({right, top}, {right, mid}, t)},
        {C, Bar({right, mid}, {right, bottom}, t)},
        {D, Bar({left, bottom}, {right, bottom}, t)},
        {E, Bar({left, mid}, {left, bottom}, t)},
        {F, Bar({left, top}, {left, mid}, t)},
        {G, Bar({left, mid}, {right, mid}, t)},
    }};
    // Lean the figure forward around its baseline.
    QTransform lean;
    // Shearing about the baseline leaves the bottom in place and moves each point right by 0.07
    // times its height above it, so the top of a 100 px digit shifts 5.18 right.
    lean.translate(0, origin.y() + hgt);
    lean.shear(-kSlant, 0);
    lean.translate(0, -(origin.y() + hgt));
    for (const auto& [bit, path] : segments) {
        const bool on = (lit & bit) != 0;
        // Unlit segments are painted in the ghost colour. When that colour is fully transparent
        // they are skipped instead.
        if (!on && style.ghost.alpha() == 0)
            continue;
        painter.fillPath(lean.map(path), on ? style.ink : style.ghost);
    }
}

void DrawDegreeMark(QPainter& painter, QPointF origin, char mark, const TGlyphStyle& style) {
    const double p = style.pixelSize;
    const double t = p * kThickness;
    // The degree ring, then "C" or "F" as segments.
    const double r = p * 0.075;
    QPen pen(style.ink, t * 0.8);
    // The save and restore keep the ring's pen and empty brush from reaching later drawing. The
    // ring sits in the cell's top-left corner with a radius of 0.075 pixel sizes.
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(QPointF(origin.x() + r + t / 2, origin.y() + r + t / 2), r, r);
    painter.restore();
    // '#' lights the C shape and '?' the F shape.
    DrawSegments(painter, QPointF(origin.x() + p * 0.22, origin.y()),
                 mark == '#' ? (A | D | E | F) : (A | E | F | G), style);
}

} // namespace

QSizeF GlyphTextSize(const QByteArray& text, const TGlyphStyle& style) {
    TLetterFace face(style);
    const double width = GlyphTextWidth(text, style, face);
    const bool figures = IsFigureText(text);
    const bool anySegment = std::any_of(text.begin(), text.end(), [figures](char c) {
        return IsSegmentChar(c, figures) || c == '#' || c == '?';
    });
    const double lineHeight = face.Metrics().height();
    // Any segment cell makes the text at least a digit tall, yet the result is never below the
    // font's line height, so this call always loads the font.
    const double height = anySegment ? style.pixelSize * kDigitHeight : lineHeight;
    return {width, std::max(height, lineHeight)};
}

void DrawGlyphText(QPainter& painter, const QRectF& rect, const QByteArray& text,
                   const TGlyphStyle& style, int alignment) {
    TLetterFace face(style);
    const double width = GlyphTextWidth(text, style, face);
    double x = rect.left();
    if (alignment & Qt::AlignRight)
        x = rect.right() - width;
    else if (alignment & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - width) / 2;
    // Alignment places the digit box, not a line box. The default is centred: with p = 100 in a
    // 100 px high rect, digitTop = top + 13.
    const double digitTop = (alignment & Qt::AlignTop) ? rect.top()
                            : (alignment & Qt::AlignBottom)
                                ? rect.bottom() - style.pixelSize * kDigitHeight
                                : rect.top() + (rect.height() - style.pixelSize * kDigitHeight) / 2;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(style.ink);
    const bool figures = IsFigureText(text);
    for (const char c : text) {
        if (c == '#' || c == '?') {
            DrawDegreeMark(painter, QPointF(x, digitTop), c, style);
        } else if (IsSegmentChar(c, figures)) {
            DrawSegments(painter, QPointF(x, digitTop), SegmentsFor(c), style);
        } else {
            // Letters stand on the digit baseline so they line up with the bottom of the segment
            // cells.
            const double baseline = digitTop + style.pixelSize * kDigitHeight;
            painter.setFont(face.Font());
            painter.drawText(QPointF(x, baseline),
                             QString(QChar(char16_t(static_cast<unsigned char>(c)))));
        }
        // Using the same Advance as the measurement keeps right and centred alignment exact.
        x += Advance(c, figures, style, face);
    }
    painter.restore();
}

QString GlyphTextToPlain(const QByteArray& text) {
    QString out;
    for (const char c : text) {
        // '#' becomes "°C" and '?' becomes "°F"; every other byte is taken as a Latin-1 character.
        if (c == '#')
            out += QStringLiteral("\u00B0C");
        else if (c == '?')
            out += QStringLiteral("\u00B0F");
        else
            out += QChar(char16_t(static_cast<unsigned char>(c)));
    }
    return out;
}

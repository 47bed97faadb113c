// The LCD glyphs: segments light up as the character asks, marks are drawn, blanks stay blank.

#include "display/LcdGlyphs.h"

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

QImage Drawn(const QByteArray& text, int alignment = Qt::AlignLeft | Qt::AlignTop) {
    QImage image(120, 80, QImage::Format_ARGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image); // ended before the image is handed out
        TGlyphStyle style;
        style.pixelSize = 80;
        DrawGlyphText(painter, QRectF(0, 0, 120, 80), text, style, alignment);
    }
    return image;
}

int InkPixels(const QByteArray& text) {
    const QImage image = Drawn(text);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            ink += qGray(image.pixel(x, y)) < 128;
    return ink;
}

// The first and last rows that carry ink, and the last such column; -1 without ink.
struct TInkBox {
    int top = -1, bottom = -1, right = -1;
};
TInkBox InkBox(const QImage& image) {
    TInkBox box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                box.top = box.top < 0 ? y : box.top;
                box.bottom = y;
                box.right = std::max(box.right, x);
            }
    return box;
}

TEST(LcdGlyphs, SegmentCountsOrderTheInk) {
    const int eight = InkPixels("8"), one = InkPixels("1"), minus = InkPixels("-");
    EXPECT_GT(eight, 3 * one);
    EXPECT_GT(one, minus);
    EXPECT_GT(minus, 0);
    EXPECT_EQ(InkPixels(" "), 0);
    EXPECT_EQ(InkPixels(""), 0);
}

TEST(LcdGlyphs, UnitMarksAreDrawnAndDiffer) {
    const int celsius = InkPixels("#"), fahrenheit = InkPixels("?");
    EXPECT_GT(celsius, 0);
    EXPECT_GT(fahrenheit, 0);
    EXPECT_NE(celsius, fahrenheit);
    EXPECT_EQ(GlyphTextToPlain("DEW#"), QStringLiteral("DEW\u00B0C"));
    EXPECT_EQ(GlyphTextToPlain("?"), QStringLiteral("\u00B0F"));
}

// Letters are drawn in the readout's bold face at the style's size, not in the painter's small
// default font, and a right-aligned word ends at the right edge like a right-aligned figure.
TEST(LcdGlyphs, LettersTakeTheStylesFaceAndAlignLikeFigures) {
    const TInkBox letter = InkBox(Drawn("H"));
    ASSERT_GE(letter.top, 0);
    EXPECT_GT(letter.bottom - letter.top, 30); // cap height of a 49-pixel face
    for (const char* text : {"RH", "8"}) {
        const TInkBox right = InkBox(Drawn(text, Qt::AlignRight | Qt::AlignTop));
        EXPECT_GE(right.right, 110) << text;
    }
}

TEST(LcdGlyphs, WidthGrowsWithTheText) {
    TGlyphStyle style;
    EXPECT_LT(GlyphTextSize("8", style).width(), GlyphTextSize("88", style).width());
    EXPECT_GT(GlyphTextSize("%RH", style).width(), 0);
}

} // namespace

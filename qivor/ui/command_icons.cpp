/*
 * Each command id is drawn as a vector picture on a 16-unit grid. kDrawings pairs each id with a
 * drawing function built from shared helpers, and CommandIcon wraps the matching function in a
 * DrawnIcon engine. The engine draws again on every paint, at the size and device pixel ratio
 * asked for, and greys the result for the disabled mode. An id missing from the table gives an
 * empty QIcon.
 */
#include "qivor/ui/command_icons.h"

#include <algorithm>
#include <functional>

#include <QFont>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include "qivor/ui/main_frame.h"

namespace qivor::ui {

namespace {

// Every picture is drawn on a 16 by 16 grid and scaled to the size asked for.
using Drawing = std::function<void(QPainter&)>;

const QColor kOutline(0x40, 0x40, 0x40);
const QColor kPaper(Qt::white);
const QColor kFolder(0xE8, 0xB8, 0x4A);
const QColor kFolderBack(0xC8, 0x92, 0x2A);
const QColor kPrinterBody(0x9A, 0xA0, 0xA6);
const QColor kGreen(0x2E, 0x9D, 0x3A);
const QColor kRed(0xD0, 0x34, 0x2C);
const QColor kBlue(0x2F, 0x6F, 0xCF);
const QColor kPencil(0xF0, 0x9A, 0x20);

// Round caps and joins keep line ends from showing square corners when scaled.
QPen Outline(qreal width = 1.0) {
    return QPen(kOutline, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// A sheet with its top right corner folded.
void Page(QPainter& p, const QRectF& r) {
    // The folded corner takes a third of the width, so a page 9 wide folds 3 units.
    const qreal fold = r.width() / 3;
    QPainterPath page;
    page.moveTo(r.topLeft());
    page.lineTo(r.right() - fold, r.top());
    page.lineTo(r.right(), r.top() + fold);
    page.lineTo(r.bottomRight());
    page.lineTo(r.bottomLeft());
    page.closeSubpath();
    p.setPen(Outline());
    p.setBrush(kPaper);
    p.drawPath(page);
    // The crease runs down from the cut edge and then across to the right side.
    p.drawPolyline(
        QPolygonF({QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold),
                   QPointF(r.right(), r.top() + fold)}));
}

// A small desk printer: paper going in at the top, the body, a sheet coming out.
void Printer(QPainter& p) {
    p.setPen(Outline());
    p.setBrush(kPaper);
    // The drawing order matters: the body covers the lower part of the incoming sheet, and the
    // outgoing sheet then covers the lower part of the body.
    p.drawRect(QRectF(4.5, 1.5, 7, 5));
    p.setBrush(kPrinterBody);
    p.drawRoundedRect(QRectF(1.5, 5.5, 13, 6), 1.5, 1.5);
    p.setBrush(kPaper);
    p.drawRect(QRectF(4.5, 9.5, 7, 5));
    p.setPen(QPen(kGreen, 1.2));
    p.drawPoint(QPointF(12.5, 7.5));
}

// A round mark in a lower corner of a picture.
void Badge(QPainter& p, const QColor& color) {
    p.setPen(QPen(Qt::white, 1.0));
    p.setBrush(color);
    // The badge spans 8.5 to 15.5 on both axes, and its white rim separates it from the picture
    // beneath.
    p.drawEllipse(QRectF(8.5, 8.5, 7, 7));
}

void Plus(QPainter& p) {
    Badge(p, kGreen);
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::FlatCap));
    // The plus is centred on the badge's middle, 8.5 + 3.5 = 12.
    p.drawLine(QPointF(12, 9.8), QPointF(12, 14.2));
    p.drawLine(QPointF(9.8, 12), QPointF(14.2, 12));
}

void Cross(QPainter& p) {
    Badge(p, kRed);
    p.setPen(QPen(Qt::white, 1.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(10.5, 10.5), QPointF(13.5, 13.5));
    p.drawLine(QPointF(13.5, 10.5), QPointF(10.5, 13.5));
}

// A pencil from the lower left towards the upper right.
void Pencil(QPainter& p, const QPointF& tip) {
    p.save();
    p.translate(tip);
    // After rotating about the tip, the local x axis points up and to the right. The wooden cone
    // runs from 0 to 2.5 along it, and the body from 2.5 to 9.5.
    p.rotate(-45);
    p.setPen(Outline(0.8));
    p.setBrush(kPencil);
    p.drawRect(QRectF(2.5, -1.5, 7, 3));
    p.setBrush(kPaper);
    p.drawPolygon(QPolygonF({QPointF(0, 0), QPointF(2.5, -1.5), QPointF(2.5, 1.5)}));
    p.restore();
}

void Arrow(QPainter& p, bool up) {
    p.save();
    if (!up) {
        // The down arrow mirrors the up one, y becoming 16 - y, so its point at 1.5 moves to 14.5.
        p.translate(0, 16);
        p.scale(1, -1);
    }
    p.setPen(Outline(0.8));
    p.setBrush(kBlue);
    p.drawPolygon(
        QPolygonF({QPointF(8, 1.5), QPointF(14.5, 8), QPointF(10.5, 8), QPointF(10.5, 14.5),
                   QPointF(5.5, 14.5), QPointF(5.5, 8), QPointF(1.5, 8)}));
    p.restore();
}

// CommandIcon takes the first entry whose id matches, and each id appears once here.
const std::pair<int, Drawing> kDrawings[] = {
    {kCmdNew,
     [](QPainter& p) {
         Page(p, QRectF(3.5, 1.5, 9, 13));
         p.setPen(Qt::NoPen);
         p.setBrush(QColor(0xF5, 0xC2, 0x11));
         p.drawPolygon(
             QPolygonF({QPointF(3.5, 0), QPointF(4.6, 2.4), QPointF(7, 3.5), QPointF(4.6, 4.6),
                        QPointF(3.5, 7), QPointF(2.4, 4.6), QPointF(0, 3.5), QPointF(2.4, 2.4)}));
     }},
    {kCmdOpen,
     [](QPainter& p) {
         p.setPen(Outline());
         p.setBrush(kFolderBack);
         p.drawPolygon(QPolygonF({QPointF(0.5, 2.5), QPointF(5.5, 2.5), QPointF(7, 4),
                                  QPointF(13.5, 4), QPointF(13.5, 13.5), QPointF(0.5, 13.5)}));
         p.setBrush(kFolder);
         // The front of the folder is drawn after the back so that it covers it.
         p.drawPolygon(
             QPolygonF({QPointF(3, 7), QPointF(15.5, 7), QPointF(13.5, 13.5), QPointF(0.5, 13.5)}));
     }},
    {kCmdSaveAs,
     [](QPainter& p) {
         p.setPen(Outline());
         p.setBrush(kBlue);
         p.drawRoundedRect(QRectF(0.5, 0.5, 13, 13), 1, 1);
         p.setBrush(kPaper);
         p.drawRect(QRectF(3, 0.5, 8, 5));
         p.setBrush(QColor(0xDD, 0xDD, 0xDD));
         p.drawRect(QRectF(3.5, 8.5, 7, 5));
         // The tip sits at the bottom edge, and the pencil reaches up across the disk.
         Pencil(p, QPointF(8.5, 15.5));
     }},
    {kCmdCut,
     [](QPainter& p) {
         p.setPen(Outline(1.3));
         p.drawLine(QPointF(5.5, 10), QPointF(11, 1));
         p.drawLine(QPointF(10.5, 10), QPointF(5, 1));
         p.setPen(QPen(kRed, 1.5));
         p.setBrush(Qt::NoBrush);
         p.drawEllipse(QRectF(1.5, 10, 4.5, 4.5));
         p.drawEllipse(QRectF(10, 10, 4.5, 4.5));
     }},
    {kCmdCopy,
     [](QPainter& p) {
         Page(p, QRectF(1.5, 0.5, 8, 10));
         Page(p, QRectF(6.5, 5.5, 8, 10));
     }},
    {kCmdPaste,
     [](QPainter& p) {
         p.setPen(Outline());
         p.setBrush(QColor(0xB0, 0x7A, 0x40));
         p.drawRoundedRect(QRectF(1.5, 1.5, 11, 14), 1, 1);
         p.setBrush(QColor(0xBB, 0xBB, 0xBB));
         p.drawRect(QRectF(4.5, 0.5, 5, 2.5));
         Page(p, QRectF(6.5, 5.5, 8, 10));
     }},
    {kCmdPrint, [](QPainter& p) { Printer(p); }},
    {kCmdAbout,
     [](QPainter& p) {
         p.setPen(Qt::NoPen);
         p.setBrush(kBlue);
         p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
         p.setBrush(Qt::white);
         p.drawEllipse(QRectF(7, 3, 2.2, 2.2));
         p.drawRect(QRectF(7, 6.5, 2.2, 6.5));
     }},
    {kCmdAcquire,
     [](QPainter& p) {
         // Two arrows running round: collect again.
         p.setPen(QPen(kGreen, 2.0, Qt::SolidLine, Qt::FlatCap));
         p.setBrush(Qt::NoBrush);
         const QRectF ring(2.5, 2.5, 11, 11);
         // Angles are in sixteenths of a degree. The arcs cover 20° to 160° and 200° to 340°,
         // which leaves a 40° gap at the left and at the right.
         p.drawArc(ring, 20 * 16, 140 * 16);
         p.drawArc(ring, 200 * 16, 140 * 16);
         p.setPen(Qt::NoPen);
         p.setBrush(kGreen);
         // The arrowheads sit in the two gaps, one at each arc's end.
         p.drawPolygon(QPolygonF({QPointF(1, 6), QPointF(6, 6), QPointF(3.5, 9.5)}));
         p.drawPolygon(QPolygonF({QPointF(15, 10), QPointF(10, 10), QPointF(12.5, 6.5)}));
     }},
    {kCmdDelete,
     [](QPainter& p) {
         Printer(p);
         Cross(p);
     }},
    {kCmdAdd,
     [](QPainter& p) {
         Printer(p);
         Plus(p);
     }},
    {kCmdChange,
     [](QPainter& p) {
         Printer(p);
         Pencil(p, QPointF(8, 15.5));
     }},
    {kCmdMoveUp, [](QPainter& p) { Arrow(p, true); }},
    {kCmdMoveDown, [](QPainter& p) { Arrow(p, false); }},
    {kCmdResetIds,
     [](QPainter& p) {
         // A numbered list: 1, 2, 3 with their lines.
         QFont font = p.font();
         // A pixel size of 6 is in grid units, so the digits scale with the icon.
         font.setPixelSize(6);
         font.setBold(true);
         p.setFont(font);
         p.setPen(kBlue);
         for (int i = 0; i < 3; ++i) {
             // Rows start at y 0.5, 5.5 and 10.5, and each is 5 units tall.
             p.drawText(QRectF(0, 0.5 + 5 * i, 5, 5), Qt::AlignCenter, QString::number(i + 1));
         }
         p.setPen(Outline(1.2));
         for (int i = 0; i < 3; ++i)
             p.drawLine(QPointF(6.5, 3 + 5 * i), QPointF(15, 3 + 5 * i));
     }},
};

class DrawnIcon : public QIconEngine {
  public:
    explicit DrawnIcon(Drawing drawing) : m_drawing(std::move(drawing)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override {
        const qreal ratio =
            painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
        QImage image(rect.size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            // This painter must end, at the close of the block, before Grey reads the image and
            // before the image is drawn.
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            // The grid is scaled on each axis separately, so a rect that is not square stretches
            // the picture.
            p.scale(image.width() / 16.0, image.height() / 16.0);
            m_drawing(p);
        }
        if (mode == QIcon::Disabled)
            Grey(image);
        image.setDevicePixelRatio(ratio);
        painter->drawImage(rect, image);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        // The pixmap is painted through paint, at ratio 1 unless the pixmap says otherwise.
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        return pixmap;
    }

    // The clone keeps its own copy of the drawing function.
    QIconEngine* clone() const override { return new DrawnIcon(m_drawing); }

  private:
    // A disabled command: grey and faint.
    static void Grey(QImage& image) {
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                // Alpha drops to two fifths, for example from 255 to 102.
                const int alpha = qAlpha(line[x]) * 2 / 5;
                // Pixels are premultiplied, so qGray is scaled by the old alpha. Dividing by the
                // old alpha and multiplying by the new one rescales it: opaque white becomes grey
                // 102 at alpha 102. The max avoids dividing by zero for transparent pixels.
                const int grey = qGray(line[x]) * alpha / std::max(qAlpha(line[x]), 1);
                line[x] = qRgba(grey, grey, grey, alpha);
            }
        }
    }

    Drawing m_drawing;
};

} // namespace

QIcon CommandIcon(int command) {
    // A linear search over the table, which is small.
    for (const auto& [id, drawing] : kDrawings)
        if (id == command)
            return QIcon(new DrawnIcon(drawing));
    return QIcon();
}

} // namespace qivor::ui

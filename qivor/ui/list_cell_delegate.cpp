/*
 * Paints each printer-list cell in two parts: the style draws the item with its text removed, then
 * the delegate adds an optional red condition mark at the right, an optional supply-level bar at
 * the left, and the text in the box that remains. The text is elided to that box's width and
 * prepared as a QStaticText by Layout, which keys its cache on text and width, so a given text at
 * a given width is shaped once however often it is painted. The cache grows until it holds
 * kMostKeptLayouts entries, then is emptied at once.
 */
#include "qivor/ui/list_cell_delegate.h"

#include <algorithm>

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

#include "qivor/ui/printer_list_model.h"

namespace qivor::ui {

namespace {

// A full list at every field's capacity has some ten thousand distinct cells;
// past this many kept layouts (a long session of edits) the cache starts over.
constexpr qsizetype kMostKeptLayouts = 20000;

} // namespace

// The font is not part of the key, so after a font change the kept layouts are stale until Forget
// is called; the returned reference points into the hash and holds only until the next insert or
// clear.
const QStaticText& ListCellDelegate::Layout(const QString& text, int width,
                                            const QFont& font) const {
    Key key{text, width};
    auto found = m_layouts.constFind(key);
    if (found != m_layouts.constEnd())
        return *found;
    // Clearing before the insert keeps the cache at no more than kMostKeptLayouts entries.
    if (m_layouts.size() >= kMostKeptLayouts)
        m_layouts.clear();
    QStaticText layout(QFontMetrics(font).elidedText(text, Qt::ElideRight, width));
    layout.setTextFormat(Qt::PlainText);
    layout.setPerformanceHint(QStaticText::AggressiveCaching);
    layout.prepare(QTransform(), font);
    return *m_layouts.insert(key, layout);
}

void ListCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    // The text is taken out before the style draws, so the style paints only background, selection
    // and focus, and the text comes from the kept layout.
    item.text.clear();
    const QWidget* widget = item.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
    if (text.isEmpty())
        return;

    // The cells carry neither icon nor check box: the text has the whole cell
    // less the margin the style keeps on either side of an item's text.
    const QRect area = item.rect;
    // For example, a focus-frame margin of 2 gives 3 pixels on each side, so a 100-pixel cell
    // leaves a 94-pixel text box.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    QRect box = area.adjusted(margin, 0, -margin, 0);
    // A supply's level: a small bar before its text, LOW and EMPTY in colour.
    const QVariant percent = index.data(PrinterListModel::kSupplyPercentRole);
    const auto mark =
        static_cast<SupplyMark>(index.data(PrinterListModel::kSupplyMarkRole).toInt());
    QColor markColour;
    if (mark == SupplyMark::Empty)
        markColour = QColor(0xC0, 0x10, 0x10);
    else if (mark == SupplyMark::Low)
        markColour = QColor(0xC8, 0x64, 0x00);
    if (index.data(PrinterListModel::kConditionRole).toBool()) {
        // A printer with a condition: a red round mark at the cell's right end.
        const int size = std::max(6, box.height() - 8);
        const QRect dot(box.right() + 1 - size, box.top() + (box.height() - size) / 2, size, size);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0xD0, 0x20, 0x20));
        painter->drawEllipse(dot);
        QFont bold = item.font;
        bold.setBold(true);
        bold.setPixelSize(std::max(5, size - 3));
        painter->setFont(bold);
        painter->setPen(Qt::white);
        painter->drawText(dot, Qt::AlignCenter, QStringLiteral("!"));
        painter->restore();
        box.setRight(dot.left() - 3);
    }
    if (percent.isValid()) {
        // The bar is half the box height but at least 4, and at most 40 pixels or a third of the
        // box width, whichever is less.
        const int height = std::max(4, box.height() / 2);
        const QRect bar(box.left(), box.top() + (box.height() - height) / 2,
                        std::min(40, box.width() / 3), height);
        painter->save();
        painter->setPen(item.palette.color(QPalette::Mid));
        painter->setBrush(item.palette.color(QPalette::Base));
        painter->drawRect(bar.adjusted(0, 0, -1, -1));
        // The fill spans the bar's inside, two pixels narrower than the bar: a 40-pixel bar at 45
        // percent fills 38 * 45 / 100 = 17 pixels, and a percent outside 0 to 100 is clamped
        // first.
        const int filled = (bar.width() - 2) * std::clamp(percent.toInt(), 0, 100) / 100;
        painter->fillRect(QRect(bar.left() + 1, bar.top() + 1, filled, bar.height() - 2),
                          markColour.isValid() ? markColour : QColor(0x3A, 0x8F, 0x3A));
        painter->restore();
        box.setLeft(bar.right() + 5);
    }
    // In a narrow cell the mark and the bar can leave no room for text, and nothing more is drawn.
    if (box.width() <= 0)
        return;
    const QStaticText& layout = Layout(text, box.width(), item.font);
    const QSizeF size = layout.size();
    qreal x = box.left();
    // Right-aligned text ends at the box's right edge; elision has already made it no wider than
    // the box.
    if ((item.displayAlignment & Qt::AlignRight) != 0)
        x = box.right() + 1 - size.width();
    const qreal y = box.top() + (box.height() - size.height()) / 2;

    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                             : QPalette::Inactive;
    const QPalette::ColorRole role =
        (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
    painter->save();
    painter->setFont(item.font);
    // The LOW and EMPTY colours apply only to unselected cells; a selected cell uses the palette's
    // highlighted-text colour.
    painter->setPen(markColour.isValid() && !(item.state & QStyle::State_Selected)
                        ? markColour
                        : item.palette.color(group, role));
    // Clipping to the whole cell keeps the text inside its own cell.
    painter->setClipRect(area);
    painter->drawStaticText(QPointF(x, y), layout);
    painter->restore();
}

} // namespace qivor::ui

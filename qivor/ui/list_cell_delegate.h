#pragma once

#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace qivor::ui {

// Paints the cells of the printer list with their texts elided and laid out once:
// a cell's text at a column width is cut to fit and shaped the first time it is
// painted and then drawn from the kept layout, also after a sort has moved it to
// another row. Backgrounds, selection and focus are the style's own.
class ListCellDelegate : public QStyledItemDelegate {
    Q_OBJECT

  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

    // Forgets every kept layout (after the font has changed).
    void Forget() { m_layouts.clear(); }

  private:
    struct Key {
        QString text;
        int width = 0;
        friend bool operator==(const Key& a, const Key& b) {
            return a.width == b.width && a.text == b.text;
        }
        friend size_t qHash(const Key& key, size_t seed = 0) {
            return qHashMulti(seed, key.text, key.width);
        }
    };
    const QStaticText& Layout(const QString& text, int width, const QFont& font) const;

    mutable QHash<Key, QStaticText> m_layouts;
};

} // namespace qivor::ui

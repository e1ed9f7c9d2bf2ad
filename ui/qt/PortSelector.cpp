#include "ui/qt/PortSelector.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStyledItemDelegate>
#include <algorithm>

namespace ctflash {

namespace {

constexpr int DescriptionRole = Qt::UserRole + 1;

QString ListTextOf(const QString& name, const QString& description) {
    return description.isEmpty() ? name : name + QStringLiteral(" — ") + description;
}

// Draws an entry of the drop-down as its name and description.
class DescribedEntryDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->text = ListTextOf(index.data(Qt::DisplayRole).toString(),
                                  index.data(DescriptionRole).toString());
    }
};

}  // namespace

PortSelector::PortSelector(QWidget* parent) : QComboBox(parent) {
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);  // typing a path does not add an entry
    view()->setItemDelegate(new DescribedEntryDelegate(view()));
}

void PortSelector::SetEntries(const std::vector<std::pair<QString, QString>>& entries) {
    const QString text = currentText();
    const QSignalBlocker quiet(this);
    clear();
    int widest = 0;
    const QFontMetrics metrics(view()->font());
    for (const auto& [name, description] : entries) {
        addItem(name);
        setItemData(count() - 1, description, DescriptionRole);
        widest = std::max(widest, metrics.horizontalAdvance(ListTextOf(name, description)));
    }
    view()->setMinimumWidth(std::max(160, widest + 24));  // wider than the field
    ShowText(text);
}

void PortSelector::ShowText(const QString& text) {
    const QSignalBlocker quiet(this);
    // The entry that holds the text becomes the current one: the combo box reports an edit
    // whose text differs from its current entry as a choice when the focus leaves.
    setCurrentIndex(findText(text));
    setEditText(text);
}

QString PortSelector::ListText(int index) const {
    return ListTextOf(itemText(index), itemData(index, DescriptionRole).toString());
}

void PortSelector::showPopup() {
    emit ListOpening();
    QComboBox::showPopup();
}

}  // namespace ctflash

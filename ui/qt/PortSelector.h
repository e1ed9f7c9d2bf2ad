#pragma once
// The port selector: an editable combo box whose list is read again each time it opens
// (the form answers ListOpening by re-listing), and whose drop-down shows each port's
// description beside its name ("ttyUSB0 — FT232R USB UART"), while the edit text and
// what is opened stay the name.
#include <QComboBox>

namespace ctflash {

class PortSelector : public QComboBox {
    Q_OBJECT
public:
    explicit PortSelector(QWidget* parent = nullptr);

    // Replaces the entries; the edit text stays as it is. Emits nothing.
    void SetEntries(const std::vector<std::pair<QString, QString>>& namesAndDescriptions);
    // Puts `text` in the edit field, as the program's choice, not the user's. Emits nothing.
    void ShowText(const QString& text);
    // What the drop-down shows for entry `index`.
    QString ListText(int index) const;

    void showPopup() override;

signals:
    void ListOpening();
};

}  // namespace ctflash

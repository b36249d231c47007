/*
 * Fills a combo box with serial ports and translates between the text an entry shows and the name
 * it stores. The stored name travels as item data, so chosenPort and showPort can map either way
 * whatever the visible text is.
 */
#include "comms/ui/port_combo.h"

#include <QSignalBlocker>

#include "acquisition/port_list.h"

namespace tessarin {

bool showPortChoices(QComboBox& combo, const std::vector<std::string>& ports) {
    const std::vector<PortChoice> choices = PortChoices(ports);
    bool same = combo.count() == int(choices.size());
    // Name and text are both compared, since either can change while the number of entries stays
    // the same.
    for (int i = 0; same && i < combo.count(); ++i)
        same = combo.itemData(i).toString() == QString::fromStdString(choices[size_t(i)].name) &&
               combo.itemText(i) == QString::fromStdString(choices[size_t(i)].text);
    if (same) return false;
    // The rebuild sends no signals from the combo, and it drops the selection; a caller that wants
    // it back reads chosenPort first and passes it to showPort.
    const QSignalBlocker block(combo);
    combo.clear();
    for (const PortChoice& c : choices)
        combo.addItem(QString::fromStdString(c.text), QString::fromStdString(c.name));
    return true;
}

QString chosenPort(const QComboBox& combo) {
    const QString text = combo.currentText();
    // Looked up by text, not by current index, because typing leaves the index on the entry chosen
    // before.
    const int entry = text.isEmpty() ? -1 : combo.findText(text);
    if (entry < 0) return text;
    const QVariant name = combo.itemData(entry);
    // An entry typed in and added by the list itself holds no port of its own.
    return name.isValid() ? name.toString() : text;
}

void showPort(QComboBox& combo, const QString& port) {
    int entry = port.isEmpty() ? -1 : combo.findData(port);
    if (entry < 0 && !port.isEmpty() && !combo.isEditable()) {
        combo.addItem(port, port);
        entry = combo.count() - 1;
    }
    // In a list that takes no typing, an empty port gives -1 here and clears the selection.
    if (entry >= 0 || !combo.isEditable()) combo.setCurrentIndex(entry);
    // The same entry again leaves text typed over it in place.
    if (combo.isEditable()) combo.setEditText(entry >= 0 ? combo.itemText(entry) : port);
}

}  // namespace tessarin

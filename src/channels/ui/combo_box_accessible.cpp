/*
 * Gives Qt accessibility an interface for combo boxes that keeps the label as the name and the
 * current item as the value. The factory wraps a box when Qt first asks for its interface, and
 * later queries read the live widget, so no text or state is cached here.
 */
#include "channels/ui/combo_box_accessible.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>

namespace tessarin {

namespace {

class ComboBoxAccessible : public QAccessibleWidget {
public:
    explicit ComboBoxAccessible(QComboBox* box) : QAccessibleWidget(box, QAccessible::ComboBox) {}

    // A box labelled "I/O Type" showing "Float F32" gives the label as Name and the item as Value;
    // with no label, both give "Float F32".
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return box()->currentText();
        const QString own = QAccessibleWidget::text(t);
        // Without a name or a label the item is the best there is.
        return t == QAccessible::Name && own.isEmpty() ? box()->currentText() : own;
    }

    // The popup list, and the text part of an editable list.
    int childCount() const override { return box()->isEditable() ? 2 : 1; }
    QAccessibleInterface* child(int index) const override {
        if (index == 0) return QAccessible::queryAccessibleInterface(box()->view());
        if (index == 1 && box()->isEditable())
            return QAccessible::queryAccessibleInterface(box()->lineEdit());
        return nullptr;
    }
    // Must mirror child(): 0 is the popup list, 1 the line edit, present only while the box is
    // editable; -1 means not a child.
    int indexOfChild(const QAccessibleInterface* child) const override {
        if (!child) return -1;
        if (child->object() == box()->view()) return 0;
        if (box()->isEditable() && child->object() == box()->lineEdit()) return 1;
        return -1;
    }

    QStringList actionNames() const override { return {showMenuAction(), pressAction()}; }
    void doAction(const QString& action) override {
        if (action != showMenuAction() && action != pressAction()) return;
        if (box()->view()->isVisible())
            box()->hidePopup();
        else
            box()->showPopup();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QComboBox* box() const { return static_cast<QComboBox*>(widget()); }
};

// Qt tries an object's own class name and then its base classes, so subclasses of QComboBox arrive
// here too. Null leaves the object to other factories.
QAccessibleInterface* comboBoxFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox") && object && object->isWidgetType())
        return new ComboBoxAccessible(static_cast<QComboBox*>(object));
    return nullptr;
}

}  // namespace

void installComboBoxAccessible() {
    static const bool installed = [] {
        QAccessible::installFactory(comboBoxFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace tessarin

/*
 * Puts the program's questions and messages on screen as modal message boxes and turns the pressed
 * button into a plain answer. The public methods differ in icon, buttons and the choice of Escape
 * and Enter buttons, and all go through ask(), which blocks until the box is closed.
 */
#include "app/ui/message_box_prompts.h"

#include <QMessageBox>

namespace tessarin {

namespace {
// Every box names the button Enter presses: left to itself, a box takes its first accepting
// button, which is Yes.
QMessageBox::StandardButton ask(QMessageBox::Icon icon, const std::string& text,
                                const std::string& title, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton escape,
                                QMessageBox::StandardButton enter) {
    QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), buttons);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Closing the box by its title bar counts as this button too, so a dismissed question still
    // yields a definite answer.
    box.setEscapeButton(escape);
    box.setDefaultButton(enter);
    return QMessageBox::StandardButton(box.exec());
}
}  // namespace

bool MessageBoxPrompts::askYesNo(const std::string& text, const std::string& title,
                                 Destroys destroys) {
    // The wizard's "Warning" questions (data lost, channel removed) carry the error icon.
    const auto icon = title == "Warning" ? QMessageBox::Critical : QMessageBox::Question;
    // Escape gives No and therefore false. Where enterAnswersYes() is false, Enter gives No as
    // well, and Yes has to be chosen deliberately.
    return ask(icon, text, title, QMessageBox::Yes | QMessageBox::No, QMessageBox::No,
               enterAnswersYes(destroys) ? QMessageBox::Yes : QMessageBox::No) == QMessageBox::Yes;
}

// The icon follows the exact title text, so a translated or reworded "Warning" or "Error" would
// show the information icon. With OK as the sole button, the result is dropped.
void MessageBoxPrompts::showMessage(const std::string& text, const std::string& title) {
    const auto icon =
        title == "Warning" || title == "Error" ? QMessageBox::Critical : QMessageBox::Information;
    ask(icon, text, title, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

ShellPrompts::Answer MessageBoxPrompts::askOkCancel(const std::string& text,
                                                    const std::string& title) {
    return ask(QMessageBox::Question, text, title, QMessageBox::Ok | QMessageBox::Cancel,
               QMessageBox::Cancel, QMessageBox::Ok) == QMessageBox::Ok
               ? Answer::Ok
               : Answer::Cancel;
}

// Enter cancels when the action destroys something and otherwise means Yes; Escape cancels in both
// cases.
ShellPrompts::Answer MessageBoxPrompts::askYesNoCancel(const std::string& text,
                                                       const std::string& title,
                                                       Destroys destroys) {
    const auto enter = destroys == Destroys::kYes ? QMessageBox::Cancel : QMessageBox::Yes;
    switch (ask(QMessageBox::Question, text, title,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel,
                enter)) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        // Covers Cancel and any other result, so only an explicit Yes or No lets the caller go on
        // with either choice.
        default:
            return Answer::Cancel;
    }
}

void MessageBoxPrompts::showError(const std::string& text, const std::string& title) {
    ask(QMessageBox::Critical, text, title, QMessageBox::Ok, QMessageBox::Ok, QMessageBox::Ok);
}

}  // namespace tessarin

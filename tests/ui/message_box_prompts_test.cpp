// The program's message boxes, answered with Enter as a hurried user does: Enter never gives
// the answer that deletes or overwrites data.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/ui/message_box_prompts.h"

namespace tessarin {
namespace {

// Presses Enter on the message box once it is up; gives up after a bounded wait.
void pressEnterOnTheBox() {
    auto* attempts = new int(0);
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, attempts] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            QTest::keyClick(box, Qt::Key_Return);
        } else if (++*attempts < 500) {
            return;
        } else {
            ADD_FAILURE() << "no message box came up";
        }
        timer->stop();
        timer->deleteLater();
        delete attempts;
    });
    timer->start();
}

TEST(MessageBoxPrompts, EnterNeverGivesTheAnswerThatDestroys) {
    MessageBoxPrompts prompts;
    struct Case {
        Destroys destroys;
        bool yes;
    };
    for (const Case c :
         {Case{Destroys::kYes, false}, Case{Destroys::kNothing, true}, Case{Destroys::kNo, true}}) {
        SCOPED_TRACE(int(c.destroys));
        pressEnterOnTheBox();
        EXPECT_EQ(prompts.askYesNo("Delete everything?", "Warning", c.destroys), c.yes);
    }
    using Answer = ShellPrompts::Answer;
    const std::pair<Destroys, Answer> threeWay[] = {{Destroys::kNo, Answer::Yes},
                                                    {Destroys::kYes, Answer::Cancel},
                                                    {Destroys::kNothing, Answer::Yes}};
    for (const auto& [destroys, answer] : threeWay) {
        SCOPED_TRACE(int(destroys));
        pressEnterOnTheBox();
        EXPECT_EQ(prompts.askYesNoCancel("Load all data on startup?", "Tessarin", destroys),
                  answer);
    }
}

}  // namespace
}  // namespace tessarin

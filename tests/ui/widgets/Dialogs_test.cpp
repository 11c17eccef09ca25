#include "ui/widgets/Dialogs.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace lv::ui {
namespace {

QCoro::Task<> askInto(QPointer<QWidget> window, Alert alert, std::optional<size_t>* answer, int* answers)
{
    auto presenting = presentAlert(window, std::move(alert));
    *answer = co_await presenting;
    ++*answers;
}

void settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// An alert's wait ends once, with the button pressed, however often the box
// says it finished before the wait resumes, and also when the box goes away
// unanswered (then with the cancel button's answer).
TEST(Alerts, TheWaitEndsOnceWithTheAnswer)
{
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> close;
        size_t answer;
    };
    const std::vector<Case> cases = {
        {"one press",
         [](QMessageBox& box) {
             for (QAbstractButton* button : box.buttons())
                 if (button->text() == "Cancel") button->click();
         },
         1},
        {"finished twice in one turn",
         [](QMessageBox& box) {
             qobject_cast<QPushButton*>(box.defaultButton())->click();
             box.done(QDialog::Rejected);
         },
         0},
        {"deleted unanswered", [](QMessageBox& box) { delete &box; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        std::optional<size_t> answer;
        int answers = 0;
        askInto(&window, Alert{"Couldn’t open", "Damaged.", {"OK", "Cancel"}}, &answer, &answers);
        QMessageBox* box = window.findChild<QMessageBox*>();
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(answer);
        c.close(*box);
        settle();
        EXPECT_EQ(answers, 1);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(window.findChild<QMessageBox*>(), nullptr) << "the box stays after the answer";
    }
}

} // namespace
} // namespace lv::ui

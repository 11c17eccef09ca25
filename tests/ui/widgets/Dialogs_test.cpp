#include "ui/widgets/Dialogs.h"

#include "platform/base/Uuid.h"
#include "support/CoroutineHelpers.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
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

// The Open Project panel hands back whatever file a person names, so that
// opening it can say why it is no project; only an ordinary folder is gone
// into instead.
TEST(FilePanels, OpenProjectChoosesAnyFileAndEntersOrdinaryFolders)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("lv-open-panel-" + Uuid::random().toString());
    fs::create_directories(dir / "folder");
    fs::create_directories(dir / "package.lith");
    std::ofstream(dir / "picture.png") << "png";
    std::ofstream(dir / "flat.lith") << "not a package";
    struct Case {
        const char* name;
        fs::path typed;
        bool chosen;
    };
    const Case cases[] = {
        {"a picture", dir / "picture.png", true},
        {"a project file that is no package", dir / "flat.lith", true},
        {"a package", dir / "package.lith", true},
        {"an ordinary folder", dir / "folder", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        window.show();
        auto choosing = lv::test::start(chooseFilesToOpen(&window, OpenPanel{"Open Project", FileKind::project, true}, nullptr));
        settle();
        auto* panel = window.findChild<QFileDialog*>();
        ASSERT_NE(panel, nullptr);
        auto* name = panel->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(c.typed.string()));
        QTest::keyClick(name, Qt::Key_Return);
        settle();
        EXPECT_EQ(choosing.done(), c.chosen);
        if (c.chosen) {
            EXPECT_EQ(choosing.value(), std::vector<fs::path>{c.typed});
        } else {
            EXPECT_TRUE(panel->isVisible());
            EXPECT_EQ(fs::path(panel->directory().absolutePath().toStdString()), c.typed);
            panel->reject();
            settle();
            EXPECT_TRUE(choosing.done());
        }
    }
    fs::remove_all(dir);
}

// The title bar shows the alert's title and the program's name: the box is
// wide enough for both beside the title bar's buttons, whatever its message.
TEST(Alerts, WideEnoughForTheirTitle)
{
    QWidget window;
    window.show();
    std::optional<size_t> answer;
    int answers = 0;
    askInto(&window, Alert{"Couldn’t open the project", "Damaged.", {"OK"}}, &answer, &answers);
    QMessageBox* box = window.findChild<QMessageBox*>();
    ASSERT_NE(box, nullptr);
    QApplication::processEvents();
    QFont bold = box->font();
    bold.setBold(true);
    const QString title = QStringLiteral("Couldn’t open the project — ") + QGuiApplication::applicationDisplayName();
    EXPECT_GE(box->width(), QFontMetrics(bold).horizontalAdvance(title) + 60);
    box->done(0);
    settle();
    EXPECT_EQ(answers, 1);
}

} // namespace
} // namespace lv::ui

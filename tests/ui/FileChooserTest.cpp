// The real chooser behind ui::ChooseFile (no responder set), under the offscreen platform: a modal
// window of its own over the caller's main window, titled, large enough for its columns; Return in
// the file-name field chooses and Esc cancels, whatever Enter/Esc filter the calling dialog and the
// main window have.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <memory>

#include "UiTestEnv.h"
#include "common/QtApp.h"
#include "common/TempDir.h"
#include "platform/win/Window.h"
#include "ui/FileDialog.h"

namespace {

// What the test saw of the chooser while it was open.
struct Seen {
    QWidget* parent = nullptr;
    bool window = false, modal = false, stillOpen = false;
    QString title;
    QSize minimum;
    int columns = 0, columnsRight = 0, viewWidth = 0;
    int cut = 0;  // columns narrower than their texts
};

class FileChooser : public ::testing::Test {
protected:
    void SetUp() override
    {
        TestApp();
        UseEnglishTexts();
        // The main window and a pop-up of a page, both keeping Enter and Esc from their controls.
        main = std::make_unique<QWidget>();
        main->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
        main->resize(1600, 900);
        main->show();
        plat::FilterEnterEscape(main.get(), true);
        page = new QWidget(main.get());
        caller = new plat::Window(page);
        caller->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
        caller->resize(649, 649);
        caller->show();
        plat::FilterEnterEscape(caller, true);
        dir.Write("staff.xls", "x");
        dir.Write("face.jpg", "x");
    }

    // ChooseFile over the calling pop-up; act plays the operator in the chooser's file-name field. A
    // chooser still open after the act is cancelled by the test (and seen.stillOpen says so).
    // A screenshot goes to build/shots/<shot>.png (shot nullptr: none).
    std::string Choose(ui::FileDialogRequest request, const char* shot, std::function<void(QLineEdit*)> act)
    {
        seen = {};
        request.owner = caller;
        request.initialPath = dir.Path();
        QTimer::singleShot(0, [&] {
            QPointer<QWidget> chooser = QApplication::activeModalWidget();
            if (!chooser) return;
            QCoreApplication::processEvents();
            seen.parent = chooser->parentWidget();
            seen.window = chooser->isWindow();
            seen.modal = chooser->isModal();
            seen.title = chooser->windowTitle();
            seen.minimum = chooser->minimumSize();
            if (auto* view = chooser->findChild<QTreeView*>("treeView"); view && view->isVisible()) {
                PumpUntil([&] { return view->model()->rowCount(view->rootIndex()) > 0; });  // read on a worker
                seen.viewWidth = view->viewport()->width();
                for (int i = 0; i < view->header()->count(); ++i) {
                    if (view->header()->isSectionHidden(i)) continue;
                    ++seen.columns;
                    int needed = view->header()->sectionSizeHint(i);
                    for (int row = 0; i > 0 && row < view->model()->rowCount(view->rootIndex()); ++row) {
                        const QString text = view->model()->index(row, i, view->rootIndex()).data().toString();
                        needed = std::max(needed, view->fontMetrics().horizontalAdvance(text) + 6);  // 3-pixel margins
                    }
                    if (view->header()->sectionSize(i) < needed) ++seen.cut;
                    seen.columnsRight = std::max(seen.columnsRight, view->header()->sectionViewportPosition(i) +
                                                                        view->header()->sectionSize(i));
                }
            }
            if (shot) SaveShot(chooser, shot);
            if (auto* name = chooser->findChild<QLineEdit*>("fileNameEdit")) act(name);
            QTimer::singleShot(200, [this, chooser] {
                if (!chooser || !chooser->isVisible()) return;
                seen.stillOpen = true;
                if (auto* dialog = qobject_cast<QDialog*>(chooser.data())) dialog->reject();
            });
        });
        return ui::ChooseFile(request);
    }

    std::unique_ptr<QWidget> main;
    QWidget* page = nullptr;
    plat::Window* caller = nullptr;
    TempDir dir;
    Seen seen;
};

void TypeAndPress(QLineEdit* name, const char* text, Qt::Key key)
{
    name->setText(QString::fromUtf8(text));
    QTest::keyClick(name, key);
}

}  // namespace

TEST_F(FileChooser, AModalTitledWindowOverTheMainWindowWhereReturnChoosesAndEscCancels)
{
    using ui::FileDialogKind;
    struct Case {
        const char* what;
        FileDialogKind kind;
        const char* typed;
        Qt::Key key;
        const char* chosen;  // below the folder; nullptr: cancelled
    } cases[] = {
        {"ui-file-chooser", FileDialogKind::Open, "staff.xls", Qt::Key_Return, "staff.xls"},
        {"ui-file-chooser-save", FileDialogKind::Save, "report", Qt::Key_Return, "report.xls"},
        {"cancelled", FileDialogKind::Open, "face.jpg", Qt::Key_Escape, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string chosen = Choose({.kind = c.kind, .filter = "xls Files (*.xls);;All File (*)", .defaultSuffix = "xls"},
                                          c.chosen ? c.what : nullptr, [&](QLineEdit* name) { TypeAndPress(name, c.typed, c.key); });
        EXPECT_EQ(chosen, c.chosen ? dir.File(c.chosen) : std::string());
        EXPECT_FALSE(seen.stillOpen) << "the key reached the chooser";
        EXPECT_EQ(seen.parent, main.get());
        EXPECT_TRUE(seen.window);
        EXPECT_TRUE(seen.modal);
        EXPECT_FALSE(seen.title.isEmpty());
        EXPECT_GE(seen.minimum.width(), 700);
        EXPECT_GE(seen.minimum.height(), 400);
        EXPECT_EQ(seen.columns, 4) << "name, size, type and date";
        EXPECT_LE(seen.columnsRight, seen.viewWidth) << "every column shows";
        EXPECT_EQ(seen.cut, 0) << "and its texts whole";
    }
}

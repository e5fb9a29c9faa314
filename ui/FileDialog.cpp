#include "ui/FileDialog.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QPainter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "platform/text/Language.h"
#include "platform/win/Fonts.h"
#include "platform/win/Window.h"
#include "ui/MyDialog.h"
#include "ui/widgets/AnsiText.h"
#include "ui/widgets/PngButton.h"

namespace ui {
namespace {
FileDialogResponder& Responder()
{
    static FileDialogResponder& responder = *new FileDialogResponder;  // never destroyed, not even by exit()
    return responder;
}

constexpr int kBand = 50;                        // the title band's height
constexpr QSize kMinimum(780, 480), kSize(900, 560);  // room for the name, size, type and date columns
constexpr int IDC_CLOSE = 12102;

// The main window above owner: the outermost window of its chain of owners (the active window
// when there is no owner).
QWidget* MainWindowOf(QWidget* owner)
{
    QWidget* top = owner ? owner->window() : QApplication::activeWindow();
    while (top && top->parentWidget()) top = top->parentWidget()->window();
    return top;
}

LangKey DefaultTitle(FileDialogKind kind)
{
    switch (kind) {
    case FileDialogKind::Save: return LANG_KEY("Save file", "FILE DIALOG");
    case FileDialogKind::Folder: return LANG_KEY("Choose folder", "FILE DIALOG");
    case FileDialogKind::Open: break;
    }
    return LANG_KEY("Open file", "FILE DIALOG");
}

// The chooser: a frameless modal window over the main window in the pop-ups' look (a title band with
// the title and a close button, dragged by the band), holding Qt's own file dialog in detail view.
// The file dialog's Return and Esc end it; so does the close button (cancelled).
class FileChooser : public QDialog {
public:
    explicit FileChooser(const FileDialogRequest& request)
        : QDialog(MainWindowOf(request.owner), Qt::Dialog | Qt::FramelessWindowHint)
    {
        const QString title = request.title.isEmpty() ? AnsiToQString(GetLangText(DefaultTitle(request.kind))) : request.title;
        setWindowTitle(title);
        setModal(true);
        files_ = new QFileDialog(this, title, QString::fromStdString(request.initialPath), request.filter);
        files_->setWindowFlags(Qt::Widget);
        files_->setOption(QFileDialog::DontUseNativeDialog);
        files_->setViewMode(QFileDialog::Detail);
        switch (request.kind) {
        case FileDialogKind::Open: files_->setFileMode(QFileDialog::ExistingFile); break;
        case FileDialogKind::Save:
            files_->setAcceptMode(QFileDialog::AcceptSave);
            files_->setFileMode(QFileDialog::AnyFile);
            files_->setDefaultSuffix(request.defaultSuffix);
            break;
        case FileDialogKind::Folder:
            files_->setFileMode(QFileDialog::Directory);
            files_->setOption(QFileDialog::ShowDirsOnly);
            break;
        }
        connect(files_, &QDialog::finished, this, [this](int result) { done(result); });
        // The name takes the room the size, type and date leave, these as wide as their texts (the
        // folder is read on a worker: again once it has been).
        if (auto* view = files_->findChild<QTreeView*>("treeView")) {
            view->header()->setSectionResizeMode(0, QHeaderView::Stretch);
            auto fit = [view] {
                for (int c = 1; c < view->header()->count(); ++c) view->resizeColumnToContents(c);
            };
            fit();
            connect(files_, &QFileDialog::directoryEntered, view, fit);
            if (auto* model = qobject_cast<QFileSystemModel*>(view->model()))
                connect(model, &QFileSystemModel::directoryLoaded, view, fit);
        }
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(1, kBand, 1, 1);
        layout->addWidget(files_);

        close_ = new PNGButton;
        if (close_->Create(0, 15, this, IDC_CLOSE, 652, 671, 652, 671)) {
            connect(close_, &PNGButton::Command, this, [this](int, int) { reject(); });
        } else {
            delete close_;  // without its pictures: Esc still cancels
            close_ = nullptr;
        }
        HitTestTitleBand(this);

        setMinimumSize(kMinimum);
        QWidget* main = parentWidget();
        resize(main ? kSize.boundedTo(main->size()).expandedTo(kMinimum) : kSize);
        plat::CentreOn(this, main);
    }

    std::string Chosen() const
    {
        const QStringList files = files_->selectedFiles();
        return files.isEmpty() ? std::string() : files.first().toStdString();
    }

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QDialog::resizeEvent(e);
        if (close_) close_->move(width() - close_->width() - 15, 15);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PaintPopupFrame(this, p, -1);
        p.fillRect(QRect(1, kBand, width() - 2, height() - kBand - 1), palette().window());  // under the chooser
        p.setPen(Qt::white);
        p.setFont(plat::MakeFont("Arial", -16, 700));
        const int right = close_ ? close_->x() - 10 : width() - 15;
        p.drawText(QRect(15, 0, right - 15, kBand), Qt::AlignLeft | Qt::AlignVCenter, windowTitle());
    }

private:
    QFileDialog* files_ = nullptr;
    PNGButton* close_ = nullptr;
};
}  // namespace

void SetFileDialogResponder(FileDialogResponder responder)
{
    Responder() = std::move(responder);
}

std::string ChooseFile(const FileDialogRequest& request)
{
    if (Responder()) return Responder()(request);
    FileChooser chooser(request);
    return chooser.exec() == QDialog::Accepted ? chooser.Chosen() : std::string();
}

}  // namespace ui

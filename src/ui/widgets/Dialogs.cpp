#include "ui/widgets/Dialogs.h"

#include "project/ProjectFileState.h"
#include "session/EditorSession.h"
#include "ui/widgets/FilePanelFolders.h"

#include <QCoro/QCoroSignal>
#include <QAbstractButton>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>

#include <algorithm>

namespace lv::ui {

namespace {

const char* const imageFilter =
    "Images (*.jpg *.jpeg *.png *.heic *.heif *.tif *.tiff *.psd *.psb *.svg *.dng *.cr2 *.cr3 *.nef *.arw *.raf *.orf "
    "*.rw2)";

// Shows project packages as files: no children, a file's icon, a type name.
class PackageProxyModel final : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    bool hasChildren(const QModelIndex& parent) const override
    {
        return !isPackage(parent) && QSortFilterProxyModel::hasChildren(parent);
    }
    bool canFetchMore(const QModelIndex& parent) const override
    {
        return !isPackage(parent) && QSortFilterProxyModel::canFetchMore(parent);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (isPackage(index)) {
            if (role == Qt::DecorationRole && index.column() == 0)
                return QFileIconProvider().icon(QFileIconProvider::File);
            if (role == Qt::DisplayRole && index.column() == 2) return QObject::tr("Lithovanta Project");
        }
        return QSortFilterProxyModel::data(index, role);
    }

private:
    bool isPackage(const QModelIndex& index) const
    {
        if (!index.isValid()) return false;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        return files && isProjectPackage(files->filePath(mapToSource(index)));
    }
};

// A panel that takes a project package as one file: choosing or entering it
// ends the panel with that package.
class ProjectFileDialog final : public QFileDialog {
    Q_OBJECT
public:
    ProjectFileDialog(QWidget* parent, FileKind kind, bool saving) : QFileDialog(parent), kind_(kind), saving_(saving)
    {
        setOption(QFileDialog::DontUseNativeDialog);
        setProxyModel(new PackageProxyModel(this));
        QObject::connect(this, &QFileDialog::directoryEntered, this, [this](const QString& dir) {
            if (kind_ != FileKind::project || !isProjectPackage(dir)) return;
            // Entering a package chooses it.
            setDirectory(QFileInfo(dir).absolutePath());
            chosen_ = {dir};
            finish();
        });
    }

    QStringList chosen() const { return chosen_; }

    void accept() override
    {
        if (kind_ != FileKind::project) {
            chosen_ = selectedFiles(); // before: accepting resumes the waiting command at once
            QFileDialog::accept();
            return;
        }
        QStringList files = selectedFiles();
        if (saving_) {
            if (files.isEmpty()) return;
            QString path = files.front();
            if (!path.endsWith(".lith", Qt::CaseInsensitive)) path += ".lith";
            if (QFileInfo::exists(path)) {
                const auto answer = QMessageBox::warning(
                    this, tr("Replace"),
                    tr("“%1” already exists. Do you want to replace it?").arg(QFileInfo(path).fileName()),
                    QMessageBox::Cancel | QMessageBox::Yes, QMessageBox::Cancel);
                if (answer != QMessageBox::Yes) return;
            }
            chosen_ = {path};
            finish();
            return;
        }
        if (!files.isEmpty() && std::all_of(files.begin(), files.end(), isProjectPackage)) {
            chosen_ = files;
            finish();
            return;
        }
        QFileDialog::accept(); // an ordinary folder: go into it
    }

private:
    void finish() { QDialog::accept(); }

    FileKind kind_;
    bool saving_;
    QStringList chosen_;
};

QString nameFilter(FileKind kind)
{
    switch (kind) {
    case FileKind::project: return QObject::tr("Lithovanta Project (*.lith)");
    case FileKind::png: return QObject::tr("PNG Image (*.png)");
    case FileKind::jpeg: return QObject::tr("JPEG Image (*.jpg *.jpeg)");
    case FileKind::image: return QObject::tr(imageFilter);
    }
    return {};
}

std::vector<std::filesystem::path> toPaths(const QStringList& files)
{
    std::vector<std::filesystem::path> paths;
    for (const QString& f : files) paths.emplace_back(f.toStdString());
    return paths;
}

} // namespace

bool isProjectPackage(const QString& path)
{
    return path.endsWith(".lith", Qt::CaseInsensitive) && QFileInfo(path).isDir();
}

namespace {

// The alert's box with its buttons in the alert's order.
QMessageBox* makeAlertBox(QWidget* window, const Alert& alert, std::vector<QPushButton*>& buttons)
{
    auto* box = new QMessageBox(window);
    box->setIcon(QMessageBox::Warning);
    const QString title = QString::fromStdString(alert.title);
    // Without a title bar of their own the alert would be nameless on this desktop.
    box->setWindowTitle(title);
    box->setText(title);
    box->setInformativeText(QString::fromStdString(alert.message));
    for (const std::string& text : alert.buttons)
        buttons.push_back(box->addButton(QString::fromStdString(text), QMessageBox::ActionRole));
    if (buttons.empty()) buttons.push_back(box->addButton(QObject::tr("OK"), QMessageBox::ActionRole));
    box->setDefaultButton(buttons.front());
    box->setEscapeButton(buttons[buttons.size() > 1 ? 1 : 0]);
    box->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    return box;
}

// The window takes the keyboard back when a panel closes, also on desktops
// without a window manager to hand it back.
void giveBackKeyboard(const QPointer<QWidget>& window)
{
    if (window) window->activateWindow();
}

// Tells the end of a dialog's wait.
class FinishRelay final : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void finished(int result);
};

size_t answerOf(const QMessageBox& box, const std::vector<QPushButton*>& buttons)
{
    const size_t cancelIndex = buttons.size() > 1 ? 1 : 0;
    const auto it = std::find(buttons.begin(), buttons.end(), box.clickedButton());
    return it == buttons.end() ? cancelIndex : size_t(it - buttons.begin());
}

} // namespace

QCoro::Task<size_t> presentAlert(QPointer<QWidget> window, Alert alert)
{
    std::vector<QPushButton*> buttons;
    QPointer<QMessageBox> box = makeAlertBox(window.data(), alert, buttons);
    const size_t cancelIndex = buttons.size() > 1 ? 1 : 0;
    // The wait listens on a relay that ends with this task, never on the box:
    // the box outlives the task (deleted later) and may finish more than once
    // before the wait resumes; a later resumption would reach a task that is gone.
    FinishRelay relay;
    QObject::connect(box.data(), &QDialog::finished, &relay, &FinishRelay::finished);
    QObject::connect(box.data(), &QObject::destroyed, &relay, [&relay] { Q_EMIT relay.finished(QDialog::Rejected); });
    box->open();
    auto finished = qCoro(&relay, &FinishRelay::finished);
    co_await finished;
    giveBackKeyboard(window);
    if (!box) co_return cancelIndex;
    const size_t answer = answerOf(*box, buttons);
    box->deleteLater();
    co_return answer;
}

size_t WindowAlerts::present(const Alert& alert)
{
    std::vector<QPushButton*> buttons;
    const QPointer<QWidget> window = window_ ? window_() : nullptr;
    QPointer<QMessageBox> box = makeAlertBox(window.data(), alert, buttons);
    box->exec();
    giveBackKeyboard(window);
    const size_t answer = box ? answerOf(*box, buttons) : (buttons.size() > 1 ? 1 : 0);
    if (box) box->deleteLater();
    return answer;
}

QCoro::Task<int> openAndAwait(QPointer<QWidget> window, QPointer<QDialog> dialog)
{
    if (!dialog) co_return int(QDialog::Rejected);
    // The wait ends when the dialog finishes or is deleted unfinished (its window going away).
    FinishRelay relay;
    QObject::connect(dialog.data(), &QDialog::finished, &relay, &FinishRelay::finished);
    QObject::connect(dialog.data(), &QObject::destroyed, &relay, [&relay] { Q_EMIT relay.finished(QDialog::Rejected); });
    dialog->setWindowModality(window ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->open();
    auto finished = qCoro(&relay, &FinishRelay::finished);
    const int result = co_await finished;
    giveBackKeyboard(window);
    co_return dialog ? result : int(QDialog::Rejected);
}

namespace {

std::optional<std::filesystem::path> projectPackageOf(const std::shared_ptr<EditorSession>& session)
{
    return session ? projectFileState(*session).projectURL.get() : std::nullopt;
}

std::filesystem::path panelFolder(const std::shared_ptr<EditorSession>& session, FilePanelPurpose purpose)
{
    if (!session) return std::filesystem::path(QDir::homePath().toStdString());
    return startingFolder(session->settings(), purpose, projectPackageOf(session));
}

} // namespace

QCoro::Task<std::vector<std::filesystem::path>> chooseFilesToOpen(QPointer<QWidget> window, OpenPanel panel,
                                                                  std::shared_ptr<EditorSession> session)
{
    const FilePanelPurpose purpose = purposeOf(panel.kind, false);
    QPointer<ProjectFileDialog> dialog = new ProjectFileDialog(window.data(), panel.kind, false);
    dialog->setWindowTitle(QString::fromStdString(panel.title));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(panel.allowsMultiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    dialog->setNameFilter(nameFilter(panel.kind));
    dialog->setDirectory(QString::fromStdString(panelFolder(session, purpose).string()));
    auto opened = openAndAwait(window, dialog.data());
    const int result = co_await opened;
    if (!dialog) co_return std::vector<std::filesystem::path>{};
    auto chosen = result == QDialog::Accepted ? toPaths(dialog->chosen()) : std::vector<std::filesystem::path>{};
    dialog->deleteLater();
    if (session && !chosen.empty()) rememberFolder(session->settings(), purpose, chosen.front());
    co_return chosen;
}

QCoro::Task<std::optional<std::filesystem::path>> chooseSaveLocation(QPointer<QWidget> window, SavePanel panel,
                                                                     std::shared_ptr<EditorSession> session)
{
    const FilePanelPurpose purpose = purposeOf(panel.kind, true);
    QPointer<ProjectFileDialog> dialog = new ProjectFileDialog(window.data(), panel.kind, true);
    dialog->setWindowTitle(QString::fromStdString(panel.title));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilter(nameFilter(panel.kind));
    if (panel.kind == FileKind::png) dialog->setDefaultSuffix("png");
    if (panel.kind == FileKind::jpeg) dialog->setDefaultSuffix("jpg");
    dialog->setDirectory(QString::fromStdString(panelFolder(session, purpose).string()));
    dialog->selectFile(QString::fromStdString(panel.proposedName));
    auto opened = openAndAwait(window, dialog.data());
    const int result = co_await opened;
    if (!dialog) co_return std::nullopt;
    std::optional<std::filesystem::path> chosen;
    if (result == QDialog::Accepted && !dialog->chosen().isEmpty())
        chosen = std::filesystem::path(dialog->chosen().front().toStdString());
    dialog->deleteLater();
    if (session && chosen) rememberFolder(session->settings(), purpose, *chosen);
    co_return chosen;
}

} // namespace lv::ui

#include "Dialogs.moc"

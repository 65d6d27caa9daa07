#include "widgets/dialogs.h"

#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Qt's own file dialog, not the platform's, so that the picker can show the
// instruction line and every desktop gets the same behaviour. Neither use
// touches the process's current directory.
//
// It adds the window library's default extension: a typed name without
// extension that names no file, but does with the extension, can be
// confirmed and gives that file. Qt's own default suffix is not used: it
// would turn a native game "mugen", which has no extension, into "mugen.exe".
class TQtFileDialog : public QFileDialog {
  public:
    explicit TQtFileDialog(QWidget* parent, const QString& defaultExt = {})
        : QFileDialog(parent), defaultExt_(defaultExt) {
        setOption(QFileDialog::DontUseNativeDialog);
        edit_ = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        view_ = findChild<QListView*>(QStringLiteral("listView"));
        auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        if (edit_ && buttons && !defaultExt_.isEmpty()) {
            // Runs after Qt's own check, which disables "Open" for a name
            // that does not exist.
            connect(edit_, &QLineEdit::textChanged, this, [this, buttons] {
                QPushButton* open = buttons->button(QDialogButtonBox::Open);
                if (open && !open->isEnabled() && !WithDefaultExt().isEmpty())
                    open->setEnabled(true);
            });
        }
    }

    // Shows the name as the dialog opens; a folder that does not exist is
    // not entered, and the dialog opens in the start directory with the
    // whole text as the name.
    void SetFileName(const QString& name) {
        const QFileInfo named(name);
        if (edit_ && named.isAbsolute() && !named.absoluteDir().exists()) {
            setDirectory(QDir::currentPath());
            edit_->setText(name);
        } else {
            selectFile(name);
        }
    }

  protected:
    void accept() override {
        // The name box holds the choice: a click on an entry puts its name
        // there, and typing over it can leave stale entries selected in the
        // view (even the folder being shown), which Qt would prefer.
        if (edit_ && view_ && view_->selectionModel() && !edit_->text().isEmpty())
            view_->selectionModel()->clear();
        const QString withExt = WithDefaultExt();
        if (edit_ && !withExt.isEmpty())
            edit_->setText(withExt);
        QFileDialog::accept();
    }

  private:
    QString WithDefaultExt() const {
        const QStringList files = selectedFiles();
        if (defaultExt_.isEmpty() || files.size() != 1)
            return {};
        const QFileInfo typed(files.first());
        if (typed.exists() || typed.fileName().isEmpty() ||
            typed.fileName().contains(QLatin1Char('.')))
            return {};
        const QString withExt = files.first() + QLatin1Char('.') + defaultExt_;
        return QFileInfo(withExt).isFile() ? withExt : QString();
    }

    QString defaultExt_;
    QLineEdit* edit_ = nullptr;
    QListView* view_ = nullptr;
};

class TSystemDialogs : public TDialogs {
  public:
    std::optional<QString> PickFolder(QWidget* owner,
                                      const TFolderPickerRequest& request) override {
        // Qt's folder dialog has no line for an instruction, so it sits
        // embedded below one in a dialog of our own.
        QDialog shell(owner);
        shell.setObjectName(QStringLiteral("FolderPicker"));
        shell.setWindowTitle(QFileDialog::tr("Browse for Folder"));
        shell.setWindowModality(Qt::ApplicationModal);
        shell.setSizeGripEnabled(true);
        auto* layout = new QVBoxLayout(&shell);
        auto* instruction = new QLabel(request.Instruction, &shell);
        instruction->setObjectName(QStringLiteral("Instruction"));
        instruction->setTextFormat(Qt::PlainText);
        instruction->setVisible(!request.Instruction.isEmpty());
        auto* picker = new TQtFileDialog(&shell);
        picker->setObjectName(QStringLiteral("FolderView"));
        picker->setWindowFlags(Qt::Widget);
        picker->setFileMode(QFileDialog::Directory);
        picker->setOption(QFileDialog::ShowDirsOnly);
        picker->setAcceptMode(QFileDialog::AcceptOpen);
        if (request.Selected.isEmpty())
            picker->setDirectory(QDir::homePath());
        else
            picker->selectFile(request.Selected);
        layout->addWidget(instruction);
        layout->addWidget(picker);
        QObject::connect(picker, &QDialog::finished, &shell, &QDialog::done);
        if (shell.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList chosen = picker->selectedFiles();
        if (chosen.isEmpty())
            return std::nullopt;
        return chosen.first();
    }

    std::optional<TOpenFileAnswer> OpenFile(QWidget* owner,
                                            const TOpenFileRequest& request) override {
        TQtFileDialog dialog(owner, request.DefaultExt);
        dialog.setObjectName(QStringLiteral("OpenDialog"));
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters(request.Filters);
        if (request.FilterIndex >= 0 && request.FilterIndex < request.Filters.size())
            dialog.selectNameFilter(request.Filters.at(request.FilterIndex));
        if (!request.FileName.isEmpty())
            dialog.SetFileName(request.FileName);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const QStringList chosen = dialog.selectedFiles();
        if (chosen.isEmpty())
            return std::nullopt;
        TOpenFileAnswer answer;
        answer.FileName = chosen.first();
        answer.FilterIndex = static_cast<int>(request.Filters.indexOf(dialog.selectedNameFilter()));
        if (answer.FilterIndex < 0)
            answer.FilterIndex = request.FilterIndex;
        return answer;
    }

    void OpenUrl(const QUrl& url) override { QDesktopServices::openUrl(url); }
};

} // namespace

TDialogs& SystemDialogs() {
    static TSystemDialogs dialogs;
    return dialogs;
}

bool TOpenDialog::Execute(TDialogs& dialogs, QWidget* owner) {
    TOpenFileRequest request;
    request.FileName = FileName;
    request.Filters = Filter;
    request.DefaultExt = DefaultExt;
    // An index outside the list shows the first filter.
    request.FilterIndex = FilterIndex >= 1 && FilterIndex <= Filter.size() ? FilterIndex - 1 : 0;
    const auto answer = dialogs.OpenFile(owner, request);
    if (!answer)
        return false;
    FileName = answer->FileName;
    FilterIndex = answer->FilterIndex + 1;
    return true;
}

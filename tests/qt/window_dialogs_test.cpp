// Qt's own folder picker and file dialog as the program shows them, answered
// the way a person would: by typing a name and pressing a button.
#include "test_support.h"
#include "widgets/dialogs.h"
#include "window_support.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <unistd.h>

using test::Q;

namespace {

// Qt's dialogs keep their view settings in the user's configuration; these
// tests start from a configuration of their own, set before Qt reads it.
const test::TempDir ConfigHome;
// Objects of one source file are initialized from top to bottom, so ConfigHome exists when its
// path is used here. This runs before main, and thus before a test can open a dialog.
const bool ConfigHomeSet = setenv("XDG_CONFIG_HOME", ConfigHome.Path().c_str(), 1) == 0;

// Call it before the dialog is created. It replaces the whole settings file, so nothing that an
// earlier dialog stored there carries over.
void UseViewMode(const char* mode) {
    ASSERT_TRUE(ConfigHomeSet);
    test::WriteFile(ConfigHome / "QtProject.conf",
                    std::string("[FileDialog]\nviewMode=") + mode + "\n");
}

// Once a modal window that `wanted` accepts is up, runs `act` on it. A dialog
// that does not show within the bound fails the test, and any modal window
// left open is rejected so that the test ends.
void WhenShown(std::function<bool(QWidget*)> wanted, std::function<void(QWidget*)> act) {
    // The calls that open a dialog return only when it is closed. The timer fires inside the
    // dialog's own event loop, so WhenShown has to be called before the dialog is opened. The
    // timer deletes itself on both ways out.
    auto* poll = new QTimer;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Captures by value, since WhenShown has long returned when the timer fires. What `act` itself
    // refers to must live until the dialog has closed.
    QObject::connect(poll, &QTimer::timeout, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && wanted(modal)) {
            // Stopped before `act` runs, because the waits in there process events: a timer still
            // running would find the same dialog and act on it a second time.
            poll->stop();
            poll->deleteLater();
            modal->activateWindow();
            // Typed keys and focus need an active window, which the window system grants only some
            // time after it was asked.
            EXPECT_TRUE(QTest::qWaitForWindowActive(modal));
            act(modal);
        } else if (std::chrono::steady_clock::now() > deadline) {
            poll->stop();
            poll->deleteLater();
            ADD_FAILURE() << "the dialog did not show";
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
        }
    });
    poll->start(10);
}

// Type and object name must both fit. A QFileDialog is a QDialog too, so the type alone would not
// tell the two dialogs apart. The name is kept as a pointer, so pass a string literal.
template <typename T> std::function<bool(QWidget*)> Is(const char* name) {
    return [name](QWidget* w) {
        return qobject_cast<T*>(w) && w->objectName() == QLatin1String(name);
    };
}

// The folder picker is a dialog around a QFileDialog. The instruction label belongs to the outer
// one, the buttons and the directory to this inner one.
QFileDialog* Picker(QWidget* shell) {
    return shell->findChild<QFileDialog*>(QStringLiteral("FolderView"));
}
// "fileNameEdit", like "buttonBox" further down, is a name Qt gives to parts of its own file
// dialog. A native dialog of the desktop would have no such children.
QLineEdit* NameBox(QWidget* dialog) {
    return dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}
// The dialog's view reads folders in the background; a person sees the
// file before typing its name.
void WaitUntilListed(QWidget* dialog, const QString& path) {
    auto* model = dialog->findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    EXPECT_TRUE(test::WaitFor([&] { return model->index(path).isValid(); })) << path.toStdString();
}

// Types into the name box as the user does: the view's selection follows.
void Type(QWidget* dialog, const QString& text) {
    // Sent key by key and not with setText(), so that the box reports edits by the user and the
    // dialog reacts as it does to real typing. That works only with the focus in the box, hence
    // the check.
    QLineEdit* box = NameBox(dialog);
    box->setFocus();
    EXPECT_TRUE(box->hasFocus());
    box->clear();
    QTest::keyClicks(box, text);
}
// Found by its standard role and not by its label, which can change with the language or the
// dialog's mode.
QPushButton* Confirm(QWidget* dialog) {
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
        ->button(QDialogButtonBox::Open);
}
QPushButton* Cancel(QWidget* dialog) {
    return dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
        ->button(QDialogButtonBox::Cancel);
}

// What the program asks of its file dialog.
TOpenFileRequest GameFileRequest(const QString& name) {
    // The same filters, starting filter and extension that the window is expected to send when its
    // "..." button is pressed.
    TOpenFileRequest r;
    r.FileName = name;
    r.Filters = {QStringLiteral("MUGEN.exe (*.exe)"), QStringLiteral("batch file (*.bat)"),
                 QStringLiteral("All files (*)")};
    r.FilterIndex = 1;
    r.DefaultExt = QStringLiteral("exe");
    return r;
}

} // namespace

TEST(FolderPicker, OpensOnTheRememberedFolderUnderItsInstructionAndGivesTheChoice) {
    // The user's view, a list or the detailed one, makes no difference, nor
    // does typing a name or a whole path.
    const struct {
        const char* mode;
        bool wholePath;
    } cases[] = {{"List", false}, {"Detail", false}, {"List", true}, {"Detail", true}};
    // Each view is tried with a bare name and with a whole path, four dialogs in all; the settings
    // are rewritten before each one.
    for (const auto& [mode, wholePath] : cases) {
        UseViewMode(mode);
        test::TempDir dir;
        std::filesystem::create_directory(dir / "music");
        std::filesystem::create_directory(dir / "other folder");
        dir.Write("not-a-folder.mp3", "x");
        QWidget owner;
        QString instruction, directory, name;
        // Starts as the opposite of what is expected, so the check fails if the callback never
        // ran.
        bool filesShown = true;
        // The dialog is gone once PickFolder returns, so its state is copied into the test's
        // variables while it is open and checked afterwards.
        WhenShown(Is<QDialog>("FolderPicker"), [&](QWidget* shell) {
            auto* label = shell->findChild<QLabel*>(QStringLiteral("Instruction"));
            instruction = label->isVisible() ? label->text() : QString();
            directory = Picker(shell)->directory().absolutePath();
            name = NameBox(shell)->text();
            filesShown = !Picker(shell)->testOption(QFileDialog::ShowDirsOnly);
            // The user types another folder's name and confirms.
            WaitUntilListed(shell, Q(dir / "other folder"));
            Type(shell, wholePath ? Q(dir / "other folder") : QStringLiteral("other folder"));
            Confirm(Picker(shell))->click();
        });
        // Blocks until the callback has confirmed the dialog. The request holds the instruction
        // first and then the folder to select, here "music", of which the name box shows just the
        // last part.
        const auto picked = SystemDialogs().PickFolder(
            &owner, {Q(dir.Path()) + QLatin1Char('/'), Q(dir / "music")});
        EXPECT_EQ(instruction, Q(dir.Path()) + QLatin1Char('/')) << mode;
        EXPECT_EQ(directory, Q(dir.Path())) << mode;
        EXPECT_EQ(name, QStringLiteral("music")) << mode;
        EXPECT_FALSE(filesShown) << mode;
        ASSERT_TRUE(picked) << mode;
        EXPECT_EQ(*picked, Q(dir / "other folder")) << mode;
    }
}

// The variables start with values that cannot pass, "?" and true, so an untouched one is noticed.
// An empty request must hide the label altogether, not show it without text.
TEST(FolderPicker, WithNothingRememberedShowsNoInstructionAndCancelGivesNothing) {
    QString name = QStringLiteral("?");
    bool instructionShown = true;
    WhenShown(Is<QDialog>("FolderPicker"), [&](QWidget* shell) {
        instructionShown = shell->findChild<QLabel*>(QStringLiteral("Instruction"))->isVisible();
        name = NameBox(shell)->text();
        Cancel(Picker(shell))->click();
    });
    EXPECT_FALSE(SystemDialogs().PickFolder(nullptr, {}));
    EXPECT_FALSE(instructionShown);
    EXPECT_EQ(name, QString());
}

TEST(FolderPicker, TheRootComesBackAsTheRoot) {
    WhenShown(Is<QDialog>("FolderPicker"), [&](QWidget* shell) {
        // /tmp is a folder in the root, so once it is listed the view has read the root.
        WaitUntilListed(shell, QStringLiteral("/tmp"));
        Type(shell, QStringLiteral("/"));
        Confirm(Picker(shell))->click();
    });
    const auto picked =
        SystemDialogs().PickFolder(nullptr, {QStringLiteral("/"), QStringLiteral("/")});
    ASSERT_TRUE(picked);
    // Taking off a closing slash would turn this answer into an empty string; the root has to keep
    // its only character.
    EXPECT_EQ(*picked, QStringLiteral("/"));
}

TEST(FileDialog, ShowsTheBatchFilterFirstAndGivesTheFileAndTheFilterInUse) {
    test::TempDir dir;
    dir.Write("mugen.exe", "MZ");
    QStringList filters;
    QString shownFilter, directory, name;
    WhenShown(Is<QFileDialog>("OpenDialog"), [&](QWidget* w) {
        auto* dialog = static_cast<QFileDialog*>(w);
        filters = dialog->nameFilters();
        shownFilter = dialog->selectedNameFilter();
        directory = dialog->directory().absolutePath();
        name = NameBox(dialog)->text();
        // Changes the filter from index 1 to index 0 before confirming, so the answer shows the
        // filter in use and not the one that was asked for.
        dialog->selectNameFilter(QStringLiteral("MUGEN.exe (*.exe)"));
        Confirm(dialog)->click();
    });
    const QString cwd = QDir::currentPath();
    // The path is split for display: its folder becomes the directory shown and only "mugen.exe"
    // stands in the name box.
    const auto answer = SystemDialogs().OpenFile(nullptr, GameFileRequest(Q(dir / "mugen.exe")));
    EXPECT_EQ(filters,
              QStringList({QStringLiteral("MUGEN.exe (*.exe)"),
                           QStringLiteral("batch file (*.bat)"), QStringLiteral("All files (*)")}));
    EXPECT_EQ(shownFilter, QStringLiteral("batch file (*.bat)"));
    EXPECT_EQ(directory, Q(dir.Path()));
    EXPECT_EQ(name, QStringLiteral("mugen.exe"));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->FileName, Q(dir / "mugen.exe"));
    EXPECT_EQ(answer->FilterIndex, 0);
    // The pick leaves the process where it was.
    EXPECT_EQ(QDir::currentPath(), cwd);
    char buffer[4096];
    // Asks the system directly as well, since a relative path used outside Qt depends on this
    // directory.
    ASSERT_NE(getcwd(buffer, sizeof buffer), nullptr);
    EXPECT_EQ(QFile::decodeName(buffer), cwd);
}

// A typed name that exists is taken as it is, so "game" stays "game". Only a name that does not
// exist gets the extension, which turns "mugen" into "mugen.exe".
TEST(FileDialog, TheDefaultExtensionCompletesATypedNameButNeverANativeGame) {
    test::TempDir dir;
    dir.Write("mugen.exe", "MZ");
    dir.Write("game", "#!/bin/sh\n");
    const struct {
        const char* typed;
        std::string expected;
    } cases[] = {
        {"mugen", dir / "mugen.exe"},
        {"game", dir / "game"},
        {"mugen.exe", dir / "mugen.exe"},
    };
    for (const char* mode : {"List", "Detail"}) {
        UseViewMode(mode);
        for (const auto& c : cases) {
            WhenShown(Is<QFileDialog>("OpenDialog"), [&](QWidget* dialog) {
                // "All files" is index 2, the value expected in every answer below, whatever
                // extension the file has.
                static_cast<QFileDialog*>(dialog)->selectNameFilter(
                    QStringLiteral("All files (*)"));
                WaitUntilListed(dialog, Q(dir / "game"));
                WaitUntilListed(dialog, Q(dir / "mugen.exe"));
                Type(dialog, QString::fromUtf8(c.typed));
                Confirm(dialog)->click();
                // Should the name be refused, the dialog stays: end it.
                if (dialog->isVisible())
                    Cancel(dialog)->click();
            });
            // Opens on the game path of the last pick, as the window asks.
            const auto answer = SystemDialogs().OpenFile(nullptr, GameFileRequest(Q(dir / "game")));
            ASSERT_TRUE(answer) << c.typed << " " << mode;
            EXPECT_EQ(answer->FileName, Q(c.expected)) << c.typed << " " << mode;
            EXPECT_EQ(answer->FilterIndex, 2) << c.typed << " " << mode;
        }
    }
}

// Five ways to name no file: a missing one with and without its extension, an empty name, a
// folder, and a path through a folder that does not exist. The dialog must stay open for each.
TEST(FileDialog, OnlyAnExistingFileCanBeConfirmedAndCancelGivesNothing) {
    test::TempDir dir;
    std::filesystem::create_directory(dir / "folder");
    dir.Write("folder/present.exe", "MZ");
    std::filesystem::create_directory(dir / "folder/sub");
    for (const char* typed : {"missing.exe", "missing", "", "sub", "../nowhere/present.exe"}) {
        bool stayed = false;
        WhenShown(Is<QFileDialog>("OpenDialog"), [&](QWidget* dialog) {
            WaitUntilListed(dialog, Q(dir / "folder/present.exe"));
            // Type() clears the box first. For the empty name this matters most, as the box opens
            // with "present.exe", which could be confirmed.
            Type(dialog, QString::fromUtf8(typed));
            Confirm(dialog)->click();
            // Noted before the cancel, which closes the dialog in any case. The empty result alone
            // would not show whether the name had been refused.
            stayed = dialog->isVisible();
            if (stayed)
                Cancel(dialog)->click();
        });
        EXPECT_FALSE(
            SystemDialogs().OpenFile(nullptr, GameFileRequest(Q(dir / "folder/present.exe"))))
            << typed;
        EXPECT_TRUE(stayed) << typed;
    }
}

// The folder part cannot be opened, so the dialog falls back to the current directory. The name
// box then keeps the whole path, so the user can still see and correct it.
TEST(FileDialog, ANameInAFolderThatDoesNotExistOpensInTheStartDirectory) {
    QString directory, name;
    WhenShown(Is<QFileDialog>("OpenDialog"), [&](QWidget* w) {
        directory = static_cast<QFileDialog*>(w)->directory().absolutePath();
        name = NameBox(w)->text();
        Cancel(w)->click();
    });
    EXPECT_FALSE(SystemDialogs().OpenFile(
        nullptr, GameFileRequest(QStringLiteral("/no/such/folder/mugen.exe"))));
    EXPECT_EQ(directory, QDir::currentPath());
    EXPECT_EQ(name, QStringLiteral("/no/such/folder/mugen.exe"));
}

TEST(FileDialog, TheWindowRemembersTheFilterOfTheLastPickWithTheRealDialog) {
    test::TempDir dir;
    dir.Write("start.bat", "@echo off\r\n");
    test::Window w;
    // Replaces the scripted dialogs of the test window, so that the button opens the real ones.
    w.form->Dialogs = &SystemDialogs();
    w.form->Control<"Edit1">()->setText(Q(dir / "start.bat"));
    QStringList shown;
    auto answer = [&](const char* filter, bool confirm) {
        // `filter` and `confirm` are copied because the dialog opens only with the next press,
        // when the call that received them is over. The list of shown filters outlives the dialogs
        // and is captured by reference.
        WhenShown(Is<QFileDialog>("OpenDialog"), [&, filter, confirm](QWidget* dialog) {
            auto* fd = static_cast<QFileDialog*>(dialog);
            // Noted before the filter is changed, so the list holds what each dialog opened with.
            shown << fd->selectedNameFilter();
            fd->selectNameFilter(QString::fromUtf8(filter));
            (confirm ? Confirm(dialog) : Cancel(dialog))->click();
        });
    };
    answer("All files (*)", true);
    w.Press(w.form->Control<"Button2">());
    answer("MUGEN.exe (*.exe)", false);
    w.Press(w.form->Control<"Button2">());
    answer("batch file (*.bat)", true);
    w.Press(w.form->Control<"Button2">());
    answer("batch file (*.bat)", false);
    w.Press(w.form->Control<"Button2">());
    // The first dialog opens with the batch filter. The pick under "All files" sets the second and
    // also the third, since the cancel between them does not count. The pick under the batch
    // filter sets the fourth.
    EXPECT_EQ(shown,
              QStringList({QStringLiteral("batch file (*.bat)"), QStringLiteral("All files (*)"),
                           QStringLiteral("All files (*)"), QStringLiteral("batch file (*.bat)")}));
    EXPECT_EQ(w.form->Control<"Edit1">()->text(), Q(dir / "start.bat"));
}

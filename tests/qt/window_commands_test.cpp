// The window's own commands with scripted answers in the dialogs: "&Add...",
// "&Delete", "...", "&Close" and the website link.
#include "commands/form_design.h"
#include "test_support.h"
#include "window_support.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <filesystem>

using test::Q;

namespace {

// In a QListWidget the current row and the selection are separate states. ClearAndSelect sets both
// at once and drops any earlier selection, so the tests know exactly which entry the buttons will
// act on.
void Select(QListWidget* list, int row) {
    list->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
}

// Reads the selection model and not currentRow(), because a row can stay current without being
// selected. The result is -1 when nothing is selected.
int SelectedRow(QListWidget* list) {
    const auto rows = list->selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

} // namespace

// The settings text is extended by two lines with the same folder, and both come up in the list.
// Folders loaded this way do not count as a remembered pick, so the first request carries neither
// an instruction nor a selection.
TEST(AddFolder, FirstAddOfARunShowsNoInstructionAndSelectsNothingEvenWithFoldersListed) {
    test::TempDir dir;
    test::Window w(test::DesignedSettings + dir.Path() + "\r\n" + dir.Path() + "\r\n");
    ASSERT_EQ(w.Folders(), QStringList({Q(dir.Path()), Q(dir.Path())}));
    // Each press of the button uses up one scripted answer, in order; std::nullopt stands for a
    // cancelled dialog.
    w.dialogs.folderAnswers = {std::nullopt};
    w.Press(w.form->Control<"Button1">());
    ASSERT_EQ(w.dialogs.folderRequests.size(), 1u);
    EXPECT_EQ(w.dialogs.folderRequests[0].Instruction, QString());
    EXPECT_EQ(w.dialogs.folderRequests[0].Selected, QString());
    EXPECT_EQ(w.dialogs.owners[0], w.form.get());
    EXPECT_EQ(w.Folders(), QStringList({Q(dir.Path()), Q(dir.Path())}));
}

// The list entry must be the picker's answer character for character, and the same answer is what
// the next request selects. The new entry goes to the end without taking over the selection.
TEST(AddFolder, APickIsAppendedAsReturnedAndTheNextAddShowsItsParentAndSelectsIt) {
    test::TempDir dir;
    // Any characters a Linux file name may hold.
    const std::string odd = dir / "a b \"c\" 'd' \\e: f\n\u2603";
    // The folder has to exist on disk: a remembered folder that is gone is no longer offered as
    // the selection, and the check on the second request would then fail.
    std::filesystem::create_directory(odd);
    test::Window w;
    w.form->Control<"ListBox1">()->addItem(QStringLiteral("/listed"));
    Select(w.form->Control<"ListBox1">(), 0);

    // One answer per press: a pick, a cancel, and the same pick again. The cancel in the middle
    // must leave both the list and the remembered folder alone.
    w.dialogs.folderAnswers = {Q(odd), std::nullopt, Q(odd)};
    w.Press(w.form->Control<"Button1">());
    EXPECT_EQ(w.Folders(), QStringList({QStringLiteral("/listed"), Q(odd)}));
    EXPECT_EQ(SelectedRow(w.form->Control<"ListBox1">()), 0) << "the selection stays";

    w.Press(w.form->Control<"Button1">()); // cancelled
    ASSERT_EQ(w.dialogs.folderRequests.size(), 2u);
    // The instruction is the parent of the remembered folder with a closing slash, so a pick of
    // /x/y is shown under "/x/".
    EXPECT_EQ(w.dialogs.folderRequests[1].Instruction, Q(dir.Path()) + QLatin1Char('/'));
    EXPECT_EQ(w.dialogs.folderRequests[1].Selected, Q(odd));
    EXPECT_EQ(w.Folders().size(), 2);

    // The same folder again stands twice.
    w.Press(w.form->Control<"Button1">());
    EXPECT_EQ(w.Folders(), QStringList({QStringLiteral("/listed"), Q(odd), Q(odd)}));
}

// The memory fades in two steps. The press after the removal still shows the parent but selects
// nothing, and the press after that starts as if no folder had been picked in this run.
TEST(AddFolder, ARememberedFolderGoneFromDiskIsForgottenBeforeThePickerOpens) {
    test::TempDir dir;
    const std::string gone = dir / "gone";
    std::filesystem::create_directory(gone);
    test::Window w;
    w.dialogs.folderAnswers = {Q(gone), std::nullopt, std::nullopt};
    w.Press(w.form->Control<"Button1">());
    // Removed between the first and the second press, so the window can only notice by looking at
    // the disk again when the button is pressed.
    std::filesystem::remove(gone);

    // Its parent still shows, but nothing is selected...
    w.Press(w.form->Control<"Button1">());
    EXPECT_EQ(w.dialogs.folderRequests[1].Instruction, Q(dir.Path()) + QLatin1Char('/'));
    EXPECT_EQ(w.dialogs.folderRequests[1].Selected, QString());
    // ...and after that cancel it is forgotten altogether.
    w.Press(w.form->Control<"Button1">());
    EXPECT_EQ(w.dialogs.folderRequests[2].Instruction, QString());
    EXPECT_EQ(w.dialogs.folderRequests[2].Selected, QString());
    // Only the memory is dropped. The entry stays in the list although its folder no longer
    // exists.
    EXPECT_EQ(w.Folders(), QStringList({Q(gone)}));
}

// Asking whether the path exists is not enough here, since it does: it has to be a directory to be
// selected again.
TEST(AddFolder, AFileInPlaceOfTheRememberedFolderIsForgottenToo) {
    test::TempDir dir;
    const std::string path = dir / "was-a-folder";
    std::filesystem::create_directory(path);
    test::Window w;
    w.dialogs.folderAnswers = {Q(path), std::nullopt};
    w.Press(w.form->Control<"Button1">());
    // The empty directory must go first, as a file of the same name cannot be written while it
    // stands.
    std::filesystem::remove(path);
    dir.Write("was-a-folder", "now a file");
    w.Press(w.form->Control<"Button1">());
    EXPECT_EQ(w.dialogs.folderRequests[1].Selected, QString());
}

// The root has no parent to show. Its instruction is a single "/", neither empty nor doubled by
// the slash that other parents get at their end.
TEST(AddFolder, TheRootIsAddedAsReturnedAndIsItsOwnInstruction) {
    test::Window w;
    w.dialogs.folderAnswers = {QStringLiteral("/"), std::nullopt};
    w.Press(w.form->Control<"Button1">());
    EXPECT_EQ(w.Folders(), QStringList({QStringLiteral("/")}));
    w.Press(w.form->Control<"Button1">());
    EXPECT_EQ(w.dialogs.folderRequests[1].Instruction, QStringLiteral("/"));
    EXPECT_EQ(w.dialogs.folderRequests[1].Selected, QStringLiteral("/"));
}

// What the next add shows comes from the last pick and not from the list, so emptying the list
// with the delete button leaves it as it was.
TEST(AddFolder, RemovingEntriesDoesNotChangeWhatTheNextAddShows) {
    test::TempDir dir;
    test::Window w;
    w.dialogs.folderAnswers = {Q(dir.Path()), std::nullopt};
    w.Press(w.form->Control<"Button1">());
    Select(w.form->Control<"ListBox1">(), 0);
    w.Press(w.form->Control<"Button5">());
    ASSERT_TRUE(w.Folders().isEmpty());
    w.Press(w.form->Control<"Button1">());
    EXPECT_EQ(w.dialogs.folderRequests[1].Selected, Q(dir.Path()));
}

TEST(AddFolder, AVeryLongListTakesOneMore) {
    test::TempDir dir;
    test::Window w;
    QStringList many;
    for (int i = 0; i < 20000; ++i)
        many << QStringLiteral("/music/%1").arg(i);
    w.form->Control<"ListBox1">()->addItems(many);
    // Selects the last of the 20000 entries, so that the delete further down shows whether the add
    // moved the selection.
    Select(w.form->Control<"ListBox1">(), 19999);
    w.dialogs.folderAnswers = {Q(dir.Path())};
    w.Press(w.form->Control<"Button1">());
    ASSERT_EQ(w.form->Control<"ListBox1">()->count(), 20001);
    EXPECT_EQ(w.form->Control<"ListBox1">()->item(20000)->text(), Q(dir.Path()));
    // Row 19999 is still the selected one, so the delete takes the old last entry and the new one
    // moves up from row 20000 to 19999. Had the add selected the new entry, the check on item
    // 19999 would fail.
    w.Press(w.form->Control<"Button5">());
    EXPECT_EQ(w.form->Control<"ListBox1">()->count(), 20000);
    EXPECT_EQ(w.form->Control<"ListBox1">()->item(19999)->text(), Q(dir.Path()));
}

// An entry wider than the list scrolls into view, whichever row it is.
TEST(AddFolder, ALongEntryGetsAHorizontalScrollBarThatReachesItsEnd) {
    test::Window w;
    w.form->show();
    QScrollBar* bar = w.form->Control<"ListBox1">()->horizontalScrollBar();
    w.form->Control<"ListBox1">()->addItem(QStringLiteral("/short"));
    // An item view puts off its layout until events are processed; before that the scroll range
    // says nothing about the new entry.
    QCoreApplication::processEvents();
    EXPECT_EQ(bar->maximum(), 0) << "nothing to scroll";
    // The text is 81 characters long: 7 in front, 60 times "x" and 14 at the end, which is meant
    // to be wider than the list.
    const QString along = QStringLiteral("/music/") + QString(60, QLatin1Char('x')) +
                          QStringLiteral("/the end of it");
    w.form->Control<"ListBox1">()->addItem(along);
    EXPECT_TRUE(test::WaitFor([&] { return bar->maximum() > 0; }));
    const int textWidth = w.form->Control<"ListBox1">()->fontMetrics().horizontalAdvance(along);
    // The furthest scroll position plus the visible width is the width that can be reached. If it
    // were smaller than the text, the end of the entry could never be seen.
    EXPECT_GE(bar->maximum() + w.form->Control<"ListBox1">()->viewport()->width(), textWidth);
    w.form->Control<"ListBox1">()->setCurrentRow(1);
    // takeItem() hands the item over to the caller, so it has to be deleted here. The range
    // shrinks only with a later layout, hence the wait that follows.
    delete w.form->Control<"ListBox1">()->takeItem(1);
    EXPECT_TRUE(test::WaitFor([&] { return bar->maximum() == 0; })) << "gone with the entry";
}

// Delete goes by the selection alone. Acting on the current row would remove "/b", which the user
// does not see marked. Nothing is said about it either: no message box comes up.
TEST(DeleteFolder, WithNothingSelectedNothingChangesEvenWithACurrentRow) {
    test::Window w;
    w.form->Control<"ListBox1">()->addItems({QStringLiteral("/a"), QStringLiteral("/b")});
    // The keyboard can leave a current row that is not selected.
    w.form->Control<"ListBox1">()->selectionModel()->setCurrentIndex(
        w.form->Control<"ListBox1">()->model()->index(1, 0), QItemSelectionModel::NoUpdate);
    w.Press(w.form->Control<"Button5">());
    EXPECT_EQ(w.Folders(), QStringList({QStringLiteral("/a"), QStringLiteral("/b")}));
    EXPECT_TRUE(w.boxes.boxes.empty());
}

// Row 1 of a, b, b, c is removed by its position: a removal by text would take both "/b" entries
// and leave only two.
TEST(DeleteFolder, RemovesTheSelectedEntryAndLeavesNothingSelected) {
    test::Window w;
    w.form->Control<"ListBox1">()->addItems(
        {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/b"), QStringLiteral("/c")});
    Select(w.form->Control<"ListBox1">(), 1);
    w.Press(w.form->Control<"Button5">());
    EXPECT_EQ(w.Folders(),
              QStringList({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
    // The neighbour that moves into the gap must not become selected, or a second press would
    // delete a folder the user never chose.
    EXPECT_EQ(SelectedRow(w.form->Control<"ListBox1">()), -1);
    // So a second press does nothing.
    w.Press(w.form->Control<"Button5">());
    EXPECT_EQ(w.Folders().size(), 3);

    // Down from the top again after a removal selects the first entry.
    w.form->Control<"ListBox1">()->setFocus();
    // The current row has to be reset along with the selection. If it had stayed at 1, Down would
    // go on to row 2 instead of the first entry.
    QTest::keyClick(w.form->Control<"ListBox1">(), Qt::Key_Down);
    EXPECT_EQ(SelectedRow(w.form->Control<"ListBox1">()), 0);

    // The last entry out leaves an empty list; the folder on disk is not touched.
    for (int i = 0; i < 3; ++i) {
        // Each removal leaves nothing selected, so row 0 has to be selected again before every
        // press.
        Select(w.form->Control<"ListBox1">(), 0);
        w.Press(w.form->Control<"Button5">());
    }
    EXPECT_TRUE(w.Folders().isEmpty());
    EXPECT_TRUE(w.boxes.boxes.empty());
}

// The text of Edit1 goes into the request as it stands, even though it is a Windows path that
// names nothing here, and the cancelled dialog leaves it in place.
TEST(ChooseGameFile, TheDialogIsAskedWithEdit1TheFiltersAndTheBatchFilterFirst) {
    test::Window w;
    w.dialogs.fileAnswers = {std::nullopt};
    w.Press(w.form->Control<"Button2">());
    ASSERT_EQ(w.dialogs.fileRequests.size(), 1u);
    const auto& asked = w.dialogs.fileRequests[0];
    EXPECT_EQ(asked.FileName, QStringLiteral("c:\\mugen\\mugen.exe"));
    EXPECT_EQ(asked.Filters,
              QStringList({QStringLiteral("MUGEN.exe (*.exe)"),
                           QStringLiteral("batch file (*.bat)"), QStringLiteral("All files (*)")}));
    // Filter indexes count from 0, so 1 is the batch filter, the second of the three.
    EXPECT_EQ(asked.FilterIndex, 1);
    EXPECT_EQ(asked.DefaultExt, QStringLiteral("exe"));
    EXPECT_EQ(w.dialogs.owners[0], w.form.get());
    EXPECT_EQ(w.form->Control<"Edit1">()->text(), QStringLiteral("c:\\mugen\\mugen.exe"));
}

TEST(ChooseGameFile, AnEmptyEdit1OpensWithAnEmptyNameAndACancelKeepsIt) {
    test::Window w;
    w.form->Control<"Edit1">()->clear();
    w.dialogs.fileAnswers = {std::nullopt};
    w.Press(w.form->Control<"Button2">());
    EXPECT_EQ(w.dialogs.fileRequests[0].FileName, QString());
    EXPECT_EQ(w.form->Control<"Edit1">()->text(), QString());
}

// A pick changes two things, the path in Edit1 and the filter used for the next request. A cancel
// changes neither.
TEST(ChooseGameFile, APickSetsEdit1AndTheFilterInUseIsKeptUntilTheNextPick) {
    test::TempDir dir;
    dir.Write("mugen.exe", "MZ");
    dir.Write("game", "#!/bin/sh\n");
    const QString exe = Q(dir / "mugen.exe");
    const QString game = Q(dir / "game");
    test::Window w;
    // The second number of an answer is the filter it was picked under. The requests therefore ask
    // with filter 1 at first, then 0 after the first pick, 0 again after the cancel, and 2 after
    // the second pick.
    w.dialogs.fileAnswers = {TOpenFileAnswer{exe, 0}, std::nullopt, TOpenFileAnswer{game, 2},
                             std::nullopt};
    // Taken before the presses to show that handling a pick does not change the working directory,
    // on which relative paths depend.
    const QString before = QDir::currentPath();

    w.Press(w.form->Control<"Button2">()); // picked under "MUGEN.exe"
    EXPECT_EQ(w.form->Control<"Edit1">()->text(), exe);
    w.Press(w.form->Control<"Button2">()); // cancelled: still "MUGEN.exe", Edit1 kept
    EXPECT_EQ(w.dialogs.fileRequests[1].FilterIndex, 0);
    EXPECT_EQ(w.dialogs.fileRequests[1].FileName, exe);
    EXPECT_EQ(w.form->Control<"Edit1">()->text(), exe);
    w.Press(w.form->Control<"Button2">()); // picked under "All files"
    EXPECT_EQ(w.dialogs.fileRequests[2].FilterIndex, 0) << "a cancel leaves the filter";
    EXPECT_EQ(w.form->Control<"Edit1">()->text(), game);
    w.Press(w.form->Control<"Button2">());
    EXPECT_EQ(w.dialogs.fileRequests[3].FilterIndex, 2);
    EXPECT_EQ(w.dialogs.fileRequests[3].FileName, game);

    EXPECT_EQ(QDir::currentPath(), before);
}

TEST(ChooseGameFile, TheFilterMemoryBelongsToTheRunNotToTheFile) {
    // A new window (a new run) shows the batch filter first again.
    for (int run = 0; run < 2; ++run) {
        // Built anew in each pass. The pick under filter 0 in the first run would show up as index
        // 0 in the second if it were kept anywhere outside the window.
        test::Window w;
        w.dialogs.fileAnswers = {TOpenFileAnswer{QStringLiteral("/bin/true"), 0}};
        w.Press(w.form->Control<"Button2">());
        EXPECT_EQ(w.dialogs.fileRequests[0].FilterIndex, 1) << "run " << run;
    }
}

// Both controls are changed first, so that a save on closing would give different settings and a
// question about unsaved changes would have a reason to appear.
TEST(CloseWindow, CloseEndsTheWindowWithoutAskingOrSaving) {
    test::Window w;
    w.form->Control<"Edit1">()->setText(QStringLiteral("/changed"));
    w.form->Control<"ListBox1">()->addItem(QStringLiteral("/added"));
    ASSERT_TRUE(w.form->isVisible());
    w.Press(w.form->Control<"Button4">());
    EXPECT_FALSE(w.form->isVisible());
    EXPECT_TRUE(w.boxes.boxes.empty());
    // The snapshot holds file names with their contents, so this one comparison covers a rewritten
    // settings file as well as any extra file left beside it.
    EXPECT_EQ(test::Snapshot(w.start.Path()),
              (std::map<std::string, std::string>{{"Setting.dat", test::DesignedSettings}}));
}

TEST(WebsiteLink, AClickOpensTheProjectPageThroughTheDesktop) {
    test::Window w;
    QLabel* link = w.form->Control<"LinkLabel1">();
    // Without a position the click would go to the middle of the label, which may lie beyond the
    // text. A point 8 pixels from the left edge at half height is meant to hit the link itself.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(8, link->height() / 2));
    ASSERT_EQ(w.dialogs.openedUrls.size(), 1u);
    const QUrl url = w.dialogs.openedUrls[0];
    EXPECT_EQ(url, QUrl(QString::fromUtf8(WebsiteAddress)));
    // Takes the domain itself or a name below it. The leading dot in the second test keeps out a
    // different domain that merely ends in the same letters.
    EXPECT_TRUE(url.host() == QStringLiteral("example.com") ||
                url.host().endsWith(QStringLiteral(".example.com")))
        << url.host().toStdString();
    EXPECT_EQ(url.path(), QStringLiteral("/index.html"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItems().size(), 1);
    EXPECT_FALSE(query.queryItemValue(QStringLiteral("yurai")).isEmpty());
    EXPECT_TRUE(w.boxes.boxes.empty());
}

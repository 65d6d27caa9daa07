// "Check stages..." in the folder list's context menu: the dialog's table
// gives every stage of a game of the test's own (stage_tree_support.h) the
// verdict --check-stages gives it, sorts by a column, and points the chosen
// stages at the shuffle and back, leaving a read-only one as it is; the
// kind items mark a kind the game plays none of.
#include "stage_tree_support.h"
#include "test_support.h"
#include "ui/stage_dialog.h"
#include "window_support.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>

namespace {

// The members are built in this order and need it: MakeGameTree fills the folder that game has
// just made, and the window comes last. Destruction runs the other way, so the window is gone
// before the game's folder is removed under it.
struct StagesWindow {
    test::TempDir game;
    std::vector<std::string> folders = stagetree::MakeGameTree(game.Path());
    test::Window w;
    StagesWindow() {
        w.form->Control<"Edit1">()->setText(test::Q(game / "mugen.exe"));
        for (const std::string& folder : folders)
            w.form->Control<"ListBox1">()->addItem(test::Q(folder));
    }
    // Opens the dialog from the menu, with the keyboard.
    TStageDialog* Open() {
        // One keyboard event opens the menu for the list as a whole, so no row has to be found or
        // clicked first. The letter C then picks the command from the open menu.
        QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1),
                              w.form->Control<"ListBox1">()->mapToGlobal(QPoint(1, 1)));
        QCoreApplication::sendEvent(w.form->Control<"ListBox1">(), &key);
        EXPECT_TRUE(w.form->PopupMenu1->isVisible());
        QTest::keyClick(w.form->PopupMenu1, Qt::Key_C);
        // The dialog is found by its object name among the form's children, and is null when it
        // never came up. EXPECT is used because ASSERT can't stand in a function that returns a
        // value; callers therefore have to assert the pointer before they use it.
        auto* dialog = w.form->findChild<TStageDialog*>(QStringLiteral("StageDialog1"));
        EXPECT_TRUE(dialog && dialog->isVisible());
        return dialog;
    }
};

QString Cell(QTableWidget* table, int row, std::size_t column) {
    // Needs a row and column that hold an item, since QTableWidget::item gives null for a cell
    // outside the table.
    return table->item(row, static_cast<int>(column))->text();
}

// Finds a row by the stage's text, because sorting moves rows and an index kept from earlier may
// then mean another stage. The match is exact: "stages\\fixed.def" and "stages/fixed.def" are
// different names here.
int RowOf(QTableWidget* table, const char* stage) {
    for (int r = 0; r < table->rowCount(); ++r)
        if (Cell(table, r, StageColumn) == QString::fromUtf8(stage))
            return r;
    // ADD_FAILURE marks the test as failed but lets it run on, so a value still has to be
    // returned.
    ADD_FAILURE() << "no row for " << stage;
    return -1;
}

// The old selection is dropped first, so that the buttons answer for this one stage whatever was
// chosen before.
void Choose(QTableWidget* table, const char* stage) {
    table->clearSelection();
    table->selectRow(RowOf(table, stage));
}

TEST(StagesDialog, ShowsEveryStagesVerdictAndSortsByAColumn) {
    StagesWindow s;
    TStageDialog* dialog = s.Open();
    ASSERT_TRUE(dialog);
    QTableWidget* table = dialog->StageTable1;
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Check stages - Vintorel"));
    ASSERT_EQ(table->columnCount(), 4);
    EXPECT_EQ(table->horizontalHeaderItem(1)->text(), QStringLiteral("Music named"));
    // The counts must agree before the loop, which uses the row number as an index into kStages.
    ASSERT_EQ(table->rowCount(), static_cast<int>(std::size(stagetree::kStages)));
    // Nothing has been sorted yet, so the rows are expected in the order of kStages. This has to
    // come before the click on the header.
    for (int r = 0; r < table->rowCount(); ++r) {
        const stagetree::TStage& want = stagetree::kStages[r];
        EXPECT_EQ(Cell(table, r, StageColumn), QString::fromUtf8(want.Named));
        EXPECT_EQ(Cell(table, r, VerdictColumn), QString::fromUtf8(want.Verdict)) << want.Named;
        // The table of stages gives a part of the reason, not its whole wording, hence contains;
        // the full cell is printed on failure.
        EXPECT_TRUE(Cell(table, r, ReasonColumn).contains(QString::fromUtf8(want.Reason)))
            << Cell(table, r, ReasonColumn).toStdString();
    }
    EXPECT_EQ(Cell(table, RowOf(table, "stages/Shuffled.def"), MusicColumn),
              QStringLiteral("Sound\\0.MP3"));
    // The four counts add up to the total: 4 + 2 + 11 + 2 = 19.
    EXPECT_EQ(dialog->Summary1->text(),
              QStringLiteral("19 stages: 4 shuffled, 2 fixed, 11 silent, 2 misbehave."));

    // A click on the verdict's header sorts by it.
    QTest::mouseClick(
        table->horizontalHeader()->viewport(), Qt::LeftButton, {},
        QPoint(table->horizontalHeader()->sectionViewportPosition(VerdictColumn) + 5, 5));
    // Neighbours are compared with "not greater" because many of the rows share a verdict; a
    // strict comparison would fail on the first equal pair.
    for (int r = 1; r < table->rowCount(); ++r)
        EXPECT_LE(Cell(table, r - 1, VerdictColumn), Cell(table, r, VerdictColumn));

    // Nothing chosen: neither rewrite.
    table->clearSelection();
    EXPECT_FALSE(dialog->Buttons[PlayShuffledButton]->isEnabled());
    EXPECT_FALSE(dialog->Buttons[RestoreOwnButton]->isEnabled());
    // A shuffled stage has nothing to point.
    Choose(table, "stages/upper.def");
    EXPECT_FALSE(dialog->Buttons[PlayShuffledButton]->isEnabled());
    QTest::mouseClick(dialog->Buttons[CloseStagesButton], Qt::LeftButton);
    // Closing must remove the dialog from the form, not just hide it, or findChild would still see
    // it. The removal need not be done when the click returns, so the test waits for it.
    EXPECT_TRUE(test::WaitFor(
        [&] { return !s.w.form->findChild<TStageDialog*>(QStringLiteral("StageDialog1")); }));
}

TEST(StagesDialog, PointsTheChosenStagesAtTheShuffleAndBack) {
    StagesWindow s;
    TStageDialog* dialog = s.Open();
    ASSERT_TRUE(dialog);
    QTableWidget* table = dialog->StageTable1;
    // The files are read by the folder's spelling on disk, "Stages", while the table's rows go by
    // the spelling shown there, "stages/" or "stages\\". Both spellings are needed below.
    const std::string fixed = s.game / "Stages/fixed.def";
    const std::string blank = s.game / "Stages/blank.def";
    const std::string wav = s.game / "Stages/wav.def";
    // The bytes are kept before anything is pressed; they are the measure both for the untouched
    // file and for the way back.
    const std::map<std::string, std::string> before = {
        {fixed, test::ReadFile(fixed)}, {blank, test::ReadFile(blank)}, {wav, test::ReadFile(wav)}};

    // Two chosen; a third, read-only, is said and left as it is.
    chmod(wav.c_str(), 0444);
    table->clearSelection();
    // In this mode selectRow adds a row to the selection. In the extended mode each call would
    // replace the row chosen before, and only the last stage would be left.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    for (const char* stage : {"stages\\fixed.def", "stages/blank.def", "stages/wav.def"})
        table->selectRow(RowOf(table, stage));
    table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ASSERT_TRUE(dialog->Buttons[PlayShuffledButton]->isEnabled());
    QTest::mouseClick(dialog->Buttons[PlayShuffledButton], Qt::LeftButton);
    // One box for three stages: the two that could be changed are not announced.
    ASSERT_EQ(s.w.boxes.boxes.size(), 1u);
    EXPECT_TRUE(
        s.w.boxes.boxes[0].text.contains(QStringLiteral("is read-only: nothing was changed")))
        << s.w.boxes.boxes[0].text.toStdString();
    EXPECT_EQ(test::ReadFile(wav), before.at(wav));
    for (const char* stage : {"stages\\fixed.def", "stages/blank.def"}) {
        // The row is looked up again after the rewrite instead of relying on the place it had
        // before.
        const int r = RowOf(table, stage);
        EXPECT_EQ(Cell(table, r, VerdictColumn), QStringLiteral("shuffled")) << stage;
        EXPECT_EQ(Cell(table, r, MusicColumn), QStringLiteral("sound/0.mp3")) << stage;
    }
    // Without this, the comparison after the way back would also pass if the file had never been
    // rewritten.
    EXPECT_NE(test::ReadFile(fixed), before.at(fixed));

    // Back, one at a time: each file as it was.
    for (const char* stage : {"stages\\fixed.def", "stages/blank.def"}) {
        Choose(table, stage);
        ASSERT_TRUE(dialog->Buttons[RestoreOwnButton]->isEnabled()) << stage;
        QTest::mouseClick(dialog->Buttons[RestoreOwnButton], Qt::LeftButton);
    }
    EXPECT_EQ(test::ReadFile(fixed), before.at(fixed));
    EXPECT_EQ(test::ReadFile(blank), before.at(blank));
    // The verdict in the open dialog has to follow the file back, without the dialog being opened
    // anew.
    EXPECT_EQ(Cell(table, RowOf(table, "stages\\fixed.def"), VerdictColumn),
              QStringLiteral("fixed"));
    // Still the one box about the read-only stage, so neither restore reported anything.
    EXPECT_EQ(s.w.boxes.boxes.size(), 1u);
}

TEST(StagesDialog, TheKindMenuMarksAKindTheGameDoesntPlay) {
    StagesWindow s;
    s.w.form->Control<"ListBox1">()->setCurrentRow(0);
    s.w.form->ShowFilesKind();
    const QStringList want = {QStringLiteral("mp3 files"), QStringLiteral("ogg files"),
                              QStringLiteral("flac files (the game plays none)"),
                              QStringLiteral("wav files (the game plays none)")};
    // The items are in a fixed order, mp3, ogg, flac, wav, and the wanted texts follow it.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(s.w.form->FilesKind1[static_cast<std::size_t>(i)]->text(), want[i]);
    // A game whose configuration can't be read marks nothing.
    s.w.form->Control<"Edit1">()->setText(QStringLiteral("c:\\mugen\\mugen.exe"));
    // The texts are brought up to date by this call, so it is repeated after the path has changed.
    s.w.form->ShowFilesKind();
    // Item 3 carried the mark a moment ago, so this also shows that a mark is taken off again and
    // doesn't stick.
    EXPECT_EQ(s.w.form->FilesKind1[3]->text(), QStringLiteral("wav files"));
}

} // namespace

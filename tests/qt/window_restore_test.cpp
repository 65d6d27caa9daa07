// "Restore former names" in the folder list's context menu: the ticks of the
// window keep the record; the menu restores the selected folder after a
// question, and refuses while a game is being watched.
#include "test_support.h"
#include "window_support.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
using Folder = std::map<std::string, std::string>;

QString Q(const std::string& s) {
    return QFile::decodeName(QByteArray::fromStdString(s));
}

// A folder of mp3 files named after their bytes.
std::string Music(const test::TempDir& root, const std::string& name) {
    const std::string dir = root / name;
    mkdir(dir.c_str(), 0755);
    for (const char* song : {"Alpha.mp3", "Beta.MP3", "Gamma.mp3"})
        test::WriteFile(dir + "/" + song, std::string(song));
    return dir;
}

Folder Original() {
    return {{"Alpha.mp3", "Alpha.mp3"}, {"Beta.MP3", "Beta.MP3"}, {"Gamma.mp3", "Gamma.mp3"}};
}

// A right click on row of the folder list.
void RightClick(QListWidget* list, int row) {
    QWidget* viewport = list->viewport();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
}

struct Questions {
    std::vector<QString> asked;
    bool answer = true;
    QuestionHandler previous;
    Questions() {
        previous = SetQuestionHandler([this](const QString&, const QString& text) {
            asked.push_back(text);
            return answer;
        });
    }
    ~Questions() { SetQuestionHandler(previous); }
};
} // namespace

TEST(RestoreMenu, RestoresTheFolderUnderTheClickAfterAQuestionAndNotWhileTheGameRuns) {
    test::TempDir root;
    const std::string first = Music(root, "First");
    const std::string second = Music(root, "Second");
    test::Window w;
    w.form->Control<"ListBox1">()->addItem(Q(first));
    w.form->Control<"ListBox1">()->addItem(Q(second));
    Questions questions;

    // Ticks while a game is watched: both folders numbered, on record.
    w.form->GameWatch->MugenExited.store(false);
    w.form->Timer1Timer(nullptr);
    w.form->Timer1Timer(nullptr);
    ASSERT_TRUE(test::Exists(second + "/0.mp3"));

    // The click selects the row under it and opens the menu there.
    RightClick(w.form->Control<"ListBox1">(), 1);
    ASSERT_TRUE(w.form->PopupMenu1->isVisible());
    EXPECT_EQ(w.form->Control<"ListBox1">()->currentRow(), 1);
    EXPECT_TRUE(w.form->MenuItem<"RestoreFormerNames1">()->isEnabled());
    QTest::keyClick(w.form->PopupMenu1, Qt::Key_R);
    ASSERT_EQ(w.boxes.boxes.size(), 1u);
    EXPECT_EQ(w.boxes.boxes[0].text,
              QStringLiteral("Former names can't be restored while the game runs."));
    EXPECT_TRUE(questions.asked.empty());
    EXPECT_TRUE(test::Exists(second + "/0.mp3"));

    // The game has ended. "No" leaves everything as it is.
    w.form->GameWatch->MugenExited.store(true);
    questions.answer = false;
    w.form->MenuItem<"RestoreFormerNames1">()->trigger();
    ASSERT_EQ(questions.asked.size(), 1u);
    EXPECT_EQ(questions.asked[0], QStringLiteral("Give the music files in \"%1\" the names they "
                                                 "had before they were shuffled?")
                                      .arg(Q(second)));
    EXPECT_EQ(w.boxes.boxes.size(), 1u);
    EXPECT_TRUE(test::Exists(second + "/0.mp3"));

    // "Yes" restores that folder only, and says so.
    questions.answer = true;
    w.form->MenuItem<"RestoreFormerNames1">()->trigger();
    EXPECT_EQ(test::Snapshot(second), Original());
    EXPECT_TRUE(test::Exists(first + "/0.mp3"));
    ASSERT_EQ(w.boxes.boxes.size(), 2u);
    EXPECT_EQ(w.boxes.boxes[1].kind, TBoxKind::Plain);
    EXPECT_EQ(w.boxes.boxes[1].text,
              QStringLiteral("3 files in \"%1\" got their former names back.").arg(Q(second)));
}

TEST(RestoreMenu, KeptFilesAreListedWithTheirReasonAndWithNothingSelectedTheCommandIsOff) {
    test::TempDir root;
    const std::string music = Music(root, "Music");
    test::Window w;
    w.form->Control<"ListBox1">()->addItem(Q(music));
    Questions questions;
    w.form->GameWatch->MugenExited.store(false);
    w.form->Timer1Timer(nullptr);
    w.form->GameWatch->MugenExited.store(true);
    // Someone else's file took a former name meanwhile.
    test::WriteFile(music + "/Alpha.mp3", "someone else's");
    const Folder shuffled = test::Snapshot(music);

    // The menu key opens the menu for the selected row; with nothing
    // selected, the command is there but off.
    w.form->Control<"ListBox1">()->selectionModel()->clear();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1),
                          w.form->Control<"ListBox1">()->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(w.form->Control<"ListBox1">(), &key);
    ASSERT_TRUE(w.form->PopupMenu1->isVisible());
    EXPECT_FALSE(w.form->MenuItem<"RestoreFormerNames1">()->isEnabled());
    w.form->PopupMenu1->hide();

    w.form->Control<"ListBox1">()->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    QCoreApplication::sendEvent(w.form->Control<"ListBox1">(), &key);
    ASSERT_TRUE(w.form->MenuItem<"RestoreFormerNames1">()->isEnabled());
    QTest::keyClick(w.form->PopupMenu1, Qt::Key_R);
    ASSERT_EQ(w.boxes.boxes.size(), 1u);
    std::string alpha;
    for (const auto& [name, bytes] : shuffled)
        if (bytes == "Alpha.mp3")
            alpha = name;
    EXPECT_EQ(w.boxes.boxes[0].text,
              QStringLiteral("2 files in \"%1\" got their former names back.\n\nKept:\n%2: "
                             "\"Alpha.mp3\" is taken by another file")
                  .arg(Q(music), Q(alpha)));
    EXPECT_EQ(test::ReadFile(music + "/Alpha.mp3"), "someone else's");
}

// The kind items of the folder list's context menu: they show the selected
// entry's kind and rewrite the entry for another, which "&Save" keeps and
// the next tick shuffles.
#include "test_support.h"
#include "window_support.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// A right click on row of the folder list.
void RightClick(QListWidget* list, int row) {
    QWidget* viewport = list->viewport();
    const QPoint at = list->visualItemRect(list->item(row)).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QCoreApplication::sendEvent(viewport, &event);
}

struct Item {
    const char* name;
    const char* caption;
};
constexpr Item kItems[] = {{"Mp3Files1", "mp3 files"},
                           {"OggFiles1", "ogg files"},
                           {"FlacFiles1", "flac files"},
                           {"WavFiles1", "wav files"}};

QAction* ItemNamed(TForm1& form, const char* name) {
    return form.PopupMenu1->findChild<QAction*>(QString::fromUtf8(name));
}

// The item checked in the menu, or "" when none is.
std::string Checked(TForm1& form) {
    std::string checked;
    for (const Item& item : kItems)
        if (ItemNamed(form, item.name)->isChecked())
            checked += item.name;
    return checked;
}
} // namespace

TEST(KindMenu, TheItemsShowAndSetTheSelectedEntrysKind) {
    test::TempDir root;
    const std::string music = root / "Music";
    mkdir(music.c_str(), 0755);
    for (const char* song : {"a.ogg", "B.OGG", "c.mp3"})
        test::WriteFile(music + "/" + song, song);
    test::Window w;
    TForm1& form = *w.form;
    form.Control<"ListBox1">()->addItem(test::Q(music));
    form.Control<"ListBox1">()->addItem(test::Q(root / "Other/*.ogg"));
    form.Control<"ListBox1">()->addItem(test::Q(root / "Other/*.aac"));

    // Four radio items below "Restore former names", in this order.
    const QList<QAction*> actions = form.PopupMenu1->actions();
    // Then a separator and "Check stages...".
    ASSERT_EQ(actions.size(), 8);
    EXPECT_TRUE(actions[1]->isSeparator());
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kItems[i].name);
        ASSERT_EQ(actions[2 + i], ItemNamed(form, kItems[i].name));
        EXPECT_EQ(actions[2 + i]->text(), QString::fromUtf8(kItems[i].caption));
        EXPECT_TRUE(actions[2 + i]->isCheckable());
    }

    // Each entry's kind is checked when the menu opens on it; none for a
    // mask of no known kind.
    const std::pair<int, const char*> shown[] = {{0, "Mp3Files1"}, {1, "OggFiles1"}, {2, ""}};
    for (const auto& [row, checked] : shown) {
        RightClick(form.Control<"ListBox1">(), row);
        ASSERT_TRUE(form.PopupMenu1->isVisible());
        EXPECT_EQ(Checked(form), checked) << "row " << row;
        EXPECT_TRUE(ItemNamed(form, "WavFiles1")->isEnabled());
        form.PopupMenu1->hide();
    }

    // An item rewrites the selected entry, and only that one.
    RightClick(form.Control<"ListBox1">(), 2);
    ItemNamed(form, "WavFiles1")->trigger();
    EXPECT_EQ(w.Folders()[2], test::Q(root / "Other/*.wav"));
    form.PopupMenu1->hide();
    RightClick(form.Control<"ListBox1">(), 1);
    ItemNamed(form, "Mp3Files1")->trigger();
    EXPECT_EQ(w.Folders()[1], test::Q(root / "Other"));
    form.PopupMenu1->hide();
    RightClick(form.Control<"ListBox1">(), 0);
    ItemNamed(form, "FlacFiles1")->trigger();
    EXPECT_EQ(w.Folders()[0], test::Q(music + "/*.flac"));
    ItemNamed(form, "OggFiles1")->trigger();
    EXPECT_EQ(w.Folders(), (QStringList{test::Q(music + "/*.ogg"), test::Q(root / "Other"),
                                        test::Q(root / "Other/*.wav")}));
    form.PopupMenu1->hide();
    RightClick(form.Control<"ListBox1">(), 0);
    EXPECT_EQ(Checked(form), "OggFiles1");
    form.PopupMenu1->hide();

    // With nothing selected the items are there but off.
    form.Control<"ListBox1">()->selectionModel()->clear();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(1, 1),
                          form.Control<"ListBox1">()->mapToGlobal(QPoint(1, 1)));
    QCoreApplication::sendEvent(form.Control<"ListBox1">(), &key);
    ASSERT_TRUE(form.PopupMenu1->isVisible());
    for (const Item& item : kItems)
        EXPECT_FALSE(ItemNamed(form, item.name)->isEnabled()) << item.name;
    EXPECT_EQ(Checked(form), "");
    form.PopupMenu1->hide();

    // "&Save" keeps the entries as they stand.
    w.Press(form.Control<"Button3">());
    const std::string saved = test::ReadFile(w.start / "Setting.dat");
    EXPECT_NE(saved.find(music + "/*.ogg\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find(root / "Other/*.wav"), std::string::npos) << saved;

    // The ticks shuffle the kind the entry names.
    delete form.Control<"ListBox1">()->takeItem(2);
    delete form.Control<"ListBox1">()->takeItem(1);
    form.GameWatch->MugenExited.store(false);
    form.Timer1Timer(nullptr);
    const auto files = test::Snapshot(music);
    EXPECT_EQ(files.count("0.ogg") + files.count("1.ogg"), 2u);
    EXPECT_EQ(files.at("c.mp3"), "c.mp3");
    form.GameWatch->MugenExited.store(true);
}

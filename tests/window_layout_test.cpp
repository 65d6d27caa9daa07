// The window as laid out: each control's place and size against the designed
// table, read off a rendering of the window offscreen, and the window's
// keyboard behaviour.
#include "test_support.h"
#include "ui/website.h"
#include "ui/window_font.h"
#include "widgets/spin_edit.h"
#include "window_support.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Checks the settings window's layout, look and keyboard handling against fixed expectations.
// Table pairs object names with rectangles, and the layout tests find controls by those names, so
// renaming a control breaks them just as moving it does. Tests that need a window build their own
// test::Window, so rows added or text changed in one can't reach the next. The keyboard tests go
// through ActiveWindow, which waits for activation before keys are sent; they script folder
// choices in w.dialogs and read the shown messages from w.boxes.
struct Placed {
    const char* name;
    QRect rect;
};

// left, top, width x height in device-independent pixels.
const Placed Table[] = {
    {"Label1", {16, 16, 188, 13}},      {"ListBox1", {8, 35, 241, 235}},
    {"Button1", {120, 276, 65, 25}},    {"Button5", {184, 276, 65, 25}},
    {"Label2", {272, 20, 106, 13}},     {"Edit1", {384, 17, 209, 21}},
    {"Button2", {594, 15, 33, 25}},     {"Label3", {272, 60, 93, 13}},
    {"CSpinEdit1", {384, 57, 105, 22}}, {"Label4", {495, 60, 40, 13}},
    {"Label5", {272, 85, 379, 13}},     {"Memo1", {264, 180, 387, 126}},
    {"Bevel1", {16, 316, 641, 6}},      {"Label6", {20, 330, 129, 13}},
    {"LinkLabel1", {155, 330, 63, 17}}, {"Button6", {368, 324, 105, 25}},
    {"Button3", {495, 324, 75, 25}},    {"Button4", {576, 324, 75, 25}},
};

} // namespace

TEST(Layout, TheRenderedWindowHasEveryControlWhereTheTableSays) {
    test::Window w;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    // grab() paints the widget and its children into a pixmap, so nothing lying over the window on
    // the desktop gets into the picture.
    const QPixmap shot = w.form->grab();
    // Set VINTOREL_SCREENSHOT to a file path to keep the rendering for a look by eye; the checks
    // run the same either way.
    if (const char* out = getenv("VINTOREL_SCREENSHOT"))
        shot.save(QString::fromLocal8Bit(out));
    // The pixmap is counted in device pixels. At a pixel ratio of 2 it is 1342 x 714, and dividing
    // by the ratio gives back 671 x 357, so the check also holds on a scaled display.
    EXPECT_EQ(shot.deviceIndependentSize().toSize(), QSize(671, 357));
    EXPECT_EQ(w.form->size(), QSize(671, 357));

    for (const Placed& p : Table) {
        auto* c = w.form->findChild<QWidget*>(QLatin1String(p.name));
        // Fatal, since the lines below dereference the pointer.
        ASSERT_NE(c, nullptr) << p.name;
        EXPECT_TRUE(c->isVisible()) << p.name;
        // A widget's position is relative to its parent, so the table's numbers are window
        // coordinates only for direct children of the form.
        EXPECT_EQ(c->parentWidget(), w.form.get()) << p.name;
        // Only plain-text labels get the looser rule. A label with another text format is held to
        // its exact rectangle, like the rest of the controls.
        if (auto* label = qobject_cast<QLabel*>(c); label && label->textFormat() == Qt::PlainText) {
            // Labels size themselves to their text: at the designed place, at
            // least the designed size, and never cutting their text.
            EXPECT_EQ(c->pos(), p.rect.topLeft()) << p.name;
            EXPECT_GE(c->width(), p.rect.width()) << p.name;
            EXPECT_GE(c->height(), p.rect.height()) << p.name;
            EXPECT_GE(c->width(), label->sizeHint().width()) << p.name;
        } else {
            EXPECT_EQ(c->geometry(), p.rect) << p.name;
        }
    }
}

// Tests the room each label's text wants, not the room the label has. Label2 starts at x = 272 and
// Edit1 at 384 on the same line, so the hint may grow from 106 to 112 pixels wide (272 to 383); at
// 113 the two rectangles share a column and the test fails.
TEST(Layout, NoLabelRunsIntoAnotherControlOrOutOfTheWindow) {
    test::Window w;
    const QRect client = w.form->rect();
    // Direct children share the form's coordinates, so their rectangles can be compared without
    // mapping. Labels nested inside other controls are left out.
    for (auto* label : w.form->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const QRect text(label->pos(), label->sizeHint());
        EXPECT_TRUE(client.contains(text)) << label->objectName().toStdString();
        for (auto* other : w.form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != label && other->isVisible()) {
                EXPECT_FALSE(text.intersects(other->geometry()))
                    << label->objectName().toStdString() << " runs into "
                    << other->objectName().toStdString();
            }
        }
    }
}

// Guards against a layout manager or anchors creeping in: the window can be resized, yet the
// controls keep their designed coordinates.
TEST(Layout, ResizingTheWindowMovesNoControl) {
    test::Window w;
    EXPECT_EQ(w.form->windowTitle(), QStringLiteral("Settings - Vintorel"));
    const Qt::WindowFlags flags = w.form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    // A window of fixed size has equal minimum and maximum sizes.
    EXPECT_NE(w.form->minimumSize(), w.form->maximumSize()) << "sizable";
    // One size larger than the designed 671 x 357 and one smaller. At 300 x 200 Button4, at (576,
    // 324), lies wholly outside the window and must still stay there.
    for (const QSize size : {QSize(1000, 700), QSize(300, 200)}) {
        w.form->resize(size);
        // Lets pending resize and layout events run first; otherwise a control that moves late
        // would be read at its old place.
        QCoreApplication::processEvents();
        for (const Placed& p : Table) {
            auto* c = w.form->findChild<QWidget*>(QLatin1String(p.name));
            EXPECT_EQ(c->pos(), p.rect.topLeft()) << p.name << " at " << size.width();
            // Label sizes follow their text and font, so for labels only the position is compared.
            if (!qobject_cast<QLabel*>(c)) {
                EXPECT_EQ(c->size(), p.rect.size()) << p.name << " at " << size.width();
            }
        }
    }
}

TEST(Layout, OneFontAndTheButtonFaceColour) {
    test::Window w;
    const QFont font = w.form->font();
    EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());
    if (QFontInfo(font).family() == QStringLiteral("Tahoma")) {
        EXPECT_EQ(font.pointSize(), 8);
    }
    // The search is recursive, so it also covers widgets inside compound controls, which could
    // otherwise keep a font of their own.
    for (auto* c : w.form->findChildren<QWidget*>())
        EXPECT_EQ(c->font(), font) << c->objectName().toStdString();

    const QPalette face = w.form->palette();
    EXPECT_EQ(face.color(QPalette::Window), face.color(QPalette::Button));
    EXPECT_TRUE(w.form->autoFillBackground());
    // Base is the colour a text edit paints behind its text. Matching it to the button face makes
    // the note look like part of the window.
    EXPECT_EQ(w.form->Memo1->palette().color(QPalette::Base), face.color(QPalette::Button));
}

TEST(Layout, WinesTahomaStandsInAtTheDesignedSize) {
    if (!QFileInfo::exists(QString::fromUtf8(WineTahomaPath)))
        GTEST_SKIP() << "fonts-wine is not installed";
    test::Window w;
    const QFontInfo font(w.form->font());
    EXPECT_EQ(font.family(), QStringLiteral("Tahoma"));
    EXPECT_EQ(font.pointSize(), 8);
    // 8 points at 96 dots per inch are 8 * 96 / 72 = 10.67 pixels, which rounds to 11.
    EXPECT_EQ(font.pixelSize(), 11);
    // "file" ends short of its edit box.
    const int text = QFontMetrics(w.form->font()).horizontalAdvance(w.form->Label2->text());
    // With Label2 at 272 and Edit1 at 384, the text may be at most 110 pixels wide, which leaves a
    // gap of 2.
    EXPECT_LE(w.form->Label2->x() + text, w.form->Edit1->x() - 2);
}

// Checks FittedToDesign from both sides: the font it returns must be small enough for the designed
// widths, and no smaller than they demand.
TEST(Layout, AStandInFontIsFittedToTheDesignedWidths) {
    const struct {
        const char* text;
        int width;
    } designed[] = {
        {"Target Folder(s) to randomise mp3 files", 188},
        {"MUGEN application file", 106},
        {"Randomise Interval", 93},
        {"Seconds", 40},
        {"Note : If you use SSD, too short interval may cause shortening your disk's life. ", 379},
        {"Visit website", 63},
    };
    // True only if each text fits its width; one that is too wide is enough to refuse the font.
    auto fits = [&](const QFont& f) {
        const QFontMetrics metrics(f);
        for (const auto& d : designed)
            if (metrics.horizontalAdvance(QString::fromUtf8(d.text)) > d.width)
                return false;
        return true;
    };
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}) {
        QFont wide{QString::fromUtf8(family)};
        wide.setPointSize(8);
        const QFont fitted = FittedToDesign(wide);
        // Read through QFontInfo because QFont::pixelSize() gives -1 for a font whose size was set
        // in points.
        const int px = QFontInfo(fitted).pixelSize();
        // Fitting may shrink a font but never enlarge it.
        EXPECT_LE(px, QFontInfo(wide).pixelSize()) << family;
        // At 8 pixels the texts may still be too wide, so the fit is demanded only above that
        // size.
        if (px > 8) {
            EXPECT_TRUE(fits(fitted)) << family << " at " << px;
        }
        // If the font was shrunk, one pixel more must be too much. Shrunk from 11 to 9, for
        // instance, 9 must fit and 10 must not. A font left at its own size has nothing to prove
        // here.
        if (px < QFontInfo(wide).pixelSize()) {
            QFont larger = fitted;
            larger.setPixelSize(px + 1);
            EXPECT_FALSE(fits(larger)) << family << ": " << px << " is not the largest";
        }
    }
}

TEST(Layout, Memo1HoldsTheElevenLinesExactly) {
    test::Window w;
    // Compared character for character, so the double space in the first line and the spaces at
    // some line ends count; an editor that trims them breaks the test.
    const QStringList expected = {
        QStringLiteral("All mp3 files in left  directories are "),
        QStringLiteral("automatically renamed in \"0.mp3\", \"1.mp3\",... every interval times."),
        QStringLiteral("Setting MUGEN stage-def file's BGMusic to \"0.mp3\" and so, "),
        QStringLiteral("You can virtually randomise stage's music."),
        QStringLiteral("WARNING"),
        QStringLiteral("- Once rename function runs, mp3 files completely lost their initial "),
        QStringLiteral("filename and cannot undo. "),
        QStringLiteral("- Music won't be renamed as long as MUGEN plays it"),
        QStringLiteral("(including when music loops)."),
        QString(),
        QString(),
    };
    QPlainTextEdit* memo = w.form->Memo1;
    EXPECT_EQ(memo->toPlainText().split(QLatin1Char('\n')), expected);
    // toPlainText() joins the blocks with newlines, so the two empty strings at the end stand for
    // two empty last lines, not for one trailing newline.
    EXPECT_EQ(memo->document()->blockCount(), 11);
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // The note can be typed in, which is why the accelerator test below also checks that its text
    // stays the same.
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_TRUE(memo->focusPolicy() & Qt::TabFocus);
}

TEST(Layout, TheOtherControlsAsDesigned) {
    test::Window w;
    // Bevel1: one etched line along the top of its box, nothing below it.
    const QImage bevel = w.form->Bevel1->grab().toImage();
    const QColor face = w.form->palette().color(QPalette::Window);
    auto row = [&](int y) { return bevel.pixelColor(bevel.width() / 2, y * bevel.height() / 6); };
    EXPECT_NE(row(0), face);
    EXPECT_EQ(row(3), face);
    EXPECT_EQ(row(5), face);

    // ListBox1: single selection, unsorted, rows 13 pixels high.
    QListWidget* list = w.form->ListBox1;
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // Added in reverse alphabetical order, so a sorting list would put "/a" first.
    list->addItems({QStringLiteral("/b"), QStringLiteral("/a")});
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("/b"));
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), 13);

    // Edit1: the designed path, no length limit.
    EXPECT_EQ(w.form->Edit1->text(), QStringLiteral("c:\\mugen\\mugen.exe"));
    // 100,000 characters, well past the 32767 a QLineEdit allows unless its limit is raised; with
    // that default the text would come back cut.
    const QString longPath = QStringLiteral("/x").repeated(50000);
    w.form->Edit1->setText(longPath);
    EXPECT_EQ(w.form->Edit1->text(), longPath);

    // LinkLabel1: the one anchor, not a tab stop.
    EXPECT_EQ(
        w.form->LinkLabel1->text(),
        QStringLiteral("<a href=\"%1\">Visit website</a>").arg(QString::fromUtf8(WebsiteAddress)));
    EXPECT_FALSE(w.form->LinkLabel1->focusPolicy() & Qt::TabFocus);
    // With this off, QLabel emits linkActivated instead of opening the address itself, which
    // leaves the opening to the program.
    EXPECT_FALSE(w.form->LinkLabel1->openExternalLinks());

    // Label6: a one-line credit.
    EXPECT_FALSE(w.form->Label6->text().isEmpty());
    EXPECT_FALSE(w.form->Label6->text().contains(QLatin1Char('\n')));
    EXPECT_FALSE(w.form->Label6->wordWrap());

    // The icon, from the program's own resources.
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(48, 48)));
    EXPECT_FALSE(w.form->windowIcon().isNull());
}

TEST(Layout, EveryControlHasAnAccessibleName) {
    test::Window w;
    const struct {
        const char* name;
        const char* accessible;
    } names[] = {
        {"ListBox1", "Target Folder(s) to randomise mp3 files"},
        {"Button1", "Add..."},
        {"Button5", "Delete"},
        {"Edit1", "MUGEN application file"},
        {"CSpinEdit1", "Randomise Interval"},
        {"Button3", "Save"},
        {"Button4", "Close"},
        {"Button6", "Launch MUGEN"},
        {"LinkLabel1", "Visit website"},
        {"Label4", "Seconds"},
    };
    for (const auto& n : names) {
        auto* c = w.form->findChild<QWidget*>(QLatin1String(n.name));
        ASSERT_NE(c, nullptr) << n.name;
        EXPECT_EQ(c->accessibleName(), QString::fromUtf8(n.accessible)) << n.name;
    }
    // The list above pins exact names for some controls. This loop asks only that none in the
    // table is nameless, the memo and the bevel included.
    for (const Placed& p : Table) {
        auto* c = w.form->findChild<QWidget*>(QLatin1String(p.name));
        EXPECT_FALSE(c->accessibleName().isEmpty()) << p.name;
    }
}

namespace {

// A shown, active window: keys go where the user's would.
struct ActiveWindow : test::Window {
    // Without an active window QApplication::focusWidget() can be null and the key tests would
    // have no target.
    ActiveWindow() {
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // The control that holds the focus, seen through compound controls.
    QString Focused() const {
        // Climbs from the focused widget to the direct child of the form that contains it, so an
        // editor inside CSpinEdit1 counts as "CSpinEdit1". Empty when nothing has the focus or the
        // form itself has it.
        for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
            if (f->parentWidget() == form.get())
                return f->objectName();
        return {};
    }
};

} // namespace

// Ten Tabs from ListBox1 visit the nine other stops and come back to it, which shows that the
// chain is closed. Memo1 in the middle also shows that Tab leaves the note and isn't typed into
// it.
TEST(Keyboard, TabWalksTheControlsInTheDesignedOrder) {
    ActiveWindow w;
    w.form->ListBox1->setFocus();
    QStringList order{w.Focused()};
    for (int i = 0; i < 10; ++i) {
        // The focused widget is asked for anew each time, since the Tab before has moved it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << w.Focused();
    }
    EXPECT_EQ(order,
              QStringList(
                  {QStringLiteral("ListBox1"), QStringLiteral("Button1"), QStringLiteral("Button2"),
                   QStringLiteral("CSpinEdit1"), QStringLiteral("Memo1"), QStringLiteral("Button3"),
                   QStringLiteral("Button4"), QStringLiteral("Edit1"), QStringLiteral("Button5"),
                   QStringLiteral("Button6"), QStringLiteral("ListBox1")}));
}

TEST(Keyboard, TheFocusedFolderListShowsAFrameThatIsNoSelection) {
    ActiveWindow w;
    QListWidget* list = w.form->ListBox1;
    // Grabs the viewport only, so the pictures compare the rows' area and not the frame around the
    // list.
    auto shot = [&] { return list->viewport()->grab().toImage(); };
    auto focus = [&](QWidget* target) {
        // Gives the focus as the Tab key would, because a style may draw its focus mark only for
        // keyboard focus.
        target->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(test::WaitFor([&] { return target->hasFocus(); }));
    };

    focus(w.form->Button1);
    const QImage emptyWithout = shot();
    focus(list);
    EXPECT_NE(shot(), emptyWithout) << "the focus is seen in the empty list";

    list->addItems({QStringLiteral("/music/a"), QStringLiteral("/music/b")});
    // Lays the rows out now, not on a later event, so both pictures and the row's rectangle below
    // show the finished list.
    list->doItemsLayout();
    focus(w.form->Button1);
    const QImage without = shot();
    focus(list);
    const QImage with = shot();
    // Row 0 is current without being selected. The two are separate states, and the frame must not
    // be mistaken for a choice of folder.
    ASSERT_EQ(list->currentRow(), 0);
    ASSERT_TRUE(list->selectedItems().isEmpty());
    EXPECT_NE(with, without) << "the focus is seen on the first row";
    // Only the row's edge changes: inside it, the row looks as it does
    // unfocused and unselected.
    const QRect inside = list->visualItemRect(list->item(0)).adjusted(1, 1, -1, -1);
    EXPECT_EQ(with.copy(inside), without.copy(inside));

    // A selected row still looks selected.
    list->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    EXPECT_NE(shot().copy(inside), without.copy(inside));
}

TEST(Keyboard, EnterPressesOnlyTheFocusedButtonAndEscapeNone) {
    ActiveWindow w;
    // A default or auto-default button in a dialog is pressed by Enter from other controls too, so
    // both flags must be off.
    for (auto* b : w.form->findChildren<QPushButton*>()) {
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
    // Enter in the game path and Escape anywhere press nothing.
    w.form->Edit1->setFocus();
    QTest::keyClick(w.form->Edit1, Qt::Key_Return);
    QTest::keyClick(w.form->Edit1, Qt::Key_Escape);
    w.form->ListBox1->setFocus();
    QTest::keyClick(w.form->ListBox1, Qt::Key_Escape);
    EXPECT_TRUE(w.form->isVisible());
    // A press of Button1 would have left a folder request here.
    EXPECT_TRUE(w.dialogs.folderRequests.empty());

    // Enter on a focused button presses it.
    w.dialogs.folderAnswers = {std::nullopt};
    w.form->Button1->setFocus();
    QTest::keyClick(w.form->Button1, Qt::Key_Return);
    EXPECT_EQ(w.dialogs.folderRequests.size(), 1u);
    w.form->Button4->setFocus();
    // Key_Enter is the key on the number pad and Key_Return the main one; between them the two
    // buttons cover both.
    QTest::keyClick(w.form->Button4, Qt::Key_Enter);
    EXPECT_FALSE(w.form->isVisible());
}

TEST(Keyboard, TheAcceleratorsPressTheirButtons) {
    ActiveWindow w;
    QSignalSpy saved(w.form->Button3, &QPushButton::clicked);
    w.form->ListBox1->addItems({QStringLiteral("/a"), QStringLiteral("/b")});
    w.form->ListBox1->setCurrentRow(0);
    // Typed from inside the note, where plain letters are text.
    const QString note = w.form->Memo1->toPlainText();
    // Puts the focus back in the note before each key, as the press before may have moved it.
    auto alt = [&](Qt::Key key) {
        w.form->Memo1->setFocus();
        QTest::keyClick(w.form->Memo1, key, Qt::AltModifier);
    };
    w.dialogs.folderAnswers = {QStringLiteral("/c")};
    alt(Qt::Key_A);
    EXPECT_TRUE(test::WaitFor([&] { return w.Folders().size() == 3; }));
    EXPECT_EQ(w.Folders(),
              QStringList({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
    // Row 0 is still current after the addition, so Delete takes "/a" and leaves the other two in
    // order.
    alt(Qt::Key_D);
    EXPECT_TRUE(test::WaitFor([&] { return w.Folders().size() == 2; }));
    EXPECT_EQ(w.Folders(), QStringList({QStringLiteral("/b"), QStringLiteral("/c")}));
    alt(Qt::Key_S);
    EXPECT_TRUE(test::WaitFor([&] { return saved.count() == 1; }));
    // Exactly one box in all, so adding and deleting showed none.
    ASSERT_EQ(w.boxes.boxes.size(), 1u);
    EXPECT_EQ(w.boxes.boxes[0].text, QStringLiteral("Settings saved."));
    EXPECT_TRUE(w.form->isVisible());
    alt(Qt::Key_C);
    EXPECT_TRUE(test::WaitFor([&] { return !w.form->isVisible(); }));
    EXPECT_EQ(w.form->Memo1->toPlainText(), note) << "no letter typed into the note";
}

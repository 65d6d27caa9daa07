// The window as laid out: each control's place and size against the designed
// table, read off a rendering of the window offscreen, and the window's
// keyboard behaviour.
#include "commands/form_design.h"
#include "test_support.h"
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

// The table's texts are string views, which need not end in a zero byte, so the length is passed
// along instead of being searched for.
QString Shown(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// QRect takes a width and a height here, not a far corner: Left 10 and Width 20 give a rectangle
// covering x 10 to 29.
QRect Rect(const TDesignRect& place) {
    return {place.Left, place.Top, place.Width, place.Height};
}

std::string Name(const TControlDesign& design) {
    return std::string(design.Name);
}

} // namespace

TEST(Layout, TheRenderedWindowHasEveryControlWhereTheTableSays) {
    test::Window w;
    // Rendering waits until the window system has exposed the window. A timeout ends the test
    // here, before anything is measured.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.form.get()));
    const QPixmap shot = w.form->grab();
    // Setting the variable to a file name keeps the rendering for a person to look at; the checks
    // run the same either way.
    if (const char* out = getenv("VINTOREL_SCREENSHOT"))
        shot.save(QString::fromLocal8Bit(out));
    // A pixmap counts device pixels, so its size is first divided by the screen's scale. At scale
    // 2 a 400 pixel wide shot compares as 200.
    const QSize client(FormClientWidth, FormClientHeight);
    EXPECT_EQ(shot.deviceIndependentSize().toSize(), client);
    EXPECT_EQ(w.form->size(), client);

    for (const TControlDesign& d : FormControls) {
        // The lookup goes by object name, so a widget has to carry exactly the name its table
        // entry has. The assertion stops the test on a miss because the pointer is used right
        // below.
        auto* c = w.form->findChild<QWidget*>(Shown(d.Name));
        ASSERT_NE(c, nullptr) << Name(d);
        EXPECT_TRUE(c->isVisible()) << Name(d);
        // Positions are relative to the parent. Only for a direct child of the form can they be
        // compared with the table's coordinates.
        EXPECT_EQ(c->parentWidget(), w.form.get()) << Name(d);
        const QRect p = Rect(d.Place);
        if (d.SizesToText) {
            // At the designed place, at least the designed size, and never
            // cutting the text.
            EXPECT_EQ(c->pos(), p.topLeft()) << Name(d);
            EXPECT_GE(c->width(), p.width()) << Name(d);
            EXPECT_GE(c->height(), p.height()) << Name(d);
            // The hint is what the text needs in the font really in use, which can be wider than
            // the designed width.
            EXPECT_GE(c->width(), c->sizeHint().width()) << Name(d);
        } else {
            EXPECT_EQ(c->geometry(), p) << Name(d);
        }
        // What it shows as it opens.
        if (auto* label = qobject_cast<QLabel*>(c); label && d.Kind == TControlKind::Label) {
            // The kind is tested as well as the class because a link's text is an anchor wrapped
            // around its caption and would not equal the bare caption.
            EXPECT_EQ(label->text(), Shown(d.Caption)) << Name(d);
        }
        if (auto* button = qobject_cast<QPushButton*>(c)) {
            EXPECT_EQ(button->text(), Shown(d.Caption)) << Name(d);
        }
        if (auto* edit = qobject_cast<QLineEdit*>(c); edit && d.Kind == TControlKind::Edit) {
            EXPECT_EQ(edit->text(), Shown(d.Caption)) << Name(d);
        }
    }
    // The spin edit starts from the default interval and takes its limits and step from the same
    // rules, so these are compared with those constants instead of a caption.
    EXPECT_EQ(w.form->Control<"CSpinEdit1">()->Text(), QString::number(DefaultInterval));
    EXPECT_EQ(w.form->Control<"CSpinEdit1">()->MinValue, IntervalRules.MinValue);
    EXPECT_EQ(w.form->Control<"CSpinEdit1">()->MaxValue, IntervalRules.MaxValue);
    EXPECT_EQ(w.form->Control<"CSpinEdit1">()->Increment, IntervalRules.Increment);
}

TEST(Layout, NoLabelRunsIntoAnotherControlOrOutOfTheWindow) {
    test::Window w;
    const QRect client = w.form->rect();
    // Only direct children are taken: a widget nested deeper has a position relative to its own
    // parent, not to the window.
    for (auto* label : w.form->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        // The rectangle is built from the size hint and not from the label's geometry, so a text
        // needing more room than its label has is caught too.
        const QRect text(label->pos(), label->sizeHint());
        EXPECT_TRUE(client.contains(text)) << label->objectName().toStdString();
        for (auto* other : w.form->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (other != label && other->isVisible()) {
                // Touching is allowed. A text at x 10 that is 20 wide covers 10 to 29 and does not
                // intersect a neighbour starting at 30.
                EXPECT_FALSE(text.intersects(other->geometry()))
                    << label->objectName().toStdString() << " runs into "
                    << other->objectName().toStdString();
            }
        }
    }
}

TEST(Layout, ResizingTheWindowMovesNoControl) {
    test::Window w;
    EXPECT_EQ(w.form->windowTitle(), Shown(FormTitle));
    const Qt::WindowFlags flags = w.form->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(flags & Qt::WindowSystemMenuHint);
    // A window fixed in size has equal minimum and maximum sizes, so a difference means the user
    // can resize it.
    EXPECT_NE(w.form->minimumSize(), w.form->maximumSize()) << "sizable";
    for (const QSize size : {QSize(1000, 700), QSize(300, 200)}) {
        w.form->resize(size);
        // Pending layout and resize events have to run first, or a control that is about to move
        // would still be seen at its old place.
        QCoreApplication::processEvents();
        for (const TControlDesign& d : FormControls) {
            auto* c = w.form->findChild<QWidget*>(Shown(d.Name));
            EXPECT_EQ(c->pos(), Rect(d.Place).topLeft()) << Name(d) << " at " << size.width();
            // A control sized to its text may be larger than designed, so only its position is
            // held to the table.
            if (!d.SizesToText) {
                EXPECT_EQ(c->size(), Rect(d.Place).size()) << Name(d) << " at " << size.width();
            }
        }
    }
}

TEST(Layout, OneFontAndTheButtonFaceColour) {
    test::Window w;
    const QFont font = w.form->font();
    EXPECT_EQ(font.family(), Shown(FormFontFamily));
    EXPECT_FALSE(font.bold());
    EXPECT_FALSE(font.italic());
    if (QFontInfo(font).family() == Shown(FormFontFamily)) {
        EXPECT_EQ(font.pointSize(), FormFontPoints);
    }
    // This search is recursive, so widgets inside compound controls must have the window's font as
    // well.
    for (auto* c : w.form->findChildren<QWidget*>())
        EXPECT_EQ(c->font(), font) << c->objectName().toStdString();

    const QPalette face = w.form->palette();
    EXPECT_EQ(face.color(QPalette::Window), face.color(QPalette::Button));
    EXPECT_TRUE(w.form->autoFillBackground());
    EXPECT_EQ(w.form->Control<"Memo1">()->palette().color(QPalette::Base),
              face.color(QPalette::Button));
}

TEST(Layout, WinesTahomaStandsInAtTheDesignedSize) {
    if (!QFileInfo::exists(QString::fromUtf8(WineTahomaPath)))
        GTEST_SKIP() << "fonts-wine is not installed";
    test::Window w;
    const QFontInfo font(w.form->font());
    EXPECT_EQ(font.family(), Shown(FormFontFamily));
    EXPECT_EQ(font.pointSize(), FormFontPoints);
    // The pixel size follows from the point size and the screen's resolution together, so this
    // holds only at a resolution that maps the designed size to 11.
    EXPECT_EQ(font.pixelSize(), 11);
    // "file" ends short of its edit box.
    const int text =
        QFontMetrics(w.form->font()).horizontalAdvance(w.form->Control<"Label2">()->text());
    // At least two pixels stay free: with the edit box at x 40, the text may reach 38 at most.
    EXPECT_LE(w.form->Control<"Label2">()->x() + text, w.form->Control<"Edit1">()->x() - 2);
}

TEST(Layout, AStandInFontIsFittedToTheDesignedWidths) {
    // Every text that sizes its control keeps the designed width.
    auto fits = [&](const QFont& f) {
        const QFontMetrics metrics(f);
        for (const TControlDesign& d : FormControls)
            if (d.SizesToText && metrics.horizontalAdvance(Shown(d.Caption)) > d.Place.Width)
                return false;
        return true;
    };
    for (const char* family : {"DejaVu Sans", "DejaVu Serif", "DejaVu Sans Mono"}) {
        QFont wide{QString::fromUtf8(family)};
        wide.setPointSize(8);
        const QFont fitted = FittedToDesign(wide);
        // The size is read back through QFontInfo, which gives pixels whether the font was set in
        // points or in pixels.
        const int px = QFontInfo(fitted).pixelSize();
        // Fitting may shrink a font but must not enlarge it.
        EXPECT_LE(px, QFontInfo(wide).pixelSize()) << family;
        // At 8 pixels or below a fit is no longer demanded, so a very wide font may still overflow
        // there.
        if (px > 8) {
            EXPECT_TRUE(fits(fitted)) << family << " at " << px;
        }
        // A shrunk font must be the largest that fits. If 11 pixels come back as 9, the texts must
        // fit at 9 and at least one must overflow at 10. A font left at its own size has nothing
        // to prove.
        if (px < QFontInfo(wide).pixelSize()) {
            QFont larger = fitted;
            larger.setPixelSize(px + 1);
            EXPECT_FALSE(fits(larger)) << family << ": " << px << " is not the largest";
        }
    }
}

TEST(Layout, Memo1HoldsTheElevenLinesExactly) {
    test::Window w;
    QStringList expected;
    for (const std::string_view line : MemoLines)
        expected << Shown(line);
    QPlainTextEdit* memo = w.form->Control<"Memo1">();
    EXPECT_EQ(memo->toPlainText().split(QLatin1Char('\n')), expected);
    // Blocks are lines of text, not rows on screen, so word wrapping does not change the count.
    EXPECT_EQ(memo->document()->blockCount(), static_cast<int>(std::size(MemoLines)));
    EXPECT_EQ(memo->frameShape(), QFrame::NoFrame);
    EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_EQ(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    EXPECT_FALSE(memo->isReadOnly());
    EXPECT_TRUE(memo->focusPolicy() & Qt::TabFocus);
}

TEST(Layout, TheOtherControlsAsDesigned) {
    test::Window w;
    // Bevel1: one etched line along the top of its box, nothing below it.
    const QImage bevel = w.form->Control<"Bevel1">()->grab().toImage();
    const QColor face = w.form->palette().color(QPalette::Window);
    // Samples the middle column at y sixths of the picture's height. In a picture 12 pixels high,
    // rows 0, 3 and 5 read the pixels at 0, 6 and 10.
    auto row = [&](int y) { return bevel.pixelColor(bevel.width() / 2, y * bevel.height() / 6); };
    EXPECT_NE(row(0), face);
    EXPECT_EQ(row(3), face);
    EXPECT_EQ(row(5), face);

    // ListBox1: single selection, unsorted, rows of the designed height.
    QListWidget* list = w.form->Control<"ListBox1">();
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // The entries go in against alphabetical order, so a sorting list would put "/a" first and
    // fail.
    list->addItems({QStringLiteral("/b"), QStringLiteral("/a")});
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("/b"));
    EXPECT_EQ(list->visualItemRect(list->item(0)).height(), ListRowHeight);

    // Edit1: the designed path, no length limit.
    EXPECT_EQ(w.form->Control<"Edit1">()->text(), Shown(DefaultGamePath));
    // This makes 100,000 characters, well over the 32,767 a QLineEdit accepts by default; with
    // that limit left in place the text would come back cut.
    const QString longPath = QStringLiteral("/x").repeated(50000);
    w.form->Control<"Edit1">()->setText(longPath);
    EXPECT_EQ(w.form->Control<"Edit1">()->text(), longPath);

    // LinkLabel1: the one anchor, not a tab stop.
    EXPECT_EQ(w.form->Control<"LinkLabel1">()->text(),
              QStringLiteral("<a href=\"%1\">%2</a>")
                  .arg(Shown(WebsiteAddress), Shown(FindControl("LinkLabel1")->Caption)));
    EXPECT_FALSE(w.form->Control<"LinkLabel1">()->focusPolicy() & Qt::TabFocus);
    // With this off, QLabel reports a click through its linkActivated signal instead of opening
    // the address itself.
    EXPECT_FALSE(w.form->Control<"LinkLabel1">()->openExternalLinks());

    // Label6: a one-line credit.
    EXPECT_FALSE(w.form->Control<"Label6">()->text().isEmpty());
    EXPECT_FALSE(w.form->Control<"Label6">()->text().contains(QLatin1Char('\n')));
    EXPECT_FALSE(w.form->Control<"Label6">()->wordWrap());

    // The icon, from the program's own resources.
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_TRUE(QApplication::windowIcon().availableSizes().contains(QSize(48, 48)));
    EXPECT_FALSE(w.form->windowIcon().isNull());
}

TEST(Layout, EveryControlHasAnAccessibleName) {
    test::Window w;
    // What the design says, else the text of the label that names it, else
    // its caption without the accelerator mark.
    for (const TControlDesign& d : FormControls) {
        auto* c = w.form->findChild<QWidget*>(Shown(d.Name));
        ASSERT_NE(c, nullptr) << Name(d);
        // Later steps override earlier ones: the caption is the fallback, a label's caption
        // replaces it, and a description beats both. A caption "&Save" alone gives "Save".
        QString expected = Shown(d.Caption).remove(QLatin1Char('&'));
        if (const TControlDesign* label = FindControl(d.LabelledBy))
            expected = Shown(label->Caption);
        if (!d.Description.empty())
            expected = Shown(d.Description);
        EXPECT_FALSE(expected.isEmpty()) << Name(d);
        EXPECT_EQ(c->accessibleName(), expected) << Name(d);
    }
    EXPECT_EQ(w.form->Control<"Label2">()->buddy(), w.form->Control<"Edit1">());
}

namespace {

// A shown, active window: keys go where the user's would.
struct ActiveWindow : test::Window {
    // Without an active window no widget holds the keyboard focus, so tests wait here before
    // sending keys. EXPECT is used because the ASSERT macros cannot return from a constructor.
    ActiveWindow() {
        form->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }
    // The control that holds the focus, seen through compound controls.
    QString Focused() const {
        // Climbs from the focused widget to the ancestor lying directly on the form, so an inner
        // editor is reported under its compound control's name. The result is empty when the focus
        // is nowhere in the form.
        for (QWidget* f = QApplication::focusWidget(); f; f = f->parentWidget())
            if (f->parentWidget() == form.get())
                return f->objectName();
        return {};
    }
};

} // namespace

TEST(Keyboard, TabWalksTheControlsInTheDesignedOrder) {
    ActiveWindow w;
    QStringList designed;
    for (const TControlDesign& d : FormControls)
        if (d.TabStop)
            designed << Shown(d.Name);
    ASSERT_FALSE(designed.isEmpty());
    // Round to the first again.
    designed << designed.front();
    w.form->findChild<QWidget*>(designed.front())->setFocus();
    QStringList order{w.Focused()};
    // The count bounds the loop, so a wrong order cannot make it run forever. For stops A, B, C
    // the expected list is A, B, C, A, which takes three Tabs.
    while (order.size() < designed.size()) {
        // The key goes to whichever widget has the focus now. A control that kept Tab for itself
        // would appear twice in a row and fail the comparison.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        order << w.Focused();
    }
    EXPECT_EQ(order, designed);
}

TEST(Keyboard, TheFocusedFolderListShowsAFrameThatIsNoSelection) {
    ActiveWindow w;
    QListWidget* list = w.form->Control<"ListBox1">();
    auto shot = [&] { return list->viewport()->grab().toImage(); };
    auto focus = [&](QWidget* target) {
        target->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(test::WaitFor([&] { return target->hasFocus(); }));
    };

    // The focus is parked on a button to get a picture of the unfocused list to compare with.
    focus(w.form->Control<"Button1">());
    const QImage emptyWithout = shot();
    focus(list);
    EXPECT_NE(shot(), emptyWithout) << "the focus is seen in the empty list";

    list->addItems({QStringLiteral("/music/a"), QStringLiteral("/music/b")});
    // Lays the new rows out at once, so the two pictures below differ by the focus and not by a
    // late layout.
    list->doItemsLayout();
    focus(w.form->Control<"Button1">());
    const QImage without = shot();
    focus(list);
    const QImage with = shot();
    // The current row and the selection are separate: the first row is current here while nothing
    // is selected, which is the state the frame has to show.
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
    for (auto* b : w.form->findChildren<QPushButton*>()) {
        // A default or auto-default button in a dialog would answer Enter even while the focus is
        // in another control.
        EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();
        EXPECT_FALSE(b->autoDefault()) << b->objectName().toStdString();
    }
    // Enter in the game path and Escape anywhere press nothing.
    w.form->Control<"Edit1">()->setFocus();
    QTest::keyClick(w.form->Control<"Edit1">(), Qt::Key_Return);
    QTest::keyClick(w.form->Control<"Edit1">(), Qt::Key_Escape);
    w.form->Control<"ListBox1">()->setFocus();
    QTest::keyClick(w.form->Control<"ListBox1">(), Qt::Key_Escape);
    // Had a key pressed the closing button the window would be hidden, and had it pressed the
    // adding one a folder request would be recorded.
    EXPECT_TRUE(w.form->isVisible());
    EXPECT_TRUE(w.dialogs.folderRequests.empty());

    // Enter on a focused button presses it.
    w.dialogs.folderAnswers = {std::nullopt};
    w.form->Control<"Button1">()->setFocus();
    QTest::keyClick(w.form->Control<"Button1">(), Qt::Key_Return);
    EXPECT_EQ(w.dialogs.folderRequests.size(), 1u);
    // Return above is the main key and Enter here the keypad's, so both are covered. This press
    // hides the window and therefore comes last.
    w.form->Control<"Button4">()->setFocus();
    QTest::keyClick(w.form->Control<"Button4">(), Qt::Key_Enter);
    EXPECT_FALSE(w.form->isVisible());
}

TEST(Keyboard, TheAcceleratorsPressTheirButtons) {
    ActiveWindow w;
    QSignalSpy saved(w.form->Control<"Button3">(), &QPushButton::clicked);
    w.form->Control<"ListBox1">()->addItems({QStringLiteral("/a"), QStringLiteral("/b")});
    w.form->Control<"ListBox1">()->setCurrentRow(0);
    // Typed from inside the note, where plain letters are text.
    const QString note = w.form->Control<"Memo1">()->toPlainText();
    // The note gets the focus anew before each key, since the action before may have moved it.
    auto alt = [&](Qt::Key key) {
        w.form->Control<"Memo1">()->setFocus();
        QTest::keyClick(w.form->Control<"Memo1">(), key, Qt::AltModifier);
    };
    w.dialogs.folderAnswers = {QStringLiteral("/c")};
    alt(Qt::Key_A);
    EXPECT_TRUE(test::WaitFor([&] { return w.Folders().size() == 3; }));
    EXPECT_EQ(w.Folders(),
              QStringList({QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}));
    // Row 0 was made current above, so "/a" is the entry that goes and "/b" and "/c" stay.
    alt(Qt::Key_D);
    EXPECT_TRUE(test::WaitFor([&] { return w.Folders().size() == 2; }));
    EXPECT_EQ(w.Folders(), QStringList({QStringLiteral("/b"), QStringLiteral("/c")}));
    alt(Qt::Key_S);
    EXPECT_TRUE(test::WaitFor([&] { return saved.count() == 1; }));
    ASSERT_EQ(w.boxes.boxes.size(), 1u);
    EXPECT_EQ(w.boxes.boxes[0].text, QStringLiteral("Settings saved."));
    EXPECT_TRUE(w.form->isVisible());
    // Closing comes last because the other accelerators need a visible window. The hidden form
    // still exists, so the note can be read afterwards.
    alt(Qt::Key_C);
    EXPECT_TRUE(test::WaitFor([&] { return !w.form->isVisible(); }));
    EXPECT_EQ(w.form->Control<"Memo1">()->toPlainText(), note) << "no letter typed into the note";
}

// The window as designed: every control at a fixed place in device-independent
// pixels (Qt scales them on dense screens), no layouts, so resizing the window
// moves nothing.
#include "ui/Main.h"
#include "ui/website.h"
#include "ui/window_font.h"
#include "ui/window_icon.h"

#include "widgets/spin_edit.h"
#include "widgets/timer.h"

#include <QApplication>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <qdrawutil.h>

#include <algorithm>
#include <limits>

namespace {

// A push button that is never a default button, yet is pressed by Enter
// while it has the focus, as buttons are on the other desktop.
class TButton : public QPushButton {
  public:
    using QPushButton::QPushButton;

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
            if (!event->isAutoRepeat())
                click();
            return;
        }
        QPushButton::keyPressEvent(event);
    }
};

// One etched line along the top edge of the box.
class TBevel : public QFrame {
  public:
    using QFrame::QFrame;

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // A sunken shade line two pixels high: dark above, light below.
        qDrawShadeLine(&painter, 0, 1, width() - 1, 1, palette(), true, 1, 0);
    }
};

constexpr int RowHeight = 13;

// The keyboard focus as a dotted frame, as list boxes show it on the other
// desktop. The style's own focus mark in item views is a tinted fill that
// reads as a selection, which "&Delete" would then not find.
void DrawFocusFrame(QPainter* painter, const QRect& rect, const QColor& colour) {
    painter->save();
    QPen pen(colour, 1);
    pen.setCosmetic(true);
    pen.setDashPattern({1, 1});
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->drawRect(rect.adjusted(0, 0, -1, -1));
    painter->restore();
}

// Rows 13 pixels high whatever the font, with the dotted focus frame.
class TRowDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(RowHeight);
        return size;
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        QStyleOptionViewItem plain = option;
        plain.state &= ~QStyle::State_HasFocus;
        QStyledItemDelegate::paint(painter, plain, index);
        if (option.state & QStyle::State_HasFocus) {
            const bool selected = option.state & QStyle::State_Selected;
            DrawFocusFrame(
                painter, option.rect,
                option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        }
    }
};

// The folder list. With the focus and no entries, the frame stands where
// the first row would be, so the focus is seen there too.
class TListBox : public QListWidget {
  public:
    using QListWidget::QListWidget;

  protected:
    void paintEvent(QPaintEvent* event) override {
        QListWidget::paintEvent(event);
        if (count() == 0 && hasFocus()) {
            QPainter painter(viewport());
            DrawFocusFrame(&painter, QRect(0, 0, viewport()->width(), RowHeight),
                           palette().color(QPalette::Text));
        }
    }
    void focusInEvent(QFocusEvent* event) override {
        QListWidget::focusInEvent(event);
        viewport()->update();
    }
    void focusOutEvent(QFocusEvent* event) override {
        QListWidget::focusOutEvent(event);
        viewport()->update();
    }
};

// The eleven lines of the note, blanks included.
const char* const MemoLines[] = {
    "All mp3 files in left  directories are ",
    "automatically renamed in \"0.mp3\", \"1.mp3\",... every interval times.",
    "Setting MUGEN stage-def file's BGMusic to \"0.mp3\" and so, ",
    "You can virtually randomise stage's music.",
    "WARNING",
    "- Once rename function runs, mp3 files completely lost their initial ",
    "filename and cannot undo. ",
    "- Music won't be renamed as long as MUGEN plays it",
    "(including when music loops).",
    "",
    "",
};

QString CaptionWithoutAccelerator(const QString& caption) {
    QString text = caption;
    return text.remove(QLatin1Char('&'));
}

} // namespace

void TForm1::BuildLayout() {
    setWindowTitle(QStringLiteral("Settings - Vintorel"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(671, 357);
    QApplication::setWindowIcon(WindowIcon());

    // Button face behind everything.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    // One font for the window and every control.
    setFont(WindowFont());

    auto place = [this](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(x, y, width, height);
    };
    // Labels size themselves to their text: the designed size, or more where
    // the stand-in font is wider than Tahoma.
    auto label = [&](const char* name, const QString& text, int x, int y, int width, int height) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        const QSize hint = l->sizeHint();
        place(l, name, x, y, std::max(width, hint.width()), std::max(height, hint.height()));
        return l;
    };
    auto button = [&](const char* name, const QString& text, int x, int y, int width, int height) {
        QPushButton* b = new TButton(text, this);
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setAccessibleName(CaptionWithoutAccelerator(text));
        place(b, name, x, y, width, height);
        return b;
    };

    Label1 =
        label("Label1", QStringLiteral("Target Folder(s) to randomise mp3 files"), 16, 16, 188, 13);
    ListBox1 = new TListBox(this);
    place(ListBox1, "ListBox1", 8, 35, 241, 235);
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBox1->setSortingEnabled(false);
    ListBox1->setUniformItemSizes(true);
    ListBox1->setItemDelegate(new TRowDelegate(ListBox1));
    Label1->setBuddy(ListBox1);
    ListBox1->setAccessibleName(Label1->text());
    Button1 = button("Button1", QStringLiteral("&Add..."), 120, 276, 65, 25);
    Button5 = button("Button5", QStringLiteral("&Delete"), 184, 276, 65, 25);
    Label2 = label("Label2", QStringLiteral("MUGEN application file"), 272, 20, 106, 13);
    // The text is set once the box has the window's font: given to the
    // constructor, it is first shaped in the application's default font,
    // its glyphs loaded for nothing.
    Edit1 = new QLineEdit(this);
    place(Edit1, "Edit1", 384, 17, 209, 21);
    Edit1->setMaxLength(std::numeric_limits<int>::max());
    Edit1->setText(QStringLiteral("c:\\mugen\\mugen.exe"));
    Label2->setBuddy(Edit1);
    Edit1->setAccessibleName(Label2->text());
    Button2 = button("Button2", QStringLiteral("..."), 594, 15, 33, 25);
    Button2->setAccessibleName(QStringLiteral("Browse for the MUGEN application file"));
    Label3 = label("Label3", QStringLiteral("Randomise Interval"), 272, 60, 93, 13);
    CSpinEdit1 = new TCSpinEdit(this);
    place(CSpinEdit1, "CSpinEdit1", 384, 57, 105, 22);
    CSpinEdit1->MinValue = 5;
    CSpinEdit1->MaxValue = 6000;
    CSpinEdit1->Increment = 1;
    CSpinEdit1->SetValue(90);
    Label3->setBuddy(CSpinEdit1);
    CSpinEdit1->setAccessibleName(Label3->text());
    Label4 = label("Label4", QStringLiteral("Seconds"), 495, 60, 40, 13);
    Label5 = label("Label5",
                   QStringLiteral("Note : If you use SSD, too short interval may cause shortening "
                                  "your disk's life. "),
                   272, 85, 379, 13);

    Memo1 = new QPlainTextEdit(this);
    place(Memo1, "Memo1", 264, 180, 387, 126);
    Memo1->setFrameShape(QFrame::NoFrame);
    Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo1->setReadOnly(false);
    Memo1->setTabChangesFocus(true);
    Memo1->document()->setDocumentMargin(1);
    QPalette memo = Memo1->palette();
    memo.setColor(QPalette::Base, face.color(QPalette::Button));
    Memo1->setPalette(memo);
    QStringList lines;
    for (const char* line : MemoLines)
        lines << QString::fromUtf8(line);
    Memo1->setPlainText(lines.join(QLatin1Char('\n')));
    Memo1->setAccessibleName(QStringLiteral("Notes"));

    Button3 = button("Button3", QStringLiteral("&Save"), 495, 324, 75, 25);
    Button4 = button("Button4", QStringLiteral("&Close"), 576, 324, 75, 25);
    Bevel1 = new TBevel(this);
    place(Bevel1, "Bevel1", 16, 316, 641, 6);
    Bevel1->setAccessibleName(QStringLiteral("Separator"));
    Label6 = label("Label6", QStringLiteral("\u00a9 Vintorel authors"), 20, 330, 129, 13);

    LinkLabel1 = new QLabel(this);
    LinkLabel1->setTextFormat(Qt::RichText);
    LinkLabel1->setText(QStringLiteral("<a href=\"%1\">Visit website</a>")
                            .arg(QString::fromUtf8(WebsiteAddress).toHtmlEscaped()));
    LinkLabel1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LinkLabel1->setOpenExternalLinks(false);
    LinkLabel1->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // Reached by a click, not by Tab.
    LinkLabel1->setFocusPolicy(Qt::ClickFocus);
    LinkLabel1->setAccessibleName(QStringLiteral("Visit website"));
    place(LinkLabel1, "LinkLabel1", 155, 330, 63, 17);

    Button6 = button("Button6", QStringLiteral("Launch MUGEN"), 368, 324, 105, 25);
    // A click takes the focus before it acts, on every style, so the interval
    // box is clamped before the launch reads it.
    Button6->setFocusPolicy(Qt::StrongFocus);

    for (QLabel* l : {Label1, Label2, Label3, Label4, Label5, Label6})
        l->setAccessibleName(l->text());

    // Tab order as designed: the list, "&Add...", "...", the interval, the
    // note, "&Save", "&Close", the game path, "&Delete", "Launch MUGEN".
    QWidget* const tabOrder[] = {ListBox1, Button1, Button2, CSpinEdit1, Memo1,
                                 Button3,  Button4, Edit1,   Button5,    Button6};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetEnabled(false);

    OpenDialog1.DefaultExt = QStringLiteral("exe");
    // A native Linux game has no ".exe", hence the last entry.
    OpenDialog1.Filter = {QStringLiteral("MUGEN.exe (*.exe)"), QStringLiteral("batch file (*.bat)"),
                          QStringLiteral("All files (*)")};
    OpenDialog1.FilterIndex = 2;
}

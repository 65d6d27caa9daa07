#include "ui/Main.h"

#include "platform/spin_edit.h"
#include "platform/timer.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>

void TForm1::BuildLayout() {
    setWindowTitle(QStringLiteral("Settings - Vintorel"));
    resize(671, 357);

    auto place = [this](QWidget* w, const char* name, int x, int y, int width, int height) {
        w->setObjectName(QLatin1String(name));
        w->setGeometry(x, y, width, height);
    };
    auto label = [&](const char* name, const QString& text, int x, int y, int width, int height) {
        auto* l = new QLabel(text, this);
        place(l, name, x, y, width, height);
        return l;
    };
    auto button = [&](const char* name, const QString& text, int x, int y, int width, int height) {
        auto* b = new QPushButton(text, this);
        place(b, name, x, y, width, height);
        return b;
    };

    Label1 = label("Label1", QStringLiteral("Target Folder(s) to randomise mp3 files"), 16, 16, 188, 13);
    ListBox1 = new QListWidget(this);
    place(ListBox1, "ListBox1", 8, 35, 241, 235);
    Button1 = button("Button1", QStringLiteral("&Add..."), 120, 276, 65, 25);
    Button5 = button("Button5", QStringLiteral("&Delete"), 184, 276, 65, 25);
    Label2 = label("Label2", QStringLiteral("MUGEN application file"), 272, 20, 106, 13);
    Edit1 = new QLineEdit(QStringLiteral("c:\\mugen\\mugen.exe"), this);
    place(Edit1, "Edit1", 384, 17, 209, 21);
    Button2 = button("Button2", QStringLiteral("..."), 594, 15, 33, 25);
    Label3 = label("Label3", QStringLiteral("Randomise Interval"), 272, 60, 93, 13);
    CSpinEdit1 = new TCSpinEdit(this);
    place(CSpinEdit1, "CSpinEdit1", 384, 57, 105, 22);
    CSpinEdit1->MinValue = 5;
    CSpinEdit1->MaxValue = 6000;
    CSpinEdit1->Increment = 1;
    CSpinEdit1->SetValue(90);
    Label4 = label("Label4", QStringLiteral("Seconds"), 495, 60, 40, 13);
    Label5 = label("Label5",
                   QStringLiteral("Note : If you use SSD, too short interval may cause shortening "
                                  "your disk's life. "),
                   272, 85, 379, 13);
    Memo1 = new QPlainTextEdit(this);
    place(Memo1, "Memo1", 264, 180, 387, 126);
    Button3 = button("Button3", QStringLiteral("&Save"), 495, 324, 75, 25);
    Button4 = button("Button4", QStringLiteral("&Close"), 576, 324, 75, 25);
    Bevel1 = new QFrame(this);
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    place(Bevel1, "Bevel1", 16, 316, 641, 6);
    Label6 = label("Label6", QStringLiteral("Vintorel 1.0.1"), 20, 330, 129, 13);
    LinkLabel1 = label("LinkLabel1", QStringLiteral("<a href=\"https://example.com/index.html?yurai=1\">Visit website</a>"),
                       155, 330, 63, 17);
    Button6 = button("Button6", QStringLiteral("Launch MUGEN"), 368, 324, 105, 25);
    // A click takes the focus before it acts, on every style, so the interval
    // box is clamped before the launch reads it.
    Button6->setFocusPolicy(Qt::StrongFocus);

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetEnabled(false);
}

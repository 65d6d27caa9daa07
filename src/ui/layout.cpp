// The window as designed: every control at a fixed place in device-independent
// pixels (Qt scales them on dense screens), no layouts, so resizing the window
// moves nothing.
#include "commands/form_design.h"
#include "ui/Main.h"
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
#include <string>
#include <string_view>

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
        size.setHeight(ListRowHeight);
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
            DrawFocusFrame(&painter, QRect(0, 0, viewport()->width(), ListRowHeight),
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

QString Shown(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString CaptionWithoutAccelerator(const QString& caption) {
    QString text = caption;
    return text.remove(QLatin1Char('&'));
}

// What a screen reader says for the control: what the design says where
// neither a caption nor a label names it, else its label's text, else its
// caption.
QString AccessibleName(const TControlDesign& control) {
    if (!control.Description.empty())
        return Shown(control.Description);
    if (const TControlDesign* label = FindControl(control.LabelledBy))
        return Shown(label->Caption);
    return CaptionWithoutAccelerator(Shown(control.Caption));
}

// A Qt name filter holds its patterns in brackets.
QString NameFilter(const TFileFilter& filter) {
    const QString description = Shown(filter.Description);
    const QString patterns = QStringLiteral("(%1)").arg(Shown(filter.Pattern));
    return description.contains(patterns) ? description
                                          : QStringLiteral("%1 %2").arg(description, patterns);
}

// A label names what the design says it names (its buddy).
static_assert(std::ranges::all_of(FormControls, [](const TControlDesign& control) {
    const std::size_t label = ControlRow(control.LabelledBy);
    return control.LabelledBy.empty() ||
           (label < std::size(FormControls) && FormControls[label].Kind == TControlKind::Label);
}));

// Makes the control as the design has it, at its place.
QWidget* MakeControl(QWidget* form, const TControlDesign& design) {
    const QString caption = Shown(design.Caption);
    QWidget* control = nullptr;
    switch (design.Kind) {
    case TControlKind::Label: {
        auto* label = new QLabel(caption, form);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        control = label;
        break;
    }
    case TControlKind::ListBox: {
        auto* list = new TListBox(form);
        list->setSelectionMode(QAbstractItemView::SingleSelection);
        list->setSortingEnabled(false);
        list->setUniformItemSizes(true);
        list->setItemDelegate(new TRowDelegate(list));
        control = list;
        break;
    }
    case TControlKind::Button: {
        QPushButton* button = new TButton(caption, form);
        button->setAutoDefault(false);
        button->setDefault(false);
        // A click takes the focus before it acts, on every style, so the
        // interval box is clamped before a command reads it.
        button->setFocusPolicy(Qt::StrongFocus);
        control = button;
        break;
    }
    case TControlKind::Edit: {
        // The text is set after the constructor: given to it, it is first
        // shaped in the application's default font, its glyphs loaded for
        // nothing.
        auto* edit = new QLineEdit(form);
        edit->setMaxLength(std::numeric_limits<int>::max());
        edit->setText(caption);
        control = edit;
        break;
    }
    case TControlKind::SpinEdit: {
        auto* spin = new TCSpinEdit(form);
        spin->MinValue = IntervalRules.MinValue;
        spin->MaxValue = IntervalRules.MaxValue;
        spin->Increment = IntervalRules.Increment;
        spin->SetValue(DefaultInterval);
        control = spin;
        break;
    }
    case TControlKind::Memo: {
        auto* memo = new QPlainTextEdit(form);
        memo->setFrameShape(QFrame::NoFrame);
        memo->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setReadOnly(false);
        memo->setTabChangesFocus(true);
        memo->document()->setDocumentMargin(1);
        QPalette face = memo->palette();
        face.setColor(QPalette::Base, form->palette().color(QPalette::Button));
        memo->setPalette(face);
        QStringList lines;
        for (const std::string_view line : MemoLines)
            lines << Shown(line);
        memo->setPlainText(lines.join(QLatin1Char('\n')));
        control = memo;
        break;
    }
    case TControlKind::Bevel:
        control = new TBevel(form);
        break;
    case TControlKind::LinkLabel: {
        auto* link = new QLabel(form);
        link->setTextFormat(Qt::RichText);
        link->setText(QStringLiteral("<a href=\"%1\">%2</a>")
                          .arg(Shown(WebsiteAddress).toHtmlEscaped(), caption.toHtmlEscaped()));
        link->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        link->setOpenExternalLinks(false);
        link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
        // Reached by a click, not by Tab.
        link->setFocusPolicy(Qt::ClickFocus);
        control = link;
        break;
    }
    }
    control->setObjectName(Shown(design.Name));
    QRect place(design.Place.Left, design.Place.Top, design.Place.Width, design.Place.Height);
    // The designed size, or more where the stand-in font is wider than
    // Tahoma.
    if (design.SizesToText)
        place.setSize(place.size().expandedTo(control->sizeHint()));
    control->setGeometry(place);
    return control;
}

} // namespace

void TForm1::BuildLayout() {
    setWindowTitle(Shown(FormTitle));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    resize(FormClientWidth, FormClientHeight);
    QApplication::setWindowIcon(WindowIcon());

    // Button face behind everything.
    QPalette face = palette();
    face.setColor(QPalette::Window, face.color(QPalette::Button));
    setPalette(face);
    setAutoFillBackground(true);

    // One font for the window and every control.
    setFont(WindowFont());

    // Made in the design's order, Tab following it among the tab stops.
    QWidget* previousStop = nullptr;
    for (std::size_t i = 0; i < std::size(FormControls); ++i) {
        const TControlDesign& design = FormControls[i];
        QWidget* control = controls_[i] = MakeControl(this, design);
        if (design.TabStop) {
            if (previousStop)
                setTabOrder(previousStop, control);
            previousStop = control;
        }
    }
    for (std::size_t i = 0; i < std::size(FormControls); ++i) {
        const TControlDesign& design = FormControls[i];
        if (const TControlDesign* label = FindControl(design.LabelledBy))
            static_cast<QLabel*>(controls_[static_cast<std::size_t>(label - FormControls)])
                ->setBuddy(controls_[i]);
        controls_[i]->setAccessibleName(AccessibleName(design));
    }

    Timer1 = new TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetEnabled(false);

    OpenDialog1.DefaultExt = Shown(GameFileDefaultExt);
    for (const TFileFilter& filter : GameFileFilters)
        OpenDialog1.Filter << NameFilter(filter);
    // A native Linux game has no ".exe".
    OpenDialog1.Filter << QStringLiteral("All files (*)");
    OpenDialog1.FilterIndex = GameFileFilterIndex;
}

/*
 * Keeps the number only as the text of a line edit, so each read, step and loss of focus converts
 * that text afresh through TSpinRules. The arrow keys and both buttons meet in StepBy, while the
 * event filter turns the editor's loss of focus into FocusLost. The rules are built from the
 * public limits at each call, so a changed limit counts from the next call on and leaves the text
 * alone until then.
 */
#include "widgets/spin_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>

namespace {
std::u16string_view View(const QString& text) {
    // Borrows the string's own buffer, so the view must not outlive the string or a change to it.
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
}

QString FromValue(int value) {
    return QString::number(value);
}
} // namespace

std::optional<std::int32_t> TextToInteger(const QString& text) {
    return TextToInteger(View(text));
}

TCSpinEdit::TCSpinEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
    edit_->setObjectName(QStringLiteral("Editor"));
    // Keys and focus changes go to the editor, not to this widget, so they are caught here.
    edit_->installEventFilter(this);
    setFocusProxy(edit_);
    setFocusPolicy(edit_->focusPolicy());
    setSizePolicy(edit_->sizePolicy());

    const auto setUpButton = [this](QToolButton* b, Qt::ArrowType arrow, const QString& name,
                                    int direction) {
        b->setObjectName(name);
        b->setAccessibleName(name);
        b->setArrowType(arrow);
        // The buttons step the value without taking the focus from the text.
        b->setFocusPolicy(Qt::NoFocus);
        b->setAutoRepeat(true);
        connect(b, &QToolButton::clicked, this, [this, direction] { StepBy(direction); });
    };
    setUpButton(up_, Qt::UpArrow, QStringLiteral("Up"), +1);
    setUpButton(down_, Qt::DownArrow, QStringLiteral("Down"), -1);
}

QString TCSpinEdit::Text() const {
    return edit_->text();
}

void TCSpinEdit::SetText(const QString& text) {
    edit_->setText(text);
}

bool TCSpinEdit::ReadOnly() const {
    return edit_->isReadOnly();
}

void TCSpinEdit::SetReadOnly(bool on) {
    edit_->setReadOnly(on);
}

int TCSpinEdit::Value() {
    const QString text = edit_->text();
    const TSpinRules::TRead read = Rules().Read(View(text));
    // With the default limits "500" returns 500 and stays as typed, while "abc" returns 0 and the
    // text becomes "0".
    if (read.FallBack)
        SetText(FromValue(read.Value));
    return read.Value;
}

void TCSpinEdit::SetValue(int value) {
    SetText(FromValue(Rules().CheckValue(value)));
}

void TCSpinEdit::StepBy(int direction) {
    // Read-only stops steps alone; SetValue and FocusLost still write the text.
    if (ReadOnly()) {
        QApplication::beep();
        return;
    }
    SetText(FromValue(Rules().Stepped(View(edit_->text()), direction)));
}

void TCSpinEdit::FocusLost() {
    if (const auto value = Rules().OnFocusLost(View(edit_->text())))
        SetText(FromValue(*value));
}

bool TCSpinEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                StepBy(key->key() == Qt::Key_Up ? +1 : -1);
                // The key ends here; the line edit never sees it.
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // A context menu of the text takes the focus only for a moment.
            if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
                FocusLost();
        }
    }
    return QWidget::eventFilter(watched, event);
}

QSize TCSpinEdit::sizeHint() const {
    return edit_->sizeHint();
}

QSize TCSpinEdit::minimumSizeHint() const {
    return edit_->minimumSizeHint();
}

void TCSpinEdit::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The two buttons stand one above the other inside the right end of the
    // text frame; the text keeps clear of them.
    const int frame = 2;
    // A height of 25 gives buttons 16 wide and 21 of inner height, split 10 and 11: the lower
    // button takes the odd pixel.
    const int buttonWidth = std::max(12, height() * 2 / 3);
    const int inner = height() - 2 * frame;
    const int upHeight = inner / 2;
    edit_->setGeometry(rect());
    edit_->setTextMargins(0, 0, buttonWidth, 0);
    up_->setGeometry(width() - frame - buttonWidth, frame, buttonWidth, upHeight);
    down_->setGeometry(width() - frame - buttonWidth, frame + upHeight, buttonWidth,
                       inner - upHeight);
    // The editor fills the whole widget, so its sibling buttons must lie above it to be seen and
    // clicked.
    up_->raise();
    down_->raise();
}

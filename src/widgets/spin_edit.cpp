#include "widgets/spin_edit.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <algorithm>
#include <climits>

namespace {
bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

int HexDigit(char16_t c) {
    if (IsDigit(c))
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}
} // namespace

std::optional<std::int32_t> TextToInteger(const QString& text) {
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && text[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const auto at = [&](qsizetype k) -> char16_t { return k < n ? text[k].unicode() : u'\0'; };
    bool hex = false;
    if (at(i) == u'$' || at(i) == u'x' || at(i) == u'X') {
        hex = true;
        i += 1;
    } else if (at(i) == u'0' && (at(i + 1) == u'x' || at(i + 1) == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return std::nullopt;

    std::uint64_t value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int d = HexDigit(text[i].unicode());
            if (d < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint64_t>(d);
            if (value > 0xFFFFFFFFu)
                return std::nullopt;
        }
        // The 32 bits are read as a signed number; a "-" negates it.
        const std::uint32_t bits = static_cast<std::uint32_t>(value);
        return static_cast<std::int32_t>(negative ? 0u - bits : bits);
    }
    const std::uint64_t limit = negative ? 2147483648u : 2147483647u;
    for (; i < n; ++i) {
        if (!IsDigit(text[i].unicode()))
            return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(text[i].unicode() - u'0');
        if (value > limit)
            return std::nullopt;
    }
    const std::int64_t signedValue =
        negative ? -static_cast<std::int64_t>(value) : static_cast<std::int64_t>(value);
    return static_cast<std::int32_t>(signedValue);
}

TCSpinEdit::TCSpinEdit(QWidget* parent)
    : QWidget(parent), edit_(new QLineEdit(this)), up_(new QToolButton(this)),
      down_(new QToolButton(this)) {
    edit_->setObjectName(QStringLiteral("Editor"));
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
    if (const auto v = TextToInteger(edit_->text()))
        return *v;
    SetText(QString::number(MinValue));
    return MinValue;
}

void TCSpinEdit::SetValue(int value) {
    SetText(QString::number(CheckValue(value)));
}

int TCSpinEdit::CheckValue(std::int64_t value) const {
    // Equal bounds mean no bounds at all.
    if (MaxValue != MinValue) {
        if (value < MinValue)
            value = MinValue;
        else if (value > MaxValue)
            value = MaxValue;
    }
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

void TCSpinEdit::StepBy(int direction) {
    if (ReadOnly()) {
        QApplication::beep();
        return;
    }
    const std::int64_t step = static_cast<std::int64_t>(Increment) * direction;
    SetText(QString::number(CheckValue(static_cast<std::int64_t>(Value()) + step)));
}

void TCSpinEdit::FocusLost() {
    const int v = Value();
    const int checked = CheckValue(v);
    if (checked != v)
        SetText(QString::number(checked));
}

bool TCSpinEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down) {
                StepBy(key->key() == Qt::Key_Up ? +1 : -1);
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
    const int buttonWidth = std::max(12, height() * 2 / 3);
    const int inner = height() - 2 * frame;
    const int upHeight = inner / 2;
    edit_->setGeometry(rect());
    edit_->setTextMargins(0, 0, buttonWidth, 0);
    up_->setGeometry(width() - frame - buttonWidth, frame, buttonWidth, upHeight);
    down_->setGeometry(width() - frame - buttonWidth, frame + upHeight, buttonWidth,
                       inner - upHeight);
    up_->raise();
    down_->raise();
}

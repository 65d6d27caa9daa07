/*
 * Wraps a one-line editor whose text is the only store of the number, so each read converts it
 * afresh.
 */
#include "platform/spin_edit.h"

#include <QHBoxLayout>
#include <QLineEdit>

TCSpinEdit::TCSpinEdit(QWidget* parent) : QWidget(parent), edit_(new QLineEdit(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_);
    setFocusProxy(edit_);
}

QString TCSpinEdit::Text() const { return edit_->text(); }

void TCSpinEdit::SetText(const QString& text) { edit_->setText(text); }

int TCSpinEdit::Value() {
    bool ok = false;
    const int v = edit_->text().toInt(&ok);
    if (!ok) {
        SetText(QString::number(MinValue));
        return MinValue;
    }
    return v;
}

void TCSpinEdit::SetValue(int value) {
    // Equal bounds switch clamping off: with both at 0, assigning 250 shows 250, while 0 and 100
    // make it 100.
    if (MaxValue != MinValue)
        value = std::clamp(value, MinValue, MaxValue);
    SetText(QString::number(value));
}

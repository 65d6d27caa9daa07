#pragma once
// The interval box: a line edit holding free text, with two small step
// buttons, and the value rules of the window library's spin edit: the text
// is converted on every read (a text that does not convert becomes the
// minimum), and the value is brought into range only when the box loses the
// focus, at each up or down step, and on assignment, never on a read.
#include "commands/spin_value.h"

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>

class QLineEdit;
class QToolButton;

// The whole-text conversion: leading spaces, one optional sign, then
// decimal digits or hexadecimal digits after "$", "x", "X", "0x" or "0X";
// nothing may follow. Decimal values must fit a signed 32-bit integer;
// hexadecimal ones 32 bits, read as signed. Nothing when it fails.
std::optional<std::int32_t> TextToInteger(const QString& text);

class TCSpinEdit : public QWidget {
    Q_OBJECT
  public:
    explicit TCSpinEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);

    // Reads the value from the text, unclamped; a text that does not
    // convert is replaced by the minimum in decimal.
    int Value();
    // Clamps and writes the value in decimal.
    void SetValue(int value);

    bool ReadOnly() const;
    void SetReadOnly(bool on);

    // One step up (+Increment) or down (-Increment), clamped; refused with
    // a beep when the box is read-only.
    void StepBy(int direction);

    int MinValue = 0;
    int MaxValue = 100;
    int Increment = 1;

    QLineEdit* Editor() const { return edit_; }
    QToolButton* UpButton() const { return up_; }
    QToolButton* DownButton() const { return down_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    TSpinRules Rules() const { return {MinValue, MaxValue, Increment}; }
    void FocusLost();

    QLineEdit* edit_;
    QToolButton* up_;
    QToolButton* down_;
};

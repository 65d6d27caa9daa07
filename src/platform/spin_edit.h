#pragma once
// The interval box: free text with the value rules of the window library's
// spin edit (conversion on read, clamping only on focus loss, steps and
// assignment).
#include <QWidget>

class QLineEdit;

class TCSpinEdit : public QWidget {
    Q_OBJECT
public:
    explicit TCSpinEdit(QWidget* parent = nullptr);

    QString Text() const;
    void SetText(const QString& text);

    // Reads the value from the text; a text that does not convert is
    // replaced by the minimum.
    int Value();
    void SetValue(int value);

    int MinValue = 0;
    int MaxValue = 100;
    int Increment = 1;

    QLineEdit* Editor() const { return edit_; }

private:
    QLineEdit* edit_;
};

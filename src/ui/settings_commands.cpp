#include "settings/settings_place.h"
#include "settings/string_list.h"
#include "ui/Main.h"
#include "widgets/application.h"
#include "widgets/spin_edit.h"

#include <QLineEdit>
#include <QListWidget>

// "Setting.dat" is always the one at the window's settings place (see
// settings/settings_place.h), never resolved against the current directory
// of the moment.

void TForm1::LoadSettings() {
    const TFileLocation file = SettingsFileAt(SettingsPlace);
    if (!FileExists(file)) {
        ShowMessage(QStringLiteral("Can't load \"Setting.dat\""));
        return;
    }
    SettingsList->LoadFromFile(file);
    Edit1->setText(QString::fromStdString(SettingsList->Strings(0)));
    // Verbatim: the interval box takes its value from the text when asked.
    CSpinEdit1->SetText(QString::fromStdString(SettingsList->Strings(1)));
    for (int i = 2; i < SettingsList->Count(); ++i)
        ListBox1->addItem(QString::fromStdString(SettingsList->Strings(i)));
}

void TForm1::SaveSettings() {
    TStringList list;
    list.Add(Edit1->text().toStdString());
    list.Add(CSpinEdit1->Text().toStdString());
    for (int i = 0; i < ListBox1->count(); ++i)
        list.Add(ListBox1->item(i)->text().toStdString());
    list.SaveToFile(SettingsFileForSave(SettingsPlace));
}

void TForm1::Button3Click(QObject*) {
    SaveSettings();
    ShowMessage(QStringLiteral("Settings saved."));
}

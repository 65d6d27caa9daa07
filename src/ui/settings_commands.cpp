#include "ui/Main.h"

void TForm1::LoadSettings() {}

void TForm1::SaveSettings() {}

void TForm1::Button3Click(QObject*) {}

#include "ui/Main.h"

void TForm1::Button6Click(QObject*) {}

void TForm1::Timer1Timer(QObject*) {}

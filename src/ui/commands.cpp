#include "ui/Main.h"

void TForm1::Button4Click(QObject*) { close(); }

void TForm1::Button1Click(QObject*) {}

void TForm1::Button5Click(QObject*) {}

void TForm1::Button2Click(QObject*) {}

void TForm1::LinkLabel1LinkClick(QObject*, const QString&) {}

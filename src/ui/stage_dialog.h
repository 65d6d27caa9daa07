#pragma once
// The "Check stages" dialog on Qt: the table of commands/stage_dialog.h in a
// sortable item view, and its buttons. Window-modal; it goes when closed.
#include "commands/stage_dialog.h"

#include <QDialog>
#include <vector>

class QLabel;
class QPushButton;
class QTableWidget;

class TStageDialog : public QDialog {
    Q_OBJECT
  public:
    TStageDialog(QWidget* owner, TStageDialogRules rules);

    QTableWidget* StageTable1 = nullptr;
    QLabel* Summary1 = nullptr;
    std::vector<QPushButton*> Buttons; // in the order of StageButtons

    // The rows chosen, as the rules count them (the view may be sorted).
    std::vector<std::size_t> ChosenRows() const;
    void PlayShuffled1Click();
    void RestoreOwn1Click();
    void Recheck1Click();

  private:
    void Fill();
    void ShowChoice();

    TStageDialogRules rules_;
};

/*
 * Builds a table of stages from a rules object, which supplies the cells, the summary and the
 * decision on which buttons apply. A click passes the chosen row numbers to the rules, then Fill
 * rebuilds the table from their new state. Selection changes go through ShowChoice, which sets the
 * buttons. The form's methods at the end gather the game file and folders and open the dialog.
 */
#include "ui/stage_dialog.h"

#include "launch/posix/plan.h"
#include "ui/Main.h"
#include "widgets/application.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {
QString Shown(std::string_view text) {
    // The length is passed along because a string_view need not end in a null.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
} // namespace

TStageDialog::TStageDialog(QWidget* owner, TStageDialogRules rules)
    : QDialog(owner), rules_(std::move(rules)) {
    setObjectName(QStringLiteral("StageDialog1"));
    setWindowTitle(Shown(StageDialogTitle));
    // The dialog is created with new and no owner code deletes it, so closing it frees it.
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(owner->font());
    resize(StageDialogWidth, StageDialogHeight);
    const int m = StageDialogMargin;
    const int bottom = StageDialogHeight - m - StageButtonHeight;

    StageTable1 = new QTableWidget(this);
    StageTable1->setObjectName(QStringLiteral("StageTable1"));
    StageTable1->setColumnCount(static_cast<int>(std::size(StageColumns)));
    QStringList titles;
    for (std::size_t c = 0; c < std::size(StageColumns); ++c) {
        titles << Shown(StageColumns[c].Title);
        StageTable1->setColumnWidth(static_cast<int>(c), StageColumns[c].Width);
    }
    StageTable1->setHorizontalHeaderLabels(titles);
    StageTable1->horizontalHeader()->setStretchLastSection(true);
    StageTable1->verticalHeader()->hide();
    StageTable1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StageTable1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    StageTable1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StageTable1->setWordWrap(false);
    // In select.def's order until a column's header is clicked.
    StageTable1->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    // Table, summary and buttons stack with a gap of m above the buttons: with m 8 and bottom 400,
    // the table spans 8 to 376, the 16-pixel summary 376 to 392, and the buttons start at 400.
    StageTable1->setGeometry(m, m, StageDialogWidth - 2 * m, bottom - 2 * m - 16);

    Summary1 = new QLabel(this);
    Summary1->setObjectName(QStringLiteral("Summary1"));
    Summary1->setGeometry(m, bottom - m - 16, StageDialogWidth - 2 * m, 16);

    int left = m;
    int right = StageDialogWidth - m;
    for (std::size_t i = 0; i < std::size(StageButtons); ++i) {
        const TStageButton& design = StageButtons[i];
        auto* button = new QPushButton(Shown(design.Caption), this);
        button->setObjectName(Shown(design.Name));
        // The last button is set against the right margin; the others run from the left.
        if (i + 1 == std::size(StageButtons)) {
            button->setGeometry(right - design.Width, bottom, design.Width, StageButtonHeight);
        } else {
            button->setGeometry(left, bottom, design.Width, StageButtonHeight);
            left += design.Width + m;
        }
        Buttons.push_back(button);
    }
    // Handlers run inside Guarded, so an exception from the rules ends in the error box rather
    // than crossing Qt's signal code.
    const auto bind = [this](std::size_t index, void (TStageDialog::*handler)()) {
        connect(Buttons[index], &QPushButton::clicked, this,
                [this, handler] { Guarded([&] { (this->*handler)(); }); });
    };
    bind(PlayShuffledButton, &TStageDialog::PlayShuffled1Click);
    bind(RestoreOwnButton, &TStageDialog::RestoreOwn1Click);
    bind(RecheckButton, &TStageDialog::Recheck1Click);
    connect(Buttons[CloseStagesButton], &QPushButton::clicked, this, &QDialog::close);
    connect(StageTable1, &QTableWidget::itemSelectionChanged, this, [this] { ShowChoice(); });

    // The check comes before the first Fill, which only reads what the rules hold.
    rules_.Check();
    Fill();
}

void TStageDialog::Fill() {
    // With sorting on, setItem could move a row as it is filled, and the later cells for r would
    // land in another row.
    StageTable1->setSortingEnabled(false);
    StageTable1->clearContents();
    StageTable1->setRowCount(static_cast<int>(rules_.RowCount()));
    for (std::size_t r = 0; r < rules_.RowCount(); ++r) {
        for (std::size_t c = 0; c < std::size(StageColumns); ++c) {
            auto* item = new QTableWidgetItem(Shown(rules_.Cell(r, c)));
            // The rules' row number travels with the item, so ChosenRows still finds it after
            // sorting: row 5 sorted to the top still gives 5.
            item->setData(Qt::UserRole, static_cast<qulonglong>(r));
            item->setToolTip(item->text());
            StageTable1->setItem(static_cast<int>(r), static_cast<int>(c), item);
        }
    }
    StageTable1->setSortingEnabled(true);
    Summary1->setText(Shown(rules_.Summary()));
    // Called directly because the rules' answers may have changed without any selection signal.
    ShowChoice();
}

std::vector<std::size_t> TStageDialog::ChosenRows() const {
    std::vector<std::size_t> rows;
    for (const QModelIndex& index : StageTable1->selectionModel()->selectedRows())
        rows.push_back(index.data(Qt::UserRole).toULongLong());
    return rows;
}

void TStageDialog::ShowChoice() {
    const std::vector<std::size_t> rows = ChosenRows();
    Buttons[PlayShuffledButton]->setEnabled(rules_.CanPlayShuffled(rows));
    Buttons[RestoreOwnButton]->setEnabled(rules_.CanRestoreOwn(rows));
}

void TStageDialog::PlayShuffled1Click() {
    // The choice is read before Fill replaces the items that carry the row numbers; the message
    // waits until the table shows the new state.
    const std::string failed = rules_.PlayShuffled(ChosenRows());
    Fill();
    if (!failed.empty())
        ShowMessage(Shown(failed));
}

void TStageDialog::RestoreOwn1Click() {
    const std::string failed = rules_.RestoreOwn(ChosenRows());
    Fill();
    if (!failed.empty())
        ShowMessage(Shown(failed));
}

void TStageDialog::Recheck1Click() {
    rules_.Check();
    Fill();
}

std::string TForm1::GameFile() const {
    // A Windows path ("c:\mugen\mugen.exe") names its file in Wine's prefix.
    const std::string game = GamePath();
    std::string unix = WineUnixPath(game, TLaunchEnvironment::FromProcess());
    // An empty translation falls back to the path as given.
    return unix.empty() ? game : unix;
}

void TForm1::CheckStages1Click(QObject*) {
    std::vector<std::string> folders;
    for (std::size_t i = 0; i < FolderCount(); ++i)
        folders.push_back(Folder(i));
    auto* dialog = new TStageDialog(this, TStageDialogRules(GameFile(), std::move(folders)));
    // Returns at once, so the dialog works on its own copy of the folders.
    dialog->open();
}

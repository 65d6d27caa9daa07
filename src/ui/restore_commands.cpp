// The folder list's context menu: "Restore former names" for the selected
// folder.
#include "platform/errors.h"
#include "shuffle/restore_names.h"
#include "ui/Main.h"
#include "widgets/application.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QListWidget>
#include <QMenu>

namespace {
QString Shown(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

// A right click selects the folder under the pointer, as the menu is about
// that folder; the menu key keeps the selection and opens the menu at it.
class TPopupFilter : public QObject {
  public:
    explicit TPopupFilter(TForm1* form) : QObject(form), form_(form) {}

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ContextMenu)
            return false;
        const auto* e = static_cast<QContextMenuEvent*>(event);
        QListWidget* list = form_->ListBox1;
        QWidget* viewport = list->viewport();
        QPoint at;
        if (e->reason() == QContextMenuEvent::Mouse) {
            const QPoint inViewport =
                watched == viewport ? e->pos() : viewport->mapFrom(list, e->pos());
            if (QListWidgetItem* item = list->itemAt(inViewport))
                list->setCurrentItem(item, QItemSelectionModel::ClearAndSelect);
            at = e->globalPos();
        } else {
            const QModelIndexList selected = list->selectionModel()->selectedIndexes();
            const QRect row = selected.isEmpty() ? QRect() : list->visualRect(selected.first());
            at = viewport->mapToGlobal(selected.isEmpty() ? QPoint(0, 0) : row.bottomLeft());
        }
        form_->RestoreFormerNames1->setEnabled(list->selectionModel()->hasSelection());
        form_->PopupMenu1->popup(at);
        return true;
    }

  private:
    TForm1* form_;
};

// What the box after a restore says: how many came back, and each file
// kept with its reason (the first few).
QString RestoreSummary(const TRestoreReport& report) {
    const QString folder = Shown(report.Folder);
    const int restored = report.Count(TRestoreOutcome::Restored);
    QString text = restored == 1
                       ? QStringLiteral("1 file in \"%1\" got its former name back.").arg(folder)
                       : QStringLiteral("%1 files in \"%2\" got their former names back.")
                             .arg(QString::number(restored), folder);
    if (restored == static_cast<int>(report.Files.size())) {
        if (report.Files.empty())
            text = QStringLiteral("Nothing to restore in \"%1\".").arg(folder);
        return text;
    }
    text += QStringLiteral("\n\nKept:");
    constexpr int shownAtMost = 15;
    int shown = 0, more = 0;
    for (const TRestoredFile& f : report.Files) {
        if (f.Outcome == TRestoreOutcome::Restored)
            continue;
        if (shown == shownAtMost) {
            ++more;
            continue;
        }
        ++shown;
        const QString name = Shown(f.Name);
        switch (f.Outcome) {
        case TRestoreOutcome::NotRecorded:
            text += QStringLiteral("\n%1: no former name recorded").arg(name);
            break;
        case TRestoreOutcome::Taken:
            text += QStringLiteral("\n%1: \"%2\" is taken by another file")
                        .arg(name, Shown(f.FormerName));
            break;
        case TRestoreOutcome::Held:
            text += QStringLiteral("\n%1: another program has it open").arg(name);
            break;
        case TRestoreOutcome::Failed:
            text += QStringLiteral("\n%1: can't be renamed to \"%2\": %3")
                        .arg(name, Shown(f.FormerName),
                             QString::fromStdString(SystemErrorText(f.Error)));
            break;
        case TRestoreOutcome::Restored:
            break;
        }
    }
    if (more > 0)
        text += QStringLiteral("\n... and %1 more").arg(more);
    return text;
}
} // namespace

void TForm1::BuildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    // A popup is a window of its own, which the window's font doesn't reach.
    PopupMenu1->setFont(font());
    RestoreFormerNames1 = PopupMenu1->addAction(QStringLiteral("&Restore former names"));
    RestoreFormerNames1->setObjectName(QStringLiteral("RestoreFormerNames1"));
    connect(RestoreFormerNames1, &QAction::triggered, this,
            [this] { Guarded([this] { RestoreFormerNames1Click(RestoreFormerNames1); }); });
    auto* filter = new TPopupFilter(this);
    ListBox1->installEventFilter(filter);
    ListBox1->viewport()->installEventFilter(filter);
}

void TForm1::RestoreFormerNames1Click(QObject*) {
    const QModelIndexList selected = ListBox1->selectionModel()->selectedIndexes();
    if (selected.isEmpty())
        return;
    const QString folder = ListBox1->item(selected.first().row())->text();
    // The game may be playing one of the tracks, and the ticks would number
    // the files again at once.
    if (!GameWatch->MugenExited.load()) {
        ShowMessage(QStringLiteral("Former names can't be restored while the game runs."));
        return;
    }
    if (!AskYesNo(QStringLiteral("Give the mp3 files in \"%1\" the names they had before they "
                                 "were shuffled?")
                      .arg(folder)))
        return;
    const TRestoreReport report =
        RestoreFormerNames(QFile::encodeName(folder).toStdString(), FormerNames);
    if (report.Busy) {
        ShowMessage(QStringLiteral("\"%1\" is being shuffled by another program right now. Try "
                                   "again once it has stopped.")
                        .arg(folder));
        return;
    }
    if (!report.Problem.empty()) {
        ShowException(QString::fromStdString(report.Problem));
        return;
    }
    ShowMessage(RestoreSummary(report));
}

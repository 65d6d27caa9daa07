// The folder list's context menu: "Restore former names" for the selected
// folder.
#include "ui/Main.h"
#include "widgets/application.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>

namespace {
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

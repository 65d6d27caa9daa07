// The folder list's context menu: "Restore former names" for the selected
// folder, and the kind of music the selected entry shuffles.
#include "commands/folder_kind.h"
#include "commands/stage_check.h"
#include "commands/stage_dialog.h"
#include "ui/Main.h"
#include "widgets/application.h"

#include <QAction>
#include <QActionGroup>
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
        QListWidget* list = form_->Control<"ListBox1">();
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
        form_->ShowFilesKind();
        form_->PopupMenu1->popup(at);
        return true;
    }

  private:
    TForm1* form_;
};

} // namespace

// The menu as designed; the kind items' row is one item a kind of music.
void TForm1::BuildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QString::fromUtf8(PopupMenuName.data(), PopupMenuName.size()));
    // A popup is a window of its own, which the window's font doesn't reach.
    PopupMenu1->setFont(font());
    for (std::size_t i = 0; i < std::size(PopupMenuItems); ++i) {
        const TMenuItemDesign& design = PopupMenuItems[i];
        switch (design.Kind) {
        case TMenuItemKind::Command:
            menuItems_[i] = PopupMenu1->addAction(
                QString::fromUtf8(design.Caption.data(), design.Caption.size()));
            menuItems_[i]->setObjectName(QString::fromUtf8(design.Name.data(), design.Name.size()));
            break;
        case TMenuItemKind::Separator:
            PopupMenu1->addSeparator();
            break;
        case TMenuItemKind::Kinds: {
            // One of them is checked, or none for a mask of no known kind.
            auto* kinds = new QActionGroup(PopupMenu1);
            kinds->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
            for (const TKindItem& item : kKindItems) {
                QAction* action = PopupMenu1->addAction(QString::fromUtf8(item.Caption));
                // "mp3 files" is Mp3Files1, as the designer names an item.
                QString name;
                for (const QString& word : QString::fromUtf8(item.Caption).split(QLatin1Char(' ')))
                    name += word.left(1).toUpper() + word.mid(1);
                action->setObjectName(name + QStringLiteral("1"));
                action->setCheckable(true);
                kinds->addAction(action);
                FilesKind1.push_back(action);
                connect(action, &QAction::triggered, this, [this, action, kind = item.Kind] {
                    Guarded([this, action, kind] { FilesKindClick(action, kind); });
                });
            }
            break;
        }
        }
    }
    auto* filter = new TPopupFilter(this);
    Control<"ListBox1">()->installEventFilter(filter);
    Control<"ListBox1">()->viewport()->installEventFilter(filter);
}

void TForm1::ShowFilesKind() {
    const std::optional<std::size_t> selected = SelectedFolder();
    const std::optional<TMusicKind> kind =
        selected ? EntryKind(Folder(*selected)) : std::optional<TMusicKind>();
    // A kind the game's configuration has no plugin for is marked.
    const std::optional<std::set<std::string>> played = PlayedKinds(GameFile());
    const auto on = [&](const TMenuItemDesign& design) {
        return selected.has_value() || !design.NeedsSelection;
    };
    for (std::size_t i = 0; i < std::size(PopupMenuItems); ++i)
        if (menuItems_[i])
            menuItems_[i]->setEnabled(on(PopupMenuItems[i]));
    for (std::size_t i = 0; i < FilesKind1.size(); ++i) {
        FilesKind1[i]->setText(QString::fromStdString(KindCaption(kKindItems[i], played)));
        FilesKind1[i]->setEnabled(on(PopupMenuItems[TMenuItemName("FilesKind1").Index]));
        FilesKind1[i]->setChecked(kind == kKindItems[i].Kind);
    }
}

void TForm1::FilesKindClick(QObject*, TMusicKind Kind) {
    const std::optional<std::size_t> selected = SelectedFolder();
    if (!selected)
        return;
    Control<"ListBox1">()
        ->item(static_cast<int>(*selected))
        ->setText(QString::fromStdString(EntryOfKind(Folder(*selected), Kind)));
}

#pragma once
// Shows the progress of a file storage (foundation/FileStorage.h) in a window: on a progress bar, on a
// node of a step tree (its caption counts the bytes, steps become new nodes of the tree) or in a
// window's caption. The storage must not outlive what it shows on; a widget that goes first is skipped.
#include "foundation/FileStorage.h"

class QProgressBar;
class QTreeWidgetItem;
class QWidget;

namespace kv {

void ShowStorageProgress(TOracleFileStorage &storage, QProgressBar *bar);
// Name becomes the node's text; the node's tree must outlive the transfer.
void ShowStorageProgress(TOracleFileStorage &storage, QTreeWidgetItem *node);
void ShowStorageProgress(TOracleFileStorage &storage, QWidget *window);

} // namespace kv

#pragma once
// The user's hands at a task's card (the task's data inspector control): a field's value typed in as a user does.
#include "controls/TaskInspector.h"
#include "platform/grid/DataInspectorEdit.h"
#include "platform/grid/DataInspectorItems.h"

#include <QApplication>
#include <QTest>

namespace kvtest {

// The field's value clicked (the groups over it opened first by a double click on their captions), F2, the old
// text taken away and the text typed; no Enter. The field's row, or null when the card has none.
inline kv::TInspectorItemEh *TypeIntoCard(kv::TTaskDBInspector *card, const QString &field, const QString &text)
{
    kv::TInspectorItemEh *item = card->GetItemByFieldName(field);
    if (!item)
        return nullptr;
    for (kv::TInspectorItemEh *group = item->ParentItem(); group && card->GetRowByItem(item) < 0; group = group->ParentItem())
        if (card->GetRowByItem(group) >= 0 && !group->Expanded()) {
            QTest::mouseDClick(card, Qt::LeftButton, Qt::NoModifier, card->CellRect(0, card->GetRowByItem(group)).center());
            QApplication::processEvents();
        }
    if (card->GetRowByItem(item) < 0)
        return nullptr;
    QTest::mouseClick(card, Qt::LeftButton, Qt::NoModifier, card->CellRect(card->Col(), card->GetRowByItem(item)).center());
    QApplication::processEvents();
    if (card->GetActiveItem() != item)
        return nullptr;
    QTest::keyClick(card, Qt::Key_F2);
    if (!card->EditorShowing())
        return nullptr;
    QWidget *editor = card->InplaceEditor();
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, text);
    return item;
}

// What the card shows for the field: the editor's text while it shows, the cell's text otherwise.
inline QString CardShows(kv::TTaskDBInspector *card, const QString &field)
{
    kv::TInspectorItemEh *item = card->GetItemByFieldName(field);
    if (!item)
        return QStringLiteral("<no row>");
    if (card->EditorShowing() && card->GetActiveItem() == item)
        return card->InplaceEditor()->text();
    return item->DisplayText(card->RecordRowOfColumn(card->ActiveRecordColumn()));
}

} // namespace kvtest

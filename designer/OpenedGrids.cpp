/*
 * Finds what would stay empty when the task runs and lets the user decide whether to save it all
 * the same. The grid check works on the rows' stored XML alone: one pass gathers facts per row and
 * the ids opened outright, a second adds the data sets reopened through a bound filter, and the
 * grids are judged after both, following masters upwards. The Excel check instead makes a live
 * object from its row and walks the sheet tree. AskSaveWithUnopenedGrids runs the two checks and
 * puts one question for both results.
 */
#include "designer/OpenedGrids.h"

#include "designer/DesignerGroup.h"
#include "foundation/Host.h"
#include "services/ExcelModel.h"
#include "services/TaskExcel.h"
#include "taskmodel/ObjectFactory.h"
#include "platform/ui/UiTypes.h"
#include "taskmodel/ObjectTypes.h"
#include "taskmodel/Task.h"
#include "taskmodel/TaskObjects.h"

#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <functional>

namespace kv {

namespace {

// The whole text of an element's child elements by name (the reader stands on the element's start).
QHash<QString, QString> ChildTexts(QXmlStreamReader &xml)
{
    // Reads up to and including the end tag that closes the starting element. Text counts just at
    // depth 1, directly inside a child: a Function child holding Open gives Function = "Open",
    // while text of deeper elements is dropped.
    QHash<QString, QString> out;
    int depth = 0;
    QString name;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 1)
                name = xml.name().toString();
        } else if (token == QXmlStreamReader::Characters && depth == 1) {
            out[name] += xml.text().toString();
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 0)
                break;
            --depth;
        }
    }
    return out;
}

// What one row's text says: the objects its events open, the objects its binds read, and its own values.
struct TRowFacts {
    QSet<int> Opens;
    QList<int> BindObjects;
    QHash<QString, QString> Values; // top-level properties
};

// Walks the row's XML once with a depth count: the root is at depth 1, its properties at depth 2,
// and text there goes into Values under the property's name. Events and binds are picked up at
// whatever depth they stand. Malformed XML ends the loop early with the facts read so far.
TRowFacts ReadRow(const QString &text)
{
    TRowFacts facts;
    QXmlStreamReader xml(text);
    int depth = 0;
    QString top;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            const QString name = xml.name().toString();
            if (name == QLatin1String("TTaskEvent")) {
                const QHash<QString, QString> item = ChildTexts(xml);
                // ChildTexts has consumed this element's end tag, so the loop will not meet it.
                // Without taking the level back here, later properties would count as depth 3 and
                // be lost from Values.
                --depth;
                const QString function = item.value(QStringLiteral("Function")).trimmed();
                if (function == QLatin1String("Open") || function == QLatin1String("ReOpen"))
                    facts.Opens.insert(item.value(QStringLiteral("ObjectID")).trimmed().toInt());
            } else if (name == QLatin1String("TTaskDataSetBind")) {
                const QHash<QString, QString> item = ChildTexts(xml);
                --depth;
                facts.BindObjects << item.value(QStringLiteral("ObjectID")).trimmed().toInt();
            } else if (depth == 2) {
                top = name;
            }
        } else if (token == QXmlStreamReader::Characters && depth == 2 && !top.isEmpty()) {
            facts.Values[top] += xml.text().toString();
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
            if (depth < 2)
                top.clear();
        }
    }
    return facts;
}

} // namespace

std::vector<TUnopenedGrid> GridsOpenedByNothing(const TTask *task)
{
    std::vector<TUnopenedGrid> out;
    if (!task || !task->Objects())
        return out;
    const TTaskCollectionObjects *rows = task->Objects();
    QHash<int, TRowFacts> facts;
    QSet<int> opened; // by an event, a filter or an analytic view
    for (int i = 0; i < rows->Count(); ++i) {
        const TTaskCollectionObject *row = rows->GetItem(i);
        TRowFacts f = ReadRow(row->XML());
        opened.unite(f.Opens);
        if (ObjectTypeHas(row->TypeCode(), &TObjectTypeInfo::OpensItsDataSet))
            opened.insert(f.Values.value(QStringLiteral("DataSetID")).trimmed().toInt());
        facts.insert(row->ID(), std::move(f));
    }
    // Binds are resolved in a pass of their own, and the set is complete before a grid is judged;
    // judging during the first pass would miss openers standing further down the task.
    for (int i = 0; i < rows->Count(); ++i) {
        const TTaskCollectionObject *row = rows->GetItem(i);
        if (row->TypeCode() != obtDataSet)
            continue;
        // a filter's apply reopens every data set that binds it
        for (int id : facts.value(row->ID()).BindObjects)
            if (const TTaskCollectionObject *bound = rows->FindByID(id);
                bound && ObjectTypeHas(bound->TypeCode(), &TObjectTypeInfo::ReopensBindingDataSets))
                opened.insert(row->ID());
    }
    // a detail opens with its master; one with detail fields outside a master follows a hosting task's
    std::function<bool(int, QSet<int> &)> isOpened = [&](int id, QSet<int> &seen) {
        // Climbs from a data set to its master until one is in opened. With 30 under 20 under 10
        // and just 10 opened by an event, the call for 30 asks 20, which asks 10, and gets true.
        if (opened.contains(id))
            return true;
        // An id met twice means the parent links run in a circle with nothing opened on it;
        // without this stop the recursion would not end.
        if (seen.contains(id))
            return false;
        seen.insert(id);
        const TTaskCollectionObject *row = rows->FindByID(id);
        if (!row)
            return false;
        // Under a data set the master's answer is final; DetailFields is looked at just for a data
        // set whose parent is no data set.
        const TTaskCollectionObject *parent = rows->FindByID(row->FK_ID());
        if (parent && parent->TypeCode() == obtDataSet)
            return isOpened(parent->ID(), seen);
        return !facts.value(id).Values.value(QStringLiteral("DetailFields")).trimmed().isEmpty();
    };
    for (int i = 0; i < rows->Count(); ++i) {
        const TTaskCollectionObject *row = rows->GetItem(i);
        if (row->TypeCode() != obtDBGrid)
            continue;
        const int dataSetId = facts.value(row->ID()).Values.value(QStringLiteral("DataSetID")).trimmed().toInt();
        const TTaskCollectionObject *dataSet = dataSetId ? rows->FindByID(dataSetId) : nullptr;
        if (!dataSet || dataSet->TypeCode() != obtDataSet)
            continue;
        // Fresh for each grid: ids left from an earlier climb would be taken for a circle and
        // answer false.
        QSet<int> seen;
        if (!isOpened(dataSetId, seen))
            out.push_back({row->ID(), row->Caption(), dataSetId, dataSet->Caption()});
    }
    return out;
}

std::vector<TFieldlessSheet> ExcelSheetsWithoutFields(const TTask *task)
{
    std::vector<TFieldlessSheet> out;
    if (!task || !task->Objects())
        return out;
    const TTaskCollectionObjects *rows = task->Objects();
    for (int i = 0; i < rows->Count(); ++i) {
        const TTaskCollectionObject *row = rows->GetItem(i);
        if (row->TypeCode() != obtExcel)
            continue;
        // the tree as the export reads it: the object made from its row
        QObject *made = CreateTaskObject(nullptr, nullptr, row, TTaskEventSink(), const_cast<TTask *>(task));
        if (auto *excel = qobject_cast<TTaskExcel *>(made)) {
            const TExcelTreeItems *items = excel->TreeItems();
            // Climbs through FK_ID to the top and answers true just when the item and its
            // ancestors are enabled. A parent id that matches no item ends the climb with false,
            // and guard bounds the steps by the item count, so parents linked in a circle end it
            // too.
            auto enabledChain = [items](const TExcelTreeItem *item) {
                for (int guard = 0; item && guard <= items->Count(); ++guard) {
                    if (!item->Enabled())
                        return false;
                    if (item->FK_ID() == 0)
                        return true;
                    const TExcelTreeItem *parent = nullptr;
                    for (int k = 0; k < items->Count() && !parent; ++k)
                        if (items->GetItem(k)->ID() == item->FK_ID())
                            parent = items->GetItem(k);
                    item = parent;
                }
                return false;
            };
            for (int k = 0; k < items->Count(); ++k) {
                const TExcelTreeItem *sheet = items->GetItem(k);
                if (sheet->Type() != ettPage || sheet->FK_ID() != 0 || !sheet->Enabled())
                    continue;
                bool field = false;
                for (int f = 0; f < items->Count() && !field; ++f) {
                    const TExcelTreeItem *item = items->GetItem(f);
                    // A field belongs to the sheet when its topmost item is this very object,
                    // hence the pointer comparison; other item types give null and cannot match.
                    const TExcelTreeItem *top = item->Type() == ettField ? items->FindTopItem(item->ID()) : nullptr;
                    field = top == sheet && enabledChain(item);
                }
                if (!field)
                    out.push_back({row->ID(), row->Caption(), sheet->Caption()});
            }
        }
        // Freed for each Excel row, also when the cast failed; the findings hold their own
        // strings, so they outlive the object.
        FreeLiveObject(made);
    }
    return out;
}

// Returns true without a dialog when both lists are empty. Otherwise the message is built from up
// to two paragraphs of findings and the question, and an answer other than Yes returns false.
bool AskSaveWithUnopenedGrids(THost *host, const TTask *task)
{
    const std::vector<TUnopenedGrid> grids = GridsOpenedByNothing(task);
    const std::vector<TFieldlessSheet> sheets = ExcelSheetsWithoutFields(task);
    if (grids.empty() && sheets.empty())
        return true;
    // each kind of finding a paragraph of its own: what the user will meet, its list, and what to do
    QStringList parts;
    auto addPart = [&parts](const QStringList &lines, const QString &text) {
        if (!lines.isEmpty())
            parts << text.arg(lines.join(u'\n'));
    };
    QStringList gridLines, sheetLines;
    // The two-text form of arg fills both places in one go; two chained calls would replace a %2
    // found inside the first caption.
    for (const TUnopenedGrid &g : grids)
        gridLines << QStringLiteral("Таблица <%1>: датасет <%2>").arg(g.Grid, g.DataSet);
    for (const TFieldlessSheet &s : sheets)
        sheetLines << QStringLiteral("Лист <%1>: выгрузка <%2>").arg(s.Sheet, s.Excel);
    addPart(gridLines, QStringLiteral("При запуске задачи эти таблицы останутся пустыми, без заголовков колонок:\n%1\n\n"
                                      "Их датасеты не открывает ни событие (функция Open), ни фильтр, ни ведущий датасет. "
                                      "Добавьте, например, главной форме событие etOpen с функцией Open датасета."));
    addPart(sheetLines, QStringLiteral("На этих листах выгрузки в Excel нет ни одного поля, выгрузка их не запишет:\n%1\n\n"
                                       "Отмеченные в списке полей поля становятся колонками листа только после кнопки "
                                       "«Добавить поле»."));
    parts << QStringLiteral("Сохранить задачу так?");
    return HostMessageBox(host, parts.join(QStringLiteral("\n\n")), QStringLiteral("ВНИМАНИЕ!"), TBoxIcon::Warning,
                          TBoxButtons::YesNo, mrYes) == mrYes;
}

} // namespace kv

/*
 * Builds the rows of a record inspector from a flat list of design rows linked to their parents by
 * FK_ID, and keeps the user's layout in the settings store. DoCreateItem frees the controls
 * embedded earlier, then BuildItems walks the list level by level and takes display settings from
 * the data set's field descriptions. What the user changes is written under the keys of GetItemKey
 * and read back at the next build. Writing needs Loaded set and SaveType other than 0, and so does
 * Load. The drawing overrides adjust font and brush first and then hand on to the base class.
 */
#include "controls/TaskInspector.h"

#include "components/ControlHelpers.h"
#include "components/DBImage.h"
#include "components/WebView.h"
#include "foundation/CopyProps.h"
#include "foundation/Save.h"
#include "foundation/Serializer.h"
#include "platform/core/Exceptions.h"
#include "platform/core/Variants.h"
#include "taskmodel/LookupInsert.h"
#include "taskmodel/TaskDataSet.h"

namespace kv {


// ---- design rows ---------------------------------------------------------------------------------

TInspectorItems::TInspectorItems(QObject *owner) : TTaskCollection(TCollectionItemClass::Of<TInspectorItem>(), owner) {}

TInspectorItem *TInspectorItems::AddItem(int fkId, int type, const QString &caption)
{
    // IDs start at 1 because FK_ID 0 marks the top level. With IDs 1, 2 and 5 the new item gets 6;
    // once 5 is deleted the next one gets 3, so a deleted row must not leave children behind that
    // still point to its ID.
    int maxId = 0;
    for (TCollectionItem *c : ItemList())
        maxId = std::max(maxId, static_cast<TInspectorItem *>(c)->ItemID());
    auto *it = static_cast<TInspectorItem *>(Add());
    it->SetItemID(maxId + 1);
    it->SetFK_ID(fkId);
    it->SetType(TInspectorItemType(type));
    it->SetCaption(caption);
    return it;
}

TInspectorItem *TInspectorItems::FindByFieldName(const QString &fieldName) const
{
    // The comparison is exact, case included. An empty name finds the first row that has no field,
    // such as a folder.
    for (TCollectionItem *c : ItemList())
        if (static_cast<TInspectorItem *>(c)->FieldName() == fieldName)
            return static_cast<TInspectorItem *>(c);
    return nullptr;
}

TInspectorItem *TInspectorItems::FindByItemID(int id) const
{
    for (TCollectionItem *c : ItemList())
        if (static_cast<TInspectorItem *>(c)->ItemID() == id)
            return static_cast<TInspectorItem *>(c);
    return nullptr;
}

// ---- the inspector -------------------------------------------------------------------------------

TTaskDBInspector::TTaskDBInspector(TComponent *owner)
    : TDBDataInspectorEh(owner), SaveType(DefaultSaveType()),
      m_defaultOptions(new TTaskDBInspectorDefaultOptions(this)), m_baseItems(new TInspectorItems(this)),
      m_events(new TTaskEvents(this))
{
    SetOptions(Options() | TInspectorOptionsEh::ovShowCaptionHints | TInspectorOptionsEh::ovShowCellHints);
    // Heights reach the store through this hook; SaveCellHeight itself drops them as long as
    // Loaded is not set.
    OnCellHeight = [this](TDBDataInspectorEh *, TInspectorItemEh *item) { SaveCellHeight(item); };
}

TTaskDBInspector::~TTaskDBInspector() { FreeEmbedded(); }

void TTaskDBInspector::BeforeDestruction()
{
    // The caption width is written once, at the end of the control's life, unlike heights and open
    // folders, which are written as they change. SaveKey is filled by Load if nobody set it, so an
    // empty key means there is no place to write to.
    if (Remembering() && !SaveKey.isEmpty()) {
        TSave save(this, SaveType, SaveKey);
        save.WriteInteger(QStringLiteral("CaptionWidth"), CaptionWidth());
    }
    TDBDataInspectorEh::BeforeDestruction();
}

void TTaskDBInspector::SetOID(int oid)
{
    m_oid = oid;
    // The design rows carry the inspector's ID too: the fields dialog starts from the collection
    // alone and finds the inspector's object through it.
    m_baseItems->SetOID(oid);
    m_events->SetOID(oid);
}

TTaskDataSet *TTaskDBInspector::TaskDataSet() const
{
    // Null without a data source and also for a data set of another class, so callers must test
    // the result.
    return DataSource() ? qobject_cast<TTaskDataSet *>(DataSource()->DataSet()) : nullptr;
}

void TTaskDBInspector::FreeEmbedded()
{
    // The list holds guarded pointers: a widget already destroyed elsewhere reads as null here and
    // is skipped instead of being deleted twice.
    for (const QPointer<QWidget> &w : m_embedded)
        if (w) {
            if (TControl *c = TControl::FromWidget(w))
                Free(c);
            else
                delete w.data();
        }
    m_embedded.clear();
}

QString TTaskDBInspector::GetItemKey(const TInspectorItemEh *item) const
{
    // With SaveKey "Main" and field "Name" the key is "Main\Item-Name". Folders fall back to the
    // caption, so renaming a folder loses its remembered state, and two folders with the same
    // caption share one. The row's field or caption must be set before the key is asked for.
    return QStringLiteral("%1\\Item-%2").arg(SaveKey, item->DataField().isEmpty() ? item->Caption() : item->DataField());
}

void TTaskDBInspector::Load()
{
    if (SaveType == 0 || !Loaded)
        return;
    if (SaveKey.isEmpty())
        SaveKey = GetSaveKey(this);
    TSave save(this, SaveType, SaveKey);
    // The default is kept as a fraction so that it follows the control's size: 0.4 of a width of
    // 500 gives 200.
    const int def = m_defaultOptions->Width() == 0 ? 100 : int(m_defaultOptions->Width() * Width());
    // the names' column leaves the values a column of their own however wide it was kept
    SetCaptionWidth(save.ReadWithin(QStringLiteral("CaptionWidth"), def, kLeastRemembered,
                                    RememberedRoom(this, false) - kLeastRemembered));
}

void TTaskDBInspector::SaveDefaultOptions(int flag)
{
    // A caption of 200 in a width of 500 is kept as 0.4. A control without width stores 0, which
    // reads as no default and also avoids dividing by zero.
    m_defaultOptions->SetWidth(Width() ? double(CaptionWidth()) / double(Width()) : 0.0);
    if (OnDefaultChanged)
        OnDefaultChanged(this, m_oid, flag);
}

void TTaskDBInspector::RestoreDefaultOptions()
{
    // Without a default the caption column stays as it is; the data column is fitted in both
    // cases.
    if (m_defaultOptions->Width() != 0)
        SetCaptionWidth(int(m_defaultOptions->Width() * Width()));
    UpdateDataColumnWidth();
}

void TTaskDBInspector::DoExpandCollapsed(TInspectorItemEh *item)
{
    if (Remembering() && DataSource() && DataSource()->DataSet()) {
        TSave save(this, SaveType, GetItemKey(item));
        // BuildItems reads this value back under the same key and name, so the two places must
        // change together.
        save.WriteBool(QStringLiteral("Expand"), item->Expanded());
    }
    TDBDataInspectorEh::DoExpandCollapsed(item);
}

void TTaskDBInspector::SaveCellHeight(TInspectorItemEh *item)
{
    if (Remembering() && TaskDataSet()) {
        TSave save(this, SaveType, GetItemKey(item));
        save.WriteInteger(QStringLiteral("Height"), item->CellHeight());
    }
}

void TTaskDBInspector::DoCreateItem(TInspectorCollectionEh *items)
{
    // The old embedded controls go first, because BuildItems creates new ones under the same
    // names.
    FreeEmbedded();
    BuildItems(items, nullptr, 0);
    TDBDataInspectorEh::DoCreateItem(items);
}

void TTaskDBInspector::BuildItems(TInspectorCollectionEh *collection, TInspectorItemEh *parent, int key)
{
    TTaskDataSet *ds = TaskDataSet();
    if (!ds)
        return;
    for (int i = 0; i < m_baseItems->Count(); ++i) {
        TInspectorItem *base = m_baseItems->GetItem(i);
        // Each call takes just the rows of one parent out of the whole list; the first call passes
        // 0 for the top level.
        if (base->FK_ID() != key)
            continue;
        const bool folder = base->Type() == TInspectorItemEnums::iitFolder;
        TField *field = ds->FindField(base->FieldName());
        // A field the data set lacks is left out together with its nested rows, since the
        // recursive call below is not reached. A folder needs no field.
        if (!field && !folder)
            continue;
        TField *lookup = folder ? nullptr : ds->GetLookupField(field);
        TInspectorCollectionEh *place = parent ? parent->Items() : collection;
        // A field with a separate lookup field gives two rows, first the key and then the lookup.
        // The settings below, and nested rows, go to the second.
        if (field && lookup && field != lookup) {
            place->Add()->SetDataField(field->FieldName());
            // the lookup row edits the key through its list
            ds->AllowLookupKeyEditing(field, lookup);
        }
        TInspectorItemEh *row = place->Add();
        if (lookup) {
            row->SetDataField(lookup->FieldName());
            row->SetVisible(false);
        } else {
            row->SetCaption(base->Caption());
            row->SetDisableDefaultEditor(true);
        }
        if (SaveType != 0) {
            TSave save(this, SaveType, GetItemKey(row));
            row->SetExpand(save.ReadBool(QStringLiteral("Expand"), false));
        }
        // The description is looked up by the design row's own field, so a lookup row is displayed
        // by the settings of its key field.
        if (TTaskField *desc = ds->BaseFields()->FindByName(base->FieldName())) {
            CopyProperties(desc->VisibleOptions(), row->VisibleOptions());
            const auto type = row->VisibleOptions()->VisibleType();
            TSave save(this, SaveType, GetItemKey(row));
            if (type == TVisibleEnums::vftMemo || type == TVisibleEnums::vftImage || type == TVisibleEnums::vftWebBrowser) {
                row->SetResizeable(true);
                row->SetCellHeight(save.ReadWithin(QStringLiteral("Height"), 50, kLeastRemembered, RememberedRoom(this, true)));
            } else if (type == TVisibleEnums::vftProgress || type == TVisibleEnums::vftGantt) {
                row->SetResizeable(true);
                // A row without a height of its own starts at the default row height plus 10.
                const int base = row->CellHeight() >= 1 ? row->CellHeight() : GridDefaultRowHeight();
                // The number base declared just above hides the design row of the same name in
                // this block. A row height of 20 gives a default of 30.
                row->SetCellHeight(save.ReadWithin(QStringLiteral("Height"), base + 10, kLeastRemembered, RememberedRoom(this, true)));
            }
            if (type == TVisibleEnums::vftCheckBox) {
                row->KeyList()->Add(QStringLiteral("1"));
                row->KeyList()->Add(QStringLiteral("0"));
            } else if (type == TVisibleEnums::vftImage) {
                auto *image = new TMDBImage(this);
                // The index is the position in the whole list, not within the folder, so names
                // stay distinct across levels.
                image->SetName(QStringLiteral("DBImage_%1").arg(i));
                m_embedded << QPointer<QWidget>(image);
                row->SetCustomControl(image);
                // The control shows the same field as its row, which is why the row's data field
                // had to be set earlier.
                image->SetDataSource(row->DataSource());
                image->SetDataField(row->DataField());
            } else if (type == TVisibleEnums::vftWebBrowser) {
                auto *web = new TDBWebBrowser(this);
                web->SetName(QStringLiteral("DBWebBrowser_%1").arg(i));
                m_embedded << QPointer<QWidget>(web);
                row->SetCustomControl(web);
                web->SetDataSource(row->DataSource());
                web->SetDataField(row->DataField());
            } else {
                TTaskLookupGroup *group = desc->LookupGroup();
                // Types ltCon and ltDic need a list number, ltCustom needs its SQL text; otherwise
                // there is no list to drop down or extend.
                const bool listed = ((group->LookupType() == ltCon || group->LookupType() == ltDic) && group->LookupNum() != 0) ||
                                    (group->LookupType() == ltCustom && !group->LookupSQLText().isEmpty());
                if (listed) {
                    TTaskLookupEditing *editing = group->Editing();
                    // An ltDic list can take new values without an insert statement; the other
                    // types need one.
                    if (editing->Inserting() &&
                        ((group->LookupType() == ltDic && group->LookupNum() != 0) || !editing->InsertSQLText().isEmpty())) {
                        // The data set is asked for when the handler runs, so its current session
                        // is used. The editing settings are captured as a pointer and must outlive
                        // the row.
                        row->OnNotInList = [this, editing](TInspectorItemEh *it, const QString &text, bool &recheck) {
                            TTaskDataSet *tds = TaskDataSet();
                            const int answer = AddLookupValue(it->Field(), text, editing->InsertSQLText(),
                                                              tds ? tds->Session() : nullptr);
                            // Answer 2 breaks off the edit through Abort, so recheck is not
                            // assigned; of the remaining answers only 6 sets it to true.
                            if (answer == 2)
                                Abort();
                            recheck = answer == 6;
                        };
                    }
                    row->SetAutoDropDown(group->AutoDropDown());
                }
                switch (desc->AlignmentHor()) {
                case fahtLeft:
                    row->SetAlignment(ui::taLeftJustify);
                    break;
                case fahtRight:
                    row->SetAlignment(ui::taRightJustify);
                    break;
                case fahtCenter:
                    row->SetAlignment(ui::taCenter);
                    break;
                default:
                    break;
                }
                switch (desc->AlignmentVer()) {
                case favtTop:
                    row->SetLayout(ui::tlTop);
                    break;
                case favtBottom:
                    row->SetLayout(ui::tlBottom);
                    break;
                case favtCenter:
                    row->SetLayout(ui::tlCenter);
                    break;
                default:
                    break;
                }
            }
            row->SetTitleHint(desc->CaptionHint());
        }
        // The new row becomes the parent and its ID the key of the next level. Fields can have
        // nested rows just as folders can.
        BuildItems(collection, row, base->ItemID());
    }
}

void TTaskDBInspector::DoCalcCellColors(TField *field, bool focused, bool highlight, TFont *font, TBrush *brush)
{
    if (highlight) {
        font->SetStyle(TFontStyles(fsBold));
    } else if (field) {
        TTaskDataSet *tds = qobject_cast<TTaskDataSet *>(field->DataSet());
        // A tagged field takes precedence over the read-only colour, and a highlighted cell gets
        // neither, only bold type.
        if (field->Tag() != 0) {
            font->SetColor(clYellow);
            brush->SetColor(clBlack);
        } else if (field->ReadOnly() || (tds && !tds->CanModify()) || ReadOnly()) {
            brush->SetColor(m_colorReadOnly);
        }
    }
    TDBDataInspectorEh::DoCalcCellColors(field, focused, highlight, font, brush);
}

void TTaskDBInspector::DoDrawCaptionColor(TInspectorItemEh *item, bool highlight, TCanvas *canvas)
{
    if (highlight)
        canvas->Font()->SetStyle(TFontStyles(fsBold));
    TDBDataInspectorEh::DoDrawCaptionColor(item, highlight, canvas);
}

void TTaskDBInspector::DoGanttValues(const QVariant &value, TGanttChartEh *chart)
{
    // The value is the chart's serialized text. A missing or empty value leaves the chart as it
    // was before the base class sees it.
    if (!VarIsMissing(value) && !value.toString().isEmpty())
        ObjectFromText(chart, value.toString());
    TDBDataInspectorEh::DoGanttValues(value, chart);
}

} // namespace kv

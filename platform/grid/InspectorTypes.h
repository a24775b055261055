/*
 * Holds the settings as plain values, most of them also reachable by name as Qt properties, and
 * reports changes through optional callbacks. A button has no change callback of its own: its
 * setter finds the owning collection and calls OnChange there, so one handler serves all buttons
 * of a cell. The special row calls its own OnChange. The list of recent values reports nothing, so
 * its owner reads it when needed.
 */
#pragma once
// Types of the grid pack under the data inspector: value kinds of a cell, default-button styles,
// extra edit buttons of a cell, the special first row of a lookup drop-down, the list of recent
// values, the allowed operations and the record handed to cell drawing.
#include "platform/core/Collection.h"
#include "platform/core/Colors.h"
#include "platform/ui/UiTypes.h"

#include <QFont>
#include <QIcon>
#include <QKeySequence>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace kv {

// The enums sit in a QObject class because Q_ENUM needs an enclosing meta-object; that makes their
// names available at run time. The aliases after the class give code the short names.
class TInspectorEnumsEh : public QObject {
    Q_OBJECT
public:
    // How a cell shows its value.
    enum TColumnEhType {
        ctCommon, ctPickList, ctLookupField, ctKeyPickList, ctKeyImageList, ctCheckboxes, ctGraphicData,
        ctBlobField, ctProgressView, ctURLView, ctGanttView
    };
    Q_ENUM(TColumnEhType)
    // Which default button an item's editor shows.
    enum TColumnButtonStyleEh { cbsAuto, cbsEllipsis, cbsNone, cbsUpDown, cbsDropDown, cbsAltDropDown, cbsAltUpDown };
    Q_ENUM(TColumnButtonStyleEh)
    enum TEditButtonStyleEh {
        ebsDropDownEh, ebsEllipsisEh, ebsGlyphEh, ebsUpDownEh, ebsPlusEh, ebsMinusEh, ebsAltDropDownEh, ebsAltUpDownEh
    };
    Q_ENUM(TEditButtonStyleEh)
    enum TDrawButtonControlStyleEh {
        // The order differs from TEditButtonStyleEh, so convert by name and not by number: 2 is
        // the glyph button there and up-down here, 3 is up-down there and the check box here.
        bcsDropDownEh, bcsEllipsisEh, bcsUpDownEh, bcsCheckboxEh, bcsPlusEh, bcsMinusEh, bcsAltDropDownEh, bcsAltUpDownEh
    };
    Q_ENUM(TDrawButtonControlStyleEh)
    enum TDBGridEhAllowedOperation { alopInsertEh = 0x1, alopUpdateEh = 0x2, alopDeleteEh = 0x4, alopAppendEh = 0x8 };
    // Each operation is one bit, so a set is built with |: insert and delete give 0x1 | 0x4 = 0x5.
    Q_DECLARE_FLAGS(TDBGridEhAllowedOperations, TDBGridEhAllowedOperation)
    Q_FLAG(TDBGridEhAllowedOperations)
    // Settings of an item that have an own value only once given one.
    enum TColumnEhValue {
        // One bit per setting lets a single value record which ones were given: cvFont and
        // cvLayout together are 0x2 | 0x200 = 0x202. A further setting needs an unused bit, the
        // next being 0x4000.
        cvColor = 0x1, cvFont = 0x2, cvReadOnly = 0x4, cvLookupDisplayFields = 0x8, cvAlwaysShowEditButton = 0x10,
        cvEndEllipsis = 0x20, cvAutoDropDown = 0x40, cvDropDownSizing = 0x80, cvDropDownShowTitles = 0x100,
        cvLayout = 0x200, cvBiDiMode = 0x400, cvAutoFitColWidths = 0x800, cvDropDownTitleColor = 0x1000,
        cvDropDownTitleFont = 0x2000
    };
    Q_DECLARE_FLAGS(TColumnEhValues, TColumnEhValue)
    Q_FLAG(TColumnEhValues)
    enum TBiDiMode { bdLeftToRight, bdRightToLeft, bdRightToLeftNoAlign, bdRightToLeftReadingOnly };
    Q_ENUM(TBiDiMode)
};
// These must stand outside the class, at namespace scope. Without them, joining two enumerators
// with | gives a plain int, which does not convert to the flags type.
Q_DECLARE_OPERATORS_FOR_FLAGS(TInspectorEnumsEh::TDBGridEhAllowedOperations)
Q_DECLARE_OPERATORS_FOR_FLAGS(TInspectorEnumsEh::TColumnEhValues)

using TColumnEhType = TInspectorEnumsEh::TColumnEhType;
using TColumnButtonStyleEh = TInspectorEnumsEh::TColumnButtonStyleEh;
using TEditButtonStyleEh = TInspectorEnumsEh::TEditButtonStyleEh;
using TDrawButtonControlStyleEh = TInspectorEnumsEh::TDrawButtonControlStyleEh;
using TDBGridEhAllowedOperations = TInspectorEnumsEh::TDBGridEhAllowedOperations;
using TColumnEhValues = TInspectorEnumsEh::TColumnEhValues;

// One extra button of a value cell.
class TEditButtonEh : public TCollectionItem {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(kv::TInspectorEnumsEh::TEditButtonStyleEh Style READ Style WRITE SetStyle)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(QString Hint READ Hint WRITE SetHint)
    Q_PROPERTY(QString ShortCut READ ShortCutText WRITE SetShortCutText)
public:
    explicit TEditButtonEh(TCollection *collection = nullptr) : TCollectionItem(collection) {}
    bool Visible() const { return m_visible; }
    // Goes through Set, so the collection's OnChange runs, but just when the value really differs.
    // Enabled, Style and Width work the same way.
    void SetVisible(bool v) { Set(m_visible, v); }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool v) { Set(m_enabled, v); }
    TEditButtonStyleEh Style() const { return m_style; }
    void SetStyle(TEditButtonStyleEh v) { Set(m_style, v); }
    int Width() const { return m_width; }
    void SetWidth(int v) { Set(m_width, v); }
    QString Hint() const { return m_hint; }
    // Stored without calling OnChange, as is the shortcut; code that shows the hint has to read it
    // when it needs it.
    void SetHint(const QString &v) { m_hint = v; }
    QKeySequence ShortCut() const { return m_shortCut; }
    void SetShortCut(const QKeySequence &v) { m_shortCut = v; }
    // The property holds the shortcut as text; toString() gives the portable form, whose key names
    // are not translated.
    QString ShortCutText() const { return m_shortCut.toString(); }
    void SetShortCutText(const QString &v) { m_shortCut = QKeySequence(v); }
    QIcon Glyph;
    // Runs when the button is clicked; handled stops the default handling.
    std::function<void(TEditButtonEh *, bool &handled)> OnClick;
    // autoRepeat and handled are references, so the handler answers by writing to them.
    std::function<void(TEditButtonEh *, bool topButton, bool &autoRepeat, bool &handled)> OnDown;
    int Tag = 0;
    // Runs the handler from code. There is no default action here, so the handler's answer in
    // handled is not read, and without a handler nothing happens.
    void Click()
    {
        bool handled = false;
        if (OnClick)
            OnClick(this, handled);
    }

private:
    // Just declared here: the body uses OnChange of TEditButtonsEh, which must be a complete type
    // by then, so it follows that class.
    template <class T> void Set(T &f, T v);
    bool m_visible = true;
    bool m_enabled = true;
    TEditButtonStyleEh m_style = TInspectorEnumsEh::ebsDropDownEh;
    int m_width = 0;
    QString m_hint;
    QKeySequence m_shortCut;
};

class TEditButtonsEh : public TCollection {
    Q_OBJECT
public:
    // The item class passed here tells the base collection what to create, which is what the
    // static_cast in Add relies on.
    explicit TEditButtonsEh(QObject *owner = nullptr) : TCollection(TCollectionItemClass::Of<TEditButtonEh>(), owner) {}
    TEditButtonEh *Items(int i) const { return ItemAs<TEditButtonEh>(i); }
    TEditButtonEh *Add() { return static_cast<TEditButtonEh *>(TCollection::Add()); }
    std::function<void()> OnChange;

protected:
    void Update(TCollectionItem *item) override;
};

template <class T> void TEditButtonEh::Set(T &f, T v)
{
    // Writing the same value again stays silent, so a handler that sets a property to the value it
    // already has does not start a loop.
    if (f == v)
        return;
    f = v;
    // A button without a collection, or in one of another type, gives a null cast: the value is
    // stored and nobody is told.
    if (auto *c = qobject_cast<TEditButtonsEh *>(Collection()); c && c->OnChange)
        c->OnChange();
}

// The special first row of a lookup drop-down: a value of its own with its text.
class TSpecRowEh : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(QString CellsText READ CellsText WRITE SetCellsText)
    Q_PROPERTY(bool ShowIfNotInKeyList READ ShowIfNotInKeyList WRITE SetShowIfNotInKeyList)
    Q_PROPERTY(QString ShortCut READ ShortCutText WRITE SetShortCutText)
public:
    // The row starts hidden, with Ctrl+Delete as its shortcut and an invalid QVariant as its
    // value.
    explicit TSpecRowEh(QObject *parent = nullptr) : TPersistent(parent), m_shortCut(Qt::CTRL | Qt::Key_Delete) {}
    bool Visible() const { return m_visible; }
    // Unlike the button setters, these do not compare first: setting the same value again still
    // calls OnChange.
    void SetVisible(bool v) { m_visible = v; Changed(); }
    QString CellsText() const { return m_text; }
    void SetCellsText(const QString &v) { m_text = v; Changed(); }
    bool ShowIfNotInKeyList() const { return m_showIfNotInKeyList; }
    void SetShowIfNotInKeyList(bool v) { m_showIfNotInKeyList = v; Changed(); }
    QVariant Value() const { return m_value; }
    void SetValue(const QVariant &v) { m_value = v; Changed(); }
    QKeySequence ShortCut() const { return m_shortCut; }
    QString ShortCutText() const { return m_shortCut.toString(); }
    // Changing the shortcut alone does not call OnChange, though Assign, which copies it with the
    // rest, does.
    void SetShortCutText(const QString &v) { m_shortCut = QKeySequence(v); }
    void Assign(TPersistent *source) override;
    std::function<void()> OnChange;

private:
    void Changed()
    {
        if (OnChange)
            OnChange();
    }
    bool m_visible = false;
    QString m_text;
    bool m_showIfNotInKeyList = true;
    QVariant m_value;
    QKeySequence m_shortCut;
};

// Recent values offered while typing; the owner loads and saves Items.
class TMRUListEh : public TPersistent {
    Q_OBJECT
    Q_PROPERTY(bool Active READ Active WRITE SetActive)
    Q_PROPERTY(bool AutoAdd READ AutoAdd WRITE SetAutoAdd)
    Q_PROPERTY(bool CaseSensitive READ CaseSensitive WRITE SetCaseSensitive)
    Q_PROPERTY(int Rows READ Rows WRITE SetRows)
    Q_PROPERTY(int Width READ Width WRITE SetWidth)
    Q_PROPERTY(int Limit READ Limit WRITE SetLimit)
public:
    explicit TMRUListEh(QObject *parent = nullptr) : TPersistent(parent) {}
    bool Active() const { return m_active; }
    void SetActive(bool v) { m_active = v; }
    bool AutoAdd() const { return m_autoAdd; }
    void SetAutoAdd(bool v) { m_autoAdd = v; }
    bool CaseSensitive() const { return m_caseSensitive; }
    void SetCaseSensitive(bool v) { m_caseSensitive = v; }
    int Rows() const { return m_rows; }
    // At least one row: 0 and -3 both become 1.
    void SetRows(int v) { m_rows = v > 0 ? v : 1; }
    int Width() const { return m_width; }
    void SetWidth(int v) { m_width = v; }
    int Limit() const { return m_limit; }
    // The minimum of 1 means Add keeps the text it has just put in front. Lowering the limit does
    // not cut the list at once: with 100 entries and a new limit of 10, Items keeps all 100 until
    // the next Add of a non-empty text.
    void SetLimit(int v) { m_limit = v > 0 ? v : 1; }
    // Open to direct changes, which skip the checks in Add: repeats, empty texts and entries over
    // the limit stay as they were loaded.
    QStringList Items;
    // Newest first; a repeated text moves to the front.
    void Add(const QString &text);
    // Entries whose beginning equals the text (case as CaseSensitive says).
    QStringList Filtered(const QString &text) const;
    void Assign(TPersistent *source) override;

private:
    bool m_active = false;
    bool m_autoAdd = true;
    // Governs both the search for repeats in Add and the matching in Filtered.
    bool m_caseSensitive = false;
    int m_rows = 7;
    int m_width = 0;
    int m_limit = 100;
};

// What cell drawing gets from an item.
struct TColCellParamsEh {
    // -1 is no valid column or row, so a record that was not filled in does not point at the first
    // cell.
    int Col = -1;
    int Row = -1;
    bool Focused = false;
    QFont Font;
    TColor Background = clWindow;
    ui::TAlignment Alignment = ui::taLeftJustify;
    int ImageIndex = -1;
    QString Text;
    ui::TCheckBoxState CheckState = ui::cbUnchecked;
    bool ReadOnly = false;
};

} // namespace kv

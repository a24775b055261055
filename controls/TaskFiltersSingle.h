#pragma once
// Filters that hold one value instead of a list: a date (or time, or both), a month of a year, a yes/no
// switch and a typed text or number. The date and month-year filters may sit behind a small on/off box
// ("<name>_CheckBox"): while it is unchecked the filter is disabled and its value is Null.
#include "components/MonthYearBox.h"
#include "controls/DataEdits.h"
#include "controls/TaskFilters.h"

namespace kv {

class TMCheckBox;

// The text of a start value read as a date: the Russian form ("14.12.2026 10:30") or the ISO form the
// databases give ("2026-12-14"); EConvertError otherwise.
TDateTime FilterTextToDateTime(const QString &text);

// A filter that a small box in front of it switches on and off (its state remembered by the box itself).
class TOnOffFilter : public TTaskFilter {
public:
    bool VisibleCheckBox() const override { return m_visibleCheckBox; }
    void SetVisibleCheckBox(bool v) { m_visibleCheckBox = v; }
    TMCheckBox *OnOffBox() const { return m_box; }
    // The box enables the filter; a click on it is a change of the user.
    void SetFilterCheckBox(TMCheckBox *box) override;

protected:
    using TTaskFilter::TTaskFilter;
    // No box, or a checked one.
    bool SwitchedOn() const;
    virtual void BoxClicked() = 0;

    bool m_visibleCheckBox = true;
    QPointer<TMCheckBox> m_box;
};

class TTaskFilterDateTime : public TDBDateTimeEditEh, public TOnOffFilter {
    Q_OBJECT
    KV_P_Constraints
    KV_P_FilterType
    KV_P_FilterCaption
    KV_P_VisibleCheckBox
    KV_P_FilterValueRun
    KV_P_FilterDefaultOptions
    KV_P_TabOrder
public:
    explicit TTaskFilterDateTime(TComponent *owner = nullptr);
    ~TTaskFilterDateTime() override;
    void BeforeDestruction() override;

    KV_FILTER_CAPTION_STORED
    KV_FILTER_STORED_TESTS
    Q_INVOKABLE bool IsTypeStored() const { return m_type != TTaskFilterEnums::fltDate; }
    Q_INVOKABLE bool IsVisibleCheckBoxStored() const { return !m_visibleCheckBox; }

    TFilterType Type() const { return m_type; }
    // fltTime: a time editor with up-down buttons; fltDateTime: date and time with a calendar; else a date.
    void SetType(TFilterType v);
    TTaskFilterDefaultOptions *DefaultOptions() const { return m_defaults; }

    void Load(bool refresh) override;
    // An incomplete date reports "Ошибка в формате даты!" (even while switched off) and gives Null.
    QVariant GetValue() override;
    void SetValue(const QVariant &value) override;
    TTaskValueKind ValueKind() const override { return TTaskValueKind::Date; }
    bool DeclareVariable(TDbQuery *query, const QString &name) override;

    // The user closed the calendar, switched the box or pressed Enter.
    void DoCloseUp();
    void KeyPress(QChar &key) override;
    // A step by the arrow keys, the up-down buttons or the wheel is a date chosen, as one picked in the calendar.
    void stepBy(int steps) override;

protected:
    void BoxClicked() override { DoCloseUp(); }

private:
    void UpdateColor();
    QVariant EditorValue() const;
    void ShowEditorValue(const QVariant &value);

    TFilterType m_type = TTaskFilterEnums::fltDate;
    bool m_timeNull = false;
};

class TTaskFilterMonthYear : public TMonthYearBox, public TOnOffFilter {
    Q_OBJECT
    KV_P_Constraints
    Q_PROPERTY(bool EnterAsTab READ EnterAsTab WRITE SetEnterAsTab)
    KV_P_FilterCaption
    KV_P_VisibleCheckBox
    KV_P_FilterValueRun
    KV_P_TabOrder
public:
    explicit TTaskFilterMonthYear(TComponent *owner = nullptr);
    ~TTaskFilterMonthYear() override;
    void BeforeDestruction() override;

    KV_FILTER_CAPTION_STORED
    KV_FILTER_STORED_TESTS
    Q_INVOKABLE bool IsEnterAsTabStored() const { return !m_enterAsTab; }
    Q_INVOKABLE bool IsVisibleCheckBoxStored() const { return !m_visibleCheckBox; }
    // The chosen month comes from the start value or now, never from the text.
    Q_INVOKABLE bool IsMonthStored() const { return false; }
    Q_INVOKABLE bool IsYearStored() const { return false; }
    Q_INVOKABLE bool IsDateStored() const { return false; }

    bool EnterAsTab() const { return m_enterAsTab; }
    void SetEnterAsTab(bool v) { m_enterAsTab = v; }

    void Load(bool refresh) override;
    QVariant GetValue() override;
    void SetValue(const QVariant &value) override;
    TTaskValueKind ValueKind() const override { return TTaskValueKind::Date; }
    bool DeclareVariable(TDbQuery *query, const QString &name) override;
    QString ShownValue() const override { return DisplayText(); }
    void KeyPress(QChar &key) override;

protected:
    void DoChange(QObject *sender) override;
    void BoxClicked() override { DoChange(this); }

private:
    void UpdateColor();

    bool m_enterAsTab = true;
    bool m_changeEnabled = true;
};

class TTaskFilterCheckBox : public TDBCheckBoxEh, public TTaskFilter {
    Q_OBJECT
    KV_P_Constraints
    KV_P_Caption
    KV_P_FilterValueRun
    KV_P_TabOrder
public:
    explicit TTaskFilterCheckBox(TComponent *owner = nullptr);
    ~TTaskFilterCheckBox() override;
    void BeforeDestruction() override;

    KV_FILTER_STORED_TESTS
    Q_INVOKABLE bool IsCheckedStored() const { return false; }
    Q_INVOKABLE bool IsStateStored() const { return false; }

    QString FilterCaption() const override { return Caption(); }
    bool CheckedValue() const { return m_checkedValue; }

    void Load(bool refresh) override;
    // 1 checked, 0 not.
    QVariant GetValue() override;
    void SetValue(const QVariant &value) override;
    // on or off: compared only as equal or not
    TTaskValueKind ValueKind() const override { return TTaskValueKind::YesNo; }
    bool DeclareVariable(TDbQuery *query, const QString &name) override;
    void Click() override;

private:
    bool m_changeEnabled = true;
    bool m_checkedValue = false;
};

class TTaskFilterEdit : public TDBEditEh, public TTaskFilter {
    Q_OBJECT
    KV_P_Constraints
    KV_P_FilterType
    KV_P_FilterCaption
    KV_P_FilterValueRun
    KV_P_FilterDefaultOptions
    KV_P_TabOrder
public:
    explicit TTaskFilterEdit(TComponent *owner = nullptr);
    ~TTaskFilterEdit() override;
    void BeforeDestruction() override;

    KV_FILTER_CAPTION_STORED
    KV_FILTER_STORED_TESTS
    Q_INVOKABLE bool IsTextStored() const { return false; }

    TFilterType Type() const { return m_type; }
    void SetType(TFilterType v) { m_type = v; }
    TTaskFilterDefaultOptions *DefaultOptions() const { return m_defaults; }

    void Load(bool refresh) override;
    QVariant GetValue() override;
    void SetValue(const QVariant &value) override;
    // By its filter type: a whole number, a number or a text.
    TTaskValueKind ValueKind() const override;
    bool DeclareVariable(TDbQuery *query, const QString &name) override;

    void KeyPress(QChar &key) override;
    // Pasting is refused where typing would refuse letters.
    void KeyDown(int &key, TShiftState shift) override;
    void Change() override;

private:
    void UpdateColor();

    TFilterType m_type = TTaskFilterEnums::fltNone;
    bool m_changeEnabled = true;
};

} // namespace kv

#pragma once
// The editor of where one property change takes its value: data of another object of the task (a data-set
// field, a root value, a filter, memory or edit value) or values entered here with an editor that fits the
// property (colours, integers, decimals, enumerations, texts, sets). The record itself (TPropMeanings) is
// the task model's.
#include "components/BaseForms.h"
#include "platform/core/Published.h"

#include <functional>

namespace kv {

class TBaseEdit;
class TComboBox;
class TFlatPanel;
class TGroupBox;
class TMCheckGroupBox;
class TMemo;
class TMSpeedButton;
class TObjectComboBox;
class TPanel;
class TPropMeanings;
class TRadioGroup;
class TTask;
class TTaskCollectionObject;

// "false (Выключить)", "true (Включить)"; any other element name as it is.
QString GetEnumCaption(const QString &elementName);

class TPropMeaningFrame : public TMFrame {
    Q_OBJECT
public:
    explicit TPropMeaningFrame(TComponent *owner = nullptr);

    // The task whose objects are offered.
    TTask *Task = nullptr;

    // Builds the frame for the target's property at the path and shows the record (edited in place).
    void LoadMeanings(TTaskCollectionObject *row, const QString &path, TPropMeanings *meanings);

    std::function<void(QObject *sender)> OnChange;

    // The stored value does not fit the property (a colour that is no colour, an enumeration value that is
    // no number): shown marked, kept until the user sets another.
    bool ValueMarked() const { return m_marked; }
    // The property the path names (invalid when the target has none).
    const TPropInfo &Property() const { return m_prop; }

    TFlatPanel *TopPanel = nullptr;
    TRadioGroup *TypeGroup = nullptr;
    TGroupBox *ObjectGroupBox = nullptr;
    TObjectComboBox *ObjectComboBox = nullptr;
    TComboBox *ValueComboBox = nullptr;
    TMFrame *CurrentFrame = nullptr;
    // The editors of entered values (those of the property's kind are set, the others null).
    TGroupBox *ColorGroup = nullptr;
    TPanel *ColorShape = nullptr;
    TMSpeedButton *SetColorButton = nullptr;
    TMSpeedButton *RevertColorButton = nullptr;
    TGroupBox *EditGroup = nullptr;
    TBaseEdit *NumberEdit = nullptr;
    TRadioGroup *EnumerationGroup = nullptr;
    TMemo *Memo = nullptr;
    TRadioGroup *ValueTypeGroup = nullptr;
    TMCheckGroupBox *CheckGroupBox = nullptr;

    // Takes a colour as the user's choice (the colour dialog's answer, the target's own colour).
    void TakeColor(const QString &colorText);

private:
    bool IsSet() const;
    void FillValueList();
    void ApplyMeaningType();
    void BuildValueEditor();
    void SetValue(const QString &value, const QString &name);
    void Changed();
    QString TargetText() const;
    void SizeBoxes();

    QObject *m_target = nullptr;
    QObject *m_instance = nullptr;
    QString m_name;
    TPropInfo m_prop;
    TPropMeanings *m_meanings = nullptr;
    bool m_loading = false;
    bool m_marked = false;
};

} // namespace kv

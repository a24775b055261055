#pragma once
// Fields of a task data set built from its field descriptions: plain, dictionary and constant
// lookups, custom lookup queries, their types checked against the query's; and the column layout
// (order, widths, visibility) from the descriptions or the user's saved one.
#include "taskmodel/Fields.h"

namespace kv {

class TField;
class TTaskDataSet;

class TTaskFieldBuilder {
public:
    explicit TTaskFieldBuilder(TTaskDataSet &dataSet) : m_ds(dataSet) {}
    TTaskFieldBuilder(const TTaskFieldBuilder &) = delete;
    TTaskFieldBuilder &operator=(const TTaskFieldBuilder &) = delete;

    // Every enabled description gets its field (attribute ones only when spliced), then the layout.
    void CreateAll();
    TField *CreateTaskField(TTaskField *description);
    TField *CreateFieldByDef(const QString &fieldName, TCreateFieldType kind, const QString &label);
    bool CheckFieldType(TField *field, TCreateFieldType expected);
    bool CheckLookupKeyType(TField *keyField, TField *lookupField, TCreateFieldType expected);

    // The user's saved layout and sort, else the descriptions' one.
    void RestoreLayout();
    void LoadFieldLayout();
    // Copies the layout into the descriptions and tells the data set's layout handler.
    void SaveFieldLayout(int mode);
    // Writes the user's layout and sort (when the data set keeps them).
    void SaveLayout();

private:
    // The field a description shows as: the lookup's text field, else its own.
    TField *ShownField(TTaskField *description) const;
    // checked: the field whose type is compared; labelled: the one the warning names.
    bool CheckType(TField *checked, TField *labelled, TCreateFieldType expected, const QString &text);
    TTaskDataSet &m_ds;
};

} // namespace kv

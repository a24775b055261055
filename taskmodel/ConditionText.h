#pragma once
// Readable Russian text of one run condition, as the designer shows it.
#include "taskmodel/TaskEnums.h"

#include <QString>
#include <QStringList>

namespace kv {

// Comparison word of a condition type ("равно", "пусто" ...); empty for types without one.
QString ConditionWord(int conditionType);

// The meaning names joined by ", ", cut with ", ..." as soon as the text grows past 100 characters.
QString MeaningListText(const QStringList &names);

// The one-line text of a condition item: group, operation word, subject in brackets, comparison word in
// angle brackets and the meaning list.
QString ConditionItemText(bool group, int operationType, int conditionType, const QString &subject,
                          const QStringList &meaningNames);

} // namespace kv

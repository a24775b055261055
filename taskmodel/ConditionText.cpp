/*
 * Builds the one-line description of a condition from its codes and names. ConditionItemText asks
 * ConditionWord for the comparison word and MeaningListText for the joined values, then puts
 * together the parts that apply. Nothing here keeps state.
 */
#include "taskmodel/ConditionText.h"

namespace kv {

namespace {
// Value condition codes, shared with the value helpers of the foundation.
enum { cNone, cEqually, cNotEqually, cIsNull, cIsNotNull, cMore, cLess, cMoreOrEqually, cLessOrEqually, cContains,
       cNotContains, cSelValue, cLike };
} // namespace

QString ConditionWord(int conditionType)
{
    switch (conditionType) {
    case cEqually: return QStringLiteral("равно");
    case cNotEqually: return QStringLiteral("не равно");
    case cIsNull: return QStringLiteral("пусто");
    case cIsNotNull: return QStringLiteral("не пусто");
    case cMore: return QStringLiteral("больше");
    case cLess: return QStringLiteral("меньше");
    case cMoreOrEqually: return QStringLiteral("больше или равно");
    case cLessOrEqually: return QStringLiteral("меньше или равно");
    case cLike: return QStringLiteral("содержится");
    default: return QString();
    }
}

QString MeaningListText(const QStringList &names)
{
    QString text;
    for (const QString &name : names) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += name;
        // The length is tested after a whole name was added, so no name is cut in the middle:
        // names of 60, 50 and 10 characters give 60 + 2 + 50 = 112, then the dots, and the third
        // is left out.
        if (text.size() > 100) {
            text += QStringLiteral(", ...");
            break;
        }
    }
    return text;
}

QString ConditionItemText(bool group, int operationType, int conditionType, const QString &subject,
                          const QStringList &meaningNames)
{
    QString list = MeaningListText(meaningNames);
    const QString word = ConditionWord(conditionType);
    if ((conditionType == cEqually || conditionType == cNotEqually) && meaningNames.size() > 1)
        list = QStringLiteral("(%1)").arg(list);
    // The null tests compare with no value, so names passed along with them are dropped.
    if (conditionType == cIsNull || conditionType == cIsNotNull)
        list.clear();

    if (operationType == otAnd || operationType == otOr) {
        const QString op = operationType == otAnd ? QStringLiteral("И") : QStringLiteral("ИЛИ");
        if (group)
            return op + QStringLiteral(" (...) ");
        // Codes without a word, such as cContains or cSelValue, show the subject alone; their
        // values are left out as well.
        if (word.isEmpty())
            return op + QStringLiteral(" [") + subject + QStringLiteral("]");
        if (list.isEmpty())
            return op + QStringLiteral(" [") + subject + QStringLiteral("] <") + word + QStringLiteral(">");
        return op + QStringLiteral(" [") + subject + QStringLiteral("] <") + word + QStringLiteral("> ") + list;
    }
    if (group)
        return QStringLiteral("(...)");
    if (word.isEmpty())
        return QStringLiteral("[") + subject + QStringLiteral("]");
    return QStringLiteral("[") + subject + QStringLiteral("] <") + word + QStringLiteral("> ") + list;
}

} // namespace kv

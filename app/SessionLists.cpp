/*
 * Fills the history and open-connection lists, where only the history refuses repeats and has a
 * size limit, and turns either list into text for one stored line.
 */
#include "app/SessionLists.h"

#include "foundation/Serializer.h"

namespace kv {

void THistorySession::Add(const QString &name, const QString &user, const QString &schema, const QString &database)
{
    // A repeat changes nothing, so the entry keeps its old place and spelling.
    for (int i = 0; i < m_items->Count(); ++i) {
        TSessionItem *it = m_items->Item(i);
        if (it->Name().toUpper() == name.toUpper() && it->User().toUpper() == user.toUpper() &&
            it->Base().toUpper() == database.toUpper() && it->Schema().toUpper() == schema.toUpper())
            return;
    }
    auto *it = m_items->AddItem<TSessionItem>();
    it->SetName(name);
    it->SetUser(user);
    it->SetSchema(schema);
    it->SetBase(database);
    // The 21st entry pushes out item 0, the oldest, since new ones go to the end.
    if (m_items->Count() > 20)
        m_items->Delete(0);
}

void TActiveSession::Add(const QString &name, const QString &user, const QString &schema, const QString &database)
{
    auto *it = m_items->AddItem<TSessionItem>();
    it->SetName(name);
    it->SetUser(user);
    it->SetSchema(schema);
    it->SetBase(database);
}

QString SessionListText(QObject *list, const QString &names)
{
    QString text = ObjectToText(list, names);
    text.remove(QLatin1Char('\r'));
    text.remove(QLatin1Char('\t'));
    text.remove(QLatin1Char('\n'));
    return text;
}

} // namespace kv

#pragma once
// The settings file of a test's own folder read and written whole: what the program kept, and the same with
// chosen values replaced (a damaged or foreign file), for the tests of what the program reads back.
#include "foundation/IniStore.h"

#include <QFile>
#include <functional>

namespace kvtest {

inline QVector<kv::TMIni::Section> ReadSettingsFile(const QString &file)
{
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return kv::TMIni::Parse(QString::fromUtf8(in.readAll()));
}

// The kept sections written back with every value whose name passes the test replaced by value.
inline bool WriteSettingsReplaced(const QString &file, QVector<kv::TMIni::Section> sections, const QString &value,
                                  const std::function<bool(const QString &ident)> &replaced)
{
    for (kv::TMIni::Section &s : sections)
        for (kv::TMIni::Entry &e : s.entries)
            if (replaced(e.ident))
                e.value = value;
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    out.write(kv::TMIni::Format(sections).toUtf8());
    return true;
}

} // namespace kvtest

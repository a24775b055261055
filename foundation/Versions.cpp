#include "foundation/Versions.h"

#include <algorithm>

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

// The bounds of the running program's version block section, named by the linker; null in a program
// linked without a block.
extern "C" {
extern const char __start_kv_version[] __attribute__((weak));
extern const char __stop_kv_version[] __attribute__((weak));
}

namespace kv {

namespace {
// The file's bytes without copying them when the system can map the file.
QByteArray BlockDataOf(QFile &file)
{
    if (uchar *mapped = file.map(0, file.size())) {
        QByteArray data = TMVersions::FindVersionData(
            QByteArray::fromRawData(reinterpret_cast<const char *>(mapped), file.size()));
        data.detach(); // own copy before the file is unmapped
        file.unmap(mapped);
        return data;
    }
    return TMVersions::FindVersionData(file.readAll());
}

// The markers are kept shifted by one so that this library's own bytes never look like a block.
QByteArray Unshift(const char *text)
{
    QByteArray out(text);
    for (char &c : out)
        c = char(c - 1);
    return out;
}

const QByteArray &BeginMarker()
{
    static const QByteArray marker = Unshift("LPMWBSFO.WFSTJPO.CMPDL") + '\n';
    return marker;
}

const QByteArray &EndMarker()
{
    static const QByteArray marker = Unshift("LPMWBSFO.WFSTJPO.FOE") + '\n';
    return marker;
}

constexpr qsizetype MaxBlockSize = 16384;

// "Mar  5 2021" as the compiler stamps it becomes "Mar 05 2021".
QString NormalizeBuildDate(QString date)
{
    if (date.size() >= 5 && date[4] == u' ')
        date[4] = u'0';
    return date;
}

struct BuildStamp {
    QString date;
    QString time;
};

// The running program's block, searched for once per process: the search reads the whole
// executable, and the running program's version does not change while it runs (a build put over
// its file on disk is the next start's). Empty when the program has none.
const QByteArray &RunningVersionData()
{
    static const QByteArray data = [] {
        // in memory already: searching the file for it cost a read of the whole executable
        if (+__start_kv_version && +__stop_kv_version > +__start_kv_version)
            return TMVersions::FindVersionData(
                QByteArray::fromRawData(__start_kv_version, __stop_kv_version - __start_kv_version));
        QFile file(QCoreApplication::applicationFilePath());
        return file.open(QIODevice::ReadOnly) ? BlockDataOf(file) : QByteArray();
    }();
    return data;
}

const BuildStamp &RunningBuildStamp()
{
    static const BuildStamp stamp = [] {
        BuildStamp s{QString::fromLatin1(__DATE__), QString::fromLatin1(__TIME__)};
        const QByteArray &data = RunningVersionData();
        if (auto d = TMVersions::QueryString(data, QStringLiteral("\\BuildInfo"), QStringLiteral("Date")))
            s.date = *d;
        if (auto t = TMVersions::QueryString(data, QStringLiteral("\\BuildInfo"), QStringLiteral("Time")))
            s.time = *t;
        s.date = NormalizeBuildDate(s.date);
        return s;
    }();
    return stamp;
}
} // namespace

QByteArray TMVersions::FindVersionData(const QByteArray &fileBytes)
{
    const QByteArray &begin = BeginMarker();
    const QByteArray &end = EndMarker();
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = fileBytes.indexOf(begin, from);
        if (at < 0)
            return QByteArray();
        const qsizetype dataStart = at + begin.size();
        const qsizetype stop = fileBytes.indexOf(end, dataStart);
        if (stop < 0)
            return QByteArray(); // no end after this marker: none after a later one either
        if (stop - dataStart <= MaxBlockSize) {
            const QByteArray data = fileBytes.mid(dataStart, stop - dataStart);
            if (!data.contains('\0'))
                return data;
        }
        // markers before stop share this end: only those close enough to it can hold a block
        from = std::max(dataStart, stop - MaxBlockSize - begin.size());
    }
}

std::optional<QString> TMVersions::QueryString(const QByteArray &versionData, const QString &path,
                                               const QString &name)
{
    const QString key = path + u'\\' + name;
    const QStringList lines = QString::fromUtf8(versionData).split(u'\n');
    for (const QString &line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && QStringView(line).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1);
    }
    return std::nullopt;
}

bool TMVersions::Load(const QString &fileName)
{
    Loaded = false;
    QByteArray data;
    if (fileName.isEmpty()) {
        data = RunningVersionData();
    } else {
        QFile file(fileName);
        if (!file.open(QIODevice::ReadOnly))
            return false;
        data = BlockDataOf(file);
    }
    if (data.isEmpty())
        return false;
    const auto translation =
        QueryString(data, QStringLiteral("\\VarFileInfo"), QStringLiteral("Translation"));
    if (!translation)
        return false;
    // The first entry: language and code page, four hex digits each.
    const QString entry = translation->trimmed().left(8);
    bool okLang = false, okPage = false;
    const uint language = entry.left(4).toUInt(&okLang, 16);
    const uint codePage = entry.mid(4, 4).toUInt(&okPage, 16);
    if (entry.size() != 8 || !okLang || !okPage)
        return false;
    const QString table = QStringLiteral("\\StringFileInfo\\")
                          + QStringLiteral("%1%2")
                                .arg(language, 4, 16, QChar(u'0'))
                                .arg(codePage, 4, 16, QChar(u'0'))
                                .toUpper();
    auto value = [&](const char *name) { return QueryString(data, table, QString::fromLatin1(name)).value_or(QString()); };
    FileVersion = value("FileVersion");
    LegalCopyright = value("LegalCopyright");
    FileDescription = value("FileDescription");
    ProductName = value("ProductName");
    CompanyName = value("CompanyName");
    Loaded = true;
    return true;
}

QString TMVersions::GetVersionText() const
{
    const BuildStamp &stamp = RunningBuildStamp();
    return QStringLiteral("[Версия:%1] %2 %3").arg(FileVersion, stamp.date, stamp.time);
}

} // namespace kv

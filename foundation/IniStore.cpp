#include "foundation/IniStore.h"

#include "platform/core/Exceptions.h"
#include "platform/core/Notifier.h"
#include "platform/core/SafeFiles.h"
#include "platform/core/Strings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kv {

namespace {
// Characters that would break a line of the file are written as %XX; so is "%" itself.
QString Escape(const QString &text, const QString &specials, bool guardEnds)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool atEnd = i == 0 || i == text.size() - 1;
        const bool special = c == u'%' || c == u'\r' || c == u'\n' || specials.contains(c)
                             || (guardEnds && atEnd && (c == u' ' || c == u'\t'));
        if (special)
            out += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QChar(u'0')).toUpper();
        else
            out += c;
    }
    return out;
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

QString Unescape(const QString &text)
{
    if (!text.contains(u'%'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'%' && i + 2 < text.size()) {
            const int hi = HexDigit(text[i + 1]), lo = HexDigit(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += QChar(char16_t(hi * 16 + lo));
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

const QString SectionSpecials = QStringLiteral("[]");
const QString IdentSpecials = QStringLiteral("=[;");

qsizetype FindSection(const QVector<TMIni::Section> &sections, const QString &name)
{
    for (qsizetype i = 0; i < sections.size(); ++i)
        if (sections[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Settings files this run leaves alone, each with what the user was told about it: one that could not be read
// (written over, it would lose what it holds) or written. Told once, never written again in the run.
QHash<QString, QString> &Refusals()
{
    static QHash<QString, QString> refusals;
    return refusals;
}

QString RefusalKey(const QString &fileName) { return QFileInfo(fileName).absoluteFilePath(); }

const QString *RefusalOf(const QString &fileName)
{
    const auto &refusals = Refusals();
    const auto it = refusals.constFind(RefusalKey(fileName));
    return it == refusals.cend() ? nullptr : &*it;
}

// Marks the file refused for the rest of the run and tells the user why, the first time; the message told.
QString Refuse(const QString &fileName, const QString &message)
{
    if (const QString *told = RefusalOf(fileName))
        return *told;
    Refusals().insert(RefusalKey(fileName), message);
    NotifyError(message);
    return message;
}

QString RefuseUnread(const QString &fileName, const QString &reason, bool kept)
{
    return Refuse(fileName, QStringLiteral("Настройки не сохраняются: файл \"%1\" не прочитан — %2.%3")
                                .arg(fileName, reason, kept ? QStringLiteral(" Файл оставлен как есть.") : QString()));
}

QString RefuseUnwritten(const QString &fileName, const QString &reason)
{
    return Refuse(fileName, QStringLiteral("Настройки не сохраняются: файл \"%1\" не записан — %2.").arg(fileName, reason));
}

// A file that cannot be opened, is not a plain file, or is neither UTF-8 nor the old code page throughout
// (bytes of both, which cannot be read without garbling some of it): readable is then false, it reads as empty
// and is never written over. One that is not there yet is simply empty.
QVector<TMIni::Section> ReadSections(const QString &fileName, bool *readable = nullptr)
{
    if (readable)
        *readable = true;
    const auto unread = [&](const QString &reason, bool kept) {
        if (readable)
            *readable = false;
        RefuseUnread(fileName, reason, kept);
        return QVector<TMIni::Section>();
    };
    // without blocking: a pipe planted under the name must not hold the program
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENOTDIR)
            return {};
        return unread(ErrnoSentence(e), true);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return unread(S_ISDIR(st.st_mode) ? ErrnoSentence(EISDIR) : QStringLiteral("на месте файла стоит не файл"), false);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return unread(file.errorString(), true);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return unread(ErrnoSentence(EIO), true);
    try {
        return TMIni::Parse(TStrings::DecodeFileText(bytes, QString()));
    } catch (const EConvertError &e) {
        return unread(e.Message(), true);
    }
}

// One value into the sections: its section found or added, its identifier replaced or added.
void SetValue(QVector<TMIni::Section> &sections, const QString &section, const QString &ident, const QString &value)
{
    qsizetype s = FindSection(sections, section);
    if (s < 0) {
        sections.append(TMIni::Section{section, {}});
        s = sections.size() - 1;
    }
    for (TMIni::Entry &e : sections[s].entries)
        if (e.ident.compare(ident, Qt::CaseInsensitive) == 0) {
            e.value = value;
            return;
        }
    sections[s].entries.append(TMIni::Entry{ident, value});
}

void SetValues(QVector<TMIni::Section> &sections, const QVector<TMIni::Section> &values)
{
    for (const TMIni::Section &s : values)
        for (const TMIni::Entry &e : s.entries)
            SetValue(sections, s.name, e.ident, e.value);
}

// The writes kept while TSettingsWrites lives: per file, in the order of their first write.
struct TKeptWrites {
    int depth = 0;
    QVector<std::pair<QString, QVector<TMIni::Section>>> files;
    QVector<TMIni::Section> *Of(const QString &fileName, bool add)
    {
        for (auto &[name, values] : files)
            if (name == fileName)
                return &values;
        if (!add)
            return nullptr;
        files.append({fileName, {}});
        return &files.back().second;
    }
};

TKeptWrites &KeptWrites()
{
    static TKeptWrites kept;
    return kept;
}
} // namespace

TSettingsWrites::TSettingsWrites() { ++KeptWrites().depth; }

TSettingsWrites::~TSettingsWrites()
{
    TKeptWrites &kept = KeptWrites();
    if (--kept.depth > 0)
        return;
    const auto files = std::move(kept.files);
    kept.files.clear();
    for (const auto &[name, values] : files) {
        try {
            TMIni::WriteValues(name, values);
        } catch (const EFileError &) {
            // the file is refused for the run; the user was told once why
        }
    }
}

bool TSettingsWrites::Active() { return KeptWrites().depth > 0; }

TMIni::TMIni(const QString &fileName) : m_fileName(fileName) {}

QVector<TMIni::Section> TMIni::Parse(const QString &text)
{
    QVector<Section> sections;
    qsizetype current = -1;
    const QStringList lines = text.split(u'\n');
    for (QString line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(u';'))
            continue;
        if (trimmed.startsWith(u'[') && trimmed.endsWith(u']')) {
            const QString name = Unescape(trimmed.mid(1, trimmed.size() - 2));
            current = FindSection(sections, name);
            if (current < 0) {
                sections.append(Section{name, {}});
                current = sections.size() - 1;
            }
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || current < 0)
            continue;
        const QString ident = Unescape(line.left(eq).trimmed());
        const QString value = Unescape(line.mid(eq + 1).trimmed());
        QVector<Entry> &entries = sections[current].entries;
        bool replaced = false;
        for (Entry &e : entries)
            if (e.ident.compare(ident, Qt::CaseInsensitive) == 0) {
                e.value = value;
                replaced = true;
                break;
            }
        if (!replaced)
            entries.append(Entry{ident, value});
    }
    return sections;
}

QString TMIni::Format(const QVector<Section> &sections)
{
    QString out;
    for (const Section &s : sections) {
        if (!out.isEmpty())
            out += u'\n';
        out += u'[' + Escape(s.name, SectionSpecials, true) + QStringLiteral("]\n");
        for (const Entry &e : s.entries)
            out += Escape(e.ident, IdentSpecials, true) + u'=' + Escape(e.value, QString(), true) + u'\n';
    }
    return out;
}

void TMIni::Load()
{
    if (m_loaded)
        return;
    m_sections = ReadSections(m_fileName);
    // what waits to be written is what the file holds for this process
    if (const auto *kept = KeptWrites().Of(m_fileName, false))
        SetValues(m_sections, *kept);
    m_loaded = true;
}

std::optional<QString> TMIni::Value(const QString &section, const QString &ident)
{
    Load();
    const qsizetype s = FindSection(m_sections, section);
    if (s < 0)
        return std::nullopt;
    for (const Entry &e : m_sections[s].entries)
        if (e.ident.compare(ident, Qt::CaseInsensitive) == 0)
            return e.value;
    return std::nullopt;
}

QString TMIni::ReadString(const QString &section, const QString &ident, const QString &def)
{
    return Value(section, ident).value_or(def);
}

int TMIni::ReadInteger(const QString &section, const QString &ident, int def)
{
    const auto text = Value(section, ident);
    if (!text)
        return def;
    return ParseInteger(*text).value_or(def);
}

bool TMIni::ReadBool(const QString &section, const QString &ident, bool def)
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TMIni::WriteString(const QString &section, const QString &ident, const QString &value)
{
    if (TSettingsWrites::Active()) {
        if (const QString *told = RefusalOf(m_fileName))
            throw EFileError(*told);
        Load();
        SetValue(m_sections, section, ident, value);
        SetValue(*KeptWrites().Of(m_fileName, true), section, ident, value);
        return;
    }
    m_sections = WriteValues(m_fileName, {Section{section, {Entry{ident, value}}}});
    m_loaded = true;
}

QVector<TMIni::Section> TMIni::WriteValues(const QString &fileName, const QVector<Section> &values)
{
    // a file refused once is left alone for the rest of the run, and not told about again
    if (const QString *told = RefusalOf(fileName))
        throw EFileError(*told);
    TFileLock lock(fileName + QStringLiteral(".lock"));
    LockStore(fileName, lock);
    // Merge into what is on disk now, not into what was read earlier.
    bool readable = true;
    QVector<Section> sections = ReadSections(fileName, &readable);
    if (!readable)
        throw EFileError(*RefusalOf(fileName));
    SetValues(sections, values);
    const QByteArray bytes = Format(sections).toUtf8();
    // settings hold addresses, user names and proxy accounts: the user's alone
    const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    QString error;
    if (!WriteFileNoLinks(fileName, bytes, &error, own))
        throw EFileError(RefuseUnwritten(fileName, error));
    return sections;
}

void TMIni::LockStore(const QString &fileName, TFileLock &lock)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        throw EFileError(RefuseUnwritten(fileName, QStringLiteral("не удалось создать папку \"%1\"").arg(folder)));
    // a lock that needs nothing on disk; the file itself is replaced durably in one write
    QString error;
    bool busy = false;
    if (!lock.TryLock(10000, &error, &busy))
        throw EFileError(RefuseUnwritten(
            fileName, busy ? error : QStringLiteral("в папку \"%1\" нельзя записать: %2").arg(folder, error)));
}

void TMIni::CheckStore(const QString &fileName)
{
    if (RefusalOf(fileName))
        return;
    bool readable = true;
    ReadSections(fileName, &readable);
    if (!readable)
        return;
    try {
        TFileLock lock(fileName + QStringLiteral(".lock"));
        LockStore(fileName, lock);
    } catch (const EFileError &) {
        // refused, and said
    }
}

bool TMIni::Refused(const QString &fileName) { return RefusalOf(fileName) != nullptr; }

void TMIni::WriteInteger(const QString &section, const QString &ident, int value)
{
    WriteString(section, ident, QString::number(value));
}

void TMIni::WriteBool(const QString &section, const QString &ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

std::optional<int> TMIni::ParseInteger(const QString &text)
{
    QString t = text.trimmed();
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t.remove(0, 1);
    }
    int base = 10;
    if (t.startsWith(u'$')) {
        base = 16;
        t.remove(0, 1);
    } else if (t.startsWith(QStringLiteral("0x"), Qt::CaseInsensitive)) {
        base = 16;
        t.remove(0, 2);
    }
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t)
        if (base == 10 ? !(c >= u'0' && c <= u'9') : HexDigit(c) < 0)
            return std::nullopt;
    bool ok = false;
    const qlonglong v = t.toLongLong(&ok, base);
    if (!ok)
        return std::nullopt;
    const qlonglong signedValue = negative ? -v : v;
    if (base == 10 && (signedValue > INT_MAX || signedValue < INT_MIN))
        return std::nullopt;
    if (base == 16 && (v > 0xFFFFFFFFLL))
        return std::nullopt;
    return base == 16 ? int(quint32(signedValue)) : int(signedValue);
}

QString TMIni::DefaultFileName()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    const QString name = exe.completeBaseName() + QStringLiteral(".ini");
    const QFileInfo folder(exe.absolutePath());
    if (folder.isDir() && folder.isWritable())
        return exe.absolutePath() + u'/' + name;
    return QuillmarConfigFolder() + u'/' + name;
}

QString TMReg::DefaultFileName()
{
    return QuillmarConfigFolder() + QStringLiteral("/registry.ini");
}

QString QuillmarConfigFolder()
{
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    const QString folder = base + QStringLiteral("/Quillmar");
    // settings hold addresses, user names and proxy accounts: a folder the program makes is the user's alone;
    // one that stands is left as the user set it
    if (!QFileInfo::exists(folder) && QDir().mkpath(base))
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

} // namespace kv

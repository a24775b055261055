/*
 * Appends time-stamped entries about the exchange with the weighing device to a log file. Write
 * builds an entry from the time, the text belonging to a code and the data, either as it came or
 * as hex, and then opens the file just for that entry. One mutex covers the path and the writing,
 * so threads sharing the log do not mix their entries.
 */
#include "weighing/ExchangeLog.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QStandardPaths>

namespace wgt {

TExchangeLog::TExchangeLog(QString path) : m_path(path.isEmpty() ? DefaultPath() : std::move(path)) {}

QString TExchangeLog::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Bolvanta/ErrorConnectPribor.log");
}

// Takes effect with the next entry. An empty path is not replaced by the default here, as it is in
// the constructor.
void TExchangeLog::SetPath(const QString &path)
{
    QMutexLocker l(&m_lock);
    m_path = path;
}

// The added line feed puts the data on a line of its own. An unknown code gives empty text, so its
// data follows the time directly.
QString TExchangeLog::Message(int code)
{
    const char *t = nullptr;
    switch (code) {
    case 0: t = "Левый пакет при инициализации"; break;
    case 2: t = "Не смог разобрать пакет "; break;
    case 3: t = "Не удалось разобрать длинный пакет (найти начало) "; break;
    case 4: t = "Удачно разобрал длинный пакет (нашел начало) "; break;
    case 5: t = "ВЕС "; break;
    case 6: t = "Пакет длиннее 100 символов "; break;
    case 8: t = "Длинная посылка с НВТ-1 "; break;
    case 10: t = "Пакет с МИДЛ "; break;
    case 11: t = "Пакет с МИДЛ (вопрос - ответ) "; break;
    case 12: t = "Посылки на прибор "; break;
    case 13: t = "Посылка не подлежащая разбору с МИДЛ "; break;
    case 14: t = "Ранний пакет с МИДЛ "; break;
    case 15: t = "Запрос на установу нуля на МИДЛ "; break;
    case 16: t = "Пакет с Нового МИДЛ "; break;
    case 17: t = "Посылка не подлежащая разбору с Нового МИДЛ "; break;
    case 18: t = "Длинна не 12 символов с НВТ-1 "; break;
    case 19: t = "1111 с НВТ-1 "; break;
    case 21: t = "Посылка с CAS (автопередача) "; break;
    case 22: t = "Слишком длинная посылка с CAS (автопередача) "; break;
    case 24: t = "Посылка с CAS (по запросу) "; break;
    case 25: t = "Слишком длинная посылка с CAS (по запросу) "; break;
    case 26: t = "Слишком короткая посылка с CAS (по запросу) "; break;
    case 27: t = "Обычный пакет с daruvevoа: "; break;
    case 40: t = "Обычный пакет КСК - 8: "; break;
    case 41: t = "Пакет длиннее 100 символов c КСК - 8"; break;
    case 42: t = "Не удалось разобрать длинный пакет (найти начало) КСК - 8"; break;
    case 43: t = "Удачно разобрал длинный пакет (нашел начало) КСК - 8"; break;
    default: return QString();
    }
    return QString::fromUtf8(t) + QLatin1Char('\n');
}

// Codes whose data is written unchanged; the data of all others is written as hex.
bool TExchangeLog::DataIsText(int code) { return code == 2 || code == 5 || code == 8 || code == 11; }

void TExchangeLog::Write(int code, const QByteArray &data)
{
    if (!m_enabled)
        return;
    QByteArray entry = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss")).toUtf8();
    entry += ' ';
    entry += Message(code).toUtf8();
    if (DataIsText(code)) {
        entry += data;
    } else {
        // quint8 keeps bytes from 0x80 up from turning negative where char is signed. Bytes 10 and
        // 255 become "0A FF ".
        for (char c : data)
            entry += QByteArray::number(quint8(c), 16).rightJustified(2, '0').toUpper() + ' ';
    }
    entry += '\n';
    // The entry is complete by now, so the lock is held only for the path and the file.
    QMutexLocker l(&m_lock);
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    QFile f(m_path);
    // If the file can't be opened, the entry is dropped without an error, and the exchange goes
    // on.
    if (f.open(QIODevice::ReadWrite | QIODevice::Append))
        f.write(entry);
}

} // namespace wgt

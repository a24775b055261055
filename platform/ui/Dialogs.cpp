#include "platform/ui/Dialogs.h"

#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QHash>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QMutex>
#include <QStandardPaths>
#include <QTreeView>
#include <QXmlStreamReader>
#include <QFontDialog>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <functional>

namespace kv {

namespace {

// The Russian name of a file type, as the freedesktop type database gives it (the type's own file lists its
// comment in every language); Qt's own would follow the machine's locale. Read once per type, from any thread
// (the file dialog asks from its gatherer's).
QString RussianTypeComment(const QMimeType &type)
{
    static QMutex lock;
    static QHash<QString, QString> known;
    QMutexLocker hold(&lock);
    if (const auto it = known.constFind(type.name()); it != known.constEnd())
        return *it;
    QString comment;
    const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                QStringLiteral("mime/%1.xml").arg(type.name()));
    QFile f(file);
    if (!file.isEmpty() && f.open(QIODevice::ReadOnly)) {
        QXmlStreamReader xml(&f);
        while (comment.isEmpty() && xml.readNextStartElement() && !xml.hasError()) {
            if (xml.name() == QLatin1String("mime-type"))
                continue; // into the type's own elements
            if (xml.name() == QLatin1String("comment") && xml.attributes().value(QStringLiteral("xml:lang")) == QLatin1String("ru"))
                comment = xml.readElementText();
            else
                xml.skipCurrentElement();
        }
    }
    if (comment.isEmpty())
        comment = type.comment();
    known.insert(type.name(), comment);
    return comment;
}

// The columns Qt fills from the machine's locale (a file's size, the time it changed) in the program's
// language, whatever the desktop speaks.
class TRussianFileColumns : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    QVariant data(const QModelIndex &index, int role) const override
    {
        auto *files = qobject_cast<QFileSystemModel *>(sourceModel());
        if (role != Qt::DisplayRole || !files || !index.isValid())
            return QIdentityProxyModel::data(index, role);
        const QModelIndex source = mapToSource(index);
        static const QLocale russian(QLocale::Russian, QLocale::Russia);
        switch (index.column()) {
        case 1: // size
            return files->isDir(source) ? QString() : russian.formattedDataSize(files->size(source));
        case 3: // changed
            return russian.toString(files->lastModified(source), QLocale::ShortFormat);
        default:
            return QIdentityProxyModel::data(index, role);
        }
    }
};

// Icons and type names from the file's name: the contents are never read.
class TNameOnlyIconProvider : public QFileIconProvider {
public:
    QIcon icon(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder : QFileIconProvider::File);
        const QMimeType type = QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        const QIcon fallback = QFileIconProvider::icon(QFileIconProvider::File);
        return QIcon::fromTheme(type.iconName(), QIcon::fromTheme(type.genericIconName(), fallback));
    }
    QString type(const QFileInfo &info) const override
    {
        if (!info.isFile())
            return QFileIconProvider::type(info);
        return RussianTypeComment(QMimeDatabase().mimeTypeForFile(info, QMimeDatabase::MatchExtension));
    }
    using QFileIconProvider::icon;
};

} // namespace

void PrepareFileDialog(QFileDialog &dialog)
{
    static TNameOnlyIconProvider *provider = new TNameOnlyIconProvider; // lives as long as the program
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setIconProvider(provider);
    dialog.setProxyModel(new TRussianFileColumns(&dialog));
    // the size, type and time whole, the name taking the rest
    if (auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"))) {
        QHeaderView *header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        for (int column = 1; column < 4; ++column)
            header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    }
}

namespace {

// A name typed with "*" or "?" is a mask, as in the file type box: it narrows the list and names no file.
// Qt gives a saved name its default suffix only when the name has none: a name holding dots of its own
// ("Панель (16.12.2026)") would go without it and no open dialog of that kind would list it. Here a name
// that fits none of the chosen entry's masks gets the entry's extension before the dialog checks it (its
// overwrite question then asks about the file that is written).
class TSaveFileDialog : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    std::function<QString()> Extension; // the extension of the chosen entry (empty: none added)
    std::function<QStringList()> Masks; // the chosen entry's masks

    void accept() override
    {
        QLineEdit *edit = findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        const QString typed = edit ? edit->text().trimmed() : QString();
        if (ShowOnlyMask(typed)) {
            edit->selectAll();
            return;
        }
        if (acceptMode() != AcceptSave)
            edit = nullptr;
        const QString ext = edit && Extension ? Extension() : QString();
        if (!typed.isEmpty() && !ext.isEmpty() && !QFileInfo(directory().filePath(typed)).isDir()) {
            const QString name = QFileInfo(typed).fileName();
            bool fits = false;
            for (const QString &mask : Masks ? Masks() : QStringList()) {
                if (mask == QLatin1String("*") || mask == QLatin1String("*.*")) {
                    fits = true;
                    break;
                }
                const QRegularExpression re(QRegularExpression::wildcardToRegularExpression(mask),
                                            QRegularExpression::CaseInsensitiveOption);
                fits = fits || re.match(name).hasMatch();
            }
            if (!fits)
                edit->setText(typed + QLatin1Char('.') + ext);
        }
        QFileDialog::accept();
    }

private:
    // The list shows the files the typed mask fits (in the typed folder, when it names one); choosing another
    // entry of the file type box shows that entry's again.
    bool ShowOnlyMask(const QString &typed)
    {
        const QFileInfo info(directory(), typed);
        const QString mask = info.fileName();
        if (!mask.contains(QLatin1Char('*')) && !mask.contains(QLatin1Char('?')))
            return false;
        if (typed.contains(QLatin1Char('/')) && info.dir().exists())
            setDirectory(info.dir().absolutePath());
        if (auto *files = findChild<QFileSystemModel *>())
            files->setNameFilters({mask});
        return true;
    }
};

QString RunFileDialog(QWidget *parent, const QString &title, const QString &dir, const QString &filter,
                      QFileDialog::AcceptMode accept, QFileDialog::FileMode mode)
{
    TSaveFileDialog dlg(parent, title, dir, filter);
    PrepareFileDialog(dlg);
    dlg.setAcceptMode(accept);
    dlg.setFileMode(mode);
    if (title.isEmpty())
        dlg.setWindowTitle(mode == QFileDialog::Directory  ? QStringLiteral("Выбор папки")
                           : accept == QFileDialog::AcceptSave ? QStringLiteral("Сохранить файл")
                                                                : QStringLiteral("Открыть файл"));
    if (mode == QFileDialog::Directory)
        dlg.setOption(QFileDialog::ShowDirsOnly, true);
    if (dlg.exec() != QDialog::Accepted)
        return QString();
    return dlg.selectedFiles().value(0);
}

} // namespace

QString ChooseOpenFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    return RunFileDialog(parent, title, dir, filter, QFileDialog::AcceptOpen, QFileDialog::ExistingFile);
}

QString ChooseSaveFileName(QWidget *parent, const QString &title, const QString &dir, const QString &filter)
{
    return RunFileDialog(parent, title, dir, filter, QFileDialog::AcceptSave, QFileDialog::AnyFile);
}

QString ChooseExistingDirectory(QWidget *parent, const QString &title, const QString &dir)
{
    return RunFileDialog(parent, title, dir, QString(), QFileDialog::AcceptOpen, QFileDialog::Directory);
}

QStringList FilterToNameFilters(const QString &filter)
{
    QStringList out;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString name = parts[i].trimmed();
        const QString masks = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts).join(QLatin1Char(' '));
        // Qt reads the masks from the parentheses; add them when the name does not show them.
        if (name.contains(QLatin1Char('(')) && name.contains(masks))
            out << name;
        else
            out << QStringLiteral("%1 (%2)").arg(name, masks);
    }
    return out;
}

QString FilterDefaultExt(const QString &filter, int index)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    const int maskAt = (index - 1) * 2 + 1;
    if (index < 1 || maskAt >= parts.size())
        return QString();
    const QString first = parts[maskAt].split(QLatin1Char(';')).value(0).trimmed();
    // all of a double extension: "*.tkvn.gz" gives "tkvn.gz", so a name typed bare gets both
    const int dot = int(first.indexOf(QLatin1Char('.')));
    if (dot < 0)
        return QString();
    const QString ext = first.mid(dot + 1);
    return ext.contains(QLatin1Char('*')) || ext.contains(QLatin1Char('?')) ? QString() : ext;
}

namespace {

// The masks of filter entry index (1-based); none for no such entry.
QStringList FilterMasks(const QString &filter, int index)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    const int maskAt = (index - 1) * 2 + 1;
    if (index < 1 || maskAt >= parts.size())
        return {};
    QStringList masks;
    for (const QString &m : parts[maskAt].split(QLatin1Char(';'), Qt::SkipEmptyParts))
        masks << m.trimmed();
    return masks;
}

} // namespace

TOpenDialog::TOpenDialog(TComponent *owner) : TNonVisualComponent(owner), m_files(new TStringList(this)) {}

TOpenDialog::~TOpenDialog() = default;

bool TOpenDialog::Execute() { return DoExecute(false); }

bool TSaveDialog::Execute() { return DoExecute(true); }

bool TOpenDialog::DoExecute(bool save)
{
    m_files->Clear();
    TSaveFileDialog dlg;
    PrepareFileDialog(dlg);
    dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // a dialog without a title of its own says what it does, not the program's name
    dlg.setWindowTitle(!m_title.isEmpty() ? m_title : save ? QStringLiteral("Сохранить файл") : QStringLiteral("Открыть файл"));
    if (save)
        dlg.setFileMode(QFileDialog::AnyFile);
    else if (m_options & ofAllowMultiSelect)
        dlg.setFileMode(QFileDialog::ExistingFiles);
    else
        dlg.setFileMode((m_options & ofFileMustExist) ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    if (!(m_options & ofOverwritePrompt))
        dlg.setOption(QFileDialog::DontConfirmOverwrite);
    const QStringList filters = FilterToNameFilters(m_filter);
    dlg.setNameFilters(filters);
    if (m_filterIndex >= 1 && m_filterIndex <= filters.size())
        dlg.selectNameFilter(filters[m_filterIndex - 1]);
    QString dir = m_initialDir;
    if (dir.isEmpty() && !m_fileName.isEmpty())
        dir = QFileInfo(m_fileName).absolutePath();
    dlg.setDirectory(dir.isEmpty() ? QDir::currentPath() : dir);
    if (!m_fileName.isEmpty())
        dlg.selectFile(QFileInfo(m_fileName).fileName());
    // The default extension follows the chosen filter entry.
    QString defExt = m_defaultExt;
    dlg.setDefaultSuffix(defExt);
    QObject::connect(&dlg, &QFileDialog::filterSelected, &dlg, [&](const QString &f) {
        const int i = int(filters.indexOf(f));
        const QString ext = FilterDefaultExt(m_filter, i + 1);
        if (!m_defaultExt.isEmpty() && !ext.isEmpty()) {
            defExt = ext;
            dlg.setDefaultSuffix(ext);
        }
    });
    dlg.Extension = [&] { return defExt; };
    dlg.Masks = [&] { return FilterMasks(m_filter, int(filters.indexOf(dlg.selectedNameFilter())) + 1); };
    if (dlg.exec() != QDialog::Accepted)
        return false;
    const QStringList chosen = dlg.selectedFiles();
    if (chosen.isEmpty())
        return false;
    m_fileName = chosen.first();
    m_files->AddStrings(chosen);
    m_filterIndex = int(filters.indexOf(dlg.selectedNameFilter())) + 1;
    if (!m_defaultExt.isEmpty())
        m_defaultExt = defExt;
    return true;
}

bool TColorDialog::Execute()
{
    const QColor c = QColorDialog::getColor(ColorToQColor(m_color));
    if (!c.isValid())
        return false;
    m_color = QColorToColor(c);
    return true;
}

TFontDialog::TFontDialog(TComponent *owner) : TNonVisualComponent(owner), m_font(new TFont(this)) {}

bool TFontDialog::Execute()
{
    bool ok = false;
    const QFont f = QFontDialog::getFont(&ok, m_font->ToQFont(), QApplication::activeWindow(), QStringLiteral("Шрифт"));
    if (ok)
        m_font->AssignQFont(f);
    return ok;
}

} // namespace kv

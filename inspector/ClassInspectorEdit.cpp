// The property inspector's editing: a value typed or picked written to the objects, the in-place editor's text,
// the errors an editor raises.
#include "inspector/ClassInspector.h"
#include "inspector/ClassInspectorShared.h"
#include "inspector/StoredValues.h"
#include "platform/core/Exceptions.h"

#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>

namespace kv {

// ---- editing ------------------------------------------------------------------------------------------

bool TClassInspector::SetValue(int index, const QString &text)
{
    TMPropertyEditor *editor = EditorOf(index);
    if (!editor)
        return false;
    try {
        editor->SetValue(text);
        for (qsizetype i = 0; i < editor->Instances.size(); ++i)
            ForgetUnfitStoredText(editor->Instances[i], editor->PropInfos[i].Name());
        const quint64 loads = m_loads;
        DoPropReadOnly();
        DoModify();
        if (m_loads != loads)
            return true; // the owner loaded other rows: the editor is gone
    } catch (...) {
        ShowErrorOnce(std::current_exception());
        m_pb->update();
        return false;
    }
    if (index == m_itemIndex)
        ShowInMemo(editor, m_memo->width(), m_memo->height() + 2);
    RefitRows();
    m_pb->update();
    return true;
}

void TClassInspector::ObjectGone()
{
    for (const QMetaObject::Connection &c : m_watched)
        disconnect(c);
    m_watched.clear();
    ++m_loads;
    if (m_listForm)
        m_listForm->hide();
    m_memoItem = nullptr;
    m_memo->document()->setModified(false);
    m_goneList = std::move(m_list);
    m_lastObject = nullptr;
    m_objects.clear();
    m_itemIndex = -1;
    BuildRows();
    ResizeStep();
    m_memo->hide();
    m_editPanel->hide();
    m_pb->update();
}

bool TClassInspector::ObjectsAlive() const
{
    return std::all_of(m_objects.begin(), m_objects.end(), [](const QPointer<QObject> &o) { return !o.isNull(); });
}

bool TClassInspector::SaveValue()
{
    if (!GetItem(m_itemIndex) || !m_memo->document()->isModified())
        return true;
    // objects their owner has already freed take nothing
    if (!ObjectsAlive()) {
        m_memo->document()->setModified(false);
        return true;
    }
    const QString text = m_memo->toPlainText();
    // taken once: a reload from the change notice finds nothing left to take
    m_memo->document()->setModified(false);
    if (SetValue(m_itemIndex, text))
        return true;
    m_memo->document()->setModified(true);
    return false;
}

bool TClassInspector::CommitEdit()
{
    if (SaveValue())
        return true;
    ShowInMemo(EditorOf(m_itemIndex), m_memo->width(), m_memo->height() + 2);
    m_memo->selectAll();
    m_pb->update();
    return false;
}

void TClassInspector::Refresh()
{
    BuildRows();
    ResizeStep();
}

void TClassInspector::ShowErrorOnce(std::exception_ptr e)
{
    // an editor's failure is shown once, and never from inside a paint
    QString text;
    try {
        std::rethrow_exception(e);
    } catch (const EAbort &) {
        return;
    } catch (const std::exception &ex) {
        text = QString::fromUtf8(ex.what());
    } catch (...) {
        text = QStringLiteral("Неизвестная ошибка редактора свойства");
    }
    m_pendingErrors << text;
    QTimer::singleShot(0, this, [this] {
        const QStringList errors = std::exchange(m_pendingErrors, {});
        QSet<QString> shown;
        for (const QString &t : errors)
            if (!shown.contains(t)) {
                shown.insert(t);
                HandleException(std::make_exception_ptr(Exception(t)));
            }
    });
}

QString TClassInspector::SafeDisplayText(TMPropertyEditor *editor)
{
    try {
        return editor->DisplayText();
    } catch (...) {
        QString key = editor->Path;
        if (!m_shownErrors.contains(key)) {
            m_shownErrors.insert(key);
            ShowErrorOnce(std::current_exception());
        }
        return QString();
    }
}

void TClassInspector::ShowInMemo(TMPropertyEditor *editor, int width, int height)
{
    QString text = SafeDisplayText(editor);
    m_memoWhole.clear();
    // a value one cannot type into is read, not scrolled: cut by the editor, its lines end in "…" and the
    // pointer resting on it shows it whole, as the rows not selected do
    if (m_memo->isReadOnly()) {
        const QFontMetrics fm(m_memo->font());
        const int margins = 2 * (m_memo->frameWidth() + int(m_memo->document()->documentMargin())) + 2;
        const int room = width - margins;
        QStringList lines = text.split(QLatin1Char('\n'));
        bool cut = int(lines.size()) > std::max(1, (height - margins) / std::max(1, fm.lineSpacing()));
        for (QString &line : lines)
            if (fm.horizontalAdvance(line) > room) {
                line = fm.elidedText(line, Qt::ElideRight, std::max(room, 0));
                cut = true;
            }
        if (cut) {
            m_memoWhole = text;
            text = lines.join(QLatin1Char('\n'));
        }
    }
    m_memo->setPlainText(text);
    m_memo->document()->setModified(false);
    m_memoOriginal = m_memo->toPlainText();
}

} // namespace kv

#pragma once
// The inspector tests: every class registered as the program registers it below the inspector, a private
// settings folder, a shown form holding a real inspector, and the messages the program shows collected.
#include "analytics/AnalyticClasses.h"
#include "components/BaseForms.h"
#include "components/ComponentClasses.h"
#include "controls/ControlClasses.h"
#include "inspector/ClassInspector.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Component.h"
#include "platform/core/Notifier.h"
#include "platform/ui/UiClasses.h"
#include "services/ExcelClasses.h"
#include "services/ReportClasses.h"
#include "services/ServiceClasses.h"
#include "taskmodel/TaskModelClasses.h"
#include "tests/components/Sandbox.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>

namespace kvtest {

// A component freed as the program frees it, any other object deleted.
inline void FreeObject(QObject *object)
{
    if (auto *c = kv::AsComponent(object))
        kv::Free(c);
    else
        delete object;
}

inline void RegisterInspectedClasses()
{
    kv::RegisterUiClasses();
    kv::RegisterComponentClasses();
    kv::RegisterTaskModelClasses();
    kv::RegisterControlClasses();
    kv::RegisterServiceClasses();
    kv::RegisterExcelClasses();
    kv::RegisterAnalyticClasses();
    kv::RegisterReportClasses();
}

class InspectorTest : public kv::test::SettingsSandbox {
protected:
    void SetUp() override
    {
        kv::test::SettingsSandbox::SetUp();
        RegisterInspectedClasses();
        m_oldNotifier = kv::SetNotifier([this](kv::NotifyKind kind, const QString &, const QString &text) {
            Messages << text;
            return kind == kv::NotifyKind::Question && Answer ? Answer(text) : false;
        });
        Form = kv::Create<kv::TForm>(nullptr);
        Form->SetName(QStringLiteral("InspectorForm"));
        Form->SetBounds(50, 50, 420, 600);
        Inspector = kv::SetupControl(new kv::TClassInspector(Form), QStringLiteral("Inspector"), Form, kv::alClient);
        Inspector->Load();
        Form->Show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        kv::Free(Form);
        kv::SetNotifier(m_oldNotifier);
        kv::test::SettingsSandbox::TearDown();
    }
    // Keys as the user types them into the in-place editor.
    static void KeyTo(QWidget *w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier, const QString &text = QString())
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, key, mods, text);
        QApplication::sendEvent(w, &release);
        QApplication::processEvents();
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { KeyTo(Inspector->Memo(), key, mods); }
    // Typed over the selected text, character by character.
    void Type(const QString &text)
    {
        Inspector->Memo()->selectAll();
        for (const QChar c : text)
            KeyTo(Inspector->Memo(), 0, Qt::NoModifier, QString(c));
    }
    int Row(const QString &path) const { return Inspector->IndexOfPath(path); }

    kv::TForm *Form = nullptr;
    kv::TClassInspector *Inspector = nullptr;
    QStringList Messages;
    // The user's answer to a question (unset: No).
    std::function<bool(const QString &text)> Answer;

private:
    kv::NotifierFn m_oldNotifier;
};

} // namespace kvtest

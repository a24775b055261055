#pragma once
// A task frame of the runner on a task text made in code, with the classes registered as the
// program registers them; the message dialogs it shows are answered and their texts kept.
#include "analytics/AnalyticClasses.h"
#include "components/BaseControls.h"
#include "components/ComponentClasses.h"
#include "controls/ControlClasses.h"
#include "controls/MessageDialog.h"
#include "platform/ui/UiClasses.h"
#include "runner/RunnerClasses.h"
#include "runner/ControlWirings.h"
#include "runner/TaskMainFrame.h"
#include "services/ServiceClasses.h"
#include "taskmodel/Domain.h"
#include "taskmodel/TaskModelClasses.h"
#include "tests/common/TaskRows.h"
#include "tests/components/Sandbox.h"

#include <QApplication>
#include <QTimer>

namespace kvtest {

// Answers every message dialog with OK as soon as its loop runs, keeping its text.
class DialogAnswerer {
public:
    DialogAnswerer()
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *d = dynamic_cast<kv::TMessageDialog *>(kv::TControl::FromWidget(QApplication::activeModalWidget()));
            if (d && d->IsModal() && d->ModalResult() == 0) {
                Texts << d->MessageLabel->Caption();
                d->SetModalResult(kv::mrOk);
            }
        });
        m_timer.start();
    }
    QStringList Texts;

private:
    QTimer m_timer;
};

// The texts of the frame's message log, in order.
inline QStringList LogTextsOf(const kv::TTaskMainFrame *frame)
{
    QStringList out;
    if (frame->Messages())
        for (const kv::TTaskLogEntry &e : frame->Messages()->Items())
            out << e.Text;
    return out;
}

class RunnerTest : public kv::test::SettingsSandbox {
protected:
    void SetUp() override
    {
        kv::test::SettingsSandbox::SetUp();
        kv::RegisterUiClasses();
        kv::RegisterComponentClasses();
        kv::RegisterTaskModelClasses();
        kv::RegisterControlClasses();
        kv::RegisterServiceClasses();
        kv::RegisterAnalyticClasses();
        kv::RegisterRunnerClasses();
        kv::RegisterControlWirings();
        Domain = kv::Create<kv::TDomain>(nullptr);
        Frame = kv::Create<kv::TTaskMainFrame>(nullptr);
        Frame->SetBounds(0, 0, 800, 600);
    }
    void TearDown() override
    {
        if (Frame)
            kv::Free(Frame);
        kv::Free(Domain);
        kv::test::SettingsSandbox::TearDown();
    }
    // Opens a task text carried by the node (as a row of a domain file carries it).
    void Open(const QString &rows, bool withDomain = true,
              const QString &options = QStringLiteral("<TTaskOptions>\n\t<Version>1</Version>\n</TTaskOptions>"))
    {
        kv::TTreeTask node;
        node.Source = 2;
        node.ID = QStringLiteral("7");
        node.FType = 3;
        node.Name = QStringLiteral("Проба");
        node.Script = QStringLiteral("[HEADER]\nXML[") + options + QStringLiteral("]XML\n") + rows;
        Frame->OpenTask(node, withDomain ? Domain : nullptr, false);
    }
    static QString Row(int id, int fk, const char *type, const QString &xml, const QString &caption = QString())
    {
        return kvtest::TaskRow(id, fk, type, xml, caption.isNull() ? QStringLiteral("") : caption);
    }
    static QString Events(const QList<std::tuple<const char *, int, const char *>> &items)
    {
        QString out = QStringLiteral("\t<Events>\n");
        for (const auto &[type, id, function] : items)
            out += QStringLiteral("\t\t<TTaskEvent>\n\t\t\t<Type>%1</Type>\n\t\t\t<ObjectID>%2</ObjectID>\n\t\t\t<Function>%3</Function>\n\t\t</TTaskEvent>\n")
                       .arg(QString::fromLatin1(type))
                       .arg(id)
                       .arg(QString::fromLatin1(function));
        return out + QStringLiteral("\t</Events>\n");
    }
    QStringList LogTexts() const { return LogTextsOf(Frame); }
    kv::TDomain *Domain = nullptr;
    kv::TTaskMainFrame *Frame = nullptr;
};

} // namespace kvtest

#pragma once
#include "app/Startup.h"
// Fixture of the main-window tests: settings in a private config folder, the current folder a
// fresh temporary one, the keyring off, message boxes answered and recorded, and the two data
// modules created and freed in the program's order.
#include "app/DataModules.h"
#include "app/MainForm.h"
#include "components/LogonDialog.h"
#include "foundation/Save.h"
#include "platform/ui/Forms.h"
#include "platform/ui/StdCtrls.h"
#include "tests/common/ModalAnswers.h"
#include "tests/foundation/test_db_env.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

namespace kvtest {

inline QString PgDatabaseUrl()
{
    return QStringLiteral("postgresql://%1:%2/%3")
        .arg(qEnvironmentVariable("KV_TEST_PG_HOST", QStringLiteral("127.0.0.1")), qEnvironmentVariable("KV_TEST_PG_PORT"),
             qEnvironmentVariable("KV_TEST_PG_DB", QStringLiteral("postgres")));
}

// A picture with more than a handful of colours (sampled every third pixel) is not blank.
inline bool NonBlank(const QImage &img)
{
    QSet<QRgb> colours;
    for (int y = 0; y < img.height(); y += 3)
        for (int x = 0; x < img.width(); x += 3) {
            colours.insert(img.pixel(x, y));
            if (colours.size() > 8)
                return true;
        }
    return false;
}

class MainWinTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        ASSERT_TRUE(m_cwd.isValid());
        m_oldConfig = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", m_config.path().toUtf8());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_cwd.path());
        kv::DefaultSaveType(kv::stRegistry);
        kv::Keyring::SetDisabled(true);
        kv::RegisterProgramClasses(); // as the program does at its start
        kv::LogonHistory()->Clear();
        kv::SetProgramArguments({QStringLiteral("kolvaren")});
    }
    void TearDown() override
    {
        FreeModules();
        m_logon.Fn = nullptr;
        kv::SetProgramArguments(QStringList());
        QDir::setCurrent(m_oldCwd);
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    }
    void CreateModules()
    {
        Dm = kv::Create<kv::TDM>(nullptr);
        Odm = kv::Create<kv::TOracleDModule>(nullptr);
    }
    void FreeModules()
    {
        if (Odm)
            kv::Free(Odm);
        if (Dm)
            kv::Free(Dm);
        Odm = nullptr;
        Dm = nullptr;
        kv::WriteSettingsKeptForProgramEnd(); // as the program does once it has freed them
    }
    QString Dir() const { return m_cwd.path(); }
    QString SqliteFile(const QString &name) const { return m_cwd.filePath(name); }

    // Runs fn on the next modal form that shows up (polling, so a form shown later is found too).
    // The budget is a minute: a log-on between two forms hashes a password, slow on a loaded machine.
    static void OnModal(std::function<void(QWidget *)> fn, int attempts = 6000)
    {
        QTimer::singleShot(10, [fn, attempts] {
            QWidget *w = QApplication::activeModalWidget();
            // a form whose result is set is closing: the one wanted is the next shown
            auto *form = dynamic_cast<kv::TCustomForm *>(w);
            if (w && !(form && form->ModalResult() != 0))
                fn(w);
            else if (attempts > 0)
                OnModal(fn, attempts - 1);
        });
    }

    // Answers every log-on form shown from now on: fill sets its fields; the form is then confirmed
    // with OK, or cancelled when fill returns false.
    void AnswerLogon(std::function<bool(kv::TLogOnForm *)> fill)
    {
        m_logon.Fn = [fill](kv::TLogOnForm *form) {
            if (fill && fill(form))
                form->OKBtn->Click();
            else
                form->CancelBtn->Click();
        };
    }

    kv::TDM *Dm = nullptr;
    kv::TOracleDModule *Odm = nullptr;

private:
    TMessageBoxAnswerer m_boxes;
    TShownWatcher<kv::TLogOnForm> m_logon;

protected:
    // message boxes the program showed, and the button to press (IDYES when unset)
    std::vector<TBoxCall> &Boxes = m_boxes.Boxes;
    std::function<int(const QString &)> &Answer = m_boxes.Answer;

private:
    QTemporaryDir m_config, m_cwd;
    QByteArray m_oldConfig;
    QString m_oldCwd;
};

} // namespace kvtest

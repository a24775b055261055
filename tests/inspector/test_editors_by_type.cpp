// A property's editor follows its type wherever the property is declared, as an item editor factory answers a
// type: a new class's SQL text with binds gets the SQL editor without a registration of its own.
#include "InspectorEnv.h"

#include "controls/FilterCustomSqlEdit.h"
#include "controls/TaskSqlEdit.h"
#include "inspector/BindEditors.h"
#include "inspector/TaskEditorRegistry.h"
#include "platform/core/ClassRegistry.h"
#include "platform/core/Collection.h"
#include "platform/core/Published.h"

#include <QSet>

namespace kvtest {
namespace {

using namespace kv;
using EditorsByType = InspectorTest;

// Every property of every registered class, its nested objects and one item of each of its collections.
TEST_F(EditorsByType, EverySqlTextWithBindsOfEveryClassIsEditedInTheSqlEditor)
{
    RegisterTaskEditors();
    struct TByType {
        TTypeInfo Type;
        TEditorClass Editor;
        const char *EditorName;
        int Seen = 0;
    };
    TByType cases[] = {
        {QMetaType::fromType<TTaskSQLEdit *>(), EditorClassOf<TSQLEditProperty>, "TSQLEditProperty"},
        {QMetaType::fromType<TFilterCustomSQLEdit *>(), EditorClassOf<TFilterCustomSQLProperty>, "TFilterCustomSQLProperty"},
    };
    QSet<QString> declaredBy;
    QSet<QObject *> walked;
    std::function<void(QObject *, int)> walk = [&](QObject *holder, int depth) {
        for (const TPropInfo &prop : GetPropList(holder)) {
            for (TByType &c : cases)
                if (prop.PropType() == c.Type) {
                    ++c.Seen;
                    declaredBy << QStringLiteral("%1.%2").arg(QString::fromLatin1(holder->metaObject()->className()), prop.Name());
                    const int at = GetPropertyEditors()->Find(prop.PropType(), holder, prop.Name());
                    ASSERT_GE(at, 0) << prop.Name().toStdString();
                    EXPECT_EQ(GetPropertyEditors()->GetItem(at).EditorClass, c.Editor)
                        << holder->metaObject()->className() << "." << prop.Name().toStdString() << " not in "
                        << c.EditorName;
                }
            if (prop.Kind() != tkClass || depth > 3 || prop.Name() == QLatin1String("Events"))
                continue;
            QObject *sub = GetObjectProp(holder, prop);
            if (auto *items = qobject_cast<TCollection *>(sub))
                walk(items->Add(), depth + 1);
            else if (sub && !walked.contains(sub)) {
                walked << sub;
                walk(sub, depth + 1);
            }
        }
    };
    for (const TRegisteredClass &cls : RegisteredClasses()) {
        SCOPED_TRACE(cls.Name.toStdString());
        QObject *object = CreateObject(cls.Name, Form);
        ASSERT_TRUE(object);
        walk(object, 0);
        FreeObject(object);
        walked.clear();
    }
    // the filters' start values, the files' folders, the program's name, the mail's texts, a list's SQL
    EXPECT_GE(cases[0].Seen, 15) << QStringList(declaredBy.cbegin(), declaredBy.cend()).join(u' ').toStdString();
    EXPECT_GE(cases[1].Seen, 2) << QStringList(declaredBy.cbegin(), declaredBy.cend()).join(u' ').toStdString();
}

} // namespace
} // namespace kvtest

// The common rows of objects selected together in the designer, with the designer's editors and hidden rows and
// each class's shown list: for every palette class alone, two of a class and neighbours of the palette mixed, they
// are the rows that every object's full list intersected and merged gives.
#include "DesignerEnv.h"

#include "designer/DesignerEditors.h"
#include "designer/Palette.h"
#include "platform/core/ClassRegistry.h"
#include "taskmodel/ObjectTypes.h"
#include "tests/inspector/CommonRows.h"

namespace kvtest {
namespace {

using namespace kv;

class DesignedCommonRowsTest : public InspectorTest {
protected:
    void SetUp() override
    {
        InspectorTest::SetUp();
        RegisterDesignerClasses();
        RegisterDesignerEditors(); // as the designer window does
    }
    // An object of the type with the list the designer shows it with (empty: when the type has none).
    TListObjects Selected(int type, bool shownList)
    {
        QObject *o = CreateObject(ObjectTypeClassName(type), Form);
        return {o, shownList ? ClassPropertyList(type) : QString(), QString()};
    }
};

TEST_F(DesignedCommonRowsTest, AreTheRowsOfTheMergedFullListsForPaletteSelections)
{
    QList<int> types;
    for (const int type : PaletteTypes())
        if (CreateObject(ObjectTypeClassName(type), Form) != nullptr)
            types << type;
    ASSERT_GT(types.size(), 10);
    for (const bool shownList : {true, false}) {
        for (qsizetype k = 0; k < types.size(); ++k) {
            const int type = types[k];
            const int next = types[(k + 1) % types.size()];
            const int third = types[(k + 7) % types.size()];
            const std::vector<std::vector<TListObjects>> selections = {
                {Selected(type, shownList)},
                {Selected(type, shownList), Selected(type, shownList)},
                {Selected(type, shownList), Selected(next, shownList), Selected(third, shownList)},
                {Selected(next, shownList), Selected(type, shownList)},
            };
            for (const std::vector<TListObjects> &selection : selections) {
                QStringList classes;
                for (const TListObjects &o : selection)
                    classes << ClassName(o.Object);
                SCOPED_TRACE(classes.join(QLatin1Char(' ')).toStdString() + (shownList ? " with lists" : " whole"));
                const auto common = Inspector->CreatePropertyList(selection);
                const auto merged = MergedFullLists(selection, Inspector->Task());
                ASSERT_TRUE(common);
                EXPECT_EQ(DescribeRows(*common).join(QLatin1Char('\n')), DescribeRows(*merged).join(QLatin1Char('\n')));
            }
        }
    }
}

} // namespace
} // namespace kvtest

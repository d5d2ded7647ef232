/*
 * Tests that the output panel's interpolation model and polynomial order edits accept digits only,
 * are cut to their digit count and cap their value. Text is typed key by key into each edit, then
 * the edit's text, the parameter field behind it and the core's modified flag are checked.
 */
#include "app/ui/Outputpanel.h"

#include "app/Fbmaincore.h"
#include "app/Outputsps.h"
#include "common/Scriptedbridge.h"
#include "common/Uibridge.h"
#include "testsupport/Testsupport.h"
#include "testsupport/ui/Typing.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using testsupport::TypeInto;

TEST(OutputPanel, ModelSizeAndOrderTakeNoValueBeyondTheirBound) {
    Ui::ScriptedUiBridge bridge;
    Ui::BridgeInstaller installed{bridge};
    testsupport::TempDir dir;
    TFBMainCore core(dir.Path().string());
    TOutputPanel panel(core);
    struct Case {
        QLineEdit* edit;
        const int32_t* field;
    };
    // Both edits share one bound in this test, kMaxInterpModel, so one loop covers them.
    const Case cases[] = {{panel.InterpModel, &core.Parms().Interp_Model},
                          {panel.InterpPolyOrder, &core.Parms().Interp_Poly_Order}};
    for (const Case& c : cases) {
        const std::string name = c.edit->objectName().toStdString();
        // Eleven nines are more digits than the field takes, so the text stops at
        // kInterpFieldDigits and the value is held at the bound.
        TypeInto(c.edit, QStringLiteral("99999999999"));
        EXPECT_EQ(c.edit->text().size(), kInterpFieldDigits) << name;
        EXPECT_EQ(*c.field, kMaxInterpModel) << name;
        // The minus sign and the letter are dropped as typed, leaving "73".
        TypeInto(c.edit, QStringLiteral("-7x3"));
        EXPECT_EQ(c.edit->text().toStdString(), "73") << name;
        EXPECT_EQ(*c.field, 73) << name;
    }
    EXPECT_TRUE(core.Modified());
}

} // namespace

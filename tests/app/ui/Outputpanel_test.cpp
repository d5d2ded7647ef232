#include "app/ui/Outputpanel.h"

#include "app/Fbmaincore.h"
#include "app/Outputsps.h"
#include "common/Scriptedbridge.h"
#include "common/Uibridge.h"
#include "testsupport/Testsupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Types text as a user would: key by key, through the edit's validator.
void TypeInto(QLineEdit* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(edit, &del);
    for (QChar c : text) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(edit, &key);
    }
}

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
    const Case cases[] = {{panel.InterpModel, &core.Parms().Interp_Model},
                          {panel.InterpPolyOrder, &core.Parms().Interp_Poly_Order}};
    for (const Case& c : cases) {
        const std::string name = c.edit->objectName().toStdString();
        TypeInto(c.edit, QStringLiteral("99999999999"));
        EXPECT_EQ(c.edit->text().size(), kInterpFieldDigits) << name;
        EXPECT_EQ(*c.field, kMaxInterpModel) << name;
        TypeInto(c.edit, QStringLiteral("-7x3"));
        EXPECT_EQ(c.edit->text().toStdString(), "73") << name;
        EXPECT_EQ(*c.field, 73) << name;
    }
    EXPECT_TRUE(core.Modified());
}

} // namespace

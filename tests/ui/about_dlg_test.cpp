/*
 * Checks the version line of the about box and the dialog that shows it. The text is made by
 * AboutVersionText from a CVersionInfo, either the build's own or one over a block put together
 * here, and the dialog only receives the finished string. So the cases with missing or odd version
 * data are tested on the text alone, without a window.
 */
#include "app/ui/about_dlg.h"
#include "app/version_info.h"
#include "res/resource_ids.h"
#include "tests/test_support.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The version string is stored with its closing zero, which strlen leaves out.
std::vector<uint8_t> Text(const char* text)
{
    std::vector<uint8_t> bytes(text, text + strlen(text));
    bytes.push_back(0);
    return bytes;
}

}  // namespace

TEST(AboutBoxTest, ShowsTheVersionOfTheBuild)
{
    EXPECT_EQ(AboutVersionText(CVersionInfo()), "Ormalin DTS Version 1.0.29");
    CAboutDlg about(QString::fromStdString(AboutVersionText(CVersionInfo())));
    EXPECT_EQ(about.windowTitle(), "About Ormalin");
    EXPECT_EQ(about.size(), QSize(251, 120));
    const auto* line = about.findChild<QLabel*>("control1123");
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), "Ormalin DTS Version 1.0.29");
    const auto* ok = about.findChild<QPushButton*>("control1");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_TRUE(ok->isDefault());
}

TEST(AboutBoxTest, AMissingVersionGivesTheLineEndingInABlank)
{
    const std::vector<uint8_t> kTranslation = {0x09, 0x04, 0xB0, 0x04};
    // In turn: no data, a version without a translation, a translation without a version, a
    // version text lacking its closing zero, and a block of only three bytes. Each must give the
    // bare prefix with its trailing blank.
    const std::vector<std::vector<uint8_t>> kBlocks = {
        {},
        BuildVersionBlock({{"\\StringFileInfo\\040904b0\\FileVersion", Text("9.9")}}),
        BuildVersionBlock({{"\\VarFileInfo\\Translation", kTranslation}}),
        BuildVersionBlock({{"\\VarFileInfo\\Translation", kTranslation},
                           {"\\StringFileInfo\\040904b0\\FileVersion", {'9', '.', '9'}}}),
        {0x10, 0x00, 'x'},
    };
    for (const std::vector<uint8_t>& block : kBlocks)
        EXPECT_EQ(AboutVersionText(CVersionInfo(block)), "Ormalin DTS Version ") << block.size();
    // The translation word gives the path: language, then code page.
    const CVersionInfo other(BuildVersionBlock({{"\\VarFileInfo\\Translation", {0x07, 0x04, 0xE4, 0x04}},
                                                {"\\StringFileInfo\\040704e4\\FileVersion", Text("2.0")}}));
    EXPECT_EQ(AboutVersionText(other), "Ormalin DTS Version 2.0");
}

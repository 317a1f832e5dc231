#include <gtest/gtest.h>

#include <string>

#include "document/htstyle.h"
#include "fixtures.h"
#include "library/winutils.h"
#include "platform/testing/liveobjects.h"

namespace {

class Styles : public ::testing::Test {
  protected:
    void SetUp() override { HText_destroyStyles(); }
    void TearDown() override { HText_destroyStyles(); }
    void build() {
        HText_setupStyles();
        HText_initialized = 1;
    }
    LOGFONT fontOf(const char* name) {
        LOGFONT lf{};
        HTStyle* s = HTStyleNamed(styleSheet, name);
        EXPECT_NE(nullptr, s) << name;
        if (s && s->font)
            s->font->GetLogFont(&lf);
        return lf;
    }
    ScopedHome home;
};

} // namespace

TEST_F(Styles, TheFifteenStylesWithoutAConfiguration) {
    EXPECT_EQ(nullptr, HTStyleNamed(styleSheet, "Normal")) << "nothing before the first page";
    build();
    struct {
        const char* name;
        int space, format, indent;
    } cases[] = {
        {"Normal", SPACE_NONE, 1, 20},
        {"Heading1", SPACE_PARAGRAPH_BREAK, 1, 20},
        {"Heading7", SPACE_PARAGRAPH_BREAK, 1, 20},
        {"Menu", SPACE_PARAGRAPH_BREAK, 1, 20},
        {"Dir", SPACE_LINE_BREAK, 1, 20},
        {"Address", SPACE_LINE_BREAK, 1, 20},
        {"BlockQuote", SPACE_PARAGRAPH_BREAK, 1, 20},
        {"Example", SPACE_LINE_BREAK, 0, 20},
        {"Preformatted", SPACE_PARAGRAPH_BREAK, 0, 20},
        {"Listing", SPACE_LINE_BREAK, 1, 20},
    };
    for (const auto& c : cases) {
        HTStyle* s = HTStyleNamed(styleSheet, c.name);
        ASSERT_NE(nullptr, s) << c.name;
        EXPECT_EQ(c.space, s->spaceBefore) << c.name;
        EXPECT_EQ(c.space, s->spaceAfter) << c.name;
        EXPECT_EQ(c.format, s->wordWrap) << c.name;
        EXPECT_EQ(c.format, s->freeFormat) << c.name;
        EXPECT_EQ(c.indent, s->indent1st) << c.name;
        EXPECT_EQ(c.indent, s->leftIndent) << c.name;
        EXPECT_EQ(20, s->rightIndent) << c.name;
        EXPECT_EQ(120, s->fontSize);
    }
    int count = 0;
    for (HTStyle* s = styleSheet->styles; s; s = s->next)
        EXPECT_STREQ(HTStyleNames[count++], s->name);
    EXPECT_EQ(15, count) << "in the sheet's order";

    LOGFONT lf = fontOf("Heading3");
    EXPECT_STREQ("Courier", lf.lfFaceName);
    EXPECT_EQ(0, lf.lfHeight);
    EXPECT_EQ(400, lf.lfWeight);
    EXPECT_EQ(0, lf.lfPitchAndFamily);
    EXPECT_EQ(PROOF_QUALITY, lf.lfQuality);
}

TEST_F(Styles, SpacingAndFontsFromTheConfiguration) {
    home.write("wveltra.ini", "[Default Spacing]\nExtra Indent=41\nSide Margins=0\n"
                              "[Heading1 Font]\nFaceName=Times New Roman\nHeight=-24\n"
                              "Weight=700\nItalic=1\nUnderline=257\nEscapement=900\n"
                              "PitchAndFamily=290\nCharSet=0\n");
    build();
    EXPECT_EQ(0, HTStyleNamed(styleSheet, "Normal")->indent1st);
    EXPECT_EQ(20, HTStyleNamed(styleSheet, "Listing")->indent1st);
    EXPECT_EQ(20, HTStyleNamed(styleSheet, "Listing")->leftIndent);
    EXPECT_EQ(0, HTStyleNamed(styleSheet, "Listing")->rightIndent);
    LOGFONT lf = fontOf("Heading1");
    EXPECT_STREQ("Times New Roman", lf.lfFaceName);
    EXPECT_EQ(-24, lf.lfHeight);
    EXPECT_EQ(700, lf.lfWeight);
    EXPECT_EQ(1, lf.lfItalic);
    EXPECT_EQ(1, lf.lfUnderline) << "low byte";
    EXPECT_EQ(34, lf.lfPitchAndFamily) << "low byte";
    EXPECT_EQ(900, lf.lfEscapement) << "kept whole";
}

TEST_F(Styles, HugeAndNegativeNumbersAreHeldToTheirRange) {
    struct {
        const char* value;
        int spacing, size, weight, escapement;
    } cases[] = {
        {"99999999999", 1000, 1000, 1000, 3600},
        {"2147483647", 1000, 1000, 1000, 3600},
        {"-2147483648", 0, -1000, 0, -3600},
        {"-12", 0, -12, 0, -12},
    };
    for (const auto& c : cases) {
        std::string v = c.value;
        home.write("wveltra.ini", "[Default Spacing]\nExtra Indent=" + v + "\nSide Margins=" + v +
                                      "\n[Normal Font]\nHeight=" + v + "\nWidth=" + v +
                                      "\nWeight=" + v + "\nEscapement=" + v + "\n");
        HText_destroyStyles();
        build();
        HTStyle* normal = HTStyleNamed(styleSheet, "Normal");
        ASSERT_NE(nullptr, normal);
        EXPECT_EQ(c.spacing, normal->leftIndent) << v;
        EXPECT_EQ(c.spacing, normal->rightIndent) << v;
        EXPECT_EQ(c.spacing / 2, HTStyleNamed(styleSheet, "Listing")->indent1st) << v;
        LOGFONT lf = fontOf("Normal");
        EXPECT_EQ(c.size, lf.lfHeight) << v;
        EXPECT_EQ(c.size, lf.lfWidth) << v;
        EXPECT_EQ(c.weight, lf.lfWeight) << v;
        EXPECT_EQ(c.escapement, lf.lfEscapement) << v;
    }
}

TEST_F(Styles, LookupsAndTearDown) {
    int before = platform::LiveGdiObjects();
    build();
    EXPECT_EQ(before + 15, platform::LiveGdiObjects());
    CapturedOutput out;
    WWW_TraceFlag = 1;
    EXPECT_EQ(nullptr, HTStyleNamed(styleSheet, "normal")) << "names compare with case";
    WWW_TraceFlag = 0;
    EXPECT_EQ("StyleSheet: No style named `normal'\r\n", out.all());
    EXPECT_EQ(nullptr, HTStyleNamed(nullptr, "Normal"));

    EXPECT_EQ(0, HText_destroyStyles());
    EXPECT_EQ(before, platform::LiveGdiObjects());
    EXPECT_EQ(nullptr, styleSheet->styles);
    EXPECT_EQ(0, HText_initialized);
    EXPECT_EQ(0, HText_destroyStyles()) << "a second call does nothing";
}

TEST(Fonts, RealisedSizesStaySane) {
    struct {
        LONG height;
        int pixels;
    } cases[] = {{0, 16}, {-24, 24}, {24, 24}, {-100000, 400}, {2147483647, 400}, {-1, 1}};
    for (const auto& c : cases) {
        LOGFONT lf{};
        lf.lfHeight = c.height;
        EXPECT_EQ(c.pixels, platform::RealizedPixelSize(lf)) << c.height;
    }
}

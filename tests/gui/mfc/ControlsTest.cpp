// The small controls and helpers: lamp frames, the text area's cap, pictures,
// the switch button, the port combo box, the re-entry guard, typing checks.
#include <filesystem>

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include "Application/mfc/core/BreathingLampControlUI.h"
#include "Application/mfc/core/Graph.h"
#include "Application/mfc/core/ImageButtonUI.h"
#include "Application/mfc/core/UI01Edit.h"
#include "Application/mfc/core/UiHelpers.h"
#include "Application/mfc/core/stand-in/TypingCheck.h"
#include "core/serial/Paths.h"
#include "store/language/Language.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"
#include "gui/mfc/WindowTestSupport.h"

namespace {

QString LampFrame(int n)
{
    const std::string name = "Skin-pelorn\\map-mdpi\\Breathing\\" + std::to_string(n) + ".png";
    return QString::fromStdString(ObtainModulPathFile(nullptr, name.c_str()).string());
}

class Lamp : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitWindowDispatcher();
        host.resize(40, 40);
        ASSERT_TRUE(lamp.SubclassWidget(&host));
        ASSERT_TRUE(lamp.LoadFirstFrame(LampFrame(0)));
        for (int i = 1; i < 32; ++i) ASSERT_TRUE(lamp.AddFrame(LampFrame(i)));
    }
    QWidget host;
    CBreathingLampControlUI lamp;
};

TEST_F(Lamp, TicksShowTheFramesInOrderAcrossTheByteWrap)
{
    EXPECT_EQ(lamp.FrameCount(), 32u);
    EXPECT_EQ(lamp.BackgroundColour(), 0x302D2Du);
    lamp.Start();
    EXPECT_TRUE(lamp.IsAnimating());
    for (int tick = 0; tick < 300; ++tick) {
        lamp.OnTimer(CBreathingLampControlUI::kTimerId);
        ASSERT_STREQ(lamp.ShownFrameName(), std::to_string(tick % 32).c_str()) << "tick " << tick;
    }
    // A timer of another id changes nothing.
    lamp.OnTimer(2);
    EXPECT_STREQ(lamp.ShownFrameName(), std::to_string(299 % 32).c_str());
}

TEST_F(Lamp, ItsTimerAdvancesTheFrames)
{
    lamp.Start();
    ASSERT_TRUE(WaitFor([&] { return lamp.ShownFrameName() && std::string(lamp.ShownFrameName()) == "2"; }));
    lamp.Stop(-1);
}

TEST_F(Lamp, StopShowsAFrameAndStartBeginsAgainAtZero)
{
    lamp.Start();
    for (int i = 0; i < 5; ++i) lamp.OnTimer(CBreathingLampControlUI::kTimerId);
    lamp.Stop(24);
    EXPECT_FALSE(lamp.IsAnimating());
    EXPECT_TRUE(lamp.IsShowingFrame(24));
    EXPECT_STREQ(lamp.ShownFrameName(), "24");
    lamp.OnTimer(CBreathingLampControlUI::kTimerId);  // a late tick keeps the frame
    EXPECT_STREQ(lamp.ShownFrameName(), "24");
    lamp.Start();
    lamp.OnTimer(CBreathingLampControlUI::kTimerId);
    EXPECT_STREQ(lamp.ShownFrameName(), "0");
    lamp.OnTimer(CBreathingLampControlUI::kTimerId);
    lamp.Stop(-1);
    EXPECT_FALSE(lamp.IsAnimating());
    EXPECT_STREQ(lamp.ShownFrameName(), "1");
}

TEST(LampFrames, AFrameThatFailsUsesUpItsNumberOnly)
{
    QWidget host;
    CBreathingLampControlUI lamp;
    ASSERT_TRUE(lamp.SubclassWidget(&host));
    EXPECT_FALSE(lamp.LoadFirstFrame(QStringLiteral("/no/such/frame.png")));
    EXPECT_EQ(lamp.FrameCount(), 0u);
    lamp.ShowNextFrame();  // no frames: nothing to show
    EXPECT_EQ(lamp.ShownFrameName(), nullptr);
    ASSERT_TRUE(lamp.LoadFirstFrame(LampFrame(0)));
    EXPECT_FALSE(lamp.AddFrame(QStringLiteral("/no/such/frame.png")));
    ASSERT_TRUE(lamp.AddFrame(LampFrame(2)));
    EXPECT_EQ(lamp.FrameCount(), 3u);
    lamp.Stop(0);
    lamp.Stop(1);  // the failed frame: the picture stays
    EXPECT_STREQ(lamp.ShownFrameName(), "0");
    lamp.Stop(2);
    EXPECT_STREQ(lamp.ShownFrameName(), "2");
}

TEST(TextArea, KeepsAtMostTheCapByCuttingTheOldestCharacters)
{
    QPlainTextEdit widget;
    CUI01Edit edit;
    edit.AppendText(QStringLiteral("dropped\r\n"));  // no window yet
    ASSERT_TRUE(edit.SubclassWidget(&widget));
    EXPECT_EQ(edit.GetTextLength(), 0);

    // 7,999,990 characters in lines of 98 characters and CR LF.
    const QString line = QString(98, u'x') + QStringLiteral("\r\n");
    QString fill;
    fill.reserve(CUI01Edit::kTextCap);
    int lines = 0;
    while (fill.size() + line.size() <= 7999990) {
        QString l = line;
        l[0] = QChar(u'a' + lines % 26);
        fill += l;
        ++lines;
    }
    fill += QString(7999990 - fill.size(), u'y');
    edit.AppendText(fill);
    ASSERT_EQ(edit.GetTextLength(), 7999990);

    // 10 more reach the cap exactly: nothing is cut.
    edit.AppendText(QStringLiteral("0123456789"));
    EXPECT_EQ(edit.GetTextLength(), CUI01Edit::kTextCap);
    EXPECT_TRUE(edit.GetText().startsWith(QStringLiteral("axx")));

    // 20 more: the first 20 characters go, whatever they are.
    edit.AppendText(QStringLiteral("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(edit.GetTextLength(), CUI01Edit::kTextCap);
    EXPECT_TRUE(edit.GetText().startsWith(QString(78, u'x') + QStringLiteral("\r\nb")));
    EXPECT_TRUE(edit.GetText().endsWith(QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRST")));
    // What the edit shows is the same text with one break per line.
    const QString shown = widget.toPlainText();
    EXPECT_TRUE(shown.startsWith(QString(78, u'x') + QStringLiteral("\nb")));
    EXPECT_EQ(shown.size(), CUI01Edit::kTextCap - edit.GetText().count(u'\r'));

    // A cut through a CR LF pair leaves the break shown once.
    edit.AppendText(QString(79, u'Z'));
    EXPECT_EQ(edit.GetTextLength(), CUI01Edit::kTextCap);
    EXPECT_TRUE(edit.GetText().startsWith(QStringLiteral("\nbxx")));
    EXPECT_TRUE(widget.toPlainText().startsWith(QStringLiteral("\nbxx")));
    EXPECT_EQ(widget.toPlainText().size(), CUI01Edit::kTextCap - edit.GetText().count(u'\r'));

    edit.ClearText();
    EXPECT_EQ(edit.GetTextLength(), 0);
    EXPECT_EQ(widget.toPlainText(), QString());
    EXPECT_EQ(widget.textCursor().position(), 0);
}

// The control's own filter selects the whole text on Ctrl+A and lets the key
// go on (the edit would select by itself; the filter must not rely on that).
TEST(TextArea, CtrlASelectsEverythingAndTheKeyGoesOn)
{
    InitWindowDispatcher();
    struct Case {
        WPARAM key;
        bool control;
        bool selects;
    } cases[] = {
        {65, true, true},    // 'A'
        {97, true, true},    // 'a'
        {65, false, false},  // no Ctrl
        {66, true, false},   // Ctrl+B
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << (c.control ? " with Ctrl" : ""));
        QPlainTextEdit widget;
        widget.setReadOnly(true);
        CUI01Edit edit;
        ASSERT_TRUE(edit.SubclassWidget(&widget));
        edit.AppendText(QStringLiteral("first\r\nsecond\r\n"));
        QTextCursor cursor = widget.textCursor();
        cursor.setPosition(2);
        widget.setTextCursor(cursor);
        MSG msg;
        msg.hwnd = edit.m_hWnd;
        msg.message = WM_KEYDOWN;
        msg.wParam = c.key;
        msg.control = c.control;
        msg.widget = &widget;
        EXPECT_FALSE(edit.PreTranslateMessage(&msg));  // the key goes on
        EXPECT_EQ(widget.textCursor().selectedText().size(), c.selects ? QStringLiteral("first\nsecond\n").size() : 0);
        EXPECT_EQ(edit.GetText(), QStringLiteral("first\r\nsecond\r\n"));  // text untouched
    }
}

TEST(Pictures, ImageTypeComesFromTheExtension)
{
    struct Case {
        const char* path;
        int type;
    };
    const Case cases[] = {
        {"logo.png", kImagePng}, {"LOGO.PNG", kImagePng}, {"logo.PnG", kImagePng}, {"png", kImagePng},
        {"a.bmp", kImageBmp},    {"a.gif", kImageGif},    {"a.jpg", kImageJpeg},   {"a.JPG", kImageJpeg},
        {"a.jpeg", kImageJpeg},  {"a.gifx", kImageOther}, {"pn", kImageOther},     {"", kImageOther},
        {"a.pnG ", kImageOther}, {"apng", kImagePng},
    };
    for (const Case& c : cases) EXPECT_EQ(ImageTypeOfPath(QString::fromUtf8(c.path)), c.type) << c.path;
}

TEST(Pictures, FitRectPlacesOrStretches)
{
    struct Case {
        RECT rect;
        int w, h, mode;
        RECT expected;
    };
    const RECT client{0, 0, 300, 200};
    const Case cases[] = {
        {{0, 0, 100, 50}, 10, 10, 3, {45, 20, 55, 30}},     // small: centred at natural size
        {{0, 0, 100, 50}, 200, 40, 3, {0, 0, 100, 50}},     // too wide: stretched
        {{0, 0, 100, 50}, 10, 50, 3, {0, 0, 100, 50}},      // as high: stretched
        {{10, 10, 100, 50}, 30, 20, 0, {10, 10, 40, 30}},   // natural size at the corner
        {{0, 0, 0, 0}, 30, 20, 0, {0, 0, 30, 20}},          // zero: the client area
        {{0, 0, 0, 0}, 11, 11, 3, {145, 95, 155, 105}},     // odd sizes: integer halves
        {{0, 0, 100, 50}, 10, 10, 1, {0, 0, 100, 50}},      // other modes stretch
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FitRect(c.rect, client, c.w, c.h, c.mode), c.expected) << c.w << "x" << c.h << " mode " << c.mode;
    }
}

TEST(Pictures, LoadsEveryFormatAndShowsNamedNodes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    for (const char* name : {"a.png", "b.bmp", "c.jpeg", "d.JPG", "e.gif"}) {
        const QString path = dir.filePath(QString::fromUtf8(name));
        const QByteArray format = QString::fromUtf8(name).section(u'.', -1).toLatin1();
        // GIF may have no writer; a PNG named .gif must still load by content.
        if (!red.save(path, format == "gif" ? "PNG" : format.constData())) {
            ASSERT_TRUE(red.save(path, "PNG"));
        }
    }
    QFile junk(dir.filePath(QStringLiteral("junk.png")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a picture");
    junk.close();

    const int living = Graph::LivingCount();
    {
        Graph head;
        EXPECT_FALSE(head.HasPicture());
        EXPECT_TRUE(head.Load(dir.filePath(QStringLiteral("a.png"))));
        EXPECT_EQ(head.PictureSize(), QSize(10, 10));
        for (const char* name : {"b.bmp", "c.jpeg", "d.JPG", "e.gif"}) {
            EXPECT_NE(head.AddImage(dir.filePath(QString::fromUtf8(name))), nullptr) << name;
        }
        EXPECT_EQ(head.AddImage(dir.filePath(QStringLiteral("junk.png"))), nullptr);
        EXPECT_EQ(head.AddImage(dir.filePath(QStringLiteral("missing.png"))), nullptr);
        // Relative to the program folder, with Windows separators.
        EXPECT_NE(head.AddImage(QStringLiteral("Skin-pelorn\\map-mdpi-Chinese\\qv-logo-zal.png")), nullptr);
        Graph::SetPlacement(nullptr, "x", nullptr, 0, 0, 0, 0, 0);  // harmless

        QWidget target;
        target.resize(100, 50);
        Graph::SetPlacement(&head, "Chinese", &target, 0, 0, 0, 0, 3);
        Graph::SetPlacement(head.Next(), "English", &target, 0, 0, 0, 0, 3);
        EXPECT_TRUE(head.Show("English", 0));
        EXPECT_EQ(head.Current(), head.Next());
        EXPECT_FALSE(head.Show("Russian", 0));  // no such node: nothing changes
        EXPECT_EQ(head.Current(), head.Next());

        // Painting draws the picture centred in the target.
        QImage canvas(100, 50, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        {
            QPainter p(&canvas);
            EXPECT_TRUE(head.Show(nullptr, 0, &p));
        }
        EXPECT_EQ(canvas.pixelColor(50, 25).red(), 255);
        EXPECT_EQ(canvas.pixelColor(44, 25), QColor(Qt::black));
        EXPECT_EQ(canvas.pixelColor(55, 25), QColor(Qt::black));

        // Loading again drops the chain behind the node.
        EXPECT_TRUE(head.Load(dir.filePath(QStringLiteral("b.bmp"))));
        EXPECT_EQ(head.Next(), nullptr);
        EXPECT_EQ(head.ImageType(), kImageBmp);
        EXPECT_FALSE(head.Load(dir.filePath(QStringLiteral("junk.png"))));
        QImage empty(10, 10, QImage::Format_RGB32);
        QPainter p(&empty);
        EXPECT_FALSE(head.Paint(p));
    }
    EXPECT_EQ(Graph::LivingCount(), living);
}

TEST(Pictures, TheEditionLogosShipUnderTheirNames)
{
    const char* logos[] = {
        "Skin-pelorn\\map-mdpi-Chinese\\qv-logo-tesmar.png", "Skin-pelorn\\map-mdpi-English\\qv-logo-tesmar.png",
        "Skin-pelorn\\map-mdpi-Russian\\qv-logo-tesmar.png", "Skin-pelorn\\map-mdpi-Chinese\\qv-logo-lorvi.png",
        "Skin-pelorn\\map-mdpi-English\\qv-logo-lorvi.png",  "Skin-pelorn\\map-mdpi-Russian\\qv-logo-lorvi.png",
        "Skin-pelorn\\map-mdpi-Chinese\\qv-logo-zal.png",
    };
    for (const char* path : logos) {
        Graph g;
        EXPECT_TRUE(g.Load(QString::fromUtf8(path))) << path;
        EXPECT_EQ(g.ImageType(), kImagePng);
    }
}

TEST(SwitchButton, KnobSitsRightWhenActiveAndLeftOtherwise)
{
    const RECT r{0, 0, 60, 20};
    EXPECT_EQ(CImageButtonUI::KnobRect(r, true), (RECT{44, 4, 56, 16}));
    EXPECT_EQ(CImageButtonUI::KnobRect(r, false), (RECT{4, 4, 16, 16}));

    // Painted: the knob's centre is white, the track on the other side holds
    // the track colour of the state.
    InitWindowDispatcher();
    QWidget button;
    button.resize(60, 20);
    CImageButtonUI sw(1);
    ASSERT_TRUE(sw.SubclassWidget(&button));
    for (int active : {1, 0}) {
        sw.SetActive(active);
        const QImage shot = button.grab().toImage();
        const QColor knob = shot.pixelColor(active ? 50 : 10, 10);
        const QColor track = shot.pixelColor(active ? 15 : 45, 10);
        EXPECT_EQ(knob, QColor(Qt::white)) << active;
        EXPECT_EQ(track, ColorFromRef(active ? CImageButtonUI::kTrackOn : CImageButtonUI::kTrackOff)) << active;
    }
}

TEST(PortCombo, ListsThePortsAndSelectsTheAskedOne)
{
    struct Case {
        const char16_t* list;
        int filled;
        const char* port;  // null: none asked
        QStringList items;
        int selected;
    };
    const Case cases[] = {
        {u"COM1:COM3:", 1, "COM3", {"COM1", "COM3"}, 1},
        {u"COM1:COM3:", 1, "COM7", {"COM1", "COM3"}, 0},
        {u"/dev/ttyUSB0:/dev/ttyS0:tail", 1, "/dev/ttyS0", {"/dev/ttyUSB0", "/dev/ttyS0"}, 1},
        {u"", 0, "COM1", {}, -1},
        {u"COM1:", 0, nullptr, {}, -1},  // the lister says nothing was filled
    };
    for (const Case& c : cases) {
        SetSerialPortLister([&c](char16_t* out, int size) {
            const std::u16string list(c.list);
            EXPECT_GT(size, static_cast<int>(list.size()));
            std::copy(list.begin(), list.end(), out);
            out[list.size()] = 0;
            return c.filled;
        });
        QComboBox combo;
        combo.addItem(QStringLiteral("stale"));
        FillSerialPortCombo(&combo, c.port ? QString::fromUtf8(c.port) : QString());
        QStringList items;
        for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
        EXPECT_EQ(items, c.items) << QString::fromStdU16String(c.list).toStdString();
        if (c.port) {
            EXPECT_EQ(combo.currentIndex(), c.selected);
        }
    }
    SetSerialPortLister({});
    FillSerialPortCombo(nullptr, QStringLiteral("COM1"));  // nothing happens
}

TEST(Reentry, AGuardReleasesOnlyWhatItEntered)
{
    ReentryFlag flag;
    {
        ReentryGuard outer(&flag);
        EXPECT_TRUE(outer.Entered());
        {
            ReentryGuard inner(&flag);
            EXPECT_FALSE(inner.Entered());
        }
        EXPECT_TRUE(flag.IsHeld());  // the inner guard did not release it
    }
    EXPECT_FALSE(flag.IsHeld());
    EXPECT_TRUE(flag.TryEnter());
    EXPECT_FALSE(flag.TryEnter());
    flag.Leave();
    EXPECT_FALSE(flag.IsHeld());
}

// Each getter names the text that says what it stands for: the shipped
// English file read through the language service.
TEST(StatusKeys, NameTheTextsOfTheirMeaning)
{
    RegisterRiniStoresForTest();
    TempHome home;
    std::filesystem::copy(std::filesystem::path(PELORN_RUNTIME_DIR) / "languages-pelorn", home / "languages-pelorn",
                          std::filesystem::copy_options::recursive);
    CLanguage language(nullptr);
    language.Load("English", true);
    struct Case {
        const char* (*getter)();
        const char16_t* text;
    } cases[] = {
        {StatusKeyReading, u"Reading parameters..."},     {StatusKeyReadSucceeded, u"Parameters read"},
        {StatusKeyReadFailed, u"Reading the parameters failed"},
        {StatusKeyWriting, u"Writing parameters..."},     {StatusKeyWriteSucceeded, u"Parameters written"},
        {StatusKeyWriteFailed, u"Writing the parameters failed"},
        {StatusKeyImporting, u"Importing parameters..."}, {StatusKeyImportDone, u"Parameters imported"},
        {StatusKeyExporting, u"Exporting parameters..."}, {StatusKeyExportDone, u"Parameters exported"},
    };
    for (const Case& c : cases) {
        char16_t out[CLanguage::kTextSize] = {};
        const std::u16string key = QString::fromLatin1(c.getter()).toStdU16String();
        EXPECT_TRUE(language.Translate(key.c_str(), out, u"")) << c.getter();
        EXPECT_EQ(std::u16string(out), std::u16string(c.text)) << c.getter();
    }
}

// Types text one character at a time, as key presses carrying the character
// (so that characters without a key of their own can be typed too).
void Type(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Each keystroke goes through the check as the pages wire it: the edit's
// change notice checks the text against the last accepted one.
TEST(TypingChecks, ChangesThatDoNotMatchAreTakenBack)
{
    struct Case {
        const char* pattern;
        long maxNumber;
        const char* typed;
        const char* result;
    };
    const Case cases[] = {
        {"^[0-9]{1,3}(\\.[0-9]{0,5})?$", -1, "433.12500", "433.12500"},
        {"^[0-9]{1,3}(\\.[0-9]{0,5})?$", -1, "4a33.1x", "433.1"},
        {"^[0-9]{1,3}(\\.[0-9]{0,5})?$", -1, "43312", "433"},
        {"^[0-9]{1,3}(\\.[0-9]{0,5})?$", -1, "1.123456", "1.12345"},
        {"^[A-Za-z0-9]{0,6}$", -1, "ab cd!ef", "abcdef"},
        // GBK text: a Chinese character is two bytes, so a 4-byte limit
        // takes two of them.
        {"^[\\s\\S]{0,4}$", -1, "呼号号", "呼号"},
        // The bound on the leading number: 65535 passes, 65536 does not.
        {"^([0-9]{0,5})$", 65535, "65535", "65535"},
        {"^([0-9]{0,5})$", 65535, "65536", "6553"},
        {"^([0-9]{0,5})$", 65535, "99999", "9999"},
        {"(", -1, "12", ""},  // a broken expression accepts nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pattern << " " << c.typed);
        QLineEdit edit;
        const TypingCheck check(c.pattern, c.maxNumber);
        QString accepted;
        int checks = 0;
        QObject::connect(&edit, &QLineEdit::textChanged, [&] {
            ++checks;
            check.Check(&edit, accepted);
        });
        Type(&edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.result));
        EXPECT_EQ(accepted, QString::fromUtf8(c.result));
        EXPECT_EQ(edit.cursorPosition(), edit.text().size());
        EXPECT_LT(checks, 3 * static_cast<int>(QString::fromUtf8(c.typed).size()) + 1);
    }
}

TEST(TypingChecks, ARefusedChangeInTheMiddleBringsBackTheWholeAcceptedText)
{
    QLineEdit edit;
    const TypingCheck check("^[0-9]{1,2}([\\.]?[0-9]{0,2})$");
    QString accepted;
    QObject::connect(&edit, &QLineEdit::textChanged, [&] { check.Check(&edit, accepted); });
    Type(&edit, QStringLiteral("12.5"));
    edit.setCursorPosition(1);
    Type(&edit, QStringLiteral("x"));
    EXPECT_EQ(edit.text(), QStringLiteral("12.5"));
    EXPECT_EQ(edit.cursorPosition(), 4);
    // An emptied edit stays empty even where the expression wants a digit;
    // a refused keystroke then brings back the empty text.
    edit.selectAll();
    QTest::keyClick(&edit, Qt::Key_Backspace);
    EXPECT_EQ(edit.text(), QString());
    EXPECT_EQ(accepted, QString());
    Type(&edit, QStringLiteral("."));
    EXPECT_EQ(edit.text(), QString());
    Type(&edit, QStringLiteral("9.5"));
    EXPECT_EQ(edit.text(), QStringLiteral("9.5"));
}

TEST(TypingChecks, LeadingNumbersAreReadAsTheCLibraryReadsThem)
{
    struct Case {
        const char* text;
        long number;
    } cases[] = {
        {"", 0},         {"abc", 0},          {"42", 42},         {"  \t42x", 42},       {"+7", 7},
        {"-12.5", -12},  {" 000", 0},         {"032", 32},        {"4 2", 4},           {"\n\r 9", 9},
        {"2147483647", 2147483647}, {"99999999999", 2147483647}, {"-99999999999", -2147483648L},
        {"４２", 0},  // digits beyond ASCII are no digits
    };
    for (const Case& c : cases) EXPECT_EQ(LeadingNumber(QString::fromUtf8(c.text)), c.number) << c.text;
}

}  // namespace

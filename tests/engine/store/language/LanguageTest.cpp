/*
 * Checks how CLanguage loads language files from a temporary program folder: which names it
 * accepts, what id and thread UI language it sets, and what Translate gives for known and unknown
 * keys. It also checks when CLanguage posts an event to its controller. PostRecorder stands in for
 * the controller and only keeps the posted records. LanguageFile builds the small files each test
 * puts in place.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "core/controller/CBRCAST.h"
#include "core/controller/IController.h"
#include "platform/ThreadLocale.h"
#include "store/language/Language.h"
#include "support/RiniStores.h"
#include "support/TempHome.h"

namespace {

// Records what the language service posts.
class PostRecorder : public IController {
public:
    ~PostRecorder() override
    {
        // The recorder owns every record posted to it and frees them here, so the records stay
        // readable until the test ends.
        for (CBRCAST* r : posted) FreeBroadcast(r);
    }
    std::vector<CBRCAST*> posted;
    int Execute(char**, IThreadAffair*, bool) override { return 0; }
    int ToggleConnection(_DeviceUnit**, IThreadAffair*, bool) override { return 0; }
    protocol* Send(protocol*, IThreadAffair*) override { return nullptr; }
    void PostBroadcast(CBRCAST* record) override { posted.push_back(record); }
    void SendBroadcast(BroadcastType, BroadcastValue) override {}
    bool Lock(int, int) override { return true; }
    bool Unlock(int) override { return true; }
    bool ClientControl(int, int) override { return false; }
    int IsConnected() override { return 0; }
    void GetDeviceUnit(_DeviceUnit*) override {}
    void RegisterBroadcast(CallBackViewer*, unsigned) override {}
    void UnRegisterBroadcast(CallBackViewer*, unsigned) override {}
    int Connect(_DeviceUnit*, IThreadAffair*) override { return 0; }
    int Disconnect(_DeviceUnit*, IThreadAffair*) override { return 0; }
};

// A language file in UTF-16LE with one text in section ".Vask".
std::string LanguageFile(const std::u16string& text)
{
    // Starts with a byte order mark; the bytes are taken as they sit in memory, two per code unit.
    std::u16string all = u"\xFEFF<vask name=rini>\r\n    [.Vask]\r\n        00000000=" + text + u"\r\n</vask>\r\n";
    return std::string(reinterpret_cast<const char*>(all.data()), all.size() * 2);
}

class LanguageServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterRiniStoresForTest();
        home_.Put("languages-pelorn/English.lgb", LanguageFile(u"Radio"));
        home_.Put("languages-pelorn/Russian.lgb", LanguageFile(u"Радио"));
        home_.Put("languages-pelorn/Klingon.lgb", LanguageFile(u"qaStaH"));
        // The thread's UI language is reset so that a value left by an earlier test cannot satisfy
        // the id checks.
        SetThreadUILanguage(0);
    }

    std::u16string Text(CLanguage& language, const char16_t* key, bool* found = nullptr)
    {
        char16_t out[CLanguage::kTextSize];
        // When the key is missing, Translate leaves the default in out, so this returns "default"
        // in that case.
        bool f = language.Translate(key, out, u"default");
        if (found) *found = f;
        return out;
    }

    std::string Name(CLanguage& language)
    {
        char name[CLanguage::kNameSize];
        EXPECT_TRUE(language.GetName(name));
        return name;
    }

    TempHome home_;
    PostRecorder controller_;
};

TEST_F(LanguageServiceTest, LoadingAKnownLanguageSwitchesTextsIdAndPostsEvent3)
{
    CLanguage language(&controller_);
    bool found = true;
    EXPECT_EQ(Text(language, u"00000000", &found), u"default");  // nothing loaded yet
    EXPECT_FALSE(found);

    // A forced load of a listed name sets the name, the id 0x0409 and the thread's UI language,
    // and posts one record of type 3 with code 0.
    language.Load("English", true);
    EXPECT_EQ(Name(language), "English");
    EXPECT_EQ(language.LanguageId(), 0x0409u);
    EXPECT_EQ(GetThreadUILanguage(), 0x0409u);
    EXPECT_EQ(Text(language, u"00000000", &found), u"Radio");
    EXPECT_TRUE(found);
    EXPECT_EQ(Text(language, u"99999999", &found), u"default");
    EXPECT_FALSE(found);
    ASSERT_EQ(controller_.posted.size(), 1u);
    EXPECT_EQ(controller_.posted[0]->GetType(), 3u);
    EXPECT_EQ(controller_.posted[0]->GetCode(), 0);

    // The same language again: nothing without force, event 3 again with it.
    language.Load("English", false);
    // An unforced load of the language already loaded posts nothing; a forced one posts again.
    EXPECT_EQ(controller_.posted.size(), 1u);
    language.Load("English", true);
    EXPECT_EQ(controller_.posted.size(), 2u);

    // A different language loads and posts even without force, here with id 0x0419.
    language.Load("Russian", false);
    EXPECT_EQ(Name(language), "Russian");
    EXPECT_EQ(language.LanguageId(), 0x0419u);
    EXPECT_EQ(Text(language, u"00000000"), u"Радио");
    EXPECT_EQ(controller_.posted.size(), 3u);
}

TEST_F(LanguageServiceTest, MissingFileChangesNothing)
{
    CLanguage language(&controller_);
    language.Load("English", true);
    language.Load("Chinese", true);  // no Chinese.lgb here
    language.Load(nullptr, true);
    // A name that would lead out of the language folder is no language.
    home_.Put("English.lgb", LanguageFile(u"outside"));
    // An English.lgb now sits at the folder root, so a load that left the language folder would
    // turn the texts into "outside".
    language.Load("../English", true);
    // A 200-character name is refused in the same way.
    language.Load(std::string(200, 'a').c_str(), true);
    EXPECT_EQ(Name(language), "English");
    EXPECT_EQ(language.LanguageId(), 0x0409u);
    EXPECT_EQ(Text(language, u"00000000"), u"Radio");
    EXPECT_EQ(controller_.posted.size(), 1u);
}

TEST_F(LanguageServiceTest, NameOutsideTheTableGivesTextsOnly)
{
    CLanguage language(&controller_);
    language.Load("English", true);
    // Klingon.lgb exists, so its texts are taken, but the name has no id, so the id is not
    // replaced.
    language.Load("Klingon", true);
    EXPECT_EQ(Name(language), "Klingon");
    EXPECT_EQ(Text(language, u"00000000"), u"qaStaH");
    EXPECT_EQ(language.LanguageId(), 0x0409u);  // id and thread language stay
    EXPECT_EQ(GetThreadUILanguage(), 0x0409u);
    EXPECT_EQ(controller_.posted.size(), 1u);   // no event
}

TEST_F(LanguageServiceTest, WorksWithoutController)
{
    // With no controller, loading must still work and skip posting.
    CLanguage language(nullptr);
    language.Load("Russian", true);
    EXPECT_EQ(Text(language, u"00000000"), u"Радио");
}

}  // namespace

// Units of work: a request runs on the unit's own thread, its results reach
// the owner or every viewer, and the unit frees itself and its request.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "core/affair/CCommitAffair.h"
#include "core/affair/UnitsOfWork.h"
#include "engine/core/controller/BusTestSupport.h"

using namespace bustest;

namespace {

class UnitOfWorkConcurrency : public ::testing::Test {
protected:
    // Every test of the fixture must leave no unit running. TearDown waits with a bound of 20000
    // and fails the test otherwise.
    void TearDown() override { EXPECT_TRUE(WaitForUnitsOfWork(20000)) << "a unit of work did not end"; }

    FakeController controller;
};

} // namespace

TEST_F(UnitOfWorkConcurrency, ScriptRunsOnTheUnitsThreadAndFinishReachesEveryViewer)
{
    RecordingViewer a, b;
    Registration reg1(controller, a);
    Registration reg2(controller, b);
    std::string seen;
    std::thread::id ranOn;
    // The fake controller runs this for the script. It records the text and the thread, then
    // delivers a value and finishes through the unit.
    controller.onExecute = [&](char* script, IThreadAffair* unit) {
        seen = script;
        ranOn = std::this_thread::get_id();
        unit->Deliver(0xAB, 5);
        unit->Finish(1);
        return 1;
    };
    // The literal is split so that "5" is not read into the hex escape \x04.
    char script[] = "OnReadAll\x04\x04" "5";
    char* text = script;
    // The unit has no owner and type 4, so every registered viewer hears Deliver(0xAB, 5) as type
    // 5 with value 0xAB, then Finish(1) as type 4.
    ASSERT_EQ(controller.Execute(&text, new CCommitAffair<char>(nullptr, 4), false), 1);

    ASSERT_TRUE(a.WaitFor(2));
    ASSERT_TRUE(b.WaitFor(2));
    EXPECT_EQ(a.Events(), (std::vector<Event>{{5, 0xAB, {}}, {4, 1, {}}}));
    EXPECT_EQ(b.Events(), a.Events());
    EXPECT_EQ(seen, "OnReadAll\x04\x04" "5");
    EXPECT_NE(ranOn, std::this_thread::get_id());
    EXPECT_EQ(a.Events()[0].thread, ranOn);  // delivered on the unit's thread
}

TEST_F(UnitOfWorkConcurrency, UnitWithAnOwnerReportsOnlyToTheOwner)
{
    RecordingViewer owner, other;
    Registration reg3(controller, other);
    controller.onExecute = [](char*, IThreadAffair* unit) {
        unit->Deliver(7, 26);
        // Finishing with ValueOf(-1) and reading it back through SignedValue checks that a
        // negative result survives delivery.
        unit->Finish(ValueOf(-1));
        return 1;
    };
    char script[] = "OnWriteInputVoltageCal";
    char* text = script;
    // With &owner as owner, only owner hears the delivery (26) and the finish (25); other hears
    // nothing, though registered.
    ASSERT_EQ(controller.Execute(&text, new CCommitAffair<char>(&owner, 25), false), 1);

    ASSERT_TRUE(owner.WaitFor(2));
    // Waiting for the unit's end before checking other means a late broadcast to it would have
    // arrived by then and shown up.
    ASSERT_TRUE(WaitForUnitsOfWork(20000));
    EXPECT_EQ(owner.Types(), (std::vector<BroadcastType>{26, 25}));
    EXPECT_EQ(SignedValue(owner.Events()[1].value), -1);
    EXPECT_TRUE(other.Events().empty());
}

TEST_F(UnitOfWorkConcurrency, LinkSettingsUnitTogglesWithItsOwnCopyAndFreesIt)
{
    RecordingViewer viewer;
    Registration reg4(controller, viewer);
    std::uint32_t baud = 0;
    controller.onToggle = [&](_DeviceUnit* settings, IThreadAffair* unit) {
        baud = settings->baudRate;
        unit->Finish(1);
        return 1;
    };
    auto* settings = new _DeviceUnit();
    settings->baudRate = 9600;
    // settings is passed by address of the pointer. The baud is checked from the value onToggle
    // saw, not through settings after the unit ended.
    ASSERT_EQ(controller.ToggleConnection(&settings, new CCommitAffair<_DeviceUnit>(nullptr, 1), false), 1);

    ASSERT_TRUE(viewer.WaitForType(1));
    ASSERT_TRUE(WaitForUnitsOfWork(20000));  // the settings copy is freed with the unit
    EXPECT_EQ(baud, 9600u);
}

TEST_F(UnitOfWorkConcurrency, ManyUnitsAtOnceAllEndAndAllReport)
{
    RecordingViewer viewer;
    Registration reg5(controller, viewer);
    controller.onExecute = [](char*, IThreadAffair* unit) {
        unit->Finish(1);
        return 1;
    };
    // All 24 units must finish, the viewer must see 24 events, and the running count must fall
    // back to 0.
    constexpr int kUnits = 24;
    for (int i = 0; i < kUnits; ++i) {
        char script[] = "OnReadAll";
        char* text = script;
        ASSERT_EQ(controller.Execute(&text, new CCommitAffair<char>(nullptr, 4), false), 1);
    }
    ASSERT_TRUE(viewer.WaitFor(kUnits));
    ASSERT_TRUE(WaitForUnitsOfWork(20000));
    EXPECT_EQ(RunningUnitsOfWork(), 0);
}

TEST(UnitOfWork, RefusedCommitStartsNothingAndLeavesTheUnitToItsCreator)
{
    FakeController controller;
    auto* unit = new CCommitAffair<char>(nullptr, 4);
    // Commit answers false for a null script, and for any script given to a link-settings unit.
    EXPECT_FALSE(unit->Commit(static_cast<char*>(nullptr), &controller));
    // A unit of link settings takes no script.
    auto* linkUnit = new CCommitAffair<_DeviceUnit>(nullptr, 1);
    char script[] = "x";
    EXPECT_FALSE(linkUnit->Commit(script, &controller));
    EXPECT_EQ(RunningUnitsOfWork(), 0);
    // A refused unit's thread stays kNotStarted, and the unit is still the test's to delete.
    EXPECT_EQ(unit->GetThreadState(), CThread::kNotStarted);
    delete unit;
    delete linkUnit;
}

TEST(UnitOfWork, DeliverNeedsAnOwnerOrAService)
{
    CCommitAffair<char> unit(nullptr, 4);
    // A unit with neither owner nor service has nowhere to report, so Deliver and Finish both
    // answer false.
    EXPECT_FALSE(unit.Deliver(1, 4));
    EXPECT_FALSE(unit.Finish(1));
}

// Base of the game's plain A/B tests: a fixed set of cases, a default, and IsNew for the case that
// stands for the new behaviour. Only VibrationTest is read by the game.
#pragma once

#include "abtests/IAbTestUnit.h"

#include <string>
#include <vector>

// Keeps the case a plain test was given and whether that case is the new behaviour. A derived
// class passes its registry name, its case list, its default and its new case to the constructor;
// the registry draws from the list, and Assign then stores the outcome. AssignedCase holds the
// default from construction on, but IsNew stays false until Assign has run, so units must be
// assigned before IsNew is read. Assign does not compare the value with the list.
class CaseAbTest : public AbTestUnitComponent {
public:
    LocalAbTests::Names Name() const override { return name; }
    const std::string& DefaultCase() const override { return defaultCase; }
    const std::string& AssignedCase() const override { return assignedCase; }
    const std::vector<std::string>& Cases() const override { return cases; }
    void Assign(const std::string& value) override {
        assignedCase = value;
        // The match is exact, letter case included: "on" is not "On". A value outside the case
        // list also gives false.
        isNew = value == newCase;
    }
    // True when the assigned case is the one that stands for the new behaviour.
    bool IsNew() const { return isNew; }

protected:
    // Reads this->defaultCase for assignedCase because the parameter of the same name has already
    // been moved from.
    CaseAbTest(LocalAbTests::Names name, std::vector<std::string> cases, std::string defaultCase,
               std::string newCase)
        : name(name), cases(std::move(cases)), defaultCase(std::move(defaultCase)),
          newCase(std::move(newCase)), assignedCase(this->defaultCase) {}

private:
    LocalAbTests::Names name;
    std::vector<std::string> cases;
    // Must stay declared above assignedCase, which is initialised from it; members are initialised
    // in declaration order.
    std::string defaultCase;
    // The case that makes IsNew true.
    std::string newCase;
    std::string assignedCase;
    bool isNew = false;
};

// Whether the vibration toggle is shown: the main system shows it for "UI_on".
class VibrationTest : public CaseAbTest {
public:
    enum class Names { UI_off, UI_on };
    // LocalAbTests::Names is written out because plain Names means the enumeration just above.
    // Default and new case are both "UI_on", so a missing draw shows the toggle.
    VibrationTest() : CaseAbTest(LocalAbTests::Names::Vibration, {"UI_off", "UI_on"}, "UI_on", "UI_on") {}
};

class BreakAddForceTest : public CaseAbTest {
public:
    enum class Names { Off, On };
    // "On" is both default and new case, so assigning the default makes IsNew true.
    BreakAddForceTest() : CaseAbTest(LocalAbTests::Names::BreakAddForce, {"Off", "On"}, "On", "On") {}
};

class BreakEffectTest : public CaseAbTest {
public:
    enum class Names { Off, On };
    BreakEffectTest() : CaseAbTest(LocalAbTests::Names::BreakEffect, {"Off", "On"}, "On", "On") {}
};

class CrashObjectTest : public CaseAbTest {
public:
    enum class Names { Off, On };
    CrashObjectTest() : CaseAbTest(LocalAbTests::Names::CrashObject, {"Off", "On"}, "On", "On") {}
};

class CrackEffectTest : public CaseAbTest {
public:
    enum class Names { Off, On, DebrisOnly };
    // IsNew is false for both "Off" and "DebrisOnly"; only AssignedCase tells them apart.
    CrackEffectTest()
        : CaseAbTest(LocalAbTests::Names::CrackEffect, {"Off", "On", "DebrisOnly"}, "On", "On") {}
};

class SeasonObjectTest : public CaseAbTest {
public:
    enum class Names { SetA, SetB, SetC };
    // "SetA" and "SetB" both leave IsNew false, so telling them apart takes AssignedCase.
    SeasonObjectTest()
        : CaseAbTest(LocalAbTests::Names::SeasonObject, {"SetA", "SetB", "SetC"}, "SetC", "SetC") {}
};

class DragAffectTest : public CaseAbTest {
public:
    enum class Names { Off, On };
    DragAffectTest() : CaseAbTest(LocalAbTests::Names::DragAffect, {"Off", "On"}, "On", "On") {}
};

class GroundAffectTest : public CaseAbTest {
public:
    enum class Names { Off, On };
    GroundAffectTest() : CaseAbTest(LocalAbTests::Names::GroundAffect, {"Off", "On"}, "On", "On") {}
};

class GroundColorTest : public CaseAbTest {
public:
    enum class Names { Current, New };
    // The default differs from the new case here, so without a draw IsNew stays false.
    GroundColorTest() : CaseAbTest(LocalAbTests::Names::GroundColor, {"Current", "New"}, "Current", "New") {}
};

class LatticeTest : public CaseAbTest {
public:
    enum class Names { Old, New };
    LatticeTest() : CaseAbTest(LocalAbTests::Names::Lattice, {"Old", "New"}, "New", "New") {}
};

class SplashCoolDownTest : public CaseAbTest {
public:
    enum class Names { Enable, Disable };
    // IsNew stands for "Enable" here, the first case and the default.
    SplashCoolDownTest()
        : CaseAbTest(LocalAbTests::Names::SplashCoolDown, {"Enable", "Disable"}, "Enable", "Enable") {}
};

class InterstitialTest : public CaseAbTest {
public:
    enum class Names { Unlock_0, Unlock_3 };
    // Uses the name Interstitial, which is a separate member from UnlockInterstitial in
    // LocalAbTests::Names. The default leaves IsNew false; only "Unlock_3" sets it.
    InterstitialTest()
        : CaseAbTest(LocalAbTests::Names::Interstitial, {"Unlock_0", "Unlock_3"}, "Unlock_0", "Unlock_3") {}
};

class RagdollHpTest : public CaseAbTest {
public:
    enum class Names { Current, New };
    // The default is the second case, so the fallback must come from DefaultCase, as FetchAssigned
    // does it. Falling back on the entry's first value would give "Current".
    RagdollHpTest() : CaseAbTest(LocalAbTests::Names::RagdollHp, {"Current", "New"}, "New", "New") {}
};

class DownSlashLineTest : public CaseAbTest {
public:
    enum class Names { Current, New };
    DownSlashLineTest() : CaseAbTest(LocalAbTests::Names::DownSlashLine, {"Current", "New"}, "New", "New") {}
};

class SlashWaitExitTimeTest : public CaseAbTest {
public:
    enum class Names { Current, New };
    SlashWaitExitTimeTest()
        : CaseAbTest(LocalAbTests::Names::SlashWaitExitTime, {"Current", "New"}, "New", "New") {}
};

class SoundTest : public CaseAbTest {
public:
    // Only Current and SmallVibration are cases.
    enum class Names { Off, On, ChainOnly, MaterialOnly, ChainAndVibration, Current, SmallVibration };
    // The strings listed here are what the registry draws from, so adding an enumerator alone adds
    // no case.
    SoundTest()
        : CaseAbTest(LocalAbTests::Names::Sound, {"Current", "SmallVibration"}, "SmallVibration",
                     "SmallVibration") {}
};

class VoxelMaterialTest : public CaseAbTest {
public:
    enum class Names { Normal, Grid };
    // "Normal" is the only listed case that leaves IsNew false after Assign.
    VoxelMaterialTest()
        : CaseAbTest(LocalAbTests::Names::VoxelMaterial, {"Normal", "Grid"}, "Grid", "Grid") {}
};

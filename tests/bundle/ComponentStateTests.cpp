#include "BundleState.h"
#include "Vst3Factory.h"
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <thread>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <public.sdk/source/common/memorystream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A host drives the component and its controller straight through the VST3 interfaces, as
// a DAW does when it loads a preset: the component's setState, then the controller's
// setComponentState. Ardour 7.3 holds its processing lock across the second call, and its
// restartComponent takes that lock too, so a plug-in that asks for a restart from inside
// the call never gets it back.
namespace
{
using namespace Steinberg;

const juce::File bundle { MORVANE_TEST_BUNDLE };

/** A component handler that notes restarts asked for from inside setComponentState on
    the thread that made that call, and those asked for after it. */
class LockingHost final : public Vst::IComponentHandler
{
public:
    void enterSetComponentState() { insideOn = std::this_thread::get_id(); }
    void leaveSetComponentState() { insideOn = std::thread::id(); }

    int restartsFromInside() const { return fromInside; }
    int32 flagsAfterwards() const { return afterwards; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (insideOn.load() == std::this_thread::get_id())
            ++fromInside;
        else
            afterwards.fetch_or (flags);

        return kResultOk;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API queryInterface (const TUID targetIid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (targetIid, Vst::IComponentHandler::iid) || FUnknownPrivate::iidEqual (targetIid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    // Lives on the test's stack, longer than the plug-in holds it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::atomic<std::thread::id> insideOn {};
    std::atomic<int> fromInside { 0 };
    std::atomic<int32> afterwards { 0 };
};

/** The bundle's module, entered, with its component and controller created, initialised
    and connected to each other. */
class Vst3Plugin
{
public:
    Vst3Plugin()
        : handle (dlopen (Vst3FactoryInfo::moduleFile (bundle, Vst3FactoryInfo::builtArchitecture()).getFullPathName().toRawUTF8(),
                          RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        const auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

        if (entry == nullptr || getFactory == nullptr || ! (entered = entry (handle)))
            return;

        factory = getFactory();

        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }

        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return;

        TUID controllerId {};

        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return;

        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        if (componentPoint != nullptr && controllerPoint != nullptr)
            connected = componentPoint->connect (controllerPoint) == kResultOk && controllerPoint->connect (componentPoint) == kResultOk;
    }

    ~Vst3Plugin()
    {
        if (connected)
        {
            componentPoint->disconnect (controllerPoint);
            controllerPoint->disconnect (componentPoint);
        }

        for (auto* point : { componentPoint, controllerPoint })
            if (point != nullptr)
                point->release();

        if (controller != nullptr)
        {
            controller->setComponentHandler (nullptr);
            controller->terminate();
            controller->release();
        }

        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }

        if (factory != nullptr)
            factory->release();

        if (entered)
            if (const auto exit = reinterpret_cast<bool (*)()> (dlsym (handle, "ModuleExit")))
                exit();

        if (handle != nullptr)
            dlclose (handle);
    }

    bool isReady() const { return connected; }

    /** The controller's normalised value of the parameter with this title, or -1. */
    double normalisedValue (const juce::String& title) const
    {
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller->getParameterInfo (i, info) == kResultOk
                && juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))) == title)
                return controller->getParamNormalized (info.id);
        }

        return -1.0;
    }

    Vst::IComponent* component = nullptr;
    Vst::IEditController* controller = nullptr;

private:
    void* handle = nullptr;
    bool entered = false, connected = false;
    IPluginFactory* factory = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;

    JUCE_DECLARE_NON_COPYABLE (Vst3Plugin)
};
}

TEST (ComponentStateTests, TheControllerAsksForARestartOnlyAfterSetComponentStateHasReturned)
{
    Vst3Plugin plugin;
    ASSERT_TRUE (plugin.isReady());

    LockingHost host;
    ASSERT_EQ (plugin.controller->setComponentHandler (&host), kResultOk);

    auto state = pluginBlob ("<PARAMETERS><PARAM id=\"drive\" value=\"6.0\"/><PARAM id=\"type\" value=\"3.0\"/></PARAMETERS>");
    MemoryStream stream (state.getData(), (TSize) state.getSize());
    ASSERT_EQ (plugin.component->setState (&stream), kResultTrue);
    ASSERT_EQ (stream.seek (0, IBStream::kIBSeekSet, nullptr), kResultOk);

    host.enterSetComponentState();
    EXPECT_EQ (plugin.controller->setComponentState (&stream), kResultOk);
    host.leaveSetComponentState();

    EXPECT_EQ (host.restartsFromInside(), 0);

    // The restart comes from the plug-in's message thread, its own one here (this host
    // offers no run loop).
    const auto giveUpAt = std::chrono::steady_clock::now() + std::chrono::seconds (10);

    while ((host.flagsAfterwards() & Vst::kParamValuesChanged) == 0 && std::chrono::steady_clock::now() < giveUpAt)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    EXPECT_NE (host.flagsAfterwards() & Vst::kParamValuesChanged, 0);

    // The values themselves are the state's as soon as the call returns.
    EXPECT_DOUBLE_EQ (plugin.normalisedValue ("Drive"), 0.5);
    EXPECT_DOUBLE_EQ (plugin.normalisedValue ("Type"), 0.75);
}

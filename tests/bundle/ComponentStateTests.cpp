/*
 * Drives the built bundle's VST3 component and controller directly through the SDK interfaces,
 * with a scripted host standing in for a DAW, to check that values a host sets survive creation,
 * state loads and preset loads, and end up in the saved state. Vst3Plugin opens and enters the
 * module, then creates, initialises and connects the component and controller. ArdourLikeHost
 * keeps its own normalised copy of each parameter, passes pending values to the processor as
 * parameter changes with each block, and pushes them to the controller only on updateController.
 * loadState sets the component's state, then the controller's under the host lock, then reads
 * every value back. Tests build a Vst3Plugin, check isReady, and only then build the host on it.
 */
#include "BundleState.h"
#include "Vst3Factory.h"
#include <gtest/gtest.h>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <thread>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow", "-Wnon-virtual-dtor")
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>
#include <public.sdk/source/common/memorystream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

// A host as Ardour 7.3 behaves towards a VST3 plug-in. It keeps its own copy of every
// parameter: a value it sets goes to the processor with the next block and reaches the
// controller only when its interface next reads it. A restart with kParamValuesChanged
// makes it read every value back from the controller and send it to the processor. It
// holds a lock across setComponentState that its restartComponent takes as well, and after
// loading a state or a preset it reads the controller itself.
namespace
{
using namespace Steinberg;

const juce::File bundle { MORVANE_TEST_BUNDLE };

/** The bundle's module, entered, with its component and controller created, initialised
    and connected to each other. */
class Vst3Plugin
{
public:
    // Construction stops at the first failing step, leaving later pointers null and connected
    // false; the destructor then undoes only the steps that were done, and isReady is true only
    // when every step succeeded.
    Vst3Plugin()
        : handle (dlopen (Vst3FactoryInfo::moduleFile (bundle, Vst3FactoryInfo::builtArchitecture()).getFullPathName().toRawUTF8(),
                          RTLD_NOW | RTLD_LOCAL))
    {
        if (handle == nullptr)
            return;

        using Entry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        // ModuleEntry gets the library handle; entered records its result so that ModuleExit is
        // called only after a successful entry.
        const auto entry = reinterpret_cast<Entry> (dlsym (handle, "ModuleEntry"));
        const auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));

        if (entry == nullptr || getFactory == nullptr || ! (entered = entry (handle)))
            return;

        factory = getFactory();

        // Scans every class the factory lists and creates the one whose category is the audio
        // effect class as an IComponent.
        for (int32 i = 0; factory != nullptr && i < factory->countClasses(); ++i)
        {
            PClassInfo info {};

            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
        }

        // Both component and controller are initialised with no host context.
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return;

        TUID controllerId {};

        // The controller's class id comes from the component, and it is created from the same
        // factory.
        if (component->getControllerClassId (controllerId) != kResultOk
            || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
            || controller->initialize (nullptr) != kResultOk)
            return;

        component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentPoint));
        controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerPoint));

        // Connected only when both directions succeed; one side connecting alone still leaves
        // isReady false.
        if (componentPoint != nullptr && controllerPoint != nullptr)
            connected = componentPoint->connect (controllerPoint) == kResultOk && controllerPoint->connect (componentPoint) == kResultOk;
    }

    // Teardown runs in reverse of construction: disconnect, release the connection points, detach
    // the handler and terminate the controller, terminate the component, release the factory,
    // leave the module, unload the library.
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
        // Linear search by title, with the title converted from UTF-16; the first match wins, and
        // -1 lies outside the normalised range 0 to 1, so it cannot be mistaken for a value.
        for (int32 i = 0; i < controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (controller->getParameterInfo (i, info) == kResultOk
                && juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title))) == title)
                return controller->getParamNormalized (info.id);
        }

        return -1.0;
    }

    // Public so that the host can reach them; meaningful only when isReady is true.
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

/** One value for each changed parameter, at the block's first sample. */
class ParameterQueue final : public Vst::IParamValueQueue
{
public:
    ParameterQueue (Vst::ParamID idIn, Vst::ParamValue valueIn) : id (idIn), value (valueIn) {}

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    // Exactly one point, at sample offset 0, so the processor applies each change from the start
    // of the block.
    int32 PLUGIN_API getPointCount() override { return 1; }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& pointValue) override
    {
        if (index != 0)
            return kInvalidArgument;

        sampleOffset = 0;
        pointValue = value;
        return kResultOk;
    }

    // Changes flow from host to plug-in only; the plug-in cannot add points.
    tresult PLUGIN_API addPoint (int32, Vst::ParamValue, int32&) override { return kResultFalse; }

    // Offers no interface at all, not even FUnknown.
    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }

    // Reference counting does nothing: queues are owned by the ParameterChanges vector, which
    // lives on processBlock's stack for one process call.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    Vst::ParamID id;
    Vst::ParamValue value;
};

// One queue per map entry, in ascending ParamID order because std::map is ordered; like its
// queues, it is never deleted through release.
class ParameterChanges final : public Vst::IParameterChanges
{
public:
    explicit ParameterChanges (const std::map<Vst::ParamID, double>& values)
    {
        for (const auto& [id, value] : values)
            queues.emplace_back (id, value);
    }

    int32 PLUGIN_API getParameterCount() override { return (int32) queues.size(); }

    Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override
    {
        // An index outside the queue count gives nullptr.
        return index >= 0 && index < (int32) queues.size() ? &queues[(size_t) index] : nullptr;
    }

    // Output parameter changes from the plug-in are refused.
    Vst::IParamValueQueue* PLUGIN_API addParameterData (const Vst::ParamID&, int32&) override { return nullptr; }

    tresult PLUGIN_API queryInterface (const TUID, void** object) override
    {
        *object = nullptr;
        return kNoInterface;
    }

    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

private:
    std::vector<ParameterQueue> queues;
};

class ArdourLikeHost final : public Vst::IComponentHandler
{
public:
    // Maps each title to its id and seeds the host copies from the controller's current values,
    // then registers itself as handler and starts processing; the destructor undoes these in
    // reverse order.
    explicit ArdourLikeHost (Vst3Plugin& pluginIn) : plugin (pluginIn)
    {
        for (int32 i = 0; i < plugin.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};

            if (plugin.controller->getParameterInfo (i, info) == kResultOk)
            {
                ids[juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)))] = info.id;
                copies[info.id] = plugin.controller->getParamNormalized (info.id);
            }
        }

        plugin.component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
        plugin.controller->setComponentHandler (this);

        // Aggregate order is process mode, sample size, maximum block length, sample rate:
        // realtime, 32-bit float, 64 samples, 48 kHz.
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockLength, 48000.0 };
        processor->setupProcessing (setup);
        plugin.component->setActive (true);
        processor->setProcessing (true);
    }

    ~ArdourLikeHost()
    {
        processor->setProcessing (false);
        plugin.component->setActive (false);
        plugin.controller->setComponentHandler (nullptr);
        processor->release();
    }

    /** As the host does on creating the plug-in, loading a project or loading a preset. */
    void loadState (const juce::MemoryBlock& state)
    {
        // Two separate streams over the same bytes, since reading advances a stream's position and
        // each side must read the state from its start.
        MemoryStream componentStream (const_cast<void*> (state.getData()), (TSize) state.getSize());
        // kResultTrue and kResultOk share a value in the SDK.
        EXPECT_EQ (plugin.component->setState (&componentStream), kResultTrue);

        MemoryStream controllerStream (const_cast<void*> (state.getData()), (TSize) state.getSize());
        {
            const std::lock_guard guard (lock);
            // Marks this thread as the lock holder so that restartComponent, called from inside
            // setComponentState, can tell it would wait on this same lock.
            lockHolder = std::this_thread::get_id();
            EXPECT_EQ (plugin.controller->setComponentState (&controllerStream), kResultOk);
            lockHolder = std::thread::id();
        }

        // Called after the guard is gone: readBack takes the lock itself, and std::mutex is not
        // recursive.
        readBack();
    }

    /** A script or a control surface setting a parameter. */
    void set (const juce::String& title, double value)
    {
        // The host's copy and the pending change are updated, but the controller only learns of it
        // on the next updateController.
        const std::lock_guard guard (lock);
        copies[ids.at (title)] = value;
        pending[ids.at (title)] = value;
        controllerIsBehind = true;
    }

    void processBlock()
    {
        std::map<Vst::ParamID, double> changes;
        {
            const std::lock_guard guard (lock);
            // Swapping empties pending under the lock, so each value goes with exactly one block
            // and later sets wait for the next.
            changes.swap (pending);
        }

        ParameterChanges inputChanges (changes);
        // Silent input, processed in place: both buses point at the same two channels.
        std::vector<float> left ((size_t) blockLength), right ((size_t) blockLength);
        std::array<float*, 2> channels { left.data(), right.data() };
        Vst::AudioBusBuffers input, output;
        input.numChannels = output.numChannels = 2;
        input.channelBuffers32 = output.channelBuffers32 = channels.data();

        Vst::ProcessData data;
        data.processMode = Vst::kRealtime;
        data.symbolicSampleSize = Vst::kSample32;
        data.numSamples = blockLength;
        data.numInputs = data.numOutputs = 1;
        data.inputs = &input;
        data.outputs = &output;
        data.inputParameterChanges = &inputChanges;
        EXPECT_EQ (processor->process (data), kResultOk);
    }

    /** The controller learns of the host's values only when its interface next reads them. */
    void updateController()
    {
        const std::lock_guard guard (lock);

        // exchange tests and clears the flag in one step; when set, every copy is pushed, not just
        // the changed ones.
        if (std::exchange (controllerIsBehind, false))
            for (const auto& [id, value] : copies)
                plugin.controller->setParamNormalized (id, value);
    }

    double hostValue (const juce::String& title)
    {
        const std::lock_guard guard (lock);
        return copies.at (ids.at (title));
    }

    bool deadlocked() const { return restartBlocked; }

    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        // Asked from inside setComponentState, Ardour waits for its own lock for good.
        if (lockHolder.load() == std::this_thread::get_id())
        {
            restartBlocked = true;
            return kResultFalse;
        }

        // Only kParamValuesChanged triggers a read-back; other flags are accepted and ignored.
        if ((flags & Vst::kParamValuesChanged) != 0)
            readBack();

        return kResultOk;
    }

    tresult PLUGIN_API beginEdit (Vst::ParamID) override { return kResultOk; }
    tresult PLUGIN_API performEdit (Vst::ParamID, Vst::ParamValue) override { return kResultOk; }
    tresult PLUGIN_API endEdit (Vst::ParamID) override { return kResultOk; }

    tresult PLUGIN_API queryInterface (const TUID targetIid, void** object) override
    {
        // Answers IComponentHandler and FUnknown with itself, anything else with no interface.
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
    // Each controller value replaces the host copy and is queued, so the next block sends every
    // parameter to the processor; after loading drive 6.0, Drive's copy becomes 0.5 and the next
    // block carries 0.5.
    void readBack()
    {
        const std::lock_guard guard (lock);

        for (auto& [id, value] : copies)
            pending[id] = value = plugin.controller->getParamNormalized (id);
    }

    static constexpr int32 blockLength = 64;
    Vst3Plugin& plugin;
    Vst::IAudioProcessor* processor = nullptr;
    std::map<juce::String, Vst::ParamID> ids;
    std::map<Vst::ParamID, double> copies, pending;
    bool controllerIsBehind = false;
    std::mutex lock;
    // Atomic because restartComponent may arrive on the plug-in's own message thread.
    std::atomic<std::thread::id> lockHolder {};
    std::atomic<bool> restartBlocked { false };
};

/** Runs the plug-in's message thread (its own one here: this host offers no run loop) for
    as long as a deferred message could take, with the host's blocks going on meanwhile. */
void letTimePass (ArdourLikeHost& host)
{
    // 50 blocks with a 4 ms pause each, about 200 ms plus processing time.
    for (int i = 0; i < 50; ++i)
    {
        host.processBlock();
        std::this_thread::sleep_for (std::chrono::milliseconds (4));
    }
}
}

TEST (ComponentStateTests, ValuesSetRightAfterCreationARestoreOrAPresetAreKept)
{
    // The project sets drive 3 and mix 40; the preset sets drive 9 and type 1.
    const auto project = pluginBlob ("<PARAMETERS><PARAM id=\"drive\" value=\"3.0\"/><PARAM id=\"mix\" value=\"40.0\"/></PARAMETERS>");
    const auto preset = pluginBlob ("<PARAMETERS><PARAM id=\"drive\" value=\"9.0\"/><PARAM id=\"type\" value=\"1.0\"/></PARAMETERS>");

    // Each loaded state is preceded by a block, so later states load during playback.
    const std::vector<std::pair<const char*, std::vector<const juce::MemoryBlock*>>> cases {
        { "after creation", {} },
        { "after a project is restored", { &project } },
        { "after a preset is loaded during playback", { &project, &preset } },
    };

    for (const auto& [name, states] : cases)
    {
        SCOPED_TRACE (name);
        Vst3Plugin plugin;
        ASSERT_TRUE (plugin.isReady());
        ArdourLikeHost host (plugin);

        // On creation the host brings the controller in line with the component.
        juce::MemoryBlock fresh;
        {
            MemoryStream stream;
            ASSERT_EQ (plugin.component->getState (&stream), kResultOk);
            fresh.append (stream.getData(), (size_t) stream.getSize());
        }
        host.loadState (fresh);

        for (const auto* state : states)
        {
            host.processBlock();
            host.loadState (*state);
        }

        // Normalised 0.75, 1.0 and 5/35 are saved as drive 9.0, type 4.0 and channel 5.0: 0.75 ×
        // 12 = 9, 1.0 × 4 = 4, 5/35 × 35 = 5.
        host.set ("Drive", 0.75);
        host.set ("Type", 1.0);
        host.set ("Channel", 5.0 / 35.0);
        // Values first reach only the processor, then the controller through updateController, and
        // time passes after each so deferred messages in the plug-in can run.
        letTimePass (host);
        host.updateController();
        letTimePass (host);

        EXPECT_FALSE (host.deadlocked());
        EXPECT_DOUBLE_EQ (host.hostValue ("Drive"), 0.75);
        EXPECT_DOUBLE_EQ (host.hostValue ("Type"), 1.0);
        EXPECT_DOUBLE_EQ (host.hostValue ("Channel"), 5.0 / 35.0);
        EXPECT_DOUBLE_EQ (plugin.normalisedValue ("Drive"), 0.75);

        // What the project saves is what the host set.
        MemoryStream saved;
        ASSERT_EQ (plugin.component->getState (&saved), kResultOk);
        // The parameter text is read between an 8-byte prefix and one trailing byte of the saved
        // stream.
        const auto document = juce::String::fromUTF8 (saved.getData() + 8, (int) saved.getSize() - 9);
        EXPECT_TRUE (document.contains ("id=\"drive\" value=\"9.0\"")) << document;
        EXPECT_TRUE (document.contains ("id=\"type\" value=\"4.0\"")) << document;
        EXPECT_TRUE (document.contains ("id=\"channel\" value=\"5.0\"")) << document;
    }
}

TEST (ComponentStateTests, ALoadedStateIsTheControllersAsSoonAsTheCallReturns)
{
    Vst3Plugin plugin;
    ASSERT_TRUE (plugin.isReady());
    ArdourLikeHost host (plugin);

    // Drive 6.0 is 6/12 = 0.5 normalised and type 3.0 is 3/4 = 0.75; both are checked straight
    // after loadState, with no block processed and no time passed.
    host.loadState (pluginBlob ("<PARAMETERS><PARAM id=\"drive\" value=\"6.0\"/><PARAM id=\"type\" value=\"3.0\"/></PARAMETERS>"));

    EXPECT_FALSE (host.deadlocked());
    EXPECT_DOUBLE_EQ (plugin.normalisedValue ("Drive"), 0.5);
    EXPECT_DOUBLE_EQ (plugin.normalisedValue ("Type"), 0.75);
    EXPECT_DOUBLE_EQ (host.hostValue ("Drive"), 0.5);
    EXPECT_DOUBLE_EQ (host.hostValue ("Type"), 0.75);
}
